#!/usr/bin/env bash
# `make test`: set-up, build, the native tests, the Windows tests under
# Wine, `make dist` and the tests of its packages, then a summary of how
# long each stage took next to its target. The targets are figures to
# watch, not checks: a slow machine fails nothing.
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

# Every stage runs as a command of its own (never a function relying on
# `set -e`, which bash ignores under `if`), and a failed set-up or build
# stops here: no test stage runs on what it left behind.
status=0
all_passed=
if run_stage "set-up" bash scripts/bootstrap.sh &&
   run_stage "build" make --no-print-directory build-only; then
  all_passed=1
  run_tests "native tests" ctest --preset native || { status=1; all_passed=; }
  windows_start=$SECONDS
  if run_tests "Windows tests" bash scripts/run-windows-tests.sh; then
    windows_s=$((SECONDS - windows_start))
  else
    status=1
    all_passed=
  fi
  # The packages as a user meets them: the zip's test runs the packager's
  # window test, built above, from the unzipped folder.
  if run_stage "dist" bash scripts/dist.sh; then
    run_tests "package tests" ctest --preset dist || { status=1; all_passed=; }
  else
    status=1
    all_passed=
    failed=$((failed + 1))
  fi
else
  status=1
  failed=$((failed + 1))
fi
total_s=$((SECONDS - started))

echo
echo "Summary"
printf '  %s\n' "${summary[@]}"
printf '  %-16s %4d s\n' "total" "$total_s"
# A verdict on time only for what ran and passed: a stage that stopped early
# is fast for the wrong reason.
if [ -n "${windows_s:-}" ]; then
  verdict=$([ "$windows_s" -le "$target_windows_s" ] && echo met || echo "not met")
  echo "  Windows tests target: under $target_windows_s s ($verdict)"
fi
if [ -n "$all_passed" ]; then
  verdict=$([ "$total_s" -le "$target_total_s" ] && echo met || echo "not met")
  echo "  make test target, set-up included from a fresh clone: under $target_total_s s ($verdict)"
fi
echo "tests: $passed passed, $failed failed"
exit $status
