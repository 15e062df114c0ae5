#!/usr/bin/env bash
# Builds everything into build/: the native libraries, unit tests and
# benchmarks, and (through the mingw-w64 sub-build) build/win/app/Quellmoor.scr.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLMOOR_WERROR=ON
cmake --build "$build" -j"$(nproc)"
