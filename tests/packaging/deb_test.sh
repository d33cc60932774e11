#!/usr/bin/env bash
# The Debian packages as a user meets them. CPack makes them from the build's install rules; the
# desktop entry, the AppStream metadata and the manual pages are validated; every library the
# programs load must come from a package they depend on, and what makes the window readable (a
# Japanese font, Qt's Japanese texts) must be depended on too, not merely recommended; each
# package carries a machine-readable copyright file. Then the packages are installed, without
# what they only recommend, into a copy-on-write view of this machine's root (an overlay mount in
# a namespace of its own, so the machine itself is left as it was): a font there draws the
# window's Japanese texts and Qt's Japanese texts are there; `tavrel --help` and `--version`
# answer without a display; and the installed program is started under Xvfb as an ordinary user
# with music in ~/Music and no settings yet: it opens on ~/Music, lists a folder, the files it
# hands on reach the installed tavrel-peer standing in for Winamp, and its close box saves the
# settings in the user's folder.
#
#   tests/packaging/deb_test.sh [--root DIR] BUILD_DIR
#
# --root DIR puts the overlay on another system instead, such as a fresh Debian 12 made by
# `debootstrap --variant=minbase bookworm DIR`; apt then fetches what the packages depend on (and
# the tools that drive the window) from the network. DIR itself is left as it was. On a fresh
# system this shows what a user of `apt install --no-install-recommends` gets.
#
# Needs root (for the mount namespace), dpkg-dev, desktop-file-utils, appstream, xvfb, xauth,
# xdotool and openbox.
set -euo pipefail
lower=/
if [ "${1:-}" = --root ]; then
  lower=$(cd "${2:?--root takes a folder}" && pwd)
  shift 2
fi
build=$(cd "${1:?usage: tests/packaging/deb_test.sh [--root DIR] BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
app_id=org.tavrel.tavrel

fail() { echo "deb_test: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root, for the mount namespace the packages are installed in"

work=$(mktemp -d /tmp/tavrel-deb-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "-- making the packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^#define TAVREL_VERSION "\(.*\)"$/\1/p' "$build/generated/version.h")
program=$build/packages/tavrel_${version}-1_${arch}.deb
peer=$build/packages/tavrel-peer_${version}-1_${arch}.deb
[ -f "$program" ] && [ -f "$peer" ] || fail "missing packages: $(ls "$build/packages")"

echo "-- checking what the program's package holds"
dpkg-deb -x "$program" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$work/contents/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "AppStream metadata"; }
grep -q '^[EW]:' "$work/appstream.log" && { cat "$work/appstream.log" >&2; fail "AppStream metadata warns"; }
[ -f "$work/contents/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no icon"
for page in tavrel tavrel-tags; do
  # Read as man reads a page in UTF-8: through preconv, onto a UTF-8 terminal.
  zcat "$work/contents/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>"$work/man.log"
  [ ! -s "$work/man.log" ] || { cat "$work/man.log" >&2; fail "manual page $page"; }
done
depends=$(dpkg-deb -f "$program" Depends)
# Without a Japanese font every text of the window is boxes, and without Qt's Japanese texts its
# own menus and dialogs are English: both are needed, not recommended. A font any package that
# provides fonts-japanese-gothic gives will do.
for needed in fonts-japanese-gothic qt6-translations-l10n; do
  grep -qE "(^|[ ,|])$needed([ ,|(]|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb -f "$program" Recommends)
grep -qE "(^|[ ,])qt6-wayland([ ,(]|$)" <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"
# Each package's copyright file, in the machine-readable format: every paragraph of files names
# its copyright and a licence whose text the file holds.
for deb in "$build"/packages/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright" >"$work/copyright" 2>/dev/null ||
    fail "$name has no /usr/share/doc/$name/copyright"
  python3 - "$work/copyright" "$source_dir/LICENSE" <<'DEP5' || fail "$name: the copyright file"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
paragraphs = [p for p in re.split(r"\n\s*\n", text.strip()) if p.strip()]
def fields(paragraph):
    out, key = {}, None
    for line in paragraph.split("\n"):
        if line[:1] in (" ", "\t"):
            if key is None: sys.exit("a continuation line before any field")
            out[key] += "\n" + line[1:]
        else:
            key, sep, value = line.partition(":")
            if not sep or not re.fullmatch(r"[!-9;-~]+", key): sys.exit("not a field: " + line)
            out[key] = value.strip()
    return out
header, rest = fields(paragraphs[0]), [fields(p) for p in paragraphs[1:]]
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    sys.exit("no Format line of the machine-readable format")
files = [p for p in rest if "Files" in p]
if not files or files[0]["Files"].split() != ["*"]: sys.exit("the first files paragraph is not Files: *")
texts = {p["License"].split("\n")[0]: p["License"] for p in rest if "Files" not in p and "License" in p}
for p in files:
    if not p.get("Copyright"): sys.exit("no Copyright for " + p["Files"])
    name, _, body = p.get("License", "").partition("\n")
    if not name: sys.exit("no License for " + p["Files"])
    if not body and "\n" not in texts.get(name, ""): sys.exit("no text of the licence " + name)
# The licence text is the project's own, word for word.
licence = texts.get("Expat", "")
words = lambda t: " ".join(w for w in t.replace("\n.", " ").split())
if words(open(sys.argv[2]).read().split("\n\n", 2)[2]) not in words(licence.partition("\n")[2]):
    sys.exit("the licence text is not the project's LICENSE")
DEP5
done
# The package names in Depends, one a line.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
ldconfig -p >"$work/libraries"
for exe in "$work/contents/usr/bin/tavrel" "$work/contents/usr/bin/tavrel-tags"; do
  for lib in $(objdump -p "$exe" | awk '/NEEDED/ {print $2}'); do
    path=$(awk -v lib="$lib" '$1 == lib {print $NF; exit}' "$work/libraries")
    [ -n "$path" ] || fail "$(basename "$exe") loads $lib, which is nowhere"
    # dpkg knows a file by the path its package gave, which the merged /usr may have moved.
    owner=$( (dpkg -S "$(readlink -f "$path")" || dpkg -S "$path") 2>/dev/null | sed -n '1s/:.*//p')
    [ -n "$owner" ] || fail "no package holds $path"
    grep -qxF "$owner" <<<"$depends_names" || fail "$(basename "$exe") loads $lib from $owner, which Depends lacks: $depends"
  done
done

echo "-- installing into a copy-on-write view of this machine and starting the program"
before=$(dpkg -l 'tavrel*' 2>&1 || true)
mkdir -p "$work/upper" "$work/overlay" "$work/root" "$work/music"
cp -r "$source_dir/samples/." "$work/music/"
cp "$program" "$peer" "$work/"
# What the user does there: start a player stand-in and the program, tab to the folder tree, move to
# the second of its two folders (which lists it), tab to the table, select every row and choose
# 演奏 → プレイリストへ追加 (Alt+P, A).
cat >"$work/drive.sh" <<'DRIVE'
#!/bin/bash
set -u
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
tavrel-peer "Winamp v1.x" >"$HOME/peer.txt" 2>"$HOME/peer.err" &
peer=$!
tavrel >"$HOME/tavrel.log" 2>&1 &
app=$!
xdotool search --sync --name "^Tavrel" >/dev/null
sleep 1.5
xdotool key --delay 150 Tab Tab Tab Down
sleep 1
xdotool key --delay 150 Tab ctrl+a
sleep 0.5
xdotool key --delay 300 alt+p a
for _ in $(seq 50); do [ "$(grep -c '^msg=74 ' "$HOME/peer.txt")" -ge 3 ] && break; sleep 0.1; done
xwd -root -silent >"$HOME/screen.xwd"
# The close box (Alt+F4 through the window manager) saves the settings and ends the program.
xdotool key alt+F4
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill "$app" "$peer" "$wm" 2>/dev/null
wait "$app" "$peer" "$wm" 2>/dev/null
true
DRIVE
chmod 755 "$work/drive.sh"
cat >"$work/inside.sh" <<'INSIDE'
#!/bin/bash
# Runs as root in the new root. The packages install as a user of --no-install-recommends installs
# them, with what they depend on alone; on this machine all of it is there already, on a fresh
# system apt fetches it.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# A fresh system has not read its archive's lists yet.
compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null || apt-get update -q >/tmp/pkg/apt.log 2>&1 ||
  { cat /tmp/pkg/apt.log >&2; exit 1; }
apt-get install -y -q --no-install-recommends /tmp/pkg/*.deb >>/tmp/pkg/apt.log 2>&1 || { cat /tmp/pkg/apt.log >&2; exit 1; }
# What drives the window here: an X server, a window manager, keys, a session bus.
apt-get install -y -q --no-install-recommends xvfb xauth xdotool openbox dbus x11-apps fontconfig \
  >>/tmp/pkg/apt.log 2>&1 || { cat /tmp/pkg/apt.log >&2; exit 1; }
[ "$(command -v tavrel)" = /usr/bin/tavrel ] && [ "$(command -v tavrel-peer)" = /usr/bin/tavrel-peer ]
# Readable: a font that has every character of the menu bar, the path box's label and button and
# the table's headings (ﾌｧｲﾙ 演奏 ﾍﾙﾌﾟ 表示ﾌｫﾙﾀﾞ 再表示 アルバム名 №), and Qt's Japanese texts.
chars="ff8c ff67 ff72 ff99 6f14 594f ff8d ff9f 8868 793a ff6b 518d 30a2 30eb 30d0 30e0 540d 2116"
fonts=$(fc-list ":charset=$chars" family)
[ -n "$fonts" ] || { echo "no font has the window's Japanese characters" >&2; exit 1; }
echo "fonts with the window's characters: $(tr '\n' ';' <<<"$fonts")"
[ -f /usr/share/qt6/translations/qtbase_ja.qm ] || { echo "Qt's Japanese texts are missing" >&2; exit 1; }
tavrel-tags --version
tavrel-peer --version
# The window's two answers need no display, as the other two programs'.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY tavrel --version)" = "$(tavrel-tags --version | sed 's/^tavrel-tags /tavrel /')" ]
env -u DISPLAY -u WAYLAND_DISPLAY tavrel --help | grep -q '^usage: tavrel '
[ "$(tavrel-tags /tmp/pkg/music/ライブ録音 | wc -l)" = "$(ls /tmp/pkg/music/ライブ録音 | wc -l)" ]
useradd --create-home --shell /bin/bash tavreltest
home=/home/tavreltest
# No settings yet: an installed copy, which keeps them per user, opens on the user's music.
cp -r /tmp/pkg/music "$home/Music"
chown -R tavreltest: "$home"
setpriv --reuid=tavreltest --regid=tavreltest --init-groups --reset-env \
  env HOME="$home" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- /tmp/pkg/drive.sh
cp "$home/peer.txt" "$home/screen.xwd" "$home/.config/tavrel/tavrel.ini" /tmp/pkg/ 2>/dev/null || true
[ ! -e /usr/bin/tavrel.ini ] || { echo "the program wrote beside itself" >&2; exit 1; }
INSIDE
chmod 755 "$work/inside.sh"

unshare --mount --pid --fork bash -euo pipefail -c '
  work=$1 lower=$2
  mount --make-rprivate /
  mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
  new=$work/root
  mount --rbind /dev "$new/dev"
  mount -t proc proc "$new/proc"
  mount -t sysfs sysfs "$new/sys"
  mount -t tmpfs tmpfs "$new/tmp"
  mount -t tmpfs tmpfs "$new/run"
  mkdir -p "$new/tmp/pkg"
  chmod 1777 "$new/tmp"
  cp /etc/resolv.conf "$new/etc/resolv.conf" 2>/dev/null || true
  cp -r "$work"/*.deb "$work/music" "$work/drive.sh" "$work/inside.sh" "$new/tmp/pkg/"
  chmod -R a+rX "$new/tmp/pkg"
  chroot "$new" /tmp/pkg/inside.sh
  cp "$new/tmp/pkg/peer.txt" "$new/tmp/pkg/screen.xwd" "$new/tmp/pkg/tavrel.ini" "$work/" 2>/dev/null || true
' inside "$work" "$lower" | tee "$work/inside.log"

[ "$(dpkg -l 'tavrel*' 2>&1 || true)" = "$before" ] || fail "the packages reached this machine itself"
[ "$lower" = / ] || [ ! -e "$lower/usr/bin/tavrel" ] || fail "the packages reached $lower itself"

echo "-- what reached the player"
[ -f "$work/peer.txt" ] || fail "the player stand-in printed nothing"
# The screen as the files went to the player, for a person to look at.
convert "xwd:$work/screen.xwd" "$build/packages/installed-tavrel.png" 2>/dev/null || true
# Each copy-data record holds a path's bytes and their terminating zero, in hex.
got=$(python3 -c '
import sys
for line in sys.stdin:
    if line.startswith("msg=74 "):
        print(bytes.fromhex(line.split(" data=")[1].strip())[:-1].decode())
' <"$work/peer.txt" | sort)
# The tree shows the folders in the order the file system lists them, so either may be second;
# what arrives must be all the files of one of them, each once.
listed=
for folder in "$source_dir/samples"/*/; do
  expected=$(cd "$source_dir/samples" && for f in "$(basename "$folder")"/*.[mM][pP]3; do echo "/home/tavreltest/Music/$f"; done | sort)
  [ "$got" = "$expected" ] && listed=$folder
done
if [ -z "$listed" ]; then
  echo "got:"; echo "$got"; cat "$work/peer.txt"
  fail "the installed program did not hand a listed folder's files to the player"
fi
echo "$got"

echo "-- what the close box saved"
grep -q '^\[MainWindow\]' "$work/tavrel.ini" && grep -q $'^directory=/home/tavreltest/Music\r$' "$work/tavrel.ini" ||
  { cat "$work/tavrel.ini" >&2; fail "closing the installed program did not save its settings per user"; }
echo "deb_test: the packages install without their recommendations and are readable; the installed program opens on the user's music, lists a folder, reaches the player and saves its settings"
