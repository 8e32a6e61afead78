#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need,
# and lets this host run 32-bit Windows programs under Wine. Idempotent and
# quiet: it does nothing when all is present already. A step that fails
# stops the set-up with the step's name and the command's own words.
#
# Where the kernel cannot execute 32-bit x86 code (scripts/can-run-i386.sh),
# 32-bit Linux programs run through qemu's user-mode emulator, registered for
# i386 ELF files with binfmt_misc. Wine's 64-bit half (wine64, wineserver)
# then runs natively and only the 32-bit programs are emulated. Bookworm's
# own qemu-user (7.2) is far too slow for Wine, so it comes from backports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

release=bookworm          # the Debian release whose package names follow
release_name="Debian 12 (bookworm)"
# fonts-wine: Wine draws caption buttons with its Marlett font; it is only
# recommended by wine, so --no-install-recommends would leave it out.
# sox, lame: the tests make their WAV and MP3 songs with real encoders.
# gstreamer1.0-plugins-{good,base}:i386: Wine's mpegvideo device decodes MP3
# through 32-bit GStreamer (only recommended by wine32), so that the tests
# play MP3 songs for real; Wine's ALSA driver, which plays them to ALSA's null
# device, needs nothing beyond wine32's own dependencies.
# alsa-utils, planetblupi-music-midi: songs no one here wrote for the tests,
# ALSA's test sounds and a game's MIDI music; its smallest soundfont with it.
# The last line is `make dist`'s: the .deb (dpkg-dev, lintian), its man page
# (help2man, man-db), its completion's loader (bash-completion), the docs as
# HTML (python3-markdown) and the Windows zip.
packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine64 wine32:i386 fonts-wine xvfb cmake
          libgtest-dev g++ make python3 clang libclang-rt-14-dev x11-utils imagemagick
          libstb-dev python3-pefile python3-pil icoutils nsis openssl osslsigncode nlohmann-json3-dev
          sox lame gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-base:i386
          alsa-utils planetblupi-music-midi timgm6mb-soundfont
          dpkg-dev lintian help2man man-db bash-completion python3-markdown zip unzip)
backports_packages=(qemu-user-static)
backports_suite=$release-backports

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# step WHAT CMD...: runs CMD quietly; on failure prints WHAT, the command and
# its output, and ends the set-up. CMD must be a plain command, not a
# function that relies on `set -e` (it is off inside the test below).
step() {
  local what=$1 out status
  shift
  out=$("$@" 2>&1) && return 0
  status=$?
  echo "bootstrap: $what failed (exit $status): $*" >&2
  printf '%s\n' "$out" | tail -n 40 >&2
  exit 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# One line, before anything is installed, on a machine this set-up does not know.
# OS_RELEASE: where the system names itself (the tests give other files).
warn_unknown_release() {
  local file=${OS_RELEASE:-/etc/os-release}
  local id="" codename="" pretty="an unknown system (no $file)"
  if [ -r "$file" ]; then
    id=$(. "$file" && echo "${ID:-}")
    codename=$(. "$file" && echo "${VERSION_CODENAME:-}")
    pretty=$(. "$file" && echo "${PRETTY_NAME:-${ID:-unknown}}")
  fi
  if [ "$id" != debian ] || [ "$codename" != "$release" ]; then
    echo "bootstrap: this machine is $pretty; the set-up expects $release_name and goes on, but package names may differ" >&2
  fi
}

write_backports_source() {
  local stanza
  stanza=$(bash "$here/backports-source.sh" "$release") || return 1
  [ -n "$stanza" ] || return 0
  printf '%s\n' "$stanza" | $sudo tee /etc/apt/sources.list.d/project-backports.sources >/dev/null
}

native_i386=1
bash "$here/can-run-i386.sh" || native_i386=

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_backports=()
if [ -z "$native_i386" ]; then
  for p in "${backports_packages[@]}"; do installed "$p" || missing_backports+=("$p"); done
fi

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_backports[@]} -gt 0 ]; then
  warn_unknown_release
  echo "bootstrap: installing ${missing[*]} ${missing_backports[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    step "adding the i386 architecture" $sudo dpkg --add-architecture i386
  fi
  if [ ${#missing_backports[@]} -gt 0 ]; then
    step "adding the $backports_suite suite" write_backports_source
  fi
  step "updating apt's package lists" $sudo apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    step "installing packages" $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ ${#missing_backports[@]} -gt 0 ]; then
    step "installing from $backports_suite" $sudo apt-get install -y -qq --no-install-recommends \
      -t "$backports_suite" "${missing_backports[@]}"
  fi
fi

if [ -z "$native_i386" ]; then
  step "registering qemu-i386 for 32-bit programs" bash "$here/register-qemu-i386.sh"
fi
