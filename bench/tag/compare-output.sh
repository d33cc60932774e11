#!/usr/bin/env bash
# Two builds of tavrel-tags over one varied corpus, both output forms: stdout, stderr and the exit
# status must be the same byte for byte. For speed work on the tool's output, whose format scripts
# and people read.
#
#   bench/tag/compare-output.sh OLD-TAVREL-TAGS NEW-TAVREL-TAGS [FILES=3000]
#
# The corpus: names with bytes that are not UTF-8, control characters, C1 controls, Shift-JIS,
# backslashes, quotes, letter case and digits that the name order must place, names of 255 bytes
# and deep folders; tags with every byte value in every field, ID3v1.0 and 1.1, Shift-JIS texts
# with broken pairs, files without a tag or of 128 bytes or less; folders that match the pattern,
# missing files and an unreadable folder, which go to standard error.
set -euo pipefail
old=${1:?usage: compare-output.sh OLD NEW [FILES]}
new=${2:?usage: compare-output.sh OLD NEW [FILES]}
count=${3:-3000}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-output-compare.XXXXXX")
trap 'chmod -R u+rwx "$dir"; rm -rf "$dir"' EXIT

python3 - "$dir/corpus" "$count" <<'PY'
import os, random, sys
root, count = os.fsencode(sys.argv[1]), int(sys.argv[2])
rng = random.Random(29)
sjis = "朝の散歩表ソ十能予構申貼ﾊﾝｶｸ♪①Ⅹ㈱〜－∥￢".encode("cp932")
pieces = [b"a", b"Z", b"z", b"10", b"2", b"002", b" ", b"-", b"_", b"\\", b'"', b"'", b"\t",
          b"\x1b[2J", b"\x7f", b"\xc2\x85", b"\xc2\xa0", b"\xff", b"\xe3\x81", b"\xc0\xaf",
          b"\xed\xa0\x80", b"\xf0\x9f\x8e\xb5", "音楽".encode(), "Ärger".encode(), "ǅ".encode(),
          sjis[:2], sjis[2:6], b"\x83\x5c", b"\x95\x5c", b"ABC", b"abc", b"\x01", b"\n", b"\r"]
def name(limit=60):
    n = b"".join(rng.choice(pieces) for _ in range(rng.randint(1, 8)))
    return n.replace(b"/", b"")[:limit]
def field(length):
    kind = rng.randrange(6)
    if kind == 0: return bytes(rng.randrange(256) for _ in range(length))
    if kind == 1: return (sjis * 3)[rng.randrange(4):][:length]
    if kind == 2: return b"".join(rng.choice(pieces) for _ in range(6))[:length]
    if kind == 3: return b""
    if kind == 4: return b"  lead and trail  " + bytes(rng.randrange(3))
    return bytes([0x81 + rng.randrange(31)]) + b"\x20\x7f" + bytes([rng.randrange(256)])
def tag():
    t = b"TAG" + b"".join(field(n).ljust(n, b"\0")[:n] for n in (30, 30, 30, 4))
    comment = field(30).ljust(30, b"\0")[:30]
    if rng.random() < 0.6: comment = comment[:28] + b"\0" + bytes([rng.randrange(256)])
    return t + comment + bytes([rng.randrange(256)])
folders = [root]
for d in range(12):
    f = os.path.join(rng.choice(folders), name(40) or b"d")
    os.makedirs(f, exist_ok=True)
    folders.append(f)
deep = os.path.join(root, *([b"x" * 200] * 6))  # a path past 1,200 bytes
os.makedirs(deep)
folders.append(deep)
for i in range(count):
    f = rng.choice(folders)
    ext = rng.choice([b".mp3", b".MP3", b".Mp3", b".mp3", b".mp3", b".txt"])
    stem = name(255 - 4 - 6) + b"%d" % i if rng.random() < 0.95 else b"y" * 240 + b"%05d" % i
    size = rng.choice([0, 3, 4, 100, 128, 129, 200, 4224])
    body = bytes(rng.randrange(256) for _ in range(min(size, 64))).ljust(size, b"\0")
    if size > 128 and rng.random() < 0.85:
        body = body[:size - 128] + tag()
    with open(os.path.join(f, stem + ext), "wb") as out:
        out.write(body)
for f in folders[:4]:
    os.makedirs(os.path.join(f, b"folder%d.mp3" % len(f)), exist_ok=True)
PY

corpus=$dir/corpus
mkdir "$corpus/locked"
printf 'x' >"$corpus/locked/a.mp3"
chmod 000 "$corpus/locked"
# Every folder, and a few files and failures named one by one.
mapfile -d '' folders < <(find "$corpus" -mindepth 0 -type d -print0 | sort -z)
mapfile -d '' files < <(find "$corpus" -type f -print0 | sort -z | head -z -n 40)
args=("${folders[@]}" "${files[@]}" "$corpus/missing.mp3" "$corpus")

status=0
for mode in --jsonl ""; do
  for which in old new; do
    tool=${!which}
    set +e
    "$tool" $mode -- "${args[@]}" >"$dir/$which.out" 2>"$dir/$which.err"
    echo $? >"$dir/$which.status"
    set -e
  done
  lines=$(wc -l <"$dir/new.out")
  for part in out err status; do
    if ! cmp -s "$dir/old.$part" "$dir/new.$part"; then
      echo "${mode:-readable}: std$part differs:" >&2
      cmp "$dir/old.$part" "$dir/new.$part" >&2 || true
      status=1
    fi
  done
  echo "${mode:-readable}: $lines lines, $(wc -c <"$dir/new.out") bytes, $(wc -l <"$dir/new.err") error lines, exit $(cat "$dir/new.status"): $([ $status = 0 ] && echo same || echo DIFFERENT)"
done
exit $status
