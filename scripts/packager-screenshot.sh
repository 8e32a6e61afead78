#!/usr/bin/env bash
# Makes the picture of the packager window for the docs and the README: the
# window posed by packager_pose (a projector, an MP3 song, an icon drawn here,
# every field filled and one build done) in a fresh Wine prefix on a virtual display, and only the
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
for tool in sox lame; do
  command -v "$tool" >/dev/null || { echo "packager-screenshot: $tool is missing; run scripts/bootstrap.sh" >&2; exit 1; }
done

if [ "${2:-}" = --on-display ]; then
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  . "$here/wine-locale.sh"
  wine "$bin/packager_pose.exe" "$(winepath -w "$work/song.mp3")" "$(winepath -w "$work/sunrise.png")" \
    >"$work/pose.log" 2>&1 &
  pose=$!
  for _ in $(seq 1 120); do
    grep -q '^ready' "$work/pose.log" 2>/dev/null && break
    kill -0 "$pose" 2>/dev/null || { cat "$work/pose.log" >&2; exit 1; }
    sleep 1
  done
  grep -q '^ready' "$work/pose.log" || { echo "packager-screenshot: the window was not ready" >&2; exit 1; }
  sleep 1  # the last repaint after the status line changed
  window=$(xwininfo -root -tree | awk '/"Packager [0-9][^"]*"/ { print $1; exit }')
  [ -n "$window" ] || { echo "packager-screenshot: no window named Packager" >&2; exit 1; }
  import -window "$window" "$out"
  wineserver -k 2>/dev/null || true
  wait "$pose" 2>/dev/null || true
  exit 0
fi

rm -rf "$work"
mkdir -p "$work" "$(dirname "$out")"
# An MP3 song, as authors mostly have their music: a few seconds of a chord.
sox -q -n -r 44100 -c 2 "$work/song.wav" synth 4 sine 262 sine 330 sine 392 fade 0.2 4 0.5
lame --quiet "$work/song.wav" "$work/song.mp3"
# A sun rising over the sea, drawn large so every icon size is scaled down.
# Debian's Python, which has Pillow (python3-pil), whatever python3 comes first on PATH.
/usr/bin/python3 - "$work/sunrise.png" <<'PICTURE'
import sys
from PIL import Image, ImageDraw
side = 256
picture = Image.new("RGBA", (side, side), (0, 0, 0, 0))
draw = ImageDraw.Draw(picture)
draw.rounded_rectangle((8, 8, side - 8, side - 8), radius=40, fill=(255, 214, 153, 255))
draw.ellipse((48, 72, side - 48, side - 24), fill=(242, 120, 32, 255))
draw.rectangle((8, 160, side - 8, side - 48), fill=(32, 96, 176, 255))
draw.rounded_rectangle((8, 160, side - 8, side - 8), radius=40, fill=(32, 96, 176, 255))
for y in (184, 212):
    draw.line((56, y, side - 56, y), fill=(200, 225, 255, 255), width=8)
picture.save(sys.argv[1])
PICTURE
bash "$here/make-wineprefix.sh" "$work/wineprefix-template" >/dev/null
bash "$here/make-wineprefix.sh" "$work/wineprefix" "$work/wineprefix-template"
bash "$here/with-xvfb.sh" bash "$0" "$out" --on-display
echo "packager-screenshot: $out"
