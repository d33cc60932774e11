#!/usr/bin/env bash
# Runs a command inside a private X session with a window manager, as on a user's desktop: Xvfb on
# a free display, openbox managing it, and the command with DISPLAY set and Qt on its X11 platform.
# Tests that only a real window system shows (stacking, frames, window titles, pointer drags) run
# under it. The exit code is the command's.
#
# usage: tests/support/xsession.sh COMMAND [ARGS...]
# Needs: xvfb, openbox, x11-utils (xprop), dbus-bin; tests may also use xdotool.
set -euo pipefail

work=$(mktemp -d)
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# True once the command succeeds, within 60 s (a loaded machine starts them slowly); false as soon
# as the process it waits for has ended.
await() {
  local pid=$1; shift
  for _ in $(seq 600); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
fail() {  # what did not start, its log
  echo "xsession: $1 did not start" >&2
  cat "$2" >&2
  exit 1
}

# The server picks a free display and writes its number. Servers started at the same moment can
# pick the same number, and the one that loses it ends: a server that does not answer a client is
# started again. -noreset: by default the server resets when its last client leaves, and a client
# connecting meanwhile (the window manager, right after the check below) is refused.
for attempt in 1 2 3; do
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  if await "$xvfb" test -s "$work/display" &&
     DISPLAY=":$(head -n1 "$work/display")" await "$xvfb" xprop -root; then
    break
  fi
  kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
  xvfb=
  [ "$attempt" -lt 3 ] || fail "Xvfb" "$work/xvfb.log"
done
export DISPLAY=":$(head -n1 "$work/display")"

# The window manager is up once it has announced itself on the root window. One that ended at
# once is started again (twice at most): on a loaded machine the server may still be settling.
for attempt in 1 2 3; do
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm=$!
  if await "$wm" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    break
  fi
  kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || true
  wm=
  [ "$attempt" -lt 3 ] || fail "openbox" "$work/wm.log"
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb" "$work/xvfb.log"
  sleep 0.5
done

export QT_QPA_PLATFORM=xcb
# The accessibility bus, which the session bus starts when it is first asked for, puts its socket
# in the runtime folder, or in ~/.cache without one, where another session's accessibility bus (a
# compositor test's, another run's) takes its place: a folder of this session's own.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then dbus-update-activation-environment XDG_RUNTIME_DIR; fi
set +e
"$@"
rc=$?
set -e
exit $rc
