#!/usr/bin/env bash
# Builds the whole program, its tools and its tests for 64-bit Windows with MinGW-w64 against Qt
# built for Windows (tools/windows/build-qt.sh, once per machine) in build-win/ (or
# $TAVREL_WINDOWS_BUILD). The program as it ships is laid out in build-win/bundle/.
#
# TAVREL_WINDOWS_QT=0 builds only what lies below the window, with no Qt.
#
# Needs: cmake, ninja-build, g++-mingw-w64-x86-64-posix, googletest (sources), librsvg2-bin and
# python3 (the icons), qt6-translations-l10n, and what build-qt.sh needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_WINDOWS_BUILD:-$root/build-win}

options=(-DTAVREL_WITH_QT=OFF)
qt=
if [[ ${TAVREL_WINDOWS_QT:-1} != 0 ]]; then
  qt=$("$root/tools/windows/build-qt.sh")
  options=(-DTAVREL_WITH_QT=ON -DTAVREL_QT_PREFIX="$qt")
fi
# The toolchain's settings are taken at the first configure only: a build made with or without
# another Qt starts again.
if [[ -f $build/CMakeCache.txt ]] &&
   [[ $(sed -n 's/^TAVREL_QT_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt") != "$qt" ]]; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${options[@]}" \
  -DTAVREL_BUILD_BENCH=OFF -DTAVREL_WINEPREFIX="$build/wineprefix" >/dev/null
cmake --build "$build" -j "$(nproc)"
