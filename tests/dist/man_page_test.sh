#!/usr/bin/env bash
# packtool(1) from the .deb: man renders it without a warning, it says what
# packtool's help says (every command and every option of each, each option
# an entry of its own), and it has examples, the exit status and a pointer
# to the guide.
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

commands=$(help_commands "$packtool")
[ -n "$commands" ] || fail "packtool --help lists no commands"
for command in $commands; do
  grep -q "packtool $command" "$rendered" || fail "the page does not show 'packtool $command'"
  for option in $(help_options "$packtool" "$command"); do
    grep -q -e "$option" "$rendered" || fail "the page does not describe $command's option $option"
  done
done

for section in EXAMPLES "EXIT STATUS" "SEE ALSO"; do
  grep -q "^$section\$" "$rendered" || fail "the page has no $section section"
done
grep -q "/usr/share/doc/$dist_name/guide.html" "$rendered" || fail "the page does not point to the guide"
[ -f "$root/usr/share/doc/$dist_name/guide.html" ] || fail "the guide the page points to is not in the package"

# Each option's entry is a tag of the option and its value alone (other
# entries: a command's name, an exit status), its text below: a text that runs onto the tag (an option and its text one blank
# apart in the help) would be set in bold as part of the option.
zcat "$page" | awk '/^\.TP/ { getline tag; print tag }' | sed -e 's/^\.B //' -e 's/\\f[A-Z]//g' -e 's/\\[,\/]//g' -e 's/\\-/-/g' |
  while IFS= read -r tag; do
    [[ $tag =~ ^-[-a-zA-Z]+(\ [^\ ]+)?(,\ -[-a-zA-Z]+(\ [^\ ]+)?)*$ ]] || [[ $tag =~ ^[a-z0-9]+$ ]] ||
      echo "an entry of the page runs its text onto its tag: '$tag'"
  done >"$work/tags"
[ ! -s "$work/tags" ] || fail "$(cat "$work/tags")"
finish
