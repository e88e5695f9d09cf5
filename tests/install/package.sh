#!/usr/bin/env bash
# Builds the Debian package with CPack into a folder of its own, lists its contents and checks
# that it holds every installed file and depends on the web engine and its helper process; then
# judges it as Debian's tools do: lintian (no error or warning) and the AppStream validator on
# the metadata it holds, both with their whole output here.
# Usage: package.sh BUILD_DIR VERSION
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2
fail() { echo "$*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/mobirum_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work"; fail "no package $(basename "$deb")"; }

dpkg-deb --info "$deb"
dpkg-deb --contents "$deb" | tee "$work/contents"
paths=$(awk '{print $NF}' "$work/contents")
for path in ./usr/bin/mobirum ./usr/share/applications/example.mobirum.Mobirum.desktop \
            ./usr/share/metainfo/example.mobirum.Mobirum.metainfo.xml \
            ./usr/share/mobirum/sample/conf.ini ./usr/share/mobirum/sample/Articles/version.txt \
            ./usr/share/man/man1/mobirum.1.gz ./usr/share/doc/mobirum/copyright \
            ./usr/share/doc/mobirum/changelog.gz ./usr/share/icons/hicolor/scalable/apps/mobirum.svg; do
    grep -qxF "$path" <<< "$paths" || fail "the package lacks $path"
done
for size in 16 24 32 48 64 128 256; do
    grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/mobirum.png" <<< "$paths" || fail "the package lacks the $size icon"
done
[ "$(dpkg-deb --field "$deb" Package)" = mobirum ] || fail "not named mobirum"
depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6webenginewidgets6 libqt6webenginecore6-bin libqt6widgets6 libqt6printsupport6 qt6-translations-l10n; do
    grep -qE "(^|, )$package( |,|$)" <<< "$depends" || fail "the package does not depend on $package: $depends"
done

echo "== lintian"
lintian --version
lintian --display-info --fail-on error,warning "$deb" || fail "lintian found errors or warnings"
echo "== appstreamcli validate"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/example.mobirum.Mobirum.metainfo.xml" \
    || fail "the AppStream metadata is not valid"
zcat "$work/root/usr/share/doc/mobirum/changelog.gz" | head -n 1 | grep -qF "mobirum ($version)" \
    || fail "the changelog does not begin with version $version"
echo "package $(basename "$deb") built, $(wc -l < "$work/contents") entries; lintian and appstreamcli passed"
