#!/usr/bin/env bash
# Installs what is missing, builds, and runs the native XScreenSaver hack
# (build/xscreensaver/quellmoor) in a window of its own on your display: q,
# Escape, Ctrl-C or the window's close box ends it. On a machine without a
# display it runs the hack for a few seconds on the root window of a
# private X server instead and writes a screenshot, printing where it is.
# Extra arguments are passed to the hack (default: -window).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
"$root/tools/build.sh"

hack="$build/xscreensaver/quellmoor"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  args=("$@")
  ((${#args[@]})) || args=(-window)
  echo "Starting $hack ${args[*]} on $DISPLAY (q, Escape, Ctrl-C or the window's close box ends it)"
  exec "$hack" "${args[@]}"
fi

# No display: a private X server, a few seconds of the hack, a screenshot.
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "No display: running the hack on a private X server ($display) for a few seconds"
"$hack" -root "$@" &
saver=$!
sleep 4
shot="$build/screenshot-native.png"
import -window root "$shot"
kill -TERM $saver
wait $saver || true
echo "Screenshot of the running hack: $shot"
