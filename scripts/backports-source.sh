#!/usr/bin/env bash
# Usage: backports-source.sh RELEASE
# Prints the deb822 stanza that adds RELEASE-backports from this machine's
# own Debian mirror, or nothing when apt already has that suite. Exits
# non-zero, with apt's own words, when apt cannot read its sources.
#
# apt itself is asked which sources it has (`apt-get update --print-uris`
# names the InRelease file of every suite it would fetch), rather than the
# files being read here: apt knows both formats (one-line and deb822), which
# files in sources.list.d it skips (*.save, *.disabled-...), options in
# brackets, and a missing sources.list. It needs no downloaded lists, so it
# answers on a machine that never ran `apt-get update`.
#
# APT_ETC names apt's configuration folder (default /etc/apt): the tests run
# this script against fixture folders of each layout.
set -euo pipefail
release=${1:?usage: backports-source.sh RELEASE}
backports=$release-backports
apt_etc=${APT_ETC:-/etc/apt}
default_mirror=http://deb.debian.org/debian

lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
mkdir -p "$lists/partial"
# Each line: 'URI/dists/SUITE/InRelease' FILE SIZE [HASH]
uris=$(apt-get -o Dir::Etc="$apt_etc" -o Dir::State::Lists="$lists" \
         -o Debug::NoLocking=1 update --print-uris 2>&1) || {
  echo "backports-source: apt could not read the sources in $apt_etc:" >&2
  printf '%s\n' "$uris" >&2
  exit 1
}
suites=$(printf '%s\n' "$uris" | sed -nE "s|^'(.*/)dists/([^/]+)/InRelease'.*|\1 \2|p")

if printf '%s\n' "$suites" | awk -v s="$backports" '$2 == s { found = 1 } END { exit !found }'; then
  exit 0
fi
mirror=$(printf '%s\n' "$suites" | awk -v s="$release" '$2 == s { print $1; exit }')
mirror=${mirror%/}
[ -n "$mirror" ] || mirror=$default_mirror
printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
  "$mirror" "$backports"
