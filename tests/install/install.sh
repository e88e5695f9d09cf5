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
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sample=$(cd "$2" && pwd)
id=$3
fail() { echo "$*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
prefix="$HOME/.local"
mkdir -p "$HOME"
# Another program's files in the folders the install shares: the uninstall must leave them.
others=("$prefix/bin/other" "$prefix/share/applications/other.desktop"
        "$prefix/share/icons/hicolor/48x48/apps/other.png")
for other in "${others[@]}"; do mkdir -p "$(dirname "$other")" && echo other > "$other"; done
find "$prefix" | sort > "$work/before-install" # share/mobirum and state are not there yet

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
grep -qx "Exec=$prefix/bin/mobirum %f" "$desktop" || fail "the desktop entry does not start the installed program by its path: $(grep ^Exec= "$desktop")"
grep -qx 'Name=Mobirum' "$desktop" && grep -qx 'Name\[ru\]=Мобирум' "$desktop" || fail "no English and Russian names"
grep -qx 'Icon=mobirum' "$desktop" || fail "the icon is not the installed one"
grep -qx 'Categories=Education;' "$desktop" || fail "not in the one main menu category Education"
grep -q '^MimeType=' "$desktop" && fail "the entry claims a file type: it would become the opener of every folder"
file "$prefix/share/icons/hicolor/scalable/apps/mobirum.svg" | grep -q 'SVG' || fail "no scalable icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metadata names another desktop entry"

# A new user's first start, from some other folder, with the XDG folders at their defaults.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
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
# The uninstall reads the record the install left in the prefix, not the build folder's
# install_manifest.txt, which a package built there since has rewritten with /usr paths.
"$source/scripts/uninstall.sh" "$prefix" > "$work/uninstall.log" || { cat "$work/uninstall.log"; fail "the uninstall failed"; }
diff -r "$work/base-before" "$base" || fail "the uninstall changed the user's base"
for other in "${others[@]}"; do [ -f "$other" ] || fail "the uninstall removed another program's ${other#"$HOME/"}"; done
# The user's own folders (the base and the program's data in share/mobirum, its state) aside,
# the prefix is as it was before the install.
find "$prefix" -path "$prefix/share/mobirum" -prune -o -path "$prefix/state" -prune -o -print | sort > "$work/after-uninstall"
diff "$work/before-install" "$work/after-uninstall" || fail "the uninstall left the above behind (>) or removed it (<)"
for path in sample installed-files; do
    [ ! -e "$prefix/share/mobirum/$path" ] || fail "the uninstall left share/mobirum/$path"
done
echo "installed under ~/.local: program, desktop entry, icons, metadata, sample base; validators passed;" \
     "first start filled ~/.local/share/mobirum/base; the uninstall took every installed file and made" \
     "folder away and left the base and other programs' files"
