#!/usr/bin/env bash
# bench/isolated.sh [--keep-cache DIR] COMMAND [ARGS...]
# Runs a benchmark or the program as a user's first start would meet it: settings, data,
# runtime and temporary folders of its own, under a virtual display, and a cache folder of its
# own (no body store yet) unless --keep-cache names one to use again (a store made before).
set -euo pipefail
cache=""
if [ "${1:-}" = "--keep-cache" ]; then
    cache="$2"
    shift 2
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
export TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="${cache:-$scratch/cache}"
# No session bus to wait for (the accessibility bridge asks for one as the first label is made).
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$scratch/no-bus}"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
exec xvfb-run -a "$@"
