#!/usr/bin/env bash
# Runs a command inside a private X session with a window manager, as on a user's desktop: Xvfb on
# a free display, openbox managing it, and the command with DISPLAY set and Qt on its X11 platform.
# Tests that only a real window system shows (stacking, frames, window titles, pointer drags) run
# under it. The exit code is the command's.
#
# usage: tests/support/xsession.sh COMMAND [ARGS...]
# Needs: xvfb, openbox, x11-utils (xprop); tests may also use xdotool.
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

# Within 60 s (a loaded machine starts them slowly), or give up saying what did not come and what
# it said; a process that has already ended is not waited for.
await() {
  local what=$1 pid=$2 log=$3; shift 3
  for _ in $(seq 600); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "xsession: $what did not start" >&2
  cat "$log" >&2
  exit 1
}

# The server picks a free display and writes its number when it is ready for clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
await "Xvfb" "$xvfb" "$work/xvfb.log" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!
# The window manager is up once it has announced itself on the root window.
await "openbox" "$wm" "$work/wm.log" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

export QT_QPA_PLATFORM=xcb
set +e
"$@"
rc=$?
set -e
exit $rc
