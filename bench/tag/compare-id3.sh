#!/usr/bin/env bash
# tavrel-tags --jsonl over a folder of tagged MP3 files against `id3 -l` (Debian package id3) on
# the same files, warm cache, in alternating runs. Prints the median wall time of each and the
# ratios (ours / id3; 1.0 or less means ours is as fast or faster).
#
#   bench/tag/compare-id3.sh [TAVREL-TAGS] [FILES=20000] [RUNS=9]
#
# TAVREL-TAGS defaults to build/tools/tavrel-tags/tavrel-tags. tavrel-tags is given the folder
# and lists it itself. id3 is timed twice: as one types it, `id3 -l FOLDER/*.mp3`, where the
# shell lists and sorts the folder within the time; and with the names already expanded, which
# leaves the listing out of its time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=${1:-$root/build/tools/tavrel-tags/tavrel-tags}
count=${2:-20000}
runs=${3:-9}

command -v id3 >/dev/null || { echo "id3 is not installed (apt-get install id3)" >&2; exit 1; }
[ -x "$tool" ] || { echo "no tavrel-tags at $tool; build it first" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-id3-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# Small tagged files: four silent MPEG-1 Layer III frames and an ID3v1.1 tag with code page 932
# and ASCII texts.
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
        f.write(frame * 4 + tag)
PY

files=("$dir"/*.mp3)
now() { date +%s%N; }

# Warm the cache and check that both read every file.
ours_lines=$("$tool" --jsonl "$dir" | wc -l)
id3 -l "${files[@]}" >/dev/null
[ "$ours_lines" -eq "$count" ] || { echo "tavrel-tags listed $ours_lines of $count files" >&2; exit 1; }

run_ours() { "$tool" --jsonl "$dir" >/dev/null; }
run_id3_glob() { id3 -l "$dir"/*.mp3 >/dev/null; }
run_id3_names() { id3 -l "${files[@]}" >/dev/null; }
commands=(run_ours run_id3_glob run_id3_names)
declare -A times=([run_ours]="" [run_id3_glob]="" [run_id3_names]="")
for ((i = 0; i < runs; i++)); do
  # Rotate which runs first, so that drift in the machine's load hits all alike.
  for ((k = 0; k < 3; k++)); do
    c=${commands[(i + k) % 3]}
    t0=$(now); "$c"; t1=$(now)
    times[$c]+=" $(( (t1 - t0) / 1000 ))"
  done
done

median() { printf '%s\n' $1 | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ours=$(median "${times[run_ours]}")
glob=$(median "${times[run_id3_glob]}")
names=$(median "${times[run_id3_names]}")
echo "files: $count, runs: $runs (medians of wall time, warm cache)"
awk -v o="$ours" -v g="$glob" -v n="$names" 'BEGIN {
  printf "tavrel-tags --jsonl FOLDER:          %8.1f ms\n", o / 1000
  printf "id3 -l FOLDER/*.mp3:                 %8.1f ms\n", g / 1000
  printf "id3 -l NAMES... (already expanded):  %8.1f ms\n", n / 1000
  printf "ratio tavrel-tags / id3 FOLDER/*.mp3:   %6.3f  (target 1.0 or less)\n", o / g
  printf "ratio tavrel-tags / id3 NAMES...:       %6.3f\n", o / n
}'
