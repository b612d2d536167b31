#!/usr/bin/env bash
# The floor check must reject each planted fault and nothing that is allowed.
set -u
out=$("$1" "$2") && { echo "the check passed a tree with planted faults"; exit 1; }
expected=(
    "procinfo/Upward.h includes mainwnd/"
    "details/Sideways.cpp includes processes/"
    "ui/OsHeader.cpp includes an OS header"
    "services/Reaching.cpp includes mainwnd/"
    "services/Reaching.cpp includes details/"
)
for line in "${expected[@]}"; do
    grep -qF "$line" <<<"$out" || { echo "not reported: $line"; echo "$out"; exit 1; }
done
[ "$(wc -l <<<"$out")" -eq ${#expected[@]} ] || { echo "reported more than planted:"; echo "$out"; exit 1; }
