#!/usr/bin/env bash
# bench/idle_figures.sh PROGRAM BASE_FOLDER [SETTLE_SECONDS] [FOCUS]
# The program left alone: started on the base under a virtual display (through isolated.sh
# when run with the environment of your choice), given SETTLE_SECONDS (default 20) to come to
# rest, then watched for 10 seconds. FOCUS is "keep" (where the program puts it at start: the
# category drop-down), "tree" or "index" (Tab/Ctrl+L pressed with xdotool first). Prints:
#   the wake-ups of each thread of the program in the 10 seconds (its voluntary and involuntary
#   switches), the busiest first, and in all;
#   the processor time of the program and of its page renderers in the 10 seconds;
#   the resident memory of the program (and of its renderers) at the end.
# Run it as `bench/isolated.sh bench/idle_figures.sh build/mobirum /work/bases/b200k`.
set -euo pipefail
program="$1"
base="$2"
settle="${3:-20}"
focus="${4:-keep}"

# A window manager gives the window the focus, as a desktop does.
wm=""
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
fi
"$program" "$base" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; [ -z "$wm" ] || kill "$wm" 2>/dev/null || true' EXIT
sleep "$settle"
case "$focus" in
    tree) xdotool search --sync --pid "$pid" --onlyvisible --class mobirum windowactivate --sync 2>/dev/null || true
          xdotool key Tab ;;
    index) xdotool key ctrl+l ;;
esac
# Left alone from here: the text cursor blinks for ten seconds after the last key.
[ "$focus" = keep ] && sleep 1 || sleep 12

threads() { for t in /proc/"$pid"/task/*; do
    echo "$(basename "$t") $(awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2} END {print s}' "$t/status") $(cat "$t/comm" | tr ' ' '_')"
done; }
cpu() { # user + system ticks of the program and of its children still running
    local total=0 p
    for p in "$pid" $(pgrep -P "$pid" || true); do
        total=$((total + $(awk '{print $14 + $15}' /proc/"$p"/stat)))
    done
    echo "$total"
}
before="$(threads)"
cpu_before="$(cpu)"
sleep 10
after="$(threads)"
cpu_after="$(cpu)"
ticks="$(getconf CLK_TCK)"

echo "wake-ups in 10 s of idle, by thread:"
join <(echo "$before" | sort) <(echo "$after" | sort) |
    awk -v main="$pid" '{d = $4 - $2; if (d > 0) print d, $3 ($1 == main ? " (the main thread)" : " (" $1 ")")}' | sort -rn | head -25
join <(echo "$before" | sort) <(echo "$after" | sort) | awk '{s += $4 - $2} END {print "in all:", s}'
echo "processor time in the 10 s: $(( (cpu_after - cpu_before) * 1000 / ticks )) ms (program and its renderers)"
rss() { awk '/^VmRSS/ {print int($2 / 1024) " MB"}' /proc/"$1"/status; }
echo "resident memory: program $(rss "$pid")$(for c in $(pgrep -P "$pid" || true); do echo -n ", renderer $(rss "$c")"; done)"
