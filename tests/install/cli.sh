#!/usr/bin/env bash
# The built program's command line: --help and --version answer with no display at all (the
# window system is set to X with no X server, so any attempt at a window or at the web engine
# would end the program with an error), and wrong arguments get a message and status 2.
# Usage: cli.sh PROGRAM VERSION
set -euo pipefail

program=$1
version=$2
fail() { echo "$*"; exit 1; }

(
    unset DISPLAY WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    for option in --help -h; do
        out=$("$program" "$option") || fail "$option: exit status $?"
        [ "$(head -n 1 <<< "$out")" = "Использование: mobirum [ПАПКА_БАЗЫ]" ] || fail "$option printed: $out"
        grep -q -- '--version' <<< "$out" || fail "$option does not tell of --version"
    done
    for option in --version -v; do
        out=$("$program" "$option") || fail "$option: exit status $?"
        [ "$out" = "mobirum $version" ] || fail "$option printed: $out"
    done
)

# The rest is read once the application object exists; no window comes up for them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
touch "$work/file"
expect_refusal() {
    local message=$1; shift
    local status=0
    "$program" "$@" > "$work/out" 2> "$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "$*: exit status $status, expected 2"
    grep -qF -- "$message" "$work/err" || { echo "$*: no message \"$message\"; it said:"; cat "$work/err"; exit 1; }
}
expect_refusal "неизвестный параметр --bogus" --bogus
expect_refusal "Справка: mobirum --help" --bogus
expect_refusal "можно назвать только одну папку базы" "$work" "$work"
expect_refusal "папка базы $work/nowhere не найдена" "$work/nowhere"
expect_refusal "$work/file не папка" "$work/file"
[ ! -e "$work/data" ] || fail "a refused start made the user's base folder"
echo "command line answered without a display; wrong arguments refused"
