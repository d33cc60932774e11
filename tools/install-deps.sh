#!/usr/bin/env bash
# Installs what building, running and testing Tavrel needs on Debian 12, and nothing when all of it
# is present. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-qpa-plugins
  libqt6svg6 libgl-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-bin xvfb xauth x11-apps x11-utils xdotool openbox imagemagick fonts-noto-cjk xdg-utils
  qt6-translations-l10n
  id3 python3 locales
  dpkg-dev desktop-file-utils appstream
  g++-mingw-w64-x86-64 googletest wine64 wine librsvg2-bin zip unzip
  audacious audacious-plugins vlc-bin vlc-plugin-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
