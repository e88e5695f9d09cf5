#!/usr/bin/env bash
# Builds the program and starts it on the knowledge base beside it (the bundled sample base on
# the first run; later runs keep the user's edits).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ ! -e "$BUILD/Category" ] && [ ! -e "$BUILD/Articles" ]; then
    cp -r "$ROOT/sample-base/." "$BUILD/"
    echo "Sample base copied to $BUILD"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: Мобирум is a windowed program and needs a graphical session (DISPLAY or WAYLAND_DISPLAY)." >&2
    echo "To try it without one: xvfb-run -a $BUILD/mobirum" >&2
    exit 1
fi

exec "$BUILD/mobirum"
