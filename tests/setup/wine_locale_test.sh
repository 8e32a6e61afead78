#!/usr/bin/env bash
# Wine runs in a UTF-8 locale whatever locale its caller has: one Windows
# test that keeps its packaged file in a folder named in CJK characters is
# run through scripts/wine-run.sh with no locale at all (as Debian's
# container images, cron and `env -i` give), with LANG=C, and with LC_ALL=C
# (which outranks LANG, as scripts/dist.sh sets it). Each case gets a fresh
# copy of the Windows build's template prefix.
# Usage: wine_locale_test.sh WINDOWS_BUILD_DIR WORK
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
windows_build=$(realpath -m "$1") work=$(realpath -m "$2")
program=$windows_build/bin/folder_names_e2e_test.exe
filter='*PackagedFileIn*/SixCjkFolder'
failures=0
fail() { echo "FAIL: $1: $2" >&2; failures=$((failures + 1)); }

[ -f "$program" ] || { echo "wine_locale_test: $program is missing; build the windows preset first" >&2; exit 1; }
# The template the Windows tests use; made here when they have not run yet
# (the native tests run first), and then theirs.
bash "$repo/scripts/make-wineprefix.sh" "$windows_build/wineprefix" ||
  { echo "wine_locale_test: no template prefix" >&2; exit 1; }

# Each case: NAME|ENV ARGUMENTS for the caller's locale.
cases=(
  "no locale|-u LANG -u LC_ALL -u LC_CTYPE"
  "LANG=C|-u LC_ALL -u LC_CTYPE LANG=C"
  "LC_ALL=C|LC_ALL=C"
)
# A case's prefix; its output goes to PREFIX.log, both kept for a look.
prefix_of() { echo "$work/prefix-${1//[^A-Za-z]/_}"; }

# run_case NAME ENV-ARGUMENTS...: the test in a fresh prefix.
run_case() {
  local prefix
  prefix=$(prefix_of "$1")
  shift
  bash "$repo/scripts/make-wineprefix.sh" "$prefix" "$windows_build/wineprefix" || return 1
  (cd "$work" && env "$@" WINEPREFIX="$prefix" bash "$repo/scripts/wine-run.sh" "$program" \
    --gtest_filter="$filter") >"$prefix.log" 2>&1
}

rm -rf "$work"
mkdir -p "$work"
# Side by side, as the Windows tests run: each case has a prefix and a
# display of its own.
pids=()
for entry in "${cases[@]}"; do
  read -ra locale <<<"${entry#*|}"
  run_case "${entry%%|*}" "${locale[@]}" &
  pids+=($!)
done
for i in "${!cases[@]}"; do
  name=${cases[i]%%|*}
  log=$(prefix_of "$name").log
  wait "${pids[i]}"
  status=$?
  # A filter that matched nothing would pass without running anything.
  if [ "$status" -ne 0 ] || ! grep -q 'PASSED.*1 test' "$log"; then
    fail "$name" "the CJK folder case failed (status $status):"
    cat "$log" >&2
  fi
done
[ "$failures" -eq 0 ] && echo "all ${#cases[@]} caller locales passed"
exit $((failures > 0))
