#!/usr/bin/env bash
# `make test`: set-up, build, the native tests and the Windows tests under
# Wine, then a summary of how long each stage took next to its target. The
# targets are figures to watch, not checks: a slow machine fails nothing.
set -uo pipefail
cd "$(dirname "$0")/.."

target_windows_s=240    # the Windows tests
target_total_s=600      # everything, set-up included, from a fresh clone
started=$SECONDS
summary=()
passed=0
failed=0

# run_stage NAME CMD...: runs CMD, records its time; stops on failure of a
# stage that later stages need.
run_stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local status=$?
  summary+=("$(printf '%-16s %4d s' "$name" $((SECONDS - start)))")
  return $status
}

# run_tests NAME CMD...: like run_stage, and adds up CTest's counts.
run_tests() {
  local name=$1 log start=$SECONDS
  shift
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  summary+=("$(printf '%-16s %4d s' "$name" $((SECONDS - start)))")
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  elif [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
  fi
  return $status
}

status=0
if run_stage "set-up, build" make --no-print-directory build; then
  run_tests "native tests" ctest --preset native || status=1
  windows_start=$SECONDS
  run_tests "Windows tests" bash scripts/run-windows-tests.sh || status=1
  windows_s=$((SECONDS - windows_start))
else
  status=1
  failed=$((failed + 1))
fi
total_s=$((SECONDS - started))

echo
echo "Summary"
printf '  %s\n' "${summary[@]}"
printf '  %-16s %4d s\n' "total" "$total_s"
if [ -n "${windows_s:-}" ]; then
  verdict=$([ "$windows_s" -le "$target_windows_s" ] && echo met || echo "not met")
  echo "  Windows tests target: under $target_windows_s s ($verdict)"
fi
verdict=$([ "$total_s" -le "$target_total_s" ] && echo met || echo "not met")
echo "  make test target, set-up included from a fresh clone: under $target_total_s s ($verdict)"
echo "tests: $passed passed, $failed failed"
exit $status
