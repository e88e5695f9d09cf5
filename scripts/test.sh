#!/usr/bin/env bash
# Builds the program and runs every test (window tests on the offscreen platform).
#   scripts/test.sh [CTEST ARGS...]             into build/
#   scripts/test.sh --sanitize [CTEST ARGS...]  into build-sanitize/, with the address and
#                                               undefined-behaviour sanitizers: any fault they
#                                               find fails its test
#   scripts/test.sh --sanitize-thread [CTEST ARGS...]
#                                               into build-tsan/, with the thread sanitizer
#                                               (the search threads then share one file table);
#                                               a report in the program's own code fails its
#                                               test, one inside Qt or the web engine does not
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "${1:-}" = "--sanitize-thread" ]; then
    shift
    export MOBIRUM_BUILD_DIR="${MOBIRUM_BUILD_DIR:-$ROOT/build-tsan}"
    export MOBIRUM_CMAKE_ARGS="-DMOBIRUM_SANITIZE=thread"
    # Reports inside Qt and the web engine are dropped (their synchronisation is out of the
    # checker's sight): by the suppressions, and by tests/tsan-judge.py, which runs each test and
    # fails it for a report in the program's own code.
    export TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan-suppressions.txt:${TSAN_OPTIONS:-}"
elif [ "${1:-}" = "--sanitize" ]; then
    shift
    export MOBIRUM_BUILD_DIR="${MOBIRUM_BUILD_DIR:-$ROOT/build-sanitize}"
    export MOBIRUM_CMAKE_ARGS="-DMOBIRUM_SANITIZE=address,undefined"
    # Leaks are left to the leak checker's own runs: the libraries under the window tests (fonts,
    # the web engine) keep memory they never free, which is no fault of the program. The web
    # engine's own allocator frees some objects with another size than it made them with.
    export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi

source "$ROOT/scripts/setup.sh"

cd "$BUILD"
ctest --output-on-failure -j "${MOBIRUM_JOBS:-$(nproc)}" "$@"
