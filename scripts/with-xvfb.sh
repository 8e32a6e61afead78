#!/usr/bin/env bash
# Usage: with-xvfb.sh CMD...
# Runs CMD on a virtual X server of its own (1024x768, the desktop the
# placement tests expect), so that programs run side by side never share a
# desktop, a foreground window or a focus. The server picks a free display
# number itself (-displayfd): no race between runs started at once.
set -euo pipefail
fifo=$(mktemp -u "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
# A server that dies before naming its display closes the pipe unanswered:
# read then fails, and the check below says so instead of `set -e` ending
# the script without a word.
display=
read -r display <"$fifo" || true
rm -f "$fifo"
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
[ -n "$display" ] || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
status=0
"$@" || status=$?
exit $status
