#!/usr/bin/env bash
# The release zip as a user meets it: unzipped into a folder named ソフト in a fresh Wine prefix
# (code page 932), tavrel.exe runs there with nothing but the zip's files and the system's, reads
# the tavrel.ini beside it, hands files to the players and writes its settings beside it on close.
# The driver is the end-to-end test of the Windows build (tests/windows/program_test.cpp).
#
#   test-package.sh [ZIP]        (default: the zip package.sh makes)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_WINDOWS_BUILD:-$root/build-win}
zip=${1:-}
# tavrel.exe opens real windows, which the end-to-end test finds; the Qt suites set their own
# platform.
unset QT_QPA_PLATFORM
if [[ -z $zip ]]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
  zip=$root/dist/tavrel-$version-win64.zip
fi
[[ -f $zip ]] || { echo "test-package.sh: $zip not found (tools/windows/package.sh makes it)" >&2; exit 1; }
driver=$build/tests/windows/windows_program_test.exe
[[ -f $driver && -f $build/tests/windows/tavrel-peer.exe ]] || { echo "test-package.sh: build the Windows tests first" >&2; exit 1; }

work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

prefix=$work/prefix
"$root/tools/windows/wine-run.sh" --prefix="$prefix"
folder=$prefix/drive_c/ソフト
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"

# The driver and the player stand-in need the MinGW runtime; the program gets a PATH of the
# system's folders only, so it runs on what the zip holds.
runtime=()
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  runtime+=(--path="$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
done
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env TAVREL_PROGRAM_FOLDER='C:\ソフト' \
  "$root/tools/windows/wine-run.sh" --prefix="$prefix" "${runtime[@]}" "$driver"
echo "test-package.sh: $(basename "$zip") ran from C:\\ソフト in a fresh Wine prefix"
