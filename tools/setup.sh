#!/usr/bin/env bash
# Installs, from Debian's packages, what building, testing and running the
# saver needs: the native toolchain with GoogleTest and Google Benchmark, the
# mingw-w64 cross compiler, Wine, headless X servers (Xvfb, and Xorg's dummy
# driver for a desk of two monitors), the tools that drive and photograph
# them, the GL and X11 files of the native hack, the Wayland, EGL and GLES 2
# files of quellmoor-wayland with the compositors its tests run, and
# Emscripten and Chromium for the web page. Safe to run again;
# installs only what is missing.
#
# Installing needs root, or a user who may sudo. Without either it ends at
# once, naming what is missing and the command that installs it.
set -euo pipefail

packages=(
  # Building and the unit tests.
  cmake make g++ python3
  libgtest-dev libgmock-dev libbenchmark-dev
  # The Windows build and its end-to-end tests under Wine (and what its
  # frame-rate benchmark counts with: the X server's DAMAGE, libxdamage1).
  mingw-w64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine
  xvfb xauth x11-utils xdotool imagemagick libx11-6 libxfixes3 libxdamage1
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # The native XScreenSaver hack: GL (libOpenGL and GLX, which CMake's GL
  # targets need both), X11 and Xft development files, Mesa's software
  # renderer (llvmpipe) for GLX on Xvfb, and the font of its -fps overlay.
  libopengl-dev libglx-dev libgl-dev libx11-dev libxft-dev libfreetype-dev
  libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
  # Releases (tools/release.sh) and their tests: git for the commit's time,
  # the Debian packages' build (dpkg-buildpackage with debhelper), lintian,
  # zip and unzip, debootstrap for a root with only the packages'
  # dependencies, and pkill, which the Wayland read-me's swayidle line runs.
  git dpkg-dev build-essential debhelper lintian zip unzip debootstrap procps
  # hardening-check, for the hack's hardening in the build and the package.
  devscripts
  # The web page: Emscripten (its JS optimiser needs acorn), and the tests'
  # headless Chromium, driven over the DevTools protocol from Debian's
  # python3 with its websocket client.
  emscripten node-acorn chromium python3-websocket
  # The native hack under Debian's own XScreenSaver daemon and its settings
  # dialog, beside Debian's GL hacks (the cost benchmark's peers); its manual
  # page read with man; the daemon's user made and removed (passwd).
  xscreensaver xscreensaver-gl man-db passwd
  # quellmoor-wayland: wayland-client and wayland-scanner, the protocols'
  # XML (KDE's idle protocol's too), EGL and GLES 2, xkbcommon for its keys,
  # sd-bus for GNOME's idle monitor, pkg-config to find them, and Mesa's EGL
  # for Wayland; its tests' compositors (a headless sway, and cage, which
  # starts Xwayland, and Weston for the path without layer-shell) and the
  # tools that photograph and drive them, lock and idle.
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols libegl-dev
  libgles-dev libxkbcommon-dev libsystemd-dev pkgconf libegl-mesa0
  sway cage xwayland grim wtype swaylock swayidle wayland-utils weston
  # GNOME's compositor headless, on a session bus of the tests' own, with
  # PipeWire and GStreamer's pipewiresrc for its ScreenCast pictures, and
  # gnome-session (on a private system bus) for its idle inhibitors.
  mutter dbus-daemon pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gnome-session-bin
  # The lock test types its user's password into swaylock, whose PAM
  # service includes login's (no longer essential on Debian 13).
  login
)
# The fuzz targets (tests/fuzz): clang with its libFuzzer and sanitizer
# runtimes. CI fuzzes on Debian 13 only, with its newer clang (19), so that
# the other release's run stays as short as it was.
if grep -qx 'VERSION_ID="13"' /etc/os-release 2>/dev/null; then
  packages+=(clang libclang-rt-dev)
fi

# What only some releases' archives hold, by /etc/os-release's
# VERSION_CODENAME: labwc, and wlr-randr to place its headless outputs, are
# in Debian 13's and later ones', not in Debian 12's (bookworm), where the
# tests that need them skip.
codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
case "$codename" in
  bookworm) ;;
  *) packages+=(labwc wlr-randr) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

install_command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "tools/setup.sh: missing packages: ${missing[*]}; as root, run: $install_command" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# noninteractive through env, so that it reaches apt under sudo too (sudo
# drops the caller's environment), and no package stops at a prompt. Another
# apt or dpkg at work on the machine is waited for, not taken for a failure.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
echo "Installing ${#missing[@]} missing packages with apt-get (a minute or more on a new machine): ${missing[*]}"
if ! { "${apt[@]}" update -q && "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"; }; then
  echo "tools/setup.sh: could not install: ${missing[*]}; as root, run: $install_command" >&2
  exit 1
fi
