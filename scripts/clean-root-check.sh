#!/usr/bin/env bash
# Usage: clean-root-check.sh ROOT COMMAND...
# Runs COMMAND (e.g. `make demo`, `CI=true make test`) from a fresh clone of
# this repository inside a new Debian root at ROOT, as on a new machine of
# ours: a minimal bookworm with only what such a machine comes with (g++,
# cmake, GoogleTest, git, make, python3) and apt sources in deb822 form only,
# no /etc/apt/sources.list. Everything else must come from the project's own
# set-up. The command gets no locale at all (no LANG or LC_*), as Debian's
# container images, cron and `env -i` give, so that a step that needs one
# fails here first. Prints how long making the root and the command took.
#
# Needs root (chroot, mounts) and debootstrap, which it installs. The root is
# left in place for a look afterwards; remove it with `rm -rf ROOT` once its
# mounts are gone (the script unmounts them when it ends).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: clean-root-check.sh ROOT COMMAND..." >&2; exit 2; }
root=$(realpath -m "$1")
shift
repo=$(cd "$(dirname "$0")/.." && pwd)
release=bookworm
mirror=http://deb.debian.org/debian
preinstalled=g++,cmake,libgtest-dev,git,make,python3,ca-certificates

[ "$(id -u)" -eq 0 ] || { echo "clean-root-check: run as root" >&2; exit 1; }
[ ! -e "$root" ] || { echo "clean-root-check: $root exists; give a new folder" >&2; exit 1; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null

started=$SECONDS
debootstrap --variant=minbase --include="$preinstalled" "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { echo "clean-root-check: debootstrap failed; see $root.debootstrap.log" >&2; exit 1; }
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
echo "clean-root-check: root made in $((SECONDS - started)) s"

mounts=(proc sys dev dev/pts)
cleanup() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "$root/${mounts[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t devpts devpts "$root/dev/pts" 2>/dev/null || true

git clone -q "$repo" "$root/work/repo"
started=$SECONDS
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /work/repo && "$@"' bash "$@" || status=$?
echo "clean-root-check: '$*' ended with status $status after $((SECONDS - started)) s"
exit $status
