#!/usr/bin/env bash
# Packs a release build (made by tools/release.sh) into DIST:
#   package.sh BUILD DIST
# BUILD is the native build, with the Windows build in BUILD/win and the
# Debian package that dpkg-buildpackage made in BUILD/debian-source. Needs
# SOURCE_DATE_EPOCH: every member of the zip gets that time, mode 0755
# (folders and programs) or 0644, owner root, and its place in sorted order,
# so the same build gives the same bytes wherever and whenever it is packed.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
dist=$(cd "$2" && pwd)
: "${SOURCE_DATE_EPOCH:?tools/release/package.sh needs SOURCE_DATE_EPOCH}"
export TZ=UTC LC_ALL=C.UTF-8
umask 022

version=$(cat "$build/packaging/version")
arch=$(dpkg --print-architecture)
zip=Quellmoor-$version-win64.zip
deb=quellmoor_${version}_$arch.deb
rm -f "$dist/$zip" "$dist/$deb" "$dist/SHA256SUMS"
stage=$(mktemp -d "${TMPDIR:-/tmp}/quellmoor-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# Fixed modes and times for everything under a folder.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -perm /111 -exec chmod 0755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# --- the Windows zip: the program and its read-me, nothing else -----------------
windows=$stage/windows
mkdir -p "$windows"
cp "$build/win/app/Quellmoor.scr" "$build/packaging/windows/README.txt" "$windows/"
chmod a-x "$windows/Quellmoor.scr"   # Windows reads no Unix modes; the zip keeps them
normalise "$windows"
# -X: no Unix owners or extra time fields; -D: no folder entries. The time
# kept is the local one, here UTC.
(cd "$windows" && find . -type f -printf '%P\n' | sort | zip -X -D -q "$dist/$zip" -@)

# --- the Debian package, as dpkg-buildpackage made it -------------------------------
cp "$build/debian-source/$deb" "$dist/$deb"

(cd "$dist" && sha256sum -- "$zip" "$deb" >SHA256SUMS)
