#!/usr/bin/env bash
# The Windows run: builds the whole program for 64-bit Windows (build-windows.sh) and runs its
# tests under Wine inside Xvfb, with the Japanese code page 932, in a Wine prefix of the build
# folder: the toolkit-free code, the window and the components, and tavrel.exe end to end. Ends
# with ctest's summary; the exit code is ctest's.
#
# Needs: what build-windows.sh needs, wine64, xvfb, xauth, locales (for localedef).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_WINDOWS_BUILD:-$root/build-win}
export TAVREL_WINDOWS_BUILD=$build
prefix=$build/wineprefix
# tavrel.exe opens real windows, which the end-to-end test finds; the Qt suites set their own
# platform.
unset QT_QPA_PLATFORM

"$root/tools/windows/build-windows.sh"

# Made once; later runs reuse it.
"$root/tools/windows/wine-run.sh" --prefix="$prefix"

wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
# One X server for the whole run; Wine's desktop process and the test windows live in it, and the
# Wine servers (the 1252 tests have a prefix of their own) are stopped before the X server goes.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  bash -c '"$@"; rc=$?
           for p in "'"$prefix"'" "'"$prefix"'-1252"; do WINEPREFIX=$p "'"$wineserver"'" -k 2>/dev/null; done
           exit $rc' ctest-under-wine \
  ctest --test-dir "$build" --output-on-failure -j 2
