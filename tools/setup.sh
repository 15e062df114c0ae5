#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing the saver
# needs: the native toolchain with GoogleTest and Google Benchmark, the
# mingw-w64 cross compiler, Wine, headless X servers (Xvfb, and Xorg's dummy
# driver for a desk of two monitors) and the tools that drive and photograph
# them. Safe to run again; installs only what is missing.
set -euo pipefail

packages=(
  cmake make g++ python3
  libgtest-dev libgmock-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine
  xvfb xauth x11-utils xdotool imagemagick libx11-6 libxfixes3
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # The native XScreenSaver hack: GL and X11 development files, Mesa's
  # software renderer (llvmpipe) for GLX on Xvfb.
  libgl-dev libx11-dev libgl1-mesa-dri libglx-mesa0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
