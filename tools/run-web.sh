#!/usr/bin/env bash
# Installs what is missing, builds, and shows the web page (build/web/site/,
# a few static files that can be published as they are; the same page in
# one file, which opens from disk, is build/web/quellmoor.html): serves it on
# 127.0.0.1 and opens it in a browser on your display (a click or a key
# asks for full screen; Ctrl+C here stops the server). On a machine without
# a display it writes a screenshot of the page from headless Chromium
# instead, printing where it is.
# Arguments are the page's URL parameters, e.g. clock_ms=5000 fps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELLMOOR_BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
"$root/tools/build.sh"

site="$build/web/site"
port=$(( 20000 + RANDOM % 20000 ))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
query=$(IFS='&'; echo "$*")
url="http://127.0.0.1:$port/${query:+?$query}"
for _ in $(seq 50); do python3 -c "import urllib.request; urllib.request.urlopen('$url')" 2>/dev/null && break; sleep 0.1; done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Serving $site at $url (Ctrl+C stops it); the page in one file: $build/web/quellmoor.html"
  if command -v xdg-open >/dev/null 2>&1; then xdg-open "$url" || chromium "$url" & else chromium "$url" & fi
  wait $server
  exit 0
fi

# No display: a screenshot from headless Chromium, WebGL on SwiftShader.
shot="$build/screenshot-web.png"
profile=$(mktemp -d)
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
echo "No display: photographing $url with headless Chromium"
chromium --headless=new "${sandbox[@]}" --use-angle=swiftshader --enable-unsafe-swiftshader \
  --disable-quic --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$profile" --hide-scrollbars --window-size=1024,768 \
  --virtual-time-budget=5000 --screenshot="$shot" "$url" >/dev/null 2>&1 || true
rm -rf "$profile"
echo "Screenshot of the page: $shot"
