#!/usr/bin/env bash
# bench/many_starts.sh PROGRAM BASE_FOLDER RUNS [CACHE_FOLDER]
# Starts the program on the base RUNS times under a virtual display, each run killed (SIGKILL)
# at a random moment in its first seconds or closed (SIGTERM) once its window is up, to find
# faults of the start and of the background work (the store's check or build, the titles).
# With CACHE_FOLDER the runs share one cache (the store of the base is checked); without it each
# run has a fresh one (the store is built). A run that ends by a fault of its own (a signal
# other than the one sent, or a sanitizer's report) is told, with its log kept.
set -uo pipefail
program="$1"
base="$2"
runs="$3"
cache="${4:-}"
logs="$(mktemp -d)"
faults=0
for run in $(seq 1 "$runs"); do
    log="$logs/run$run.log"
    keep=()
    [ -z "$cache" ] || keep=(--keep-cache "$cache")
    "$(dirname "$0")/isolated.sh" "${keep[@]}" bash -c '
        "$1" "$2" >"$3" 2>&1 &
        pid=$!
        sleep "$4"
        if [ "$5" = kill ]; then kill -KILL "$pid"; else kill -TERM "$pid"; fi
        wait "$pid"; echo "status $?" >>"$3"' _ "$program" "$base" "$log" "$(awk -v r=$RANDOM 'BEGIN {printf "%.1f", 0.5 + r % 80 / 10}')" \
        "$([ $((RANDOM % 2)) -eq 0 ] && echo kill || echo term)"
    status="$(awk '/^status/ {print $2}' "$log" | tail -1)"
    if grep -q "ERROR: AddressSanitizer\|runtime error:\|ThreadSanitizer\|Segmentation fault" "$log" \
        || { [ "$status" != 137 ] && [ "$status" != 0 ] && [ "$status" != 143 ]; }; then
        faults=$((faults + 1))
        echo "run $run: status $status, log $log"
    fi
done
echo "$runs runs, $faults faults (logs in $logs)"
