#!/usr/bin/env bash
# bench/start_figures.sh PROGRAM BASE_FOLDER [RUNS]
# exec → window mapped: the program is started on the base RUNS times (default 5) under the
# display of the caller (run it through isolated.sh for a fresh user, or with --keep-cache for
# a store made before), each time timed from the exec until its main window is mapped, then
# closed. Prints each run and the median.
set -euo pipefail
program="$1"
base="$2"
runs="${3:-5}"
times=()
for run in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$program" "$base" >/dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --pid "$pid" --name . >/dev/null
    end=$(date +%s%N)
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    times+=($(( (end - start) / 1000000 )))
    echo "run $run: ${times[-1]} ms"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "exec to mapped: median ${sorted[$(( runs / 2 ))]} ms over $runs runs ($base)"
