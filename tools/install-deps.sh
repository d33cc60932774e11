#!/usr/bin/env bash
# Installs what Tavrel needs on Debian 12, and nothing when all of it is present. Works as root or
# through sudo.
#
#   tools/install-deps.sh           what building the program and running it need
#   tools/install-deps.sh --test    that, and what its tests, benchmarks, packages and the Windows
#                                   build need
#   tools/install-deps.sh --check [--test]
#                                   installs nothing; exit 0 when all of it is present, else 1
set -euo pipefail

# Building: the compiler and Qt's development files (the Designer libraries for the plugin; Qt's
# private headers and the Wayland client library for the program's own word to GNOME's compositor);
# the bus library's (for the longest answer a player's connection takes); running: Qt's X11
# platform, its SVG plugins for the pictures, its Japanese texts, Qt's Wayland platform for Wayland
# desktops, a Japanese font, and the desktop's opener for MP3 files.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev libgl-dev libqt6opengl6-dev
  qt6-base-private-dev libwayland-dev libdbus-1-dev
  qt6-qpa-plugins libqt6svg6 qt6-translations-l10n qt6-wayland fonts-noto-cjk xdg-utils
)
# Testing: GoogleTest and Google Benchmark, a session bus, an X session driven by keys, the real
# players (Quod Libet's own D-Bus interface needs python3-dbus, which it only recommends), the
# package checks, MinGW with Wine for the Windows build and its tests, and the
# accessibility bus with the client library screen readers use, GNOME's and KDE's compositors
# (GNOME Shell itself, KDE's with its Xwayland), and FUSE for the slow and hanging storage of the
# read-ahead's tests and benchmark.
test_packages=(
  ccache qt6-tools-dev-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-bin xvfb xauth x11-apps x11-utils xdotool openbox imagemagick weston
  id3 python3 locales clang-tidy
  dpkg-dev desktop-file-utils appstream
  g++-mingw-w64-x86-64 googletest wine64 wine librsvg2-bin zip unzip
  audacious audacious-plugins vlc-bin vlc-plugin-base
  strawberry clementine mpv mpv-mpris cmus
  at-spi2-core python3-pyatspi mutter gnome-shell kwin-wayland xwayland
  libfuse3-dev fuse3
  rhythmbox rhythmbox-plugins lollypop
  quodlibet python3-dbus
  elisa libkf5filemetadata-bin
)

check=false
packages=("${run_packages[@]}")
for arg in "$@"; do
  case "$arg" in
    --check) check=true ;;
    --test) packages+=("${test_packages[@]}") ;;
    *) echo "usage: tools/install-deps.sh [--check] [--test]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
$check && exit 1

echo "Installing: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
