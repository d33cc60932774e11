#!/usr/bin/env bash
# Runs a command inside a private GNOME Wayland session: GNOME's compositor (mutter) headless,
# with one virtual monitor, on a socket of its own, and the command with WAYLAND_DISPLAY set, no
# DISPLAY, and Qt on its Wayland platform. Mutter tells no client where its windows stand; its
# own account of what it placed where (its placement and geometry log) goes to the file
# TAVREL_MUTTER_LOG names, for the command to read. The exit code is the command's.
#
# usage: tests/support/muttersession.sh COMMAND [ARGS...]
# Needs: mutter, qt6-wayland; a session bus (mutter reads its settings through it).
set -euo pipefail

work=$(mktemp -d)
chmod 700 "$work"
mutter=
cleanup() {
  [ -n "$mutter" ] && kill "$mutter" 2>/dev/null && wait "$mutter" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work"
socket=tavrel-mutter
export TAVREL_MUTTER_LOG="$work/mutter.log"
# Its settings as a fresh GNOME user has them, none of this machine's.
export XDG_CONFIG_HOME="$work/config" GSETTINGS_BACKEND=memory
MUTTER_VERBOSE=1 MUTTER_DEBUG=placement,geometry \
  mutter --headless --virtual-monitor 1280x800 --wayland --no-x11 --wayland-display="$socket" \
  >"$TAVREL_MUTTER_LOG" 2>&1 &
mutter=$!

# Up once its socket takes a client, within 60 s (a loaded machine starts it slowly).
for _ in $(seq 600); do
  [ -S "$work/$socket" ] && grep -q "Added virtual monitor" "$TAVREL_MUTTER_LOG" && break
  kill -0 "$mutter" 2>/dev/null || break
  sleep 0.1
done
if ! [ -S "$work/$socket" ] || ! kill -0 "$mutter" 2>/dev/null; then
  echo "muttersession: mutter did not start" >&2
  cat "$TAVREL_MUTTER_LOG" >&2
  exit 1
fi
export WAYLAND_DISPLAY="$socket"

unset DISPLAY
export QT_QPA_PLATFORM=wayland
set +e
"$@"
rc=$?
set -e
exit $rc
