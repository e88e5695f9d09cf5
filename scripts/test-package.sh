#!/usr/bin/env bash
# Builds the Debian package and tries it on this system for real: needs root (apt) and the
# network (the packages it depends on). Steps:
#   1. as on a fresh Debian 12: apt works out what installing the package brings along on a
#      system of the "required" packages only (nothing is downloaded for this);
#   2. apt install ./mobirum_*.deb;
#   3. the installed program starts from / for a new user under a virtual X server, fills the
#      user's base folder from the sample base, keeps the terminal quiet and closes on SIGTERM;
#      every file it and the web engine's helper processes have loaded belongs to a package of
#      the dependencies of step 1;
#   4. apt purge mobirum; none of the package's files is left.
# The package is left in build/package/.
set -euo pipefail
set -m
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

fail() { echo "FAILED: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root (apt install and remove)"
if dpkg-query -W -f='${Status}' mobirum 2>/dev/null | grep -q "install ok installed"; then
    fail "mobirum is installed already; remove it first (apt purge mobirum)"
fi

work=$(mktemp -d)
installed=0
xserver=""
cleanup() {
    [ -z "$xserver" ] || kill "$xserver" 2>/dev/null || true
    # A failed run takes its package away again.
    if [ "$installed" -eq 1 ] && dpkg-query -W -f='${Status}' mobirum 2>/dev/null | grep -q "install ok installed"; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq mobirum > /dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
out="$BUILD/package"
rm -rf "$out"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$out" > "$work/cpack.log" || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/mobirum_*.deb)
echo "== package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

echo "== 1. dependencies on a fresh system"
touch "$work/empty-status"
apt-get update -qq
# Every Debian system has the packages of priority "required"; apt starts from nothing else.
dpkg-query -W -f='${Package} ${Priority}\n' | awk '$2 == "required" {print $1}' > "$work/required"
# shellcheck disable=SC2046
apt-get install --simulate -o Dir::State::status="$work/empty-status" "$deb" $(cat "$work/required") \
    > "$work/fresh.txt" || { cat "$work/fresh.txt"; fail "the dependencies cannot be installed on a fresh system"; }
awk '/^Inst /{print $2}' "$work/fresh.txt" | sort -u > "$work/fresh-packages"
grep -qx mobirum "$work/fresh-packages" || fail "apt would not install mobirum itself"
echo "a fresh system would get $(wc -l < "$work/fresh-packages") packages ($(wc -l < "$work/required") of them required)"

echo "== 2. apt install"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$work/install.log" || { cat "$work/install.log"; fail "apt install"; }
[ "$(command -v mobirum)" = /usr/bin/mobirum ] || fail "mobirum is not on the PATH"
mobirum --version
desktop-file-validate /usr/share/applications/example.mobirum.Mobirum.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.mobirum.Mobirum.metainfo.xml > /dev/null

echo "== 3. first start of the installed program"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
xserver=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no virtual X server"
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QTWEBENGINE_DISABLE_SANDBOX # as root the program turns the sandbox off itself
(cd / && exec mobirum) > "$work/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
    [ -e "$XDG_RUNTIME_DIR/~mobirm.tmp00.dir/title.jpg" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out.log"; fail "the program ended before its window was up"; }
    sleep 0.1
done
sleep 1
# The files the program and the engine's helper processes (its children and theirs) have loaded.
descendants() {
    local child
    for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done
}
for process in $pid $(descendants "$pid"); do
    readlink -f "/proc/$process/exe" || true
    awk '$6 ~ /^\// {print $6}' "/proc/$process/maps" 2> /dev/null || true
done | sort -u > "$work/loaded"
echo "$(grep -c QtWebEngineProcess "$work/loaded" || true) helper program, $(descendants "$pid" | wc -l) helper processes"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.log"; fail "the program ended with status $status"; }
grep -v '^mobirum: запущен от имени root' "$work/out.log" && fail "the terminal was not quiet"
cat "$work/out.log"
diff -r -x conf.ini /usr/share/mobirum/sample "$XDG_DATA_HOME/mobirum/base" || fail "the user's base was not filled from the sample"
owner() { # the package a file belongs to, also under merged /usr
    dpkg-query -S "$1" 2>/dev/null || dpkg-query -S "${1#/usr}" 2>/dev/null || true
}
# Qt tries every image format plugin that is installed; these are not needed and not depended on.
optional="qt6-image-formats-plugins libmng1"
missing=0
while read -r file; do
    case "$file" in /tmp/* | /dev/* | /var/cache/* | /memfd:*) continue ;; esac
    package=$(owner "$file" | head -n 1 | cut -d: -f1)
    [ -n "$package" ] || continue
    if grep -qw -- "$package" <<< "$optional"; then
        echo "loaded $file of $package (optional, installed here)"
    elif ! grep -qx "$package" "$work/fresh-packages"; then
        echo "loaded $file of $package, which a fresh system would not get"
        missing=1
    fi
done < "$work/loaded"
[ "$missing" -eq 0 ] || fail "dependencies missing"
echo "$(wc -l < "$work/loaded") files loaded, every one from the package's dependencies"

echo "== 4. apt purge"
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$' > "$work/files"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq mobirum > "$work/purge.log" || { cat "$work/purge.log"; fail "apt purge"; }
if dpkg-query -W -f='${Status}' mobirum 2>/dev/null | grep -q "installed"; then fail "still installed"; fi
left=0
while read -r file; do
    [ ! -e "$file" ] || { echo "left behind: $file"; left=1; }
done < "$work/files"
[ ! -e /usr/share/mobirum ] || { echo "left behind: /usr/share/mobirum"; left=1; }
[ "$left" -eq 0 ] || fail "files left after purge"
echo "removed: none of its $(wc -l < "$work/files") files left"
echo "package test passed"
