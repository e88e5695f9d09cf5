#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) under the prefix /usr, checks that every
# file is in its standard place, runs the desktop's own validators on the desktop entry and the
# AppStream metadata, and starts the installed program on the offscreen platform for a new user:
# it must fill the user's base folder from the installed sample base and close on SIGTERM.
# Usage: install.sh BUILD_DIR SAMPLE_BASE DESKTOP_ID
set -euo pipefail
set -m

build=$(cd "$1" && pwd)
sample=$(cd "$2" && pwd)
id=$3
fail() { echo "$*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"

DESTDIR="$stage" cmake --install "$build" --prefix /usr > "$work/install.log"
usr="$stage/usr"

[ -x "$usr/bin/mobirum" ] || fail "no program at /usr/bin/mobirum"
desktop="$usr/share/applications/$id.desktop"
metainfo="$usr/share/metainfo/$id.metainfo.xml"
[ -f "$desktop" ] || fail "no desktop entry at ${desktop#"$stage"}"
[ -f "$metainfo" ] || fail "no AppStream metadata at ${metainfo#"$stage"}"
for size in 16 24 32 48 64 128 256; do
    icon="$usr/share/icons/hicolor/${size}x${size}/apps/mobirum.png"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "no $size x $size icon at ${icon#"$stage"}"
done
diff -r "$sample" "$usr/share/mobirum/sample-base" || fail "the installed sample base differs from $sample"

desktop-file-validate "$desktop" || fail "desktop-file-validate failed"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
grep -qx 'Exec=mobirum %f' "$desktop" || fail "the desktop entry does not pass the base folder"
grep -qx 'Name=Mobirum' "$desktop" && grep -qx 'Name\[ru\]=Мобирум' "$desktop" || fail "no English and Russian names"
grep -qx 'Categories=Office;Education;' "$desktop" || fail "not in Office and Education"
grep -qx 'Icon=mobirum' "$desktop" || fail "the icon is not the installed one"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metadata names another desktop entry"

# A new user's first start, from some other folder.
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "$("$usr/bin/mobirum" --version)" = "$(cd "$build" && "./mobirum" --version)" ] || fail "the installed program's version differs"
cd /
"$usr/bin/mobirum" > "$work/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
    [ -e "$XDG_RUNTIME_DIR/~mobirm.tmp00.dir/title.jpg" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out.log"; fail "the installed program ended before its window was up"; }
    sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.log"; fail "the installed program ended with status $status"; }
base="$XDG_DATA_HOME/mobirum"
diff -r -x conf.ini "$sample" "$base" || fail "the user's base folder was not filled from the sample base"
grep -aq '^\[TfMain\]' "$base/conf.ini" || fail "the close wrote no window placement into the user's base"
echo "installed into $stage: program, desktop entry, icons, metadata, sample base; validators passed; first start filled $base"
