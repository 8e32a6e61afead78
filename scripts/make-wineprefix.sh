#!/usr/bin/env bash
# Creates a private Wine prefix once (tests never touch ~/.wine) and waits
# until its wineserver has written everything. Copied instead from a finished
# prefix when one is given as the second argument: far quicker than another
# wineboot.
#
# The prefix is a 64-bit one made by wine64: wineserver and Wine's services
# then run natively even where 32-bit code is emulated (scripts/bootstrap.sh),
# and only our 32-bit programs run through the emulator. 32-bit Wine's own
# wineboot hangs under that emulator.
set -euo pipefail
prefix=$(realpath -m "$1")
template=${2:+$(realpath -m "$2")}
if [ -f "$prefix/.ready" ]; then exit 0; fi
rm -rf "$prefix" "$prefix.tmp"
mkdir -p "$(dirname "$prefix")"
if [ -n "$template" ] && [ -f "$template/.ready" ]; then
  WINEPREFIX=$template wineserver -w 2>/dev/null || true
  cp -a "$template" "$prefix.tmp"
  mv "$prefix.tmp" "$prefix"
  exit 0
fi
export WINEPREFIX=$prefix.tmp WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
wineserver -w
mv "$prefix.tmp" "$prefix"
touch "$prefix/.ready"
