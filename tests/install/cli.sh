#!/usr/bin/env bash
# The built program's command line, with no display at all (the window system is set to X with
# no X server, so any attempt at a window or at the web engine would abort the program): --help
# and --version answer, wrong arguments get a message and status 2. Then a wrong start from the
# desktop, where no terminal takes the message: it comes in a box on a virtual X server.
# Usage: cli.sh PROGRAM VERSION
set -euo pipefail

program=$1
version=$2
fail() { echo "$*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/file"
mkdir "$work/folder"

(
    unset DISPLAY WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
    for option in --help -h; do
        out=$("$program" "$option") || fail "$option: exit status $?"
        [ "$(head -n 1 <<< "$out")" = "Использование: mobirum [ПАРАМЕТР]... [ПАПКА_БАЗЫ]" ] || fail "$option printed: $out"
        grep -q -- '--version' <<< "$out" || fail "$option does not tell of --version"
        grep -q '^  2  ' <<< "$out" || fail "$option does not tell of exit status 2"
    done
    for option in --version -v; do
        out=$("$program" "$option") || fail "$option: exit status $?"
        [ "$out" = "mobirum $version" ] || fail "$option printed: $out"
    done

    # Each row: the message expected on the error output, then the arguments.
    while IFS='|' read -r message arguments; do
        eval "set -- $arguments"
        status=0
        "$program" "$@" > "$work/out" 2> "$work/err" || status=$?
        [ "$status" -eq 2 ] || { cat "$work/err"; fail "$arguments: exit status $status, expected 2"; }
        grep -qF -- "mobirum: $message" "$work/err" || { echo "$arguments: no message \"$message\"; it said:"; cat "$work/err"; exit 1; }
        [ ! -s "$work/out" ] || fail "$arguments: printed on the standard output: $(cat "$work/out")"
    done <<EOF
неизвестный параметр --bogus|--bogus
неизвестный параметр --bogus|"$work/folder" --bogus
можно назвать только одну папку базы, а названо 2|"$work/folder" "$work/folder"
папка базы $work/nowhere не найдена|"$work/nowhere"
папка базы $work/nowhere не найдена|-style fusion "$work/nowhere"
$work/file не папка|"$work/file"
после параметра -platform нужно его значение|"$work/folder" -platform
после --check назовите папку базы|--check
--repair — только вместе с --check|--repair "$work/folder"
папка базы $work/nowhere не найдена|--check "$work/nowhere"
$work/file не папка|--check "$work/file"
--accept-readings — только вместе с --repair|--check "$work/folder" --accept-readings
$work/folder — не папка базы: в ней нет ни Category, ни Articles|--check "$work/folder"
оконной системы «nosuch» нет; есть:|"$work/folder" -platform nosuch
оконной системы «nosuch» нет; есть:|-platform=nosuch "$work/folder"
EOF
    # QT_QPA_PLATFORM as well; a list of choices is refused only when none is there
    status=0; QT_QPA_PLATFORM=nosuch "$program" "$work/folder" 2> "$work/err" || status=$?
    [ "$status" -eq 2 ] && grep -qF "оконной системы «nosuch» нет" "$work/err" || fail "QT_QPA_PLATFORM=nosuch: status $status: $(cat "$work/err")"
    status=0; QT_QPA_PLATFORM="nosuch;offscreen" timeout 20 "$program" --version > /dev/null || status=$?
    [ "$status" -eq 0 ] || fail "QT_QPA_PLATFORM=nosuch;offscreen --version: status $status"
    grep -qx 'Справка: mobirum --help' <(cd "$work" && "$program" --bogus 2>&1) || fail "a wrong option does not point at --help"
    [ ! -e "$work/data" ] || fail "a refused start made the user's base folder"
)

# The base check, for scripts: also with no display at all.
(
    unset DISPLAY WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
    base="$work/base"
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
    # «СМС» as Debian's unzip leaves it reads «жож» in 1251: a guess, renamed only when accepted
    guessed="$base/Category/$(printf '\xe6\xee\xe6')"
    printf '[Kak3]\r\npath=Articles\\Akkumulyatory\\Kak.html\r\n' > "$guessed"
    status=0; out=$("$program" --check "$base" --repair) || status=$?
    [ "$status" -eq 1 ] || fail "--repair of a guessed name: exit status $status: $out"
    grep -q "«Category/жож»: имя могло быть прочитано неверно: «жож».*\[исправит --repair --accept-readings\]" <<< "$out" \
        || fail "--check of a guessed name printed: $out"
    [ -f "$guessed" ] || fail "--repair renamed a name on a guess"
    status=0; out=$("$program" --check "$base" --repair --accept-readings) || status=$?
    [ "$status" -eq 0 ] || fail "--repair --accept-readings: exit status $status: $out"
    [ -f "$base/Category/жож" ] && [ ! -e "$guessed" ] || fail "--accept-readings did not rename the name: $out"
)

# From a terminal with the error output sent away, or from a script with a terminal on its input:
# a display is there, yet no box waits for a click; the message and status 2 as without one.
export work program
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    set -euo pipefail
    status=0
    timeout 20 script -qec "\"$program\" --bogus 2>/dev/null" /dev/null > "$work/tty" || status=$?
    [ "$status" -eq 2 ] || { echo "--bogus 2>/dev/null on a terminal: status $status (124: it waited)"; cat "$work/tty"; exit 1; }
    status=0
    timeout 20 script -qec "\"$program\" \"$work/nowhere\" > /dev/null 2> \"$work/err\"" /dev/null || status=$?
    [ "$status" -eq 2 ] || { echo "a script with a terminal on its input: status $status (124: it waited)"; exit 1; }
    grep -qF "папка базы $work/nowhere не найдена" "$work/err" || { echo "no message:"; cat "$work/err"; exit 1; }
'

# From the desktop: the error output goes to no terminal; the box is closed with Enter.
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    set -euo pipefail
    "$program" "$work/nowhere" < /dev/null > /dev/null 2> "$work/err" &
    pid=$!
    box=""
    for _ in $(seq 1 100); do
        box=$(xdotool search --onlyvisible --name "^Мобирум\$" 2>/dev/null | head -n 1 || true)
        [ -n "$box" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "ended without a box"; cat "$work/err"; exit 1; }
        sleep 0.1
    done
    [ -n "$box" ] || { echo "no box captioned Мобирум"; kill "$pid"; exit 1; }
    for _ in $(seq 1 20); do
        timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
        for _ in $(seq 1 10); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
    done
    if kill -0 "$pid" 2>/dev/null; then echo "Enter did not close the box"; kill "$pid"; exit 1; fi
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 2 ] || { echo "the desktop start ended with status $status, expected 2"; exit 1; }
    grep -qF "папка базы $work/nowhere не найдена" "$work/err" || { echo "no message on the error output:"; cat "$work/err"; exit 1; }
'
echo "command line answered without a display; the base check; wrong arguments refused with status 2, from the desktop in a box"
