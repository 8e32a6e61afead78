#!/usr/bin/env bash
# Makes the picture of the packager window for the docs and the README: the
# window posed by packager_pose (a projector, a song, every field filled and
# one build done) in a fresh Wine prefix on a virtual display, and only the
# window's own rectangle kept.
# Usage: packager-screenshot.sh [OUT.png]   (default: docs/packager-screenshot.png)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=$(realpath -m "${1:-$root/docs/packager-screenshot.png}")
bin=$root/build/windows/bin
work=$root/build/packager-screenshot
for program in packager.exe packager_pose.exe projector.exe; do
  [ -f "$bin/$program" ] || { echo "packager-screenshot: $bin/$program is missing; run make build" >&2; exit 1; }
done
[ -x "$root/build/native/bin/midiwrite" ] || { echo "packager-screenshot: midiwrite is missing; run make build" >&2; exit 1; }

if [ "${2:-}" = --on-display ]; then
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine "$bin/packager_pose.exe" "$(winepath -w "$work/song.mid")" >"$work/pose.log" 2>&1 &
  pose=$!
  for _ in $(seq 1 120); do
    grep -q '^ready' "$work/pose.log" 2>/dev/null && break
    kill -0 "$pose" 2>/dev/null || { cat "$work/pose.log" >&2; exit 1; }
    sleep 1
  done
  grep -q '^ready' "$work/pose.log" || { echo "packager-screenshot: the window was not ready" >&2; exit 1; }
  sleep 1  # the last repaint after the status line changed
  window=$(xwininfo -root -tree | awk '/"Packager"/ { print $1; exit }')
  [ -n "$window" ] || { echo "packager-screenshot: no window named Packager" >&2; exit 1; }
  import -window "$window" "$out"
  wineserver -k 2>/dev/null || true
  wait "$pose" 2>/dev/null || true
  exit 0
fi

rm -rf "$work"
mkdir -p "$work" "$(dirname "$out")"
"$root/build/native/bin/midiwrite" demo "$work/song.mid"
bash "$here/make-wineprefix.sh" "$work/wineprefix-template" >/dev/null
bash "$here/make-wineprefix.sh" "$work/wineprefix" "$work/wineprefix-template"
bash "$here/with-xvfb.sh" bash "$0" "$out" --on-display
echo "packager-screenshot: $out"
