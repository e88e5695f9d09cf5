#!/usr/bin/env bash
# Installs the build under a prefix in a new user's home (as `cmake --install build --prefix
# ~/.local` does), checks that every file is in its standard place, runs the desktop's own
# validators on the desktop entry and the AppStream metadata, and starts the installed program on
# the offscreen platform as that user, with only HOME and TMPDIR set (no XDG_RUNTIME_DIR either,
# as under su or ssh): it must fill the user's base folder from the installed sample base, say
# nothing of the missing runtime folder, close on SIGTERM and leave nothing behind in the
# temporary folder or in ~/.config but its own settings. The installed files and the user's base
# share no folder: taking the installed files away again leaves the base whole.
# Usage: install.sh BUILD_DIR SAMPLE_BASE DESKTOP_ID
set -euo pipefail
set -m

build=$(cd "$1" && pwd)
sample=$(cd "$2" && pwd)
id=$3
fail() { echo "$*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
prefix="$HOME/.local"
mkdir -p "$HOME"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
sed -n 's/^-- Installing: //p' "$work/install.log" | while read -r path; do
    [ -d "$path" ] || echo "$path"
done > "$work/installed"

[ -x "$prefix/bin/mobirum" ] || fail "no program at ~/.local/bin/mobirum"
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$desktop" ] || fail "no desktop entry at ${desktop#"$HOME"}"
[ -f "$metainfo" ] || fail "no AppStream metadata at ${metainfo#"$HOME"}"
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/mobirum.png"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "no $size x $size icon at ${icon#"$HOME"}"
done
diff -r "$sample" "$prefix/share/mobirum/sample" || fail "the installed sample base differs from $sample"

desktop-file-validate "$desktop" || fail "desktop-file-validate failed"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
grep -qx 'Exec=mobirum %f' "$desktop" || fail "the desktop entry does not pass the base folder"
grep -qx 'Name=Mobirum' "$desktop" && grep -qx 'Name\[ru\]=Мобирум' "$desktop" || fail "no English and Russian names"
grep -qx 'Icon=mobirum' "$desktop" || fail "the icon is not the installed one"
grep -qx 'Categories=Education;' "$desktop" || fail "not in the one main menu category Education"
grep -qx 'MimeType=inode/directory;' "$desktop" || fail "not offered for opening folders"
file "$prefix/share/icons/hicolor/scalable/apps/mobirum.svg" | grep -q 'SVG' || fail "no scalable icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metadata names another desktop entry"

# A new user's first start, from some other folder, with the XDG folders at their defaults.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp"
mkdir "$TMPDIR"
workdir="$TMPDIR/mobirum-$(id -u)/~mobirm.tmp00.dir"
[ "$("$prefix/bin/mobirum" --version)" = "$("$build/mobirum" --version)" ] || fail "the installed program's version differs"
cd /
"$prefix/bin/mobirum" > "$work/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
    [ -e "$workdir/title.jpg" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out.log"; fail "the installed program ended before its window was up"; }
    sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.log"; fail "the installed program ended with status $status"; }
base="$HOME/.local/share/mobirum/base"
diff -r -x conf.ini "$sample" "$base" || { cat "$work/out.log"; fail "the user's base folder was not filled from the sample base"; }
grep -aq '^\[TfMain\]' "$base/conf.ini" || fail "the close wrote no window placement into the user's base"
grep XDG_RUNTIME_DIR "$work/out.log" && fail "the terminal was told of XDG_RUNTIME_DIR"
ls -A "$TMPDIR" | grep mobirum && fail "the temporary folder keeps the program's folder"
[ "$(ls -A "$HOME/.config")" = mobirum ] || fail "~/.config holds more than the program's settings: $(ls -A "$HOME/.config")"

# Nothing installed lies in the user's base, and taking the installed files away leaves it whole.
grep -F "$base/" "$work/installed" && fail "installed files lie in the user's base folder"
cp -a "$base" "$work/base-before"
xargs -d '\n' rm -f < "$work/installed"
diff -r "$work/base-before" "$base" || fail "removing the installed files changed the user's base"
echo "installed under ~/.local: program, desktop entry, icons, metadata, sample base; validators passed;" \
     "first start filled ~/.local/share/mobirum/base, which removing the install leaves alone"
