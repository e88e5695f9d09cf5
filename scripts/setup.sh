#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages) when it is missing, then configures and
# builds into build/. Sourced by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${MOBIRUM_BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools
          libqt6webenginecore6-bin qt6-image-formats-plugins qt6-translations-l10n libgl-dev
          fonts-dejavu-core xvfb xauth xdotool imagemagick python3 desktop-file-utils appstream
          dpkg-dev file fusefat dosfstools ntfs-3g lintian poppler-utils openbox pkg-config libzip-dev liblz4-dev bindfs fuse3
          # the tests of bases arriving from Windows and going back: unpackers, FAT images
          unzip libarchive-tools mtools
          # the smoke test's window manager, and xprop to tell that it runs
          openbox x11-utils)

missing_packages() {
    local p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

install_missing() {
    local missing
    missing=$(missing_packages)
    [ -z "$missing" ] && return 0
    echo "Installing: $missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

build() {
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${MOBIRUM_CMAKE_ARGS:-} >/dev/null
    cmake --build "$BUILD" -j "${MOBIRUM_JOBS:-$(nproc)}"
}

# The web view's sandbox cannot run as root; ordinary users keep it.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

install_missing
build
