#!/usr/bin/env bash
# Runs a command inside a private Wayland session, as on a Wayland desktop: a headless weston
# compositor with its desktop shell on a socket of its own, and the command with WAYLAND_DISPLAY
# set, no DISPLAY, and Qt on its Wayland platform. The compositor renders in memory, so its
# screenshooter and its scene graph (weston-debug) show what a user would see. The exit code is
# the command's.
#
# usage: tests/support/waylandsession.sh [--scale=N] COMMAND [ARGS...]
# Needs: weston, qt6-wayland.
set -euo pipefail

scale=1
case "${1:-}" in --scale=*) scale=${1#--scale=}; shift ;; esac

work=$(mktemp -d)
chmod 700 "$work"
weston=
cleanup() {
  [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Sockets and the compositor's files live in a runtime folder of the session's own.
export XDG_RUNTIME_DIR="$work"
socket=tavrel-wayland
# --debug lets the test read the scene graph and take screenshots; the shell's panel and
# background come from weston's own clients.
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --scale="$scale" \
  --socket="$socket" --no-config --debug --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
export WAYLAND_DISPLAY="$socket"

# Up once the desktop shell has put its background on the output, within 60 s (a loaded machine
# starts it slowly).
for _ in $(seq 600); do
  if timeout 5 weston-debug scene-graph 2>/dev/null | grep -q 'background for output'; then
    break
  fi
  if ! kill -0 "$weston" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! timeout 5 weston-debug scene-graph 2>/dev/null | grep -q 'background for output'; then
  echo "waylandsession: weston did not start" >&2
  cat "$work/weston.log" >&2
  exit 1
fi

unset DISPLAY
export QT_QPA_PLATFORM=wayland
set +e
"$@"
rc=$?
set -e
exit $rc
