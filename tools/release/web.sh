#!/usr/bin/env bash
# Packs the web page of a release build (made by tools/release.sh) into DIST:
#   web.sh BUILD DIST
# Quellmoor-VERSION-web.zip holds quellmoor.html, the page in one file that
# opens from disk, and site/, the folder to put on a web server. Needs
# SOURCE_DATE_EPOCH: every member gets that time, mode 0644, and its place
# in sorted order, so the same build gives the same bytes wherever and
# whenever it is packed. The zip's line goes into DIST/SHA256SUMS, after
# the lines of the files packed before it.
set -euo pipefail
. "$(dirname "$0")/common.sh"
pack_start tools/release/web.sh "$1" "$2"
zip=Quellmoor-$version-web.zip
rm -f "$dist/$zip"
stage=$(mktemp -d "${TMPDIR:-/tmp}/quellmoor-web.XXXXXX")
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/site"
cp "$build/web/quellmoor.html" "$stage/"
for file in index.html page.css page.js quellmoor.js quellmoor.wasm tex1.bmp tex2.bmp; do
  cp "$build/web/site/$file" "$stage/site/"
done
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
zip_folder "$stage" "$dist/$zip"

sums=$dist/SHA256SUMS
if [ -f "$sums" ]; then
  grep -v "  $zip\$" "$sums" >"$stage/sums" || true
  cp "$stage/sums" "$sums"
fi
(cd "$dist" && sha256sum -- "$zip" >>"$sums")
