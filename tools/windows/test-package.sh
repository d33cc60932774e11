#!/usr/bin/env bash
# The release zip as a user meets it: unzipped into a folder named ソフト in a fresh Wine prefix
# (code page 932), tavrel.exe runs there with nothing but the zip's files and the system's, reads
# the tavrel.ini beside it, hands files to the players and writes its settings beside it on close;
# then the same folder on a Western system (code page 1252, which cannot spell ソフト) keeps its
# settings beside the program too and shows its boxes in Japanese. The driver is the end-to-end
# test of the Windows build (tests/windows/program_test.cpp). The zip's README.txt is checked to
# be code page 932 with CR LF, and its programs and libraries to be stripped whole.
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
trap 'for p in "$work"/prefix*; do [[ -d $p ]] && { WINEPREFIX=$p "$wineserver" -k 2>/dev/null || true; }; done; rm -rf "$work"' EXIT
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

# The read-me: code page 932 with CR LF and no byte-order mark, which Notepad and the older Japanese
# editors alike show as Japanese; it says where the settings go, and what a Western system cannot
# reach.
unzip -p "$zip" README.txt | python3 -c '
import sys
data = sys.stdin.buffer.read()
assert not data.startswith(b"\xef\xbb\xbf"), "README.txt begins with a byte-order mark"
text = data.decode("cp932")
assert data.count(b"\n") == data.count(b"\r\n"), "README.txt has lines that end without CR"
for words in ("設定", "%APPDATA%\\tavrel\\tavrel.ini", "~/.config/tavrel/tavrel.ini", "1252"):
    assert words in text, "README.txt does not say " + words
' || { echo "test-package.sh: README.txt is not what Japanese editors read" >&2; exit 1; }

# The licences of the program and of the libraries it carries.
for license in Tavrel.txt Qt-copyright.txt LGPL-3.txt GPL-3.txt MinGW-w64-GCC-runtime-copyright.txt; do
  [[ -n $(unzip -p "$zip" "licenses/$license" | head -c 1) ]] || { echo "test-package.sh: the zip has no licenses/$license" >&2; exit 1; }
done

# Every program and library stripped whole: no symbol table and no debugging sections are left.
unstripped=$(
  list=$(mktemp -d "$build/package-symbols.XXXXXX")
  unzip -q "$zip" '*.exe' '*.dll' -d "$list"
  find "$list" \( -name '*.exe' -o -name '*.dll' \) -print0 | while IFS= read -r -d '' f; do
    if x86_64-w64-mingw32-objdump -h "$f" | grep -q '\.debug_' ||
       ! x86_64-w64-mingw32-nm "$f" 2>&1 | grep -q 'no symbols$'; then
      echo "${f#"$list"/}"
    fi
  done
  rm -rf "$list"
)
[[ -z $unstripped ]] || { echo "test-package.sh: not stripped whole: $unstripped" >&2; exit 1; }

# Unzipped into C:\ソフト of a fresh prefix in that code page.
unpack() {
  "$root/tools/windows/wine-run.sh" --prefix="$1" --codepage="$2"
  mkdir -p "$1/drive_c/ソフト"
  unzip -q "$zip" -d "$1/drive_c/ソフト"
}
prefix=$work/prefix
unpack "$prefix" 932

# The driver and the player stand-in need the MinGW runtime; the program gets a PATH of the
# system's folders only, so it runs on what the zip holds.
runtime=()
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  runtime+=(--path="$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
done
# Each run has its own X server; the prefix's Wine processes are stopped before it goes.
under_x() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c '"$@"; rc=$?; WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null; exit $rc' under-x \
    env TAVREL_PROGRAM_FOLDER='C:\ソフト' "$root/tools/windows/wine-run.sh" --prefix="$prefix" "$@"
}
export prefix wineserver
under_x "${runtime[@]}" "$driver"
echo "test-package.sh: $(basename "$zip") ran from C:\\ソフト in a fresh Wine prefix"

prefix=$work/prefix-1252
unpack "$prefix" 1252
under_x --codepage=1252 "${runtime[@]}" "$driver" --gtest_filter='ProgramSettingsTest.*:ProgramTextsTest.*'
echo "test-package.sh: and kept its settings beside it in code page 1252, its boxes in Japanese"
