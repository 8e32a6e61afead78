#!/usr/bin/env bash
# The Windows zip, unzipped into a folder of its own as an author would:
# it holds the two programs, the readme and the docs with their pictures,
# and its packager.exe, run from there under Wine, builds what its
# packtool.exe builds (the packager's own window test, pointed at that
# folder instead of the build tree).
# Usage: zip_test.sh DIST_INFO DIST_DIR WORK WINDOWS_BIN_DIR WINDOWS_BUILD_TREE
source "$(dirname "$0")/dist_lib.sh"
work=$1
windows_bin=$2
windows_tree=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
unzipped="$work/unzipped here"
rm -rf "$work"
mkdir -p "$unzipped"
unzip -q "$zip" -d "$unzipped"
folder=$unzipped/$dist_zip_folder

for file in packager.exe packtool.exe README.txt docs/packager.html docs/packager-screenshot.png; do
  [ -f "$folder/$file" ] || fail "the zip has no $dist_zip_folder/$file"
done
[ "$(ls "$unzipped")" = "$dist_zip_folder" ] || fail "the zip scatters files beside its folder: $(ls "$unzipped")"
for page in "$folder"/docs/*.html; do
  for picture in $(grep -o 'src="[^"]*"' "$page" | sed 's/^src="//; s/"$//'); do
    [ -f "$folder/docs/$picture" ] || fail "$(basename "$page") shows $picture, which the zip does not carry"
  done
done

test_program=$windows_bin/packager_window_test.exe
[ -f "$test_program" ] || { echo "FAIL: $test_program is not built: make build first" >&2; exit 1; }
template=$windows_tree/wineprefix
bash "$here/scripts/make-wineprefix.sh" "$template" >/dev/null
bash "$here/scripts/make-wineprefix.sh" "$work/wineprefix" "$template" >/dev/null
export WINEPREFIX=$work/wineprefix
# Wine's drive Z: is the root folder. (winepath would start a wineserver
# here, off the test's display, which the packager's window would then use.)
programs=Z:${folder//\//\\}
PACKAGER_TEST_PROGRAMS=$programs bash "$here/scripts/wine-run.sh" "$test_program" \
  --gtest_filter='*BuildsWhatPacktoolBuildsForEachRow*' >"$work/wine.log" 2>&1 ||
  { cat "$work/wine.log" >&2; fail "the unzipped packager.exe did not build what its packtool.exe builds"; }
grep -q 'PASSED.*1 test' "$work/wine.log" || { cat "$work/wine.log" >&2; fail "the packager's test did not run"; }
finish
