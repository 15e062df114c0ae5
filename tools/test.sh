#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (native unit tests,
# the end-to-end tests of the real Quellmoor.scr under Wine on Xvfb, the
# native hack's, and the web page's in headless Chromium).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
"$root/tools/build.sh"
cd "$build"
# ctest, saying which tests still run whenever it has been quiet a while.
python3 "$root/tools/ctest_progress.py" --output-on-failure -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))"
