# Shared by the tests of the packages in dist/. Sourced with the dist tree's
# dist-info.sh as $1 and the dist folder as $2; gives the names of the
# packages and a fresh folder for the test.
set -euo pipefail
export LC_ALL=C
dist_info=$1
dist_dir=$2
shift 2
# dist_name, dist_version, dist_zip_folder, dist_zip, dist_deb, ...
source "$dist_info"
zip=$dist_dir/$dist_zip
deb=$dist_dir/$dist_deb
for package in "$zip" "$deb"; do
  [ -f "$package" ] || { echo "FAIL: $package is missing: run make dist first" >&2; exit 1; }
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  [ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures check(s) failed" >&2; exit 1; }
}

# unpack_deb DIR: the .deb's files in DIR, as dpkg would install them into an empty root.
unpack_deb() {
  rm -rf "$1"
  mkdir -p "$1"
  dpkg-deb -x "$deb" "$1"
}

# The commands `packtool --help` lists.
help_commands() {
  "$1" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

# help_options PACKTOOL COMMAND: every option COMMAND's help gives, one a
# line: each one its usage lines name and each one on a line of its list,
# wherever on the line, so that options listed together still count. (Its
# prose may name another command's options.)
help_options() {
  "$1" "$2" --help | awk 'NR == 1, /^$/ { print; next } /^  -/ { print }' |
    grep -oE -- '(^|[^[:alnum:]-])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[^-]*//' | sort -u
}
