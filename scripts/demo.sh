#!/usr/bin/env bash
# The demo, from a fresh clone: set-up, build, package the stand-in projector
# as a titled, centred presentation with the demo song, run it under Wine and
# say where the packaged program and the screenshot are. Without a display
# the show runs in a virtual X server and a screenshot of it is kept in
# build/demo/. Prints one line per stage with the time it took; what the
# tools say on the way goes to build/demo/*.log and is shown only when a
# stage fails (a machine without a sound device makes Wine's sound library
# complain at every start).
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/demo
native=build/native/bin
windows=build/windows/bin
exe=$out/presentation.exe
title="Packaged presentation demo"
mkdir -p "$out"

# stage NAME LOG CMD...: runs CMD with its output in LOG, then prints the
# stage's line; on failure shows the end of LOG and stops.
stage() {
  local name=$1 log=$2 start=$SECONDS
  shift 2
  if ! "$@" >"$log" 2>&1; then
    echo "demo: $name failed after $((SECONDS - start)) s; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  echo "demo: $name ($((SECONDS - start)) s)"
}

# The stage functions run where bash ignores `set -e` (under `if !`), so
# each chains its commands with && and ends at the first that fails.

# Only what the demo runs: the tests' programs are left to `make test`.
build() {
  cmake --preset windows &&
    cmake --build --preset windows -j 2 --target base-six base-nine midi midi-wav midi-mp3 projector &&
    cmake --preset native &&
    cmake --build --preset native -j 2 --target packtool midiwrite
}

package() {
  rm -f "$exe" "$out/screenshot.png" &&
    "$native/midiwrite" demo "$out/demo.mid" &&
    /usr/bin/python3 tools/icongen/demo_icon.py "$out/demo.ico" &&
    "$native/packtool" build --projector "$windows/projector.exe" --song "$out/demo.mid" --play once \
      --title "$title" --center --icon "$out/demo.ico" -o "$exe" &&
    /usr/bin/python3 scripts/icon-sheet.py "$native/packtool" "$windows/projector.exe" "$out/demo.ico" "$out/icon-slots.png"
}

stage "set-up" "$out/setup.log" bash scripts/bootstrap.sh
stage "build of what the demo runs" "$out/build.log" build
stage "packaged $exe with $out/demo.mid, played once, and the icon $out/demo.ico" "$out/package.log" package
stage "ran the presentation under Wine" "$out/wine.log" bash scripts/demo-run.sh "$PWD/$exe" "$PWD/$out" "$title"

if [ -f "$out/screenshot.png" ]; then
  echo "demo: the screenshot is $out/screenshot.png"
else
  echo "demo: no screenshot was taken (the show ran on \$DISPLAY)"
fi
