#!/usr/bin/env bash
# Runs a command inside a private GNOME Wayland session: GNOME's compositor (mutter) headless,
# with one virtual monitor, on a socket of its own, and the command with WAYLAND_DISPLAY set, no
# DISPLAY, and Qt on its Wayland platform. Mutter tells no client where its windows stand; its
# own account of what it placed where (its placement and geometry log) goes to the file
# TAVREL_MUTTER_LOG names, for the command to read. The exit code is the command's.
#
# With --shell, GNOME Shell itself runs instead (the same compositor, as the desktop has it, with
# its own settings for windows), on a system bus of its own, where it finds none of the
# machine's services and goes without them.
#
# usage: tests/support/muttersession.sh [--shell] COMMAND [ARGS...]
# Needs: mutter (gnome-shell for --shell), qt6-wayland, dbus-daemon; a session bus (mutter reads
# its settings through it).
set -euo pipefail

shell=false
case "${1:-}" in --shell) shell=true; shift ;; esac

work=$(mktemp -d)
chmod 700 "$work"
mutter=
systembus=
cleanup() {
  if [ -n "$mutter" ]; then kill "$mutter" 2>/dev/null && wait "$mutter" 2>/dev/null || true; fi
  if [ -n "$systembus" ]; then kill "$systembus" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work"
socket=tavrel-mutter
export TAVREL_MUTTER_LOG="$work/mutter.log"
# Its settings as a fresh GNOME user has them, none of this machine's.
export XDG_CONFIG_HOME="$work/config" GSETTINGS_BACKEND=memory
compositor=mutter
if $shell; then
  compositor=gnome-shell
  # As in a GNOME session, whose settings differ for it (a modal dialog attached to its parent).
  export XDG_CURRENT_DESKTOP=GNOME
  # A bus daemon of the session's kind stands in for the system bus.
  read -r address systembus < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
  export DBUS_SYSTEM_BUS_ADDRESS="$address"
fi
MUTTER_VERBOSE=1 MUTTER_DEBUG=placement,geometry \
  "$compositor" --headless --virtual-monitor 1280x800 --wayland --no-x11 --wayland-display="$socket" \
  >"$TAVREL_MUTTER_LOG" 2>&1 &
mutter=$!

# Up once its socket takes a client, within 60 s (a loaded machine starts it slowly).
for _ in $(seq 600); do
  [ -S "$work/$socket" ] && grep -q "Added virtual monitor" "$TAVREL_MUTTER_LOG" && break
  kill -0 "$mutter" 2>/dev/null || break
  sleep 0.1
done
if ! [ -S "$work/$socket" ] || ! kill -0 "$mutter" 2>/dev/null; then
  echo "muttersession: $compositor did not start" >&2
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
