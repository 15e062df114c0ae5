#!/usr/bin/env bash
# Packs a release build (made by tools/release.sh) into DIST:
#   package.sh BUILD DIST
# BUILD is the native build, with the Windows build in BUILD/win and the
# two Debian packages that dpkg-buildpackage made in BUILD/debian-source
# (the hack's and the Wayland program's; not their -dbgsym ones). Needs
# SOURCE_DATE_EPOCH: every member of the zip gets that time, mode 0755
# (folders and programs) or 0644, owner root, and its place in sorted order,
# so the same build gives the same bytes wherever and whenever it is packed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
pack_start tools/release/package.sh "$1" "$2"
arch=$(dpkg --print-architecture)
zip=Quellmoor-$version-win64.zip
deb=quellmoor_${version}_$arch.deb
wayland_deb=quellmoor-wayland_${version}_$arch.deb
rm -f "$dist/$zip" "$dist/$deb" "$dist/$wayland_deb" "$dist/SHA256SUMS"
stage=$(mktemp -d "${TMPDIR:-/tmp}/quellmoor-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# Fixed modes for everything under a folder.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -perm /111 -exec chmod 0755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 0644 {} +
}

# --- the Windows zip: the program and its read-me, nothing else -----------------
windows=$stage/windows
mkdir -p "$windows"
cp "$build/win/app/Quellmoor.scr" "$build/packaging/windows/README.txt" "$windows/"
chmod a-x "$windows/Quellmoor.scr"   # Windows reads no Unix modes; the zip keeps them
normalise "$windows"
zip_folder "$windows" "$dist/$zip"

# --- the Debian packages, as dpkg-buildpackage made them ----------------------------
cp "$build/debian-source/$deb" "$build/debian-source/$wayland_deb" "$dist/"

(cd "$dist" && sha256sum -- "$zip" "$deb" "$wayland_deb" >SHA256SUMS)
