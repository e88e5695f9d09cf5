#!/usr/bin/env bash
# Builds the program and runs every test (window tests on the offscreen platform).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

cd "$BUILD"
ctest --output-on-failure -j "${MOBIRUM_JOBS:-$(nproc)}" "$@"
