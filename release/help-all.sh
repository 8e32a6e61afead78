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
    # help2man makes the synopsis of a "Usage:" line, and a section of each
    # unindented line that ends in a colon: one per command, whose usage
    # lines become its first paragraph.
    "$packtool" --help | sed '1s/^usage:/Usage:/'
    for command in $("$packtool" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
      printf '\npacktool %s:\n' "$command"
      "$packtool" "$command" --help | sed -e '1,/^$/s/^usage: *//' -e '1,/^$/s/^ *\([^ ]\)/  \1/'
    done
    ;;
  *) echo "usage: help-all.sh PACKTOOL --help|--version" >&2; exit 2 ;;
esac
