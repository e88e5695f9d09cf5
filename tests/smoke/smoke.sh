#!/usr/bin/env bash
# Starts the built program for real, under a virtual X server, in a folder of its own that holds
# the sample base, whose conf.ini remembers a category; checks that its window appears with its
# caption (naming its base) and with the class the desktop entry names, opens the first article with the mouse and
# takes the screenshot of the window that the package ships (ARTIFACT_DIR/screenshot.png), closes
# it from the keyboard and checks what the close wrote, and that the terminal stayed quiet: as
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
'

# The close wrote back the category the window showed, and the window placement.
last=$(grep -a '^last=' "$work/conf.ini" | tr -d '\r' | cut -d= -f2- | iconv -f CP1251 -t UTF-8)
[ "$last" = "$category" ] || { echo "conf.ini remembers \"$last\", expected \"$category\""; exit 1; }
grep -aq '^\[TfMain\]' "$work/conf.ini" || { echo "no window placement in conf.ini"; exit 1; }
[ ! -e "$XDG_DATA_HOME/mobirum/base" ] || { echo "the base beside the program was passed over"; exit 1; }
grep -rlq 'mobirm.tmp00.dir' "$work/Articles" || { echo "no page was prepared for showing"; exit 1; }

expected_output=""
if [ "$(id -u)" -eq 0 ]; then
    expected_output="mobirum: запущен от имени root: песочница веб-движка под root не работает и отключена; запускайте программу от имени обычного пользователя"
fi
if [ "$(cat "$work/out.log")" != "$expected_output" ]; then
    echo "the terminal was not quiet; it showed:"; cat "$work/out.log"; exit 1
fi
echo "smoke test passed: window of class $wmclass shown, an article opened and taken as $artifacts/screenshot.png," \
     "\"$category\" remembered, terminal quiet"
