#!/usr/bin/env bash
# What Orca says of the window, by hand: the program in a private X session (Xvfb, openbox) on a
# private session bus with its accessibility bus, Orca beside it with its speech only written to a
# log, and the keys a user presses sent with xdotool. Prints each step and what Orca spoke after it.
# Optional: no test runs it, and nothing installs Orca for it (apt-get install orca).
#
# usage: tools/orca-trial.sh [--cells] [BUILD_DIR] [LOG]     (defaults: build, orca-trial.log)
#   --cells  Orca set to read the cell, not the whole row, when moving up and down in a table
# Needs: orca, xdotool, and what tests/support/xsession.sh needs.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${TAVREL_ORCA_TRIAL_INNER:-}" != 1 ]; then
  fullrow=true
  if [ "${1:-}" = --cells ]; then fullrow=false; shift; fi
  build=$(cd "${1:-build}" && pwd)
  log=$(realpath -m "${2:-orca-trial.log}")
  # The accessibility bus puts its socket in the runtime folder, ~/.cache without one, where
  # another session's bus would take its place: a folder of this run's own.
  runtime=$(mktemp -d)
  rc=0
  env XDG_RUNTIME_DIR="$runtime" TAVREL_ORCA_TRIAL_INNER=1 TAVREL_ORCA_FULL_ROW=$fullrow \
    dbus-run-session -- "$here/tests/support/xsession.sh" "$0" "$build" "$log" || rc=$?
  rm -rf "$runtime"
  exit $rc
fi
build=$1
log=$2

work=$(mktemp -d)
pids=()
cleanup() {
  if [ -f "$work/orca.debug" ]; then cp "$work/orca.debug" "${log%.log}.debug"; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -s "$work/speechd.pid" ]; then kill "$(cat "$work/speechd.pid")" 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The program alone in a folder of its own, its settings beside it: the samples as a root with
# one folder nested two deep, so that the tree has a child to go into.
mkdir -p "$work/prog" "$work/root/録音/ライブ" "$work/root/録音/スタジオ" "$work/root/その他"
cp "$build/app/tavrel" "$work/prog/"
cp "$here"/samples/ライブ録音/*.mp3 "$work/root/録音/ライブ/"
cp "$here"/samples/スタジオ録音/*.mp3 "$work/root/録音/スタジオ/"
printf '[root]\r\ndirectory=%s\r\n' "$work/root" >"$work/prog/tavrel.ini"

# Orca with its own settings: speech through a synthesizer that makes no sound, and every
# utterance written to its debug log.
mkdir -p "$work/orca"
cat >"$work/orca/user-settings.conf" <<EOF
{"general": {"enableSpeech": true, "speechServerFactory": "orca.speechdispatcherfactory",
             "enableBraille": false, "enableEchoByCharacter": false, "enableEchoByWord": false,
             "enableKeyEcho": false, "enableTutorialMessages": false, "speakDescription": true,
             "readFullRowInGUITable": $TAVREL_ORCA_FULL_ROW},
 "profiles": {"default": {"profile": ["Default", "default"], "readFullRowInGUITable": $TAVREL_ORCA_FULL_ROW}},
 "keybindings": {}, "pronunciations": {}}
EOF
# Orca buffers its debug log; a line at a time, so that each step reads what was said after it.
cat >"$work/orca/orca-customizations.py" <<'EOF'
import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
EOF
export SPEECHD_ADDRESS="unix_socket:$work/speechd.sock"
mkdir -p "$work/speechd"
printf 'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n' >"$work/speechd/speechd.conf"
speech-dispatcher -d -C "$work/speechd" -c unix_socket -S "$work/speechd.sock" -t 0 \
  -P "$work/speechd.pid" -L "$work/speechd" >/dev/null 2>&1 || true

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
: >"$log"
orca --replace -u "$work/orca" --debug-file="$work/orca.debug" >/dev/null 2>&1 &
pids+=($!)
# Orca is listening once it has said that it is on.
for _ in $(seq 300); do grep -q "SPEECH OUTPUT" "$work/orca.debug" 2>/dev/null && break; sleep 0.1; done

(cd "$work/prog" && exec ./tavrel) >/dev/null 2>&1 &
program=$!
pids+=("$program")
win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program" --class tavrel | head -n1)
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win"

# Waits until Orca's log has stood still for a moment, then prints what it spoke since the mark.
mark=0
said() {
  local size=-1 still=0 now
  for _ in $(seq 120); do
    sleep 0.5
    now=$(stat -c %s "$work/orca.debug")
    if [ "$now" = "$size" ]; then still=$((still + 1)); else still=0; fi
    [ "$still" -ge 3 ] && break
    size=$now
  done
  local lines
  lines=$(wc -l <"$work/orca.debug")
  sed -n "$((mark + 1)),${lines}p" "$work/orca.debug" | sed -n "s/.*SPEECH OUTPUT: \(.*'\)[^']*{.*/    \1/p" | tee -a "$log" || true
  mark=$lines
}
step() {  # a title, then keys for xdotool
  local title=$1; shift
  echo "== $title ($*)" | tee -a "$log"
  xdotool key --clearmodifiers --delay 150 "$@"
  said
}

# A heading's press action, as a screen reader's command or a script performs it.
press() {  # column
  echo "== heading $1: its press action" | tee -a "$log"
  /usr/bin/python3 - "$program" "$1" <<'EOF' | tee -a "$log"
import sys
import pyatspi
pid, column = int(sys.argv[1]), int(sys.argv[2])
def find(obj, depth=0):
    if obj is None or depth > 12:
        return None
    if obj.getRole() == pyatspi.ROLE_TABLE:
        return obj
    for i in range(obj.childCount):
        found = find(obj.getChildAtIndex(i), depth + 1)
        if found is not None:
            return found
    return None
app = next(a for a in pyatspi.Registry.getDesktop(0) if a and a.get_process_id() == pid)
heading = find(app).queryTable().getColumnHeader(column)
print("    (%s: %s)" % (heading.name, heading.queryAction().getName(0)))
heading.queryAction().doAction(0)
EOF
  said
}

said >/dev/null
step "window shown: to the tree" Tab Tab Tab
step "tree: down" Down
step "tree: open" Right
step "tree: into the child" Down
step "tree: next child, lists its files" Down
step "tree: where am I" KP_Enter
step "to the table" Tab
step "table: down" Down
step "table: right" Right
step "table: right" Right
step "table: right" Right
step "table: left" Left
step "table: where am I" KP_Enter
step "table: sort by the focused column" ctrl+s
step "table: sort again" ctrl+s
step "table: where am I" KP_Enter
press 1
step "table: where am I" KP_Enter
step "table: up" Up
echo "log: $log (Orca's full debug log: ${log%.log}.debug)"
