#!/usr/bin/env bash
# Starts the built program for real, under a virtual X server, in a folder of its own that holds
# a small base whose conf.ini remembers a category; checks that its window appears with its
# caption, takes a screenshot, closes it from the keyboard and checks what the close wrote, and
# that the terminal stayed quiet: as root only the warning that the engine's sandbox is off.
# Usage: smoke.sh PROGRAM ARTIFACT_DIR
set -euo pipefail

program=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$program" "$work/mobirum"
cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
category='Аккумуляторы'
mkdir -p "$work/Category" "$work/Articles/Akkumulyatory"
{ printf '['; cp1251 'Как заряжать'; printf ']\r\npath=Articles\\Akkumulyatory\\Kak_zaryazhat%s.html\r\n' "'"; } \
    > "$work/Category/$category"
{ printf '[DB]\r\nlast='; cp1251 "$category"; printf '\r\n'; } > "$work/conf.ini"

# A session of its own: no remembered base, an empty data folder, a private runtime folder; and
# no sandbox setting, so that as root the program has to turn the sandbox off itself.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QTWEBENGINE_DISABLE_SANDBOX QTWEBENGINE_CHROMIUM_FLAGS QT_LOGGING_RULES

caption='Мобирум shell v1.07 final'
export work caption artifacts
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    "$work/mobirum" > "$work/out.log" 2>&1 &
    pid=$!
    id=""
    for _ in $(seq 1 100); do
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
[ ! -e "$XDG_DATA_HOME/mobirum" ] || { echo "the base beside the program was passed over"; exit 1; }

expected_output=""
if [ "$(id -u)" -eq 0 ]; then
    expected_output="mobirum: запущен от имени root: песочница веб-движка под root не работает и отключена; запускайте программу от имени обычного пользователя"
fi
if [ "$(cat "$work/out.log")" != "$expected_output" ]; then
    echo "the terminal was not quiet; it showed:"; cat "$work/out.log"; exit 1
fi
echo "smoke test passed: window shown, \"$category\" remembered, terminal quiet"
