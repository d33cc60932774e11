#!/usr/bin/env bash
# Start to first painted window with an empty root, against a bare Qt main window that sets the
# same Japanese font and shows one line in it. The two start in turns, so that a busy machine
# weighs on both alike. Reported: the best of N runs of each, and the median of the N ratios of a
# start to the bare start right after it (the figure that a burst of load on a shared machine
# moves least).
# usage: bench/mainwindow/startup.sh BUILD_DIR [N]
set -euo pipefail
exe="$1/bench/mainwindow/bench_startup"
n=${2:-20}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
rm -f "$(dirname "$exe")/tavrel.ini"
# Microseconds one start takes.
once() {
  local s e
  s=$(date +%s%N); "$exe" "$1" >/dev/null 2>&1; e=$(date +%s%N)
  echo $(( (e - s) / 1000 ))
}
runs=$(for _ in $(seq "$n"); do echo "$(once tavrel) $(once bare)"; done)
best() { echo "$runs" | awk -v c="$1" '{ print $c }' | sort -n | head -n1; }
median=$(echo "$runs" | awk '{ printf "%.4f\n", $1 / $2 }' | sort -g |
         awk '{ r[NR] = $1 } END { print (NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2) }')
awk -v t="$(best 1)" -v b="$(best 2)" -v m="$median" -v n="$n" 'BEGIN {
  printf "tavrel window: %.1f ms (best of %d)\nbare window, same font: %.1f ms (best of %d)\n", t / 1000, n, b / 1000, n
  printf "ratio of the best: %.2f\nmedian ratio of a start to the bare start after it: %.2f (target 1.2 or less)\n", t / b, m
}'
