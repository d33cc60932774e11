#!/usr/bin/env bash
# Installs what is missing, builds Tavrel and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target tavrel

exe="$root/build/mainwindow/tavrel"
ini="$(dirname "$exe")/tavrel.ini"
# First run: show the shipped sample folder, so the program has something to list at once.
if [ ! -e "$ini" ]; then
  printf '[root]\r\ndirectory=%s\r\n\r\n' "$root/samples" > "$ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Tavrel is a desktop program and there is no display (DISPLAY is not set).
Start it on a virtual display instead:
  xvfb-run -a -s '-screen 0 1280x800x24' $exe
MSG
  exit 1
fi
exec "$exe"
