#!/usr/bin/env bash
# Packs a release build (made by tools/release.sh) into DIST:
#   package.sh BUILD DIST
# BUILD is the native build, with the Windows build in BUILD/win. Needs
# SOURCE_DATE_EPOCH: every member of both archives gets that time, mode 0755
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

# --- the Debian package: what `cmake --install` puts under /usr ---------------------
# Laid out as a Debian source tree, so that dpkg's own tools compute the
# dependencies (dpkg-shlibdeps) and the control file (dpkg-gencontrol).
source=$stage/debian-source
root=$source/debian/quellmoor
mkdir -p "$source/debian" "$root/DEBIAN"
cp "$build/packaging/debian/control" "$build/packaging/debian/changelog" "$source/debian/"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
doc=$root/usr/share/doc/quellmoor
mkdir -p "$doc"
cp "$build/packaging/debian/copyright" "$build/packaging/debian/README.Debian" "$doc/"
gzip -9n <"$build/packaging/debian/changelog" >"$doc/changelog.gz"
if [ -d "$root/usr/share/man" ]; then
  find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
fi

programs=()
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file")" = $'\x7fELF' ] && programs+=("${file#"$source"/}")
done < <(find "$root" -type f -perm /111 -print0 | sort -z)
normalise "$root"
(
  cd "$source"
  dpkg-shlibdeps -Tdebian/quellmoor.substvars "${programs[@]}"
  dpkg-gencontrol -pquellmoor -Pdebian/quellmoor -Tdebian/quellmoor.substvars
  cd debian/quellmoor
  find usr -type f | sort | xargs -d '\n' md5sum >DEBIAN/md5sums
)
normalise "$root"
dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$root" "$dist/$deb" >/dev/null

(cd "$dist" && sha256sum -- "$zip" "$deb" >SHA256SUMS)
