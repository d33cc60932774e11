#!/usr/bin/env bash
# Runs a command inside a private KDE Plasma Wayland session's compositor: KWin headless, on a
# virtual output of 1280x800, with its Xwayland, on a socket of its own. The command runs with Qt
# on Wayland (WAYLAND_DISPLAY set, no DISPLAY), or with --x11 on X11 in KWin's Xwayland (DISPLAY
# set, no WAYLAND_DISPLAY), as an X11 program runs on that desktop.
#
# A Wayland client is told no positions, so KWin itself reports them: a KWin script, loaded before
# the command starts, writes a line for each window as KWin manages it and for each change of its
# frame, to the file TAVREL_KWIN_LOG names:
#   tavrel-kwin: window {ID} at X,Y WxH parent {ID}|none modal true|false caption TEXT
# The exit code is the command's.
#
# usage: tests/support/kwinsession.sh [--x11] COMMAND [ARGS...]
# Needs: kwin-wayland, xwayland, dbus-bin (dbus-send), qt6-wayland; a session bus (KWin's own
# D-Bus interface, through which the script is loaded).
set -euo pipefail

x11=false
case "${1:-}" in --x11) x11=true; shift ;; esac

work=$(mktemp -d)
chmod 700 "$work"
kwin=
cleanup() {
  # KWin ends with the signal's status, which is no failure of the command's.
  if [ -n "$kwin" ]; then kill "$kwin" 2>/dev/null && wait "$kwin" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "kwinsession: $1" >&2
  cat "$TAVREL_KWIN_LOG" >&2
  exit 1
}

export XDG_RUNTIME_DIR="$work"
# Its settings as a fresh Plasma user has them, none of this machine's.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export TAVREL_KWIN_LOG="$work/kwin.log"
socket=tavrel-kwin

# The package gives kwin_wayland a file capability (to raise its own limits), which a process
# whose bounding set lacks it, as in a container, may not execute at all; a copy carries none.
cp /usr/bin/kwin_wayland "$work/kwin_wayland"

# KWin starts the given program once its Xwayland is up, with DISPLAY and XAUTHORITY set: here a
# shell that tells them. The scripts' print() goes to KWin's log through its logging category.
# Its software compositing is lighter on a loaded machine than OpenGL rendered by the CPU.
KWIN_COMPOSE=Q QT_LOGGING_RULES="kwin_scripting.debug=true" \
  "$work/kwin_wayland" --virtual --width 1280 --height 800 --socket "$socket" --xwayland \
  --no-lockscreen --no-global-shortcuts --no-kactivities \
  "sh -c 'printf \"%s\\n%s\\n\" \"\$DISPLAY\" \"\$XAUTHORITY\" >$work/x11.tmp && mv $work/x11.tmp $work/x11'" \
  >"$TAVREL_KWIN_LOG" 2>&1 &
kwin=$!

# Up once its socket, its Xwayland and its D-Bus name are there, within 60 s (a loaded machine
# starts it slowly).
up() {
  [ -S "$work/$socket" ] && [ -s "$work/x11" ] &&
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.kde.KWin 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 600); do
  up && break
  kill -0 "$kwin" 2>/dev/null || break
  sleep 0.1
done
up || fail "KWin did not start"

cat >"$work/watch.js" <<'EOF'
function report(window) {
    var g = window.frameGeometry;
    var parent = window.transientFor ? window.transientFor.internalId : "none";
    print("tavrel-kwin: window " + window.internalId + " at " + g.x + "," + g.y + " " + g.width + "x" +
          g.height + " parent " + parent + " modal " + window.modal + " caption " + window.caption);
}
function watch(window) {
    report(window);
    window.frameGeometryChanged.connect(function () { report(window); });
}
workspace.clientList().forEach(watch);
workspace.clientAdded.connect(watch);
print("tavrel-kwin: watching");
EOF
dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
  string:"$work/watch.js" string:tavrel-watch >/dev/null || fail "KWin took no script"
dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null ||
  fail "KWin ran no script"
for _ in $(seq 600); do
  grep -q 'tavrel-kwin: watching' "$TAVREL_KWIN_LOG" && break
  sleep 0.1
done
grep -q 'tavrel-kwin: watching' "$TAVREL_KWIN_LOG" || fail "KWin's script did not start"

if $x11; then
  DISPLAY=$(sed -n 1p "$work/x11")
  XAUTHORITY=$(sed -n 2p "$work/x11")
  export DISPLAY
  if [ -n "$XAUTHORITY" ]; then export XAUTHORITY; else unset XAUTHORITY; fi
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
else
  export WAYLAND_DISPLAY="$socket"
  unset DISPLAY
  export QT_QPA_PLATFORM=wayland
fi
set +e
"$@"
rc=$?
set -e
exit $rc
