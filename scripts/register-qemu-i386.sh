#!/usr/bin/env bash
# Registers qemu's user-mode emulator for 32-bit x86 ELF files with
# binfmt_misc, so that 32-bit Wine runs on a kernel that cannot execute such
# code. Idempotent. Debian does not register qemu-i386 on an x86_64 host (it
# takes the host for able to run it), so the registration is made here.
# Flag F opens the interpreter at registration: it then works inside any
# mount namespace and chroot as well.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

interpreter=/usr/bin/qemu-i386-static
name=qemu-i386
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
fs=/proc/sys/fs/binfmt_misc

[ -x "$interpreter" ] || { echo "register-qemu-i386: $interpreter is missing" >&2; exit 1; }
if [ ! -e "$fs/register" ]; then
  $sudo mount -t binfmt_misc binfmt_misc "$fs"
fi
if [ -e "$fs/$name" ]; then
  grep -qx enabled "$fs/$name" && exit 0
  echo 1 | $sudo tee "$fs/$name" >/dev/null
  exit 0
fi
printf '%s' ":$name:M::$magic:$mask:$interpreter:F" | $sudo tee "$fs/register" >/dev/null
