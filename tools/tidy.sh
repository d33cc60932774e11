#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the program's sources (not the tests or the
# benchmarks), on the compile commands of BUILD_DIR; exits non-zero on any finding.
#
#   tools/tidy.sh BUILD_DIR     (a build configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: tools/tidy.sh BUILD_DIR}" && pwd)
[[ -f $build/compile_commands.json ]] || { echo "tidy: $build has no compile_commands.json" >&2; exit 2; }
# The build's flags are GCC's: clang reads them without turning GCC-only warnings and the
# project's -Werror into findings of its own; the checks alone decide.
run-clang-tidy -p "$build" -j "${TAVREL_TIDY_JOBS:-$(nproc)}" -quiet \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error \
  "^$root/(platform|tag|filelist|foldertree|player|mainwindow|app|tools)/.*\.cpp$"
