#!/usr/bin/env bash
# bench/close_figures.sh PROGRAM BASE_FOLDER [SECONDS_BEFORE_CLOSE]
# The close: the program is started on the base under a virtual display with a window manager,
# left SECONDS_BEFORE_CLOSE (default 3) while its background work runs, then its window is
# closed as the reader closes it (Alt+F4); prints the time from the close until the process has
# ended. Run it as `bench/isolated.sh bench/close_figures.sh build/mobirum BASE`.
set -euo pipefail
program="$1"
base="$2"
before="${3:-3}"

openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$program" "$base" >/dev/null 2>"${CLOSE_LOG:-/dev/null}" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; kill "$wm" 2>/dev/null || true' EXIT
window="$(xdotool search --sync --pid "$pid" --onlyvisible --name . | head -1)"
sleep "$before"
start=$(date +%s%N)
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
while kill -0 "$pid" 2>/dev/null && [ -z "$(awk '$3 == "Z"' /proc/"$pid"/stat 2>/dev/null)" ]; do
    sleep 0.01
done
end=$(date +%s%N)
wait "$pid" 2>/dev/null || true
echo "close to exit: $(( (end - start) / 1000000 )) ms ($base, closed $before s after the start)"
