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

# The base check, for scripts: also with no display at all.
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
(
    unset DISPLAY WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
    base="$check/base"
    mkdir -p "$base/Category" "$base/Articles/Akkumulyatory"
    printf '[Kak]\r\npath=Articles\\Akkumulyatory\\Kak.html\r\n' > "$base/Category/Plain"
    printf '<html>\r\n</html>\r\n' > "$base/Articles/Akkumulyatory/Kak.html"
    status=0; out=$("$program" --check "$base") || status=$?
    [ "$status" -eq 0 ] || fail "--check of a sound base: exit status $status: $out"
    grep -q "Ничего не найдено" <<< "$out" || fail "--check of a sound base printed: $out"
    # "Аккумуляторы" as an archive from Windows leaves it, in code page 866
    printf '[Kak2]\r\npath=Articles\\Akkumulyatory\\Kak.html\r\n' > "$base/Category/$(printf '\x80\xaa\xaa\xe3\xac\xe3\xab\xef\xe2\xae\xe0\xeb')"
    status=0; out=$("$program" --check "$base") || status=$?
    [ "$status" -eq 1 ] || fail "--check of a base with an 866 name: exit status $status: $out"
    grep -q "«Category/Аккумуляторы»: имя записано не в UTF-8" <<< "$out" || fail "--check printed: $out"
    status=0; out=$("$program" --check "$base" --repair) || status=$?
    [ "$status" -eq 0 ] || fail "--check --repair: exit status $status: $out"
    grep -q "имя записано в UTF-8" <<< "$out" || fail "--check --repair printed: $out"
    [ -f "$base/Category/Аккумуляторы" ] || fail "--repair did not rename the 866 name"
    "$program" --check "$base" > /dev/null || fail "the repaired base still has findings"
    for wrong in "--check" "--repair $base" "--check $check/nowhere" "--check $check"; do
        status=0
        # shellcheck disable=SC2086
        "$program" $wrong > /dev/null 2> "$check/err" || status=$?
        [ "$status" -eq 2 ] || fail "$wrong: exit status $status, expected 2"
        [ -s "$check/err" ] || fail "$wrong: no message"
    done
)

# The rest is read once the application object exists; no window comes up for them.
work=$(mktemp -d)
trap 'rm -rf "$work" "$check"' EXIT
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
echo "command line answered without a display; the base check; wrong arguments refused"
