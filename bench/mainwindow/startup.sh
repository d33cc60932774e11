#!/usr/bin/env bash
# Start to first shown window with an empty root, against a bare Qt main window; best of N runs.
# usage: bench/mainwindow/startup.sh BUILD_DIR [N]
set -euo pipefail
exe="$1/bench/mainwindow/bench_startup"
n=${2:-20}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
rm -f "$(dirname "$exe")/tavrel.ini"
best() {
  local best=999999
  for _ in $(seq "$n"); do
    local s e
    s=$(date +%s%N); "$exe" "$@" >/dev/null 2>&1; e=$(date +%s%N)
    local ms=$(( (e - s) / 1000 ))
    (( ms < best )) && best=$ms
  done
  echo "$best"
}
tavrel=$(best tavrel)
bare=$(best bare)
awk -v t="$tavrel" -v b="$bare" 'BEGIN { printf "tavrel window: %.1f ms\nbare main window: %.1f ms\nratio: %.2f (target 1.5 or less)\n", t/1000, b/1000, t/b }'
