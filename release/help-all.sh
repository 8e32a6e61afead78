#!/bin/sh
# help2man reads one program's --help and --version. packtool has one help
# page per command, so this answers --help with all of them, in the order
# `packtool --help` lists the commands, and the man page says what they say.
# Usage: help-all.sh PACKTOOL --help|--version
set -eu
packtool=$1
shift
case "${1:-}" in
  --version) exec "$packtool" --version ;;
  --help)
    "$packtool" --help
    for command in $("$packtool" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
      echo
      "$packtool" "$command" --help
    done
    ;;
  *) echo "usage: help-all.sh PACKTOOL --help|--version" >&2; exit 2 ;;
esac
