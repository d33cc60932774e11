#!/bin/sh
# Runs one test program. The superuser's tests run without the capabilities that pass over file
# permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so a locked file or folder is as locked for
# them as for any user and the tests of unreadable and unwritable places run in CI too.
if [ "$(id -u)" = 0 ]; then
  exec setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search -- "$@"
fi
exec "$@"
