#!/usr/bin/env bash
# Runs one Windows program under Wine as the Windows tests need it: in the build's own prefix,
# with the Japanese ANSI code page (932), without Wine's debug output and without the Mono and
# Gecko installers. ctest calls it as the emulator of the MinGW build; a prefix that does not yet
# exist is made on first use.
#
#   wine-run.sh [--wine=PATH] [--prefix=DIR] PROGRAM.exe [ARGUMENTS...]
#   wine-run.sh [--wine=PATH] [--prefix=DIR]          (only make the prefix)
set -euo pipefail

wine=${TAVREL_WINE:-}
prefix=${WINEPREFIX:-}
while [[ $# -gt 0 ]]; do
  case $1 in
    --wine=*) wine=${1#--wine=}; shift ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [[ -z $wine ]]; then
  wine=$(command -v wine64 || true)
  [[ -n $wine ]] || wine=/usr/lib/wine/wine64
  [[ -x $wine ]] || wine=$(command -v wine)
fi
if [[ -z $prefix ]]; then
  echo "wine-run.sh: no Wine prefix given (--prefix or WINEPREFIX)" >&2
  exit 2
fi
prefix=$(realpath -m "$prefix")
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes the ANSI code page from the Unix locale, not from the prefix's registry. The
# Japanese locale is compiled beside the prefix, so the system needs no generated locales.
locales=$prefix.locale
export LOCPATH=$locales
unset LANGUAGE
# Set for Wine only: this shell itself cannot switch to the locale before it is compiled.
japanese=(env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8)

if [[ ! -e $prefix/.tavrel-ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -e $prefix/.tavrel-ready ]]; then
    if [[ ! -e $locales/ja_JP.UTF-8/LC_CTYPE ]]; then
      mkdir -p "$locales"
      # localedef warns about characters of the source it skips; the locale is still complete.
      localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 || [[ -e $locales/ja_JP.UTF-8/LC_CTYPE ]]
    fi
    # No display is needed to make the prefix.
    DISPLAY= "${japanese[@]}" "$wine" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w
    [[ -e $prefix/system.reg ]] || { echo "wine-run.sh: could not create the Wine prefix $prefix" >&2; exit 2; }
    touch "$prefix/.tavrel-ready"
  fi
  exec 9>&-
fi

[[ $# -gt 0 ]] || exit 0
exec "${japanese[@]}" "$wine" "$@"
