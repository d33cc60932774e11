#!/usr/bin/env bash
# Runs a Windows test with the shipped program in a folder that takes no new file, as on a
# read-only medium or in a folder the user may not write: the bundle copied to a folder named
# ソフト whose Unix write rights are taken away, and Wine, in a prefix of its own, run without the
# superuser's power to write anywhere (so that the folder refuses root as well). The test finds
# the folder in TAVREL_READONLY_PROGRAM_FOLDER.
#
#   readonly-folder.sh BUNDLE PREFIX WINE-RUN [WINE-RUN OPTIONS...] PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
bundle=$1 prefix=$2 winerun=$3
shift 3
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  chmod -R u+w "$work"
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$bundle" "$work/ソフト"
chmod -R a-w "$work/ソフト"

# The prefix's Wine server opens the files for every program in it: it has to start without those
# rights too, so the prefix is this test's alone.
drop=()
if [[ $(id -u) == 0 ]]; then
  drop=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
fi
WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
windows=Z:${work//\//\\}\\ソフト
TAVREL_READONLY_PROGRAM_FOLDER=$windows "${drop[@]}" "$winerun" --prefix="$prefix" "$@"
