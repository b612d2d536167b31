#!/usr/bin/env bash
# Starts Kestrin on the current display, or on a virtual one when there is
# none, taking a screenshot every two seconds until stopped.
set -euo pipefail
binary=$(realpath "$1")

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$binary"
fi

work=$(mktemp -d)
shot="$PWD/kestrin-screen.png"
Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
echo "No display found: Kestrin runs on the virtual display $DISPLAY."
echo "Screenshot, renewed every 2 seconds: $shot   (Ctrl+C stops)"

"$binary" &
kestrin=$!
stop() {
    kill -TERM "$kestrin" 2>/dev/null || true
    wait "$kestrin" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT INT TERM
while kill -0 "$kestrin" 2>/dev/null; do
    sleep 2
    import -window root "$shot.tmp.png" 2>/dev/null && mv "$shot.tmp.png" "$shot"
done
