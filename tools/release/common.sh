# What the release's packing scripts share (sourced by package.sh and
# web.sh): their folders, the fixed time and locale, and zips whose bytes
# depend on their files alone.

# pack_start SCRIPT BUILD DIST: sets build and dist (absolute; DIST made)
# and version, and needs SOURCE_DATE_EPOCH.
pack_start() {
  build=$(cd "$2" && pwd)
  mkdir -p "$3"
  dist=$(cd "$3" && pwd)
  : "${SOURCE_DATE_EPOCH:?$1 needs SOURCE_DATE_EPOCH}"
  export TZ=UTC LC_ALL=C.UTF-8
  umask 022
  version=$(cat "$build/packaging/version")
}

# zip_folder FOLDER ZIP: the files under FOLDER, each with the time
# SOURCE_DATE_EPOCH, in sorted order. -X: no Unix owners or extra time
# fields; -D: no folder entries. The time kept is the local one, here UTC.
zip_folder() {
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$1" && find . -type f -printf '%P\n' | sort | zip -X -D -q "$2" -@)
}
