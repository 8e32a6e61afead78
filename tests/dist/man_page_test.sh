#!/usr/bin/env bash
# packtool(1) from the .deb: man renders it without a warning, and it says
# what packtool's help says: every command and every option of each.
# Usage: man_page_test.sh DIST_INFO DIST_DIR WORK
source "$(dirname "$0")/dist_lib.sh"
work=$1
root=$work/root
unpack_deb "$root"
packtool=$root/usr/bin/packtool
page=$root/usr/share/man/man1/packtool.1.gz

rendered=$work/packtool.txt
MANWIDTH=100 man --warnings -l "$page" 2>"$work/warnings" | col -b >"$rendered"
[ -s "$rendered" ] || fail "man rendered nothing"
[ ! -s "$work/warnings" ] || fail "man warns: $(cat "$work/warnings")"
grep -q "^NAME" "$rendered" && grep -q "packtool - make and inspect packaged presentations" "$rendered" ||
  fail "the page has no NAME section naming packtool"
grep -q "$dist_version" "$rendered" || fail "the page does not name version $dist_version"

commands=$("$packtool" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "packtool --help lists no commands"
for command in $commands; do
  grep -q "packtool $command" "$rendered" || fail "the page does not show 'packtool $command'"
  for option in $("$packtool" "$command" --help | sed -n 's/^  \(-[-a-zA-Z]*\).*/\1/p'); do
    grep -q -e "$option" "$rendered" || fail "the page does not describe $command's option $option"
  done
done
finish
