#!/usr/bin/env bash
# Starts the built program for real, under a virtual X server with a window manager, in a folder
# of its own that holds the sample base, whose conf.ini remembers a category; checks that its
# window appears with its caption (naming its base) and with the class the desktop entry names, opens the first
# article with the mouse and takes a screenshot of the window (ARTIFACT_DIR/screenshot.png);
# a second start on the base only brings that window forward; goes the editor's road (the editor
# at its smallest, its preview beside the text, the editor resized, closed, again at its size, a
# new category, filing, the close); closes the program from the keyboard;
# starts it again, types an article and ends it by SIGTERM; starts it on a display of its own,
# types an article and takes the display away; checks what the filing and the closes wrote (the
# articles kept for the next run among it), and that the terminal stayed quiet: as
# root only the warning that the engine's sandbox is off.
# Usage: smoke.sh PROGRAM ARTIFACT_DIR SAMPLE_BASE DESKTOP_ENTRY
set -euo pipefail

program=$1
artifacts=$2
sample=$3
wmclass=$(sed -n 's/^StartupWMClass=//p' "$4")
[[ "$wmclass" =~ ^[a-z][a-z0-9]*$ ]] || { echo "the desktop entry's StartupWMClass \"$wmclass\" is not plain ASCII"; exit 1; }
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/mobirum"
cp -r "$sample/." "$work/"
category=$(grep -a '^last=' "$work/conf.ini" | tr -d '\r' | cut -d= -f2- | iconv -f CP1251 -t UTF-8)
[ -n "$category" ] || { echo "the sample base remembers no category"; exit 1; }

# A session of its own: no remembered base, an empty data folder, a private runtime folder; and
# no sandbox setting, so that as root the program has to turn the sandbox off itself.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QTWEBENGINE_DISABLE_SANDBOX QTWEBENGINE_CHROMIUM_FLAGS QT_LOGGING_RULES

# The caption names the base after the program's own caption: here the folder of the copy.
caption="Мобирум shell v1.07 final — $(basename "$work")"
export work caption artifacts wmclass
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    # A window manager, as on a desktop: windows get frames, focus and the close by Alt+F4 from it.
    openbox > "$work/openbox.log" 2>&1 &
    wm=$!
    trap "kill $wm 2>/dev/null || true" EXIT
    for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
    "$work/mobirum" > "$work/out.log" 2>&1 &
    pid=$!
    id=""
    # Up to a minute: a sanitized build on a busy machine takes far longer than the usual second.
    for _ in $(seq 1 300); do
        id=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared"; cat "$work/out.log"; exit 1; }
        sleep 0.2
    done
    [ -n "$id" ] || { echo "no window captioned \"$caption\""; cat "$work/out.log"; kill "$pid"; exit 1; }
    # The window is made again once when the page view first shows (its surface changes to
    # OpenGL), sooner or later as the machine is loaded: each step takes the window that is
    # there at that moment, waiting while it is made again, and the close is tried again when
    # the window went away under it.
    shown() {
        local found=""
        for _ in $(seq 1 50); do
            found=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | tail -n 1 || true)
            [ -n "$found" ] && break
            sleep 0.2
        done
        echo "$found"
    }
    sleep 1
    id=$(shown)
    [ -n "$id" ] || { echo "the window captioned \"$caption\" went away"; cat "$work/out.log"; kill "$pid"; exit 1; }
    echo "window $id: $caption"
    # WM_CLASS: instance and class both.
    for field in --classname --class; do
        xdotool search --onlyvisible "$field" "^$wmclass\$" 2>/dev/null | grep -qx "$id" \
            || { echo "the window'"'"'s WM_CLASS is not \"$wmclass\" ($field)"; kill "$pid"; exit 1; }
    done

    # The first article of the tree (its second row, inside the client area) opens with a click;
    # it is shown once the header picture of the page has been drawn where it stands.
    page_shown() {
        import -window "$id" "$work/window.png" 2>/dev/null || return 1
        local rgb
        rgb=$(convert "$work/window.png" -crop 1x1+600+80 -depth 8 txt:- 2>/dev/null | grep -o "#[0-9A-F]\{6\}" | head -n 1)
        [ -n "$rgb" ] && [ $((16#${rgb:5:2})) -ge $((16#${rgb:1:2} + 60)) ]
    }
    shown_page=0
    for _ in $(seq 1 5); do
        id=$(shown)
        xdotool mousemove --window "$id" 90 100 click 1 2>/dev/null || true
        for _ in $(seq 1 25); do
            if page_shown; then shown_page=1; break 2; fi
            sleep 0.2
        done
    done
    [ "$shown_page" -eq 1 ] || { echo "the first article did not show on a click"; cat "$work/out.log"; kill "$pid"; exit 1; }
    cp "$work/window.png" "$artifacts/screenshot.png"
    import -window root "$artifacts/smoke-window.png" 2>/dev/null || true

    # A second start on the same base brings this window forward and ends: one window per base.
    status=0
    timeout 60 "$work/mobirum" "$work" > "$work/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { echo "a second start on the same base ended with status $status"; cat "$work/second.log"; kill "$pid"; exit 1; }
    [ "$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | wc -l)" -eq 1 ] \
        || { echo "a second start on the same base opened a second window"; kill "$pid"; exit 1; }
    kill -0 "$pid" || { echo "the first copy ended when the second started"; exit 1; }

    # The editor, by its key (Ctrl+N); its controls stand where the classic layout puts them.
    # Each window is waited for by its caption.
    window_named() {
        local found=""
        for _ in $(seq 1 75); do
            found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
            [ -n "$found" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        echo "$found"
    }
    alive() { kill -0 "$pid" 2>/dev/null || { echo "the program ended $1"; cat "$work/out.log"; exit 1; }; }
    open_editor() {
        id=$(shown)
        xdotool windowactivate --sync "$id" 2>/dev/null || true
        xdotool key --clearmodifiers ctrl+n
        editor=$(window_named "^Articles Generator\$")
        alive "when the editor was opened $1"
        [ -n "$editor" ] || { echo "the editor did not open $1"; kill "$pid"; exit 1; }
        xdotool windowactivate --sync "$editor" 2>/dev/null || true
    }
    close_window() { xdotool windowactivate --sync "$1" 2>/dev/null || true; xdotool key --clearmodifiers alt+F4; }
    # The editor is a window to write in: at its smallest it is the classic layout below its menu
    # (273 pixels of the window'"'"'s height are the layout'"'"'s); the group «Категория» keeps its
    # place at the right edge, so its controls are clicked from there («right» pixels from the
    # classic 545-pixel width).
    menu=0
    right=0
    geometry() { xdotool getwindowgeometry "$1" | sed -n "s/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p"; }
    width_of() { geometry "$1" | cut -dx -f1; }
    height_of() { geometry "$1" | cut -dx -f2; }
    click() { xdotool mousemove --window "$1" "$2" $(($3 + menu)) click 1; sleep 0.3; }
    click_right() { right=$(( $(width_of "$1") - 545 )); click "$1" $(($2 + right)) "$3"; }
    open_editor "the first time"
    xdotool windowsize --sync "$editor" 200 100 2>/dev/null || true # the window manager keeps it to its smallest
    sleep 0.5
    [ "$(width_of "$editor")" -eq 545 ] || { echo "the editor'"'"'s smallest width is $(width_of "$editor"), not 545"; kill "$pid"; exit 1; }
    menu=$(( $(height_of "$editor") - 273 ))
    [ "$menu" -ge 0 ] && [ "$menu" -lt 60 ] || { echo "the editor is not as tall as its layout and menu ($menu)"; kill "$pid"; exit 1; }
    click_right "$editor" 440 46 && xdotool type --delay 30 "Smoke"
    click "$editor" 176 116 && xdotool type --delay 30 "Smoke text"
    # F5 shows the preview beside the text, in the editor'"'"'s own window, which grows for it.
    xdotool key F5
    sleep 2
    alive "when the preview was shown"
    [ -z "$(xdotool search --onlyvisible --name "^Предварительный просмотр\$" 2>/dev/null)" ] \
        || { echo "the preview opened a window of its own"; kill "$pid"; exit 1; }
    [ "$(width_of "$editor")" -gt 700 ] || { echo "the editor did not grow for the preview ($(geometry "$editor"))"; kill "$pid"; exit 1; }
    xdotool windowsize --sync "$editor" 900 600 2>/dev/null || true
    sleep 1
    alive "when the editor was resized with its preview"
    [ "$(geometry "$editor")" = "900x600" ] || { echo "the editor did not take the size 900x600 ($(geometry "$editor"))"; kill "$pid"; exit 1; }
    import -window "$editor" "$artifacts/smoke-editor.png" 2>/dev/null || true
    close_window "$editor"
    sleep 1
    alive "when the editor and its preview were closed"
    open_editor "again after its preview"
    sleep 1
    alive "when the editor was shown again after its preview"
    [ "$(geometry "$editor")" = "900x600" ] || { echo "the editor did not come back at its size ($(geometry "$editor"))"; kill "$pid"; exit 1; }
    # "Создать новую", the name in its box, "Добавить в архив".
    click_right "$editor" 440 108
    box=$(window_named "^Ввод имени файла\$")
    [ -n "$box" ] || { echo "no box for the new category"; kill "$pid"; exit 1; }
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+a && xdotool type --delay 30 "Smoke" && xdotool key Return
    sleep 0.5
    click_right "$editor" 440 140
    for _ in $(seq 1 50); do [ -f "$work/Articles/Smoke/Smoke.html" ] && break; sleep 0.2; done
    [ -f "$work/Articles/Smoke/Smoke.html" ] || { echo "the article was not filed"; kill "$pid"; exit 1; }
    close_window "$editor"
    sleep 1
    alive "when the editor was closed after filing"
    deadline=$((SECONDS + 50))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        id=$(shown)
        if [ -n "$id" ] && timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null \
            && xdotool key --clearmodifiers ctrl+q 2>/dev/null; then
            for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        else
            sleep 0.2
        fi
    done
    if kill -0 "$pid" 2>/dev/null; then echo "Ctrl+Q did not close the window"; kill "$pid"; exit 1; fi
    wait "$pid"

    # Started again, an article typed in the editor and the program ended by SIGTERM (a logout):
    # the article is kept for the next run of the editor.
    "$work/mobirum" > "$work/out2.log" 2>&1 &
    pid=$!
    [ -n "$(window_named "^$caption\$")" ] || { echo "the program did not start again"; exit 1; }
    sleep 1
    open_editor "in the second run"
    click_right "$editor" 440 46 && xdotool key --clearmodifiers ctrl+a && xdotool type --delay 30 "Kept"
    sleep 0.5
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then echo "SIGTERM did not end the program"; kill -9 "$pid"; exit 1; fi
    wait "$pid" || true
'

# The close wrote back the category the window showed, the one filed into last, and the window
# placement.
last=$(grep -a '^last=' "$work/conf.ini" | tr -d '\r' | cut -d= -f2- | iconv -f CP1251 -t UTF-8)
[ "$last" = "Smoke" ] || { echo "conf.ini remembers \"$last\", expected \"Smoke\" (it first remembered \"$category\")"; exit 1; }
grep -aq '^\[TfMain\]' "$work/conf.ini" || { echo "no window placement in conf.ini"; exit 1; }
[ ! -e "$XDG_DATA_HOME/mobirum/base" ] || { echo "the base beside the program was passed over"; exit 1; }
grep -lq '"title": "Kept"' "$XDG_DATA_HOME"/mobirum/unfiled/*/article.json 2>/dev/null \
    || { echo "the article in the editor at SIGTERM was not kept"; exit 1; }
grep -aq "Smoke text" "$work/Articles/Smoke/Smoke.html" || { echo "the filed page lacks its text"; exit 1; }
grep -aq '^\[Smoke\]' "$work/Category/Smoke" || { echo "the new category lacks its entry"; exit 1; }
grep -rlq 'mobirm.tmp00.dir' "$work/Articles" || { echo "no page was prepared for showing"; exit 1; }

# The display lost while an article is in the editor (the X server gone, as when a remote
# session drops): the program ends without a close, and the article is kept all the same.
lost_data="$work/data-lost"
Xvfb -displayfd 3 -screen 0 1024x768x24 3> "$work/display-lost" > "$work/xvfb-lost.log" 2>&1 &
xserver=$!
for _ in $(seq 1 50); do [ -s "$work/display-lost" ] && break; sleep 0.1; done
[ -s "$work/display-lost" ] || { echo "no X server for the lost display"; kill "$xserver"; exit 1; }
(
    set -euo pipefail
    export DISPLAY=":$(head -n 1 "$work/display-lost")" XDG_DATA_HOME="$lost_data"
    openbox > "$work/openbox-lost.log" 2>&1 &
    for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
    "$work/mobirum" > "$work/out-lost.log" 2>&1 &
    pid=$!
    named() {
        local found=""
        for _ in $(seq 1 150); do
            found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
            [ -n "$found" ] && break
            sleep 0.2
        done
        echo "$found"
    }
    main=$(named "^$caption\$")
    [ -n "$main" ] || { echo "the program did not start on the display to be lost"; kill "$pid"; exit 1; }
    sleep 1
    xdotool windowactivate --sync "$(named "^$caption\$")" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+n
    editor=$(named "^Articles Generator\$")
    [ -n "$editor" ] || { echo "the editor did not open on the display to be lost"; kill "$pid"; exit 1; }
    xdotool windowactivate --sync "$editor" 2>/dev/null || true
    xdotool mousemove --window "$editor" 176 150 click 1
    xdotool type --delay 30 "Lost display"
    sleep 3 # the editor keeps its article a moment after the last key
    kill "$xserver"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then echo "the program outlived its display"; kill -9 "$pid"; exit 1; fi
)
kill "$xserver" 2>/dev/null || true
wait "$xserver" 2>/dev/null || true
grep -lq '"text": "Lost display"' "$lost_data"/mobirum/unfiled/*/article.json 2>/dev/null \
    || { echo "the article in the editor when the display was lost was not kept"; cat "$work/out-lost.log"; exit 1; }

expected_output=""
if [ "$(id -u)" -eq 0 ]; then
    expected_output="mobirum: запущен от имени root: песочница веб-движка под root не работает и отключена; запускайте программу от имени обычного пользователя"
fi
for log in out.log out2.log; do
    if [ "$(cat "$work/$log")" != "$expected_output" ]; then
        echo "the terminal was not quiet; it showed:"; cat "$work/$log"; exit 1
    fi
done
echo "smoke test passed: window of class $wmclass shown, an article opened and taken as $artifacts/screenshot.png," \
     "the editor resized with its preview beside the text and an article filed, its category remembered," \
     "the article in the editor kept through a lost display, terminal quiet"
