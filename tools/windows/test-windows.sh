#!/usr/bin/env bash
# The Windows run: builds the toolkit-free libraries, the tools and the tests for 64-bit Windows
# with MinGW-w64 and runs the tests under Wine inside Xvfb, with the Japanese code page 932, in a
# Wine prefix of the build folder. Ends with ctest's summary; the exit code is ctest's.
#
# Needs: cmake, ninja-build, g++-mingw-w64-x86-64-posix, googletest (sources), wine64, xvfb,
# xauth, locales (for localedef).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_WINDOWS_BUILD:-$root/build-win}
prefix=$build/wineprefix

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTAVREL_WITH_QT=OFF -DTAVREL_BUILD_BENCH=OFF -DTAVREL_WINEPREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Made once; later runs reuse it.
"$root/tools/windows/wine-run.sh" --prefix="$prefix"

export WINEPREFIX=$prefix
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
# One X server for the whole run; Wine's desktop process and the test windows live in it and the
# Wine server is stopped before the X server goes.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  bash -c '"$@"; rc=$?; "'"$wineserver"'" -k 2>/dev/null; exit $rc' ctest-under-wine \
  ctest --test-dir "$build" --output-on-failure -j 2
