#!/usr/bin/env bash
# Installs what building and running need, builds Tavrel with the two command-line programs the
# README goes on to use (tavrel-tags, tavrel-peer) and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
# The tests and benchmarks are configured only where their tools are installed (tools/test.sh
# installs them): without GoogleTest the build could not even be configured.
with_tests=OFF
"$root/tools/install-deps.sh" --check --test && with_tests=ON
cmake -S "$root" -B "$root/build" -G Ninja -DTAVREL_BUILD_TESTS=$with_tests -DTAVREL_BUILD_BENCH=$with_tests >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target tavrel tavrel-tags tavrel-peer

exe="$root/build/app/tavrel"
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
(xvfb-run is in the package xvfb.)
MSG
  exit 1
fi
exec "$exe"
