#!/usr/bin/env bash
# Makes the WAV and MP3 songs of the tests with real encoders (sox, lame), so
# that the tests read what authors' tools write, not bytes made by hand.
#   make-songs.sh FOLDER
# writes into FOLDER:
#   tone.wav         16-bit PCM, 44100 Hz, mono, 0.5 s (sox)
#   tone.mp3         the same, MPEG-1 Layer III, no tag: it starts with a frame (lame)
#   tagged.mp3       the same with an ID3v2 tag in front (lame)
#   low.mp3          22050 Hz, so MPEG-2 Layer III (lame)
#   alaw.wav         8000 Hz A-law: a longer format chunk and a fact chunk before the data (sox)
#   tone.ogg, tone.flac, tone.aiff   songs of other formats, which the player cannot play (sox)
#   second.wav, second.mp3   1 s: long enough for the real devices to play, short enough to loop often
#   vbr.mp3          1 s at a variable bit rate (lame -V)
#   cover.mp3        1 s behind an ID3v2 tag that holds a 160 KB cover picture (ImageMagick, lame)
# and copies files no one here wrote, from Debian packages the set-up installs:
#   alsa-front-center.wav   ALSA's own test sound (alsa-utils)
#   game-music.mid          a game's music (planetblupi-music-midi)
# The folder is made aside and renamed when complete.
set -euo pipefail
out=${1:?usage: make-songs.sh FOLDER}
for tool in sox lame convert; do
  command -v "$tool" >/dev/null || { echo "make-songs: $tool is missing; run scripts/bootstrap.sh" >&2; exit 1; }
done
work="$out.tmp.$$"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

sox -q -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 0.5 sine 440
lame --quiet -b 64 "$work/tone.wav" "$work/tone.mp3"
lame --quiet -b 64 --id3v2-only --tt "Test tune" --ta "Tests" "$work/tone.wav" "$work/tagged.mp3"
lame --quiet -b 32 --resample 22.05 "$work/tone.wav" "$work/low.mp3"
sox -q "$work/tone.wav" -r 8000 -e a-law "$work/alaw.wav"
sox -q -n -r 44100 -c 1 -b 16 "$work/second.wav" synth 1 sine 440
lame --quiet -b 64 "$work/second.wav" "$work/second.mp3"
lame --quiet -V 4 "$work/second.wav" "$work/vbr.mp3"
convert -seed 7 -size 300x300 xc: +noise Random -quality 92 "$work/cover.jpg"
lame --quiet -b 64 --id3v2-only --ti "$work/cover.jpg" "$work/second.wav" "$work/cover.mp3"
rm "$work/cover.jpg"
cp /usr/share/sounds/alsa/Front_Center.wav "$work/alsa-front-center.wav"
cp /usr/share/planetblupi/music/music000.mid "$work/game-music.mid"
for other in ogg flac aiff; do sox -q "$work/tone.wav" "$work/tone.$other"; done

rm -rf "$out"
mv "$work" "$out"
trap - EXIT
