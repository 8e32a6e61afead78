#!/usr/bin/env bash
# The guide and its pages as each package carries them: every link and
# picture of the HTML leads to a page, a picture or a heading that is there,
# and the pages the zip's README.txt names are in the zip.
# Usage: doc_links_test.sh DIST_INFO DIST_DIR WORK
source "$(dirname "$0")/dist_lib.sh"
work=$1
here=$(dirname "$0")
root=$work/root
unpack_deb "$root"
rm -rf "$work/zip"
mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
deb_docs=$root/usr/share/doc/$dist_name
zip_folder=$work/zip/$dist_zip_folder

for docs in "$deb_docs" "$zip_folder/docs"; do
  [ -f "$docs/guide.html" ] || fail "$docs has no guide.html"
done
/usr/bin/python3 "$here/check_links.py" "$deb_docs" "$zip_folder/docs" >"$work/faults" || fail "$(cat "$work/faults")"

readme=$zip_folder/README.txt
for page in $(grep -o 'docs\\[a-z-]*\.html' "$readme" | sed 's/^docs\\//'); do
  [ -f "$zip_folder/docs/$page" ] || fail "README.txt names docs\\$page, which the zip does not carry"
done
grep -q 'docs\\guide\.html' "$readme" || fail "README.txt does not lead to the guide"
finish
