#!/usr/bin/env bash
# Usage: make-wineprefix.sh [--alsa-audio] PREFIX [TEMPLATE]
# Without TEMPLATE: creates a private Wine prefix once (tests never touch
# ~/.wine) and waits until its wineserver has written everything.
# --alsa-audio (the tests' template): Wine's audio goes through ALSA alone,
# never through a PulseAudio server the machine may have; the tests point
# ALSA at its null device (tests/windows/null-audio.conf).
# With TEMPLATE (a finished prefix): makes PREFIX afresh as a copy of it, so
# that every test starts from the same clean state. Wine's own DLLs, over a
# gigabyte that nothing writes to, are hard links; everything else is copied.
#
# The prefix is a 64-bit one made by wine64: wineserver and Wine's services
# then run natively even where 32-bit code is emulated (scripts/bootstrap.sh),
# and only our 32-bit programs run through the emulator. 32-bit Wine's own
# wineboot hangs under that emulator.
#
# Wine manages none of the prefix's windows (X11 Driver "Managed" = N). With
# no window manager, as in Xvfb, Wine places, maximises and focuses windows
# itself either way; but it waits two seconds, each time a managed window is
# hidden, for a window manager to confirm, and there is none to do so.
#
# Wine draws caption buttons with glyphs of its Marlett font (Debian's
# fonts-wine). Debian's Wine does not find its own font folder, so without
# a copy in the prefix's Fonts folder every title bar shows "0 1 r".
set -euo pipefail
alsa_audio=
if [ "${1:-}" = --alsa-audio ]; then alsa_audio=1; shift; fi
prefix=$(realpath -m "$1")
template=${2:+$(realpath -m "$2")}
shared_dirs=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)

if [ -n "$template" ]; then
  [ -f "$template/.ready" ] || { echo "make-wineprefix: $template is not a finished prefix" >&2; exit 1; }
  rm -rf "$prefix" "$prefix.tmp"
  mkdir -p "$prefix.tmp"
  excludes=()
  for d in "${shared_dirs[@]}"; do excludes+=(--exclude="./$d"); done
  (cd "$template" && tar "${excludes[@]}" -cf - .) | (cd "$prefix.tmp" && tar -xpf -)
  for d in "${shared_dirs[@]}"; do
    [ ! -d "$template/$d" ] || cp -al "$template/$d" "$prefix.tmp/$d"
  done
  mv "$prefix.tmp" "$prefix"
  exit 0
fi

# .ready names the settings the prefix was made with; other settings make it anew.
settings=${alsa_audio:+alsa-audio}
[ -f "$prefix/.ready" ] && [ "$(cat "$prefix/.ready")" = "$settings" ] && exit 0
rm -rf "$prefix" "$prefix.tmp"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix.tmp WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. "$(dirname "$0")/wine-locale.sh"
wine64=/usr/lib/wine/wine64
"$wine64" wineboot -i >/dev/null 2>&1
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
if [ -n "$alsa_audio" ]; then
  "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
fi
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wineserver -w
mv "$prefix.tmp" "$prefix"
echo "$settings" > "$prefix/.ready"
