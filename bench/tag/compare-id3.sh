#!/usr/bin/env bash
# tavrel-tags --jsonl over a folder of tagged MP3 files of 4,224 bytes against `id3 -l` (Debian
# package id3) on the same files, and against the floor, a bare loop that reads each file's last
# 128 bytes and prints nothing (build/bench/tag/tag_tail_loop); warm cache, in rounds that run each
# command once in turn, so that a machine whose load drifts slows all alike. Prints the median wall
# time of each and the medians of the per-round ratios (ours / id3: 1.0 or less means ours is as
# fast or faster).
#
#   bench/tag/compare-id3.sh [TAVREL-TAGS] [FILES=20000] [RUNS=15]
#
# TAVREL-TAGS defaults to build/tools/tavrel-tags/tavrel-tags. tavrel-tags is given the folder
# and lists it itself. id3 is timed twice: as one types it, `id3 -l FOLDER/*.mp3`, where the
# shell lists and sorts the folder within the time; and with the names already expanded, which
# leaves the listing out of its time. Each command's output goes into a pipe that is read, as a
# terminal or a script reads it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=${1:-$root/build/tools/tavrel-tags/tavrel-tags}
count=${2:-20000}
runs=${3:-15}
floor=$(dirname "$tool")/../../bench/tag/tag_tail_loop
[ -x "$floor" ] || floor=$root/build/bench/tag/tag_tail_loop

command -v id3 >/dev/null || { echo "id3 is not installed (apt-get install id3)" >&2; exit 1; }
[ -x "$tool" ] || { echo "no tavrel-tags at $tool; build it first" >&2; exit 1; }
[ -x "$floor" ] || { echo "no tag_tail_loop at $floor; build it first (-DTAVREL_BUILD_BENCH=ON)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-id3-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# Tagged files of 4,224 bytes: silent MPEG-1 Layer III frames and an ID3v1.1 tag with code page
# 932 and ASCII texts.
python3 - "$dir" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
frame = bytes([0xFF, 0xFB, 0x14, 0xC4]) + bytes(92)
def field(text, length):
    data = text.encode("cp932")[:length]
    return data + bytes(length - len(data))
for i in range(count):
    tag = (b"TAG" + field("曲 %d 番" % i, 30) + field("Artist %d" % (i % 50), 30)
           + field("アルバム %d" % (i % 200), 30) + field("2001", 4) + field("comment", 28)
           + bytes([0, 1 + i % 20, i % 148]))
    with open(os.path.join(folder, "%05d.mp3" % i), "wb") as f:
        f.write((frame * 43)[:4096] + tag)
PY

files=("$dir"/*.mp3)
now() { date +%s%N; }

# Warm the cache and check that both read every file.
ours_lines=$("$tool" --jsonl "$dir" | wc -l)
id3 -l "${files[@]}" >/dev/null
[ "$ours_lines" -eq "$count" ] || { echo "tavrel-tags listed $ours_lines of $count files" >&2; exit 1; }

run_ours() { "$tool" --jsonl "$dir" | cat >/dev/null; }
run_id3_glob() { id3 -l "$dir"/*.mp3 | cat >/dev/null; }
run_id3_names() { id3 -l "${files[@]}" | cat >/dev/null; }
run_floor() { "$floor" "$dir"; }
commands=(run_ours run_id3_glob run_id3_names run_floor)
declare -A times=()
declare -A ratios=()
for ((i = 0; i < runs; i++)); do
  # Rotate which runs first, so that drift in the machine's load hits all alike.
  declare -A round=()
  for ((k = 0; k < ${#commands[@]}; k++)); do
    c=${commands[(i + k) % ${#commands[@]}]}
    t0=$(now); "$c"; t1=$(now)
    round[$c]=$(( (t1 - t0) / 1000 ))
    times[$c]+=" ${round[$c]}"
  done
  for c in run_id3_glob run_id3_names run_floor; do
    ratios[$c]+=" $(awk -v a="${round[run_ours]}" -v b="${round[$c]}" 'BEGIN {printf "%.4f", a / b}')"
  done
done

median() { printf '%s\n' $1 | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "files: $count of $(stat -c %s "${files[0]}") bytes, rounds: $runs (medians; warm cache; output read through a pipe)"
printf 'tavrel-tags --jsonl FOLDER:          %8.1f ms\n' "$(median "${times[run_ours]}" | awk '{print $1 / 1000}')"
printf 'id3 -l FOLDER/*.mp3:                 %8.1f ms\n' "$(median "${times[run_id3_glob]}" | awk '{print $1 / 1000}')"
printf 'id3 -l NAMES... (already expanded):  %8.1f ms\n' "$(median "${times[run_id3_names]}" | awk '{print $1 / 1000}')"
printf 'bare read-the-tail loop:             %8.1f ms\n' "$(median "${times[run_floor]}" | awk '{print $1 / 1000}')"
printf 'ratio tavrel-tags / id3 FOLDER/*.mp3:   %6.3f  (target 0.85 or less)\n' "$(median "${ratios[run_id3_glob]}")"
printf 'ratio tavrel-tags / id3 NAMES...:       %6.3f\n' "$(median "${ratios[run_id3_names]}")"
printf 'ratio tavrel-tags / bare loop:          %6.3f\n' "$(median "${ratios[run_floor]}")"
