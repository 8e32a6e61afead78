#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest: in the test's private
# prefix (never ~/.wine), quiet, without Mono or Gecko, on a virtual display
# of its own. The prefix's wineserver is ended with the program, before its
# display goes: Wine's services inherit the pipes CTest reads, and a server
# left lingering would hold them open.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-display ]; then
  exec bash "$here/with-xvfb.sh" bash "$0" --on-display "$@"
fi
shift
export WINEPREFIX=${WINEPREFIX:-$here/../build/windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
. "$here/wine-locale.sh"
status=0
wine "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
