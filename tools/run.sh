#!/usr/bin/env bash
# Installs what is missing, builds, and starts the saver full screen under
# Wine. On a machine without a display it runs the saver for a few seconds on
# a private X server instead and writes a screenshot, printing where it is.
# Extra arguments are passed to the saver (default: /s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
"$root/tools/build.sh"

scr="$build/win/app/Quellmoor.scr"
export WINEPREFIX="$build/wineprefix"
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEDEBUG=-all
args=("$@")
((${#args[@]})) || args=(/s)

if [ ! -d "$WINEPREFIX" ]; then
  echo "Preparing the Wine prefix $WINEPREFIX (once, about 10 s)..."
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  # Wine's caption-button and dialog fonts, where it does not find them itself.
  for font in marlett.ttf ms_sans_serif.ttf; do
    [ -f "/usr/share/wine/fonts/$font" ] && cp "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/" || true
  done
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Starting $scr ${args[*]} on $DISPLAY (a key or a mouse button ends it)"
  exec wine "$scr" "${args[@]}"
fi

# No display: a private X server, a few seconds of the saver, a screenshot.
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "Starting Wine on the private X server ($display)..."
wineboot -i >/dev/null 2>&1 || true
# Without a window manager Wine must place and size windows itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
echo "No display: running the saver on the private X server for 6 s, then taking a screenshot"
wine "$scr" "${args[@]}" &
saver=$!
sleep 6
shot="$build/screenshot.png"
import -window root "$shot"
xdotool mousemove 512 384 key shift || true
for _ in $(seq 50); do kill -0 $saver 2>/dev/null || break; sleep 0.1; done
kill $saver 2>/dev/null || true
echo "Screenshot of the running saver: $shot"
