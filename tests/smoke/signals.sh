#!/usr/bin/env bash
# Starts the built program for real, on the offscreen platform, on a small base named on the
# command line, and ends it with SIGTERM, SIGINT, SIGHUP and SIGQUIT in turn: each must close it as
# "Выход" does (exit status 0, the category and the window placement written to conf.ini, the
# working folder removed).
# Usage: signals.sh PROGRAM
set -euo pipefail
set -m # background jobs get their own process group, so SIGINT is not ignored in them

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
category='Аккумуляторы'
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"

for signal in TERM INT HUP QUIT; do
    base="$work/base-$signal"
    mkdir -p "$base/Category" "$base/Articles/Akkumulyatory"
    { printf '['; cp1251 'Как заряжать'; printf ']\r\npath=Articles\\Akkumulyatory\\Kak_zaryazhat.html\r\n'; } \
        > "$base/Category/$category"
    { printf '[DB]\r\nlast='; cp1251 "$category"; printf '\r\n'; } > "$base/conf.ini"
    export XDG_RUNTIME_DIR="$work/runtime-$signal"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    workdir="$XDG_RUNTIME_DIR/~mobirm.tmp00.dir"

    "$program" "$base" > "$work/out-$signal.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        [ -e "$workdir/title.jpg" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "SIG$signal: the program ended before its window was up"; cat "$work/out-$signal.log"; exit 1; }
        sleep 0.1
    done
    [ -e "$workdir/title.jpg" ] || { echo "SIG$signal: no working folder at $workdir"; kill -KILL "$pid"; exit 1; }

    kill -s "$signal" "$pid"
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then echo "SIG$signal did not close the program"; kill -KILL "$pid"; exit 1; fi
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "SIG$signal: exit status $status"; cat "$work/out-$signal.log"; exit 1; }

    last=$(grep -a '^last=' "$base/conf.ini" | tr -d '\r' | cut -d= -f2- | iconv -f CP1251 -t UTF-8)
    [ "$last" = "$category" ] || { echo "SIG$signal: conf.ini remembers \"$last\", expected \"$category\""; exit 1; }
    grep -aq '^\[TfMain\]' "$base/conf.ini" || { echo "SIG$signal: no window placement in conf.ini"; exit 1; }
    [ ! -e "$workdir" ] || { echo "SIG$signal: the working folder $workdir is still there"; exit 1; }
    echo "SIG$signal: closed as by Exit"
done
