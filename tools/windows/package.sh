#!/usr/bin/env bash
# Makes dist/tavrel-<version>-win64.zip: tavrel.exe and tavrel-tags.exe for 64-bit Windows with
# the Qt and MinGW runtime DLLs, the plugins (platform, style, icon image format) and Qt's
# Japanese translation they need, and a read-me, all at the top of the zip: unzipped into any
# folder, the program runs there and keeps its tavrel.ini beside it. Prints the zip's path.
#
# Builds first (build-windows.sh), so it needs what that needs, and zip.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TAVREL_WINDOWS_BUILD:-$root/build-win}
export TAVREL_WINDOWS_BUILD=$build
[[ ${TAVREL_WINDOWS_QT:-1} != 0 ]] || { echo "package.sh: the program needs Qt" >&2; exit 2; }

"$root/tools/windows/build-windows.sh" >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $version && -f $build/bundle/tavrel.exe ]] || { echo "package.sh: no bundle in $build" >&2; exit 1; }

mkdir -p "$root/dist"
zip=$root/dist/tavrel-$version-win64.zip
# The zip holds the programs and libraries stripped whole, without their symbol tables and
# debugging information (tavrel.exe and the C++ runtime carry most of the download in them); what
# they call one another by is their import and export tables, which stay. The build keeps its own
# copies whole.
stage=$(mktemp -d "$build/package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp -r "$build/bundle/." "$stage/"
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-all {} +
rm -f "$zip.part"
(cd "$stage" && zip -q -X -r "$zip.part" .)
mv -f "$zip.part" "$zip"
echo "$zip"
