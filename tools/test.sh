#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build, clang-tidy on its sources,
# its Debian packages installed and started, the Windows build under Wine, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (last). Each part's time is printed at the end,
# also after a failure.
#
#   tools/test.sh           the whole run (what CI runs)
#   tools/test.sh --quick   the normal build and its tests only, for iterating
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: tools/test.sh [--quick]" >&2; exit 2 ;;
esac

# How long each part took, printed as the run ends however it ends: a cold run on a new machine
# has to stay within CI's time.
times=()
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  times+=("$(printf '%-26s %5d s' "$name" $((SECONDS - start)))")
}
report() {
  local code=$?
  echo "== times =="
  printf '  %s\n' "${times[@]}"
  printf '  %-26s %5d s%s\n' "whole run" "$SECONDS" "$([[ $code = 0 ]] || echo "  (failed in the part after the last one listed)")"
}
trap report EXIT

timed "installing what is missing" "$root/tools/install-deps.sh" --test

# What was compiled before comes from ccache's per-machine store, so a run after the first
# compiles only what changed (the Windows build of the whole program included); paths count from
# the checkout, so another clone of it finds the same objects.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$root

export QT_QPA_PLATFORM=offscreen
# Leak suppressions name single functions, never whole libraries (see the file).
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

suite() {
  local dir=$1; shift
  echo "== $(basename "$dir") =="
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  # A private session bus: the player carrier's tests register and find windows on it.
  dbus-run-session -- ctest --test-dir "$dir" --output-on-failure -j 2
}

# tools/run.sh may have configured this build without the tests.
# Warnings are errors here: CI runs this build.
timed "normal build and tests" suite "$root/build" -DTAVREL_BUILD_TESTS=ON -DTAVREL_BUILD_BENCH=ON -DTAVREL_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
$quick && exit 0
echo "== clang-tidy =="
timed "clang-tidy" "$root/tools/tidy.sh" "$root/build"
echo "== Debian packages =="
timed "Debian packages" "$root/tests/packaging/deb_test.sh" "$root/build"
if [ -x "$root/tools/windows/test-windows.sh" ]; then
  echo "== windows (MinGW, Wine) =="
  # The whole Windows program, its window included: Qt for Windows is built first where the
  # machine has none (tools/windows/build-qt.sh, once per machine; see the README for its time).
  # TAVREL_WINDOWS_QT=0 leaves the window's Windows part and the zip out; the parts below the
  # window run under Wine either way.
  export TAVREL_WINDOWS_QT=${TAVREL_WINDOWS_QT:-1}
  if [[ $TAVREL_WINDOWS_QT != 0 ]]; then
    timed "Qt for Windows" "$root/tools/windows/build-qt.sh" >/dev/null
  fi
  timed "Windows build under Wine" "$root/tools/windows/test-windows.sh"
  if [[ $TAVREL_WINDOWS_QT != 0 ]]; then
    echo "== windows release zip =="
    timed "Windows release zip" sh -c '"$1/tools/windows/package.sh" && "$1/tools/windows/test-package.sh"' zip "$root"
  fi
fi
timed "sanitizer build and tests" suite "$root/build-asan" -DTAVREL_SANITIZE=ON -DTAVREL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
