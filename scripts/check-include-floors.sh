#!/usr/bin/env bash
# Folders of src/ include each other one way only: a file may include its own
# folder and the floors below it, never a floor above it nor a sibling tab.
# Also keeps OS headers inside platform/. Usage: check-include-floors.sh SRC_DIR
set -u
src=${1:?source folder}
floor() {
    case $1 in
        platform) echo 0 ;;
        settings) echo 1 ;;
        ui) echo 2 ;;
        procinfo) echo 3 ;;
        actions) echo 4 ;;
        processes | details | performance | users | services) echo 5 ;;
        mainwnd) echo 6 ;;
        app) echo 7 ;;
        *) echo -1 ;;
    esac
}
bad=0
while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    from=${rel%%/*}
    mine=$(floor "$from")
    if [ "$mine" -lt 0 ]; then
        echo "$rel: folder '$from' has no floor; give it one in $0"
        bad=1
        continue
    fi
    while IFS= read -r line; do
        [[ $line =~ \"([a-z]+)/ ]] || continue
        to=${BASH_REMATCH[1]}
        [ "$to" = "$from" ] && continue
        theirs=$(floor "$to")
        if [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$mine" ]; then
            echo "$rel includes $to/: $from/ may include only the floors below it"
            bad=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$file")
    if [ "$from" != platform ] &&
        grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/|xcb/|wayland-|linux/|unistd\.h|fcntl\.h)' "$file"; then
        echo "$rel includes an OS header: only platform/ talks to the system"
        bad=1
    fi
done < <(find "$src" -mindepth 2 \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $bad
