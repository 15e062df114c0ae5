#!/usr/bin/env bash
# Makes a release as users install it, into dist/:
#   Quellmoor-VERSION-win64.zip    the Release Quellmoor.scr and its read-me
#   quellmoor_VERSION_ARCH.deb     the native XScreenSaver hack as a Debian package
#   quellmoor-wayland_VERSION_ARCH.deb
#                                  the Wayland program, the same source's second package
#   Quellmoor-VERSION-web.zip      the web page, in one file and as a folder
#   SHA256SUMS                     of all four
# VERSION is the CMake project's. The same commit gives the same bytes in any
# folder at any time: every time stamp is the last commit's (SOURCE_DATE_EPOCH),
# the Windows linker writes none, no build path reaches the binaries, and
# the archives' members are sorted, owned by root and given fixed modes.
# The packages are built by dpkg-buildpackage with debhelper from one Debian
# source tree laid out in the build folder: the project's files and the
# debian/ folder made from packaging/debian/.
#
# It builds from a clean tree, in a build folder of its own made afresh
# (build-release/, or QUELLMOOR_RELEASE_BUILD), and refuses a tree with
# changes that are not committed, since its bytes would then belong to no
# commit; QUELLMOOR_RELEASE_UNCOMMITTED=1 builds such a tree all the same
# (the tests do, to check the tree they test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_RELEASE_BUILD:-$root/build-release}
dist=${QUELLMOOR_DIST:-$root/dist}

"$root/tools/setup.sh"

if [ -z "${QUELLMOOR_RELEASE_UNCOMMITTED:-}" ] && [ -n "$(git -C "$root" status --porcelain)" ]; then
  echo "tools/release.sh: the tree has changes that are not committed:" >&2
  git -C "$root" status --short >&2
  exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022

rm -rf "$build"
# The native configuration (for the release's own files from packaging/),
# and beside it the Windows build in the folder where the full build keeps
# it, with the same settings: only the Windows product is built here.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLMOOR_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr
cmake -S "$root" -B "$build/win" -DCMAKE_BUILD_TYPE=Release -DQUELLMOOR_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
# Which commit and which time the release is of, for the tests to read back.
echo "$(git -C "$root" rev-parse HEAD) $SOURCE_DATE_EPOCH" >"$build/release-of"
cmake --build "$build/win" --target Quellmoor -j"$(nproc)"

# The Debian source tree: the files git has of the tree (with the changes
# and new files that are not committed, when those are let through), and
# debian/; dpkg-buildpackage puts the packages beside it.
version=$(cat "$build/packaging/version")
source=$build/debian-source/quellmoor-$version
mkdir -p "$source"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$source"
cp -R "$build/packaging/debian" "$source/debian"
# The caller's own build options would change the package (nostrip, noopt):
# these are the release's.
export DEB_BUILD_OPTIONS="parallel=$(nproc)"
(cd "$source" && dpkg-buildpackage -b -us -uc >"$build/dpkg-buildpackage.log" 2>&1) || {
  tail -40 "$build/dpkg-buildpackage.log" >&2
  exit 1
}

"$root/tools/release/package.sh" "$build" "$dist"
cmake --build "$build" --target quellmoor_web && "$root/tools/release/web.sh" "$build" "$dist"
echo "Release $(cat "$build/packaging/version") of commit $(git -C "$root" rev-parse --short HEAD) in $dist:"
cat "$dist/SHA256SUMS"
