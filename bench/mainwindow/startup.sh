#!/usr/bin/env bash
# Start to first painted window with an empty root, against a bare Qt main window that sets the
# same Japanese font and shows one line in it. The two start in turns, so that a busy machine
# weighs on both alike; the best of N runs of each is compared.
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
tavrel=999999999
bare=999999999
for _ in $(seq "$n"); do
  t=$(once tavrel); (( t < tavrel )) && tavrel=$t
  b=$(once bare); (( b < bare )) && bare=$b
done
awk -v t="$tavrel" -v b="$bare" 'BEGIN { printf "tavrel window: %.1f ms\nbare window, same font: %.1f ms\nratio: %.2f (target 1.2 or less)\n", t/1000, b/1000, t/b }'
