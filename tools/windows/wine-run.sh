#!/usr/bin/env bash
# Runs one Windows program under Wine as the Windows tests need it: in the build's own prefix,
# with the Japanese ANSI code page (932, or 1252 when asked), without Wine's debug output and
# without the Mono and Gecko installers. ctest calls it as the emulator of the MinGW build; a
# prefix that does not yet exist is made on first use.
#
#   wine-run.sh [OPTIONS] PROGRAM.exe [ARGUMENTS...]
#   wine-run.sh [OPTIONS]                    (only make the prefix)
#
# Options: --wine=PATH, --prefix=DIR, --codepage=932|1252, --path=DIR (a folder to find DLLs in;
# may be given more than once).
set -euo pipefail

wine=${TAVREL_WINE:-}
prefix=${WINEPREFIX:-}
codepage=932
dllpath=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --wine=*) wine=${1#--wine=}; shift ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --codepage=*) codepage=${1#--codepage=}; shift ;;
    --path=*) dllpath+=("${1#--path=}"); shift ;;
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
# Wine takes the ANSI code page from the Unix locale, not from the prefix's registry. The locale
# is compiled beside the prefix, so the system needs no generated locales.
case $codepage in
  932) locale=ja_JP ;;
  1252) locale=en_US ;;
  *) echo "wine-run.sh: no locale known for code page $codepage" >&2; exit 2 ;;
esac
locales=$prefix.locale
export LOCPATH=$locales
unset LANGUAGE
# Set for Wine only: this shell itself cannot switch to the locale before it is compiled.
inlocale=(env LANG=$locale.UTF-8 LC_ALL=$locale.UTF-8)

if [[ ! -e $prefix/.tavrel-ready || ! -e $locales/$locale.UTF-8/LC_CTYPE ]]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -e $locales/$locale.UTF-8/LC_CTYPE ]]; then
    mkdir -p "$locales"
    # localedef warns about characters of the source it skips; the locale is still complete.
    localedef -i $locale -f UTF-8 "$locales/$locale.UTF-8" >/dev/null 2>&1 || [[ -e $locales/$locale.UTF-8/LC_CTYPE ]]
  fi
  if [[ ! -e $prefix/.tavrel-ready ]]; then
    # A prefix this script began making and did not finish (an interrupted first run) is made
    # afresh: wineboot would take it as made and leave out what is missing. Any other prefix is
    # left as it is. No display is needed to make one.
    [[ -e $prefix.making ]] && rm -rf "$prefix"
    touch "$prefix.making"
    DISPLAY= "${inlocale[@]}" "$wine" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w
    [[ -e $prefix/system.reg ]] || { echo "wine-run.sh: could not create the Wine prefix $prefix" >&2; exit 2; }
    touch "$prefix/.tavrel-ready"
    rm -f "$prefix.making"
  fi
  exec 9>&-
fi

# A Western Windows draws Japanese in its own dialogs (the shell's folder browser) through the
# fonts its dialog font links to; Wine's dialog font (Tahoma) is linked to the host's Japanese font
# the same way, once per prefix.
if [[ $codepage == 1252 && ! -e $prefix/.tavrel-fontlink ]]; then
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -e $prefix/.tavrel-fontlink ]]; then
    japanese=$(fc-match -f '%{file}|%{family[0]}' ':lang=ja' 2>/dev/null || true)
    if [[ -n $japanese ]]; then
      DISPLAY= "${inlocale[@]}" "$wine" reg add \
        'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma /t REG_MULTI_SZ \
        /d "$(basename "${japanese%%|*}"),${japanese#*|}" /f >/dev/null 2>&1
      # Made without a display, as the prefix is: the next program starts a server of its own.
      "$wineserver" -w
    fi
    touch "$prefix/.tavrel-fontlink"
  fi
  exec 9>&-
fi

[[ $# -gt 0 ]] || exit 0
# Folders of the host are drive Z: in every prefix.
for dir in "${dllpath[@]}"; do
  dir=$(realpath -m "$dir")
  WINEPATH="${WINEPATH:+$WINEPATH;}Z:${dir//\//\\}"
done
[[ -z ${WINEPATH:-} ]] || export WINEPATH
exec "${inlocale[@]}" "$wine" "$@"
