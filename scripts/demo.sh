#!/usr/bin/env bash
# The demo: packages the stand-in projector as a titled, centred presentation
# (with the demo song once the MIDI tools are built), runs it under Wine and
# says where the packaged program and the screenshot are. `make demo` builds
# everything first. Without a display the show runs in a virtual X server and
# a screenshot of it is kept in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/demo
native=build/native/bin
windows=build/windows/bin
exe=$out/presentation.exe
title="Packaged presentation demo"

require() {
  [ -f "$1" ] || { echo "demo: $1 is missing; run 'make build' first" >&2; exit 1; }
}
require "$native/packtool"
require "$windows/projector.exe"
mkdir -p "$out"

music=()
if [ -x "$native/midiwrite" ] && [ -f "$windows/midi.exe" ]; then
  "$native/midiwrite" demo "$out/demo.mid"
  music=(--song "$out/demo.mid" --play once)
  echo "demo: with music: $out/demo.mid, played once"
else
  echo "demo: midiwrite or midi.exe is not built; packaging without music"
fi

rm -f "$exe" "$out/screenshot.png"
"$native/packtool" build --projector "$windows/projector.exe" "${music[@]}" \
  --title "$title" --center -o "$exe"
echo "demo: packaged $exe"

bash scripts/demo-run.sh "$PWD/$exe" "$PWD/$out" "$title"

echo "demo: the packaged presentation is $exe"
if [ -f "$out/screenshot.png" ]; then
  echo "demo: the screenshot is $out/screenshot.png"
else
  echo "demo: no screenshot was taken (the show ran on \$DISPLAY)"
fi
