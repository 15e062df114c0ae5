#!/usr/bin/env bash
# Builds everything into build/: the native libraries, unit tests and
# benchmarks, (through the mingw-w64 sub-build) build/win/app/Quellmoor.scr,
# and (through the Emscripten sub-build) the web page in build/web/site/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLMOOR_WERROR=ON
cmake --build "$build" -j"$(nproc)"
