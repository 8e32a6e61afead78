#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need,
# and lets this host run 32-bit Windows programs under Wine. Idempotent and
# quiet: it does nothing when all is present already.
#
# Where the kernel cannot execute 32-bit x86 code (scripts/can-run-i386.sh),
# 32-bit Linux programs run through qemu's user-mode emulator, registered for
# i386 ELF files with binfmt_misc. Wine's 64-bit half (wine64, wineserver)
# then runs natively and only the 32-bit programs are emulated. Bookworm's
# own qemu-user (7.2) is far too slow for Wine, so it comes from backports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine64 wine32:i386 xvfb cmake
          libgtest-dev g++ make python3 clang libclang-rt-14-dev x11-utils imagemagick
          libstb-dev python3-pefile python3-pil icoutils nsis openssl osslsigncode nlohmann-json3-dev)
backports_packages=(qemu-user-static)
backports_suite=bookworm-backports

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

native_i386=1
bash "$here/can-run-i386.sh" || native_i386=

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_backports=()
if [ -z "$native_i386" ]; then
  for p in "${backports_packages[@]}"; do installed "$p" || missing_backports+=("$p"); done
fi

# The backports suite of the mirror this machine already uses.
add_backports_source() {
  grep -rqs "$backports_suite" /etc/apt/sources.list /etc/apt/sources.list.d/ && return
  local uri
  uri=$(grep -rhs -E '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/ |
        grep -m1 -E 'debian/?( |$)' | sed -E 's/^URIs: *//; s/^deb +(\[[^]]*\] +)?//; s/ .*//')
  [ -n "$uri" ] || uri=http://deb.debian.org/debian
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$backports_suite" | $sudo tee /etc/apt/sources.list.d/project-backports.sources >/dev/null
}

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_backports[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  [ ${#missing_backports[@]} -eq 0 ] || add_backports_source
  echo "bootstrap: installing ${missing[*]} ${missing_backports[*]}" >&2
  $sudo apt-get update -qq >/dev/null
  if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ ${#missing_backports[@]} -gt 0 ]; then
    $sudo apt-get install -y -qq --no-install-recommends -t "$backports_suite" \
      "${missing_backports[@]}" >/dev/null
  fi
fi

[ -n "$native_i386" ] || bash "$here/register-qemu-i386.sh"
