#!/bin/sh
# Runs a command as an unprivileged user when started as root (VLC refuses to run as root); as
# anyone else, runs it as it is.
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
fi
exec "$@"
