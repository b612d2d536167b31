#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root, checks what it holds and
# says of itself, validates its files, and starts the program from there the
# way a desktop does, through its desktop entry, under Xvfb.
# Usage: check-package.sh BUILD_DIR APP_ID VERSION
set -uo pipefail
build=$1 appid=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { "$@" || fail "$*"; }

shopt -s nullglob
debs=("$build"/kestrin_"$version"-*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: want one kestrin $version package in $build, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}
echo "package: $deb"

work=$(mktemp -d)
xvfb=
bus=
kestrin=
cleanup() {
    [ -n "$kestrin" ] && kill "$kestrin" 2>/dev/null
    [ -n "$bus" ] && kill "$bus" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
root=$work/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }

# What the package says of itself.
field() { dpkg-deb -f "$deb" "$1"; }
check [ "$(field Package)" = kestrin ]
check [ "$(field Version)" = "$version-1" ]
check [ "$(field Section)" = utils ]
check [ "$(field Architecture)" = "$(dpkg --print-architecture)" ]
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for needed in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libxcb1 \
    hicolor-icon-theme qt6-wayland; do
    grep -qx "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
[ "$(field Description | wc -l)" -ge 2 ] || fail "no long description"

# Exactly these files, nothing else.
sizes=(16 22 24 32 48 64 128 256)
icons=./usr/share/icons/hicolor
expected=(./usr/bin/kestrin ./usr/share/applications/"$appid".desktop
    ./usr/share/metainfo/"$appid".metainfo.xml ./usr/share/man/man1/kestrin.1.gz
    ./usr/share/kestrin/help/index.html ./usr/share/doc/kestrin/copyright
    "$icons"/scalable/apps/"$appid".svg)
for size in "${sizes[@]}"; do expected+=("$icons/${size}x$size/apps/$appid.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . ! -type d | sort) ||
    fail "the package's files differ from the list above (< wanted, > found)"
check [ -x "$root/usr/bin/kestrin" ]
file -b "$root/usr/bin/kestrin" | grep -q ', stripped' || fail "the binary is not stripped"

# The icon: each picture has the size of its folder, and each folder is one
# that the hicolor theme lists, so the theme resolves the name.
theme=/usr/share/icons/hicolor/index.theme
for size in "${sizes[@]}"; do
    png=$root/$icons/${size}x$size/apps/$appid.png
    check [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ]
    grep -q "^\[${size}x$size/apps\]" "$theme" || fail "hicolor has no ${size}x$size/apps"
done
grep -q '^\[scalable/apps\]' "$theme" || fail "hicolor has no scalable/apps"
python3 - "$root/$icons/scalable/apps/$appid.svg" <<'PY' || fail "the scalable icon is no square SVG"
import sys, xml.etree.ElementTree as ET
svg = ET.parse(sys.argv[1]).getroot()
sys.exit(not (svg.tag == "{http://www.w3.org/2000/svg}svg" and svg.get("viewBox") == "0 0 256 256"
              and svg.get("width") == svg.get("height") == "256"))
PY

# The files as the desktop's validators see them.
desktop=$root/usr/share/applications/$appid.desktop
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop entry: $out"
appstreamcli validate --no-net --strict "$root/usr/share/metainfo/$appid.metainfo.xml" ||
    fail "metainfo"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$appid.metainfo.xml" ||
    fail "metainfo names no release $version"
out=$(zcat "$root/usr/share/man/man1/kestrin.1.gz" | groff -man -ww -z -Tutf8 2>&1) &&
    [ -z "$out" ] || fail "manual page: $out"
check grep -q "^Icon=$appid$" "$desktop"

# The command line works without any display.
bin=$root/usr/bin/kestrin
check [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version)" = "kestrin $version" ]
env -u DISPLAY "$bin" --help | grep -q 'XDG_CONFIG_HOME/kestrin/Kestrin.cfg' || fail "--help"
env -u DISPLAY "$bin" --bogus >/dev/null 2>&1
check [ $? -eq 2 ]

# Start it as a desktop does: through the desktop entry, with the scratch
# root on PATH, a home of its own and an empty working directory.
mkdir -p "$work/home" "$work/start" "$work/run"
chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_DIRS=$root/usr/share:/usr/share
export PATH=$root/usr/bin:$PATH
unset XDG_CONFIG_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY
# A session bus of its own, as a desktop session has one.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus; } < <(dbus-daemon --session --fork \
    --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
(cd "$work/start" && dex "$desktop") || fail "dex could not start the desktop entry"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kestrin Task Manager$' | head -n1)
[ -n "$window" ] || { echo "FAIL: no window within 30 s"; exit 1; }
kestrin=$(xdotool getwindowpid "$window")
check [ "$(readlink "/proc/$kestrin/exe")" = "$bin" ]
wm_class=$(grep '^StartupWMClass=' "$desktop" | cut -d= -f2)
check [ "$(xprop -id "$window" WM_CLASS)" = "WM_CLASS(STRING) = \"kestrin\", \"$wm_class\"" ]
kill -TERM "$kestrin"
for _ in $(seq 100); do kill -0 "$kestrin" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kestrin" 2>/dev/null && fail "Kestrin did not end on SIGTERM"
kestrin=

# It kept its settings in the per-user folder, created for the user alone,
# and wrote nothing anywhere else.
settings=$work/home/.config/kestrin/Kestrin.cfg
check [ "$(stat -c %s "$settings" 2>/dev/null)" = 870 ]
check [ "$(stat -c %a "$work/home/.config/kestrin" 2>/dev/null)" = 700 ]
written=$(cd "$work/home" && find . ! -type d)
[ "$written" = ./.config/kestrin/Kestrin.cfg ] || fail "files in the home folder: $written"
[ -z "$(ls -A "$work/start")" ] || fail "files in the working directory: $(ls -A "$work/start")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
