#!/usr/bin/env bash
# Benchmark of the authoring tools on hostile input. Every case of the one
# table of hostile inputs (tests/portable_support/hostile_inputs.cpp, written out by
# hostile_files), and the largest inputs that are accepted, is run through
# the native release build of packtool; every crafted file is also dropped on
# the packager as its window would take it (scripts/bench/packager_load.cpp).
# For each it prints the processor time, the peak memory, the peak beyond
# the input's own size and how packtool ended, then the targets:
#   - at most 2 s of processor time,
#   - at most 256 MiB of memory beyond the input's size,
# for any input of at most 64 MiB, refused or accepted.
# It prints figures and fails nothing: exit status 0 whenever it could
# measure, 1 when it could not.
#
# Usage: scripts/bench-hostile.sh [--packtool PATH] [--packager-load PATH]
#                                 [--limit-mib N] [--seconds N]
#   --packtool, --packager-load  measure these programs instead of the ones
#                    the script builds (an older build, to compare)
#   --limit-mib N    address space each run may take (default 4096), so that
#                    an older build that asks for gigabytes ends instead of
#                    taking the machine's memory from others
#   --seconds N      each run is ended after N seconds of wall time (default 60)
#
# How it measures: scripts/bench/run_measured.c takes the processor time and
# the peak resident set (ru_maxrss) of the run from wait4() when it ends.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
time_target_s=2
memory_target_mib=256
limit_mib=4096
seconds=60
packtool=
packager_load=

die() { echo "bench-hostile: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case $1 in
    --packtool) packtool=$(realpath "$2"); shift 2 ;;
    --packager-load) packager_load=$(realpath "$2"); shift 2 ;;
    --limit-mib) limit_mib=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) die "unknown argument $1; see the head of $0" ;;
  esac
done

# The release build: no sanitizers, optimised, as authors get it.
release=$root/build/native-release
if [ -z "$packtool" ] || [ -z "$packager_load" ] || [ ! -x "$release/tests/portable_support/hostile_files" ]; then
  [ -f "$root/build/windows/bin/base-six.exe" ] || die "build the Windows programs first (make build)"
  cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DPACKTOOL_FUZZ=OFF \
    -DWINDOWS_BIN_DIR="$root/build/windows/bin" >/dev/null || die "cannot configure $release"
  cmake --build "$release" --target packtool packager-load hostile_files -j 2 >/dev/null \
    || die "cannot build the release programs in $release"
fi
packtool=${packtool:-$release/bin/packtool}
packager_load=${packager_load:-$release/scripts/bench/packager-load}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$work/files
mkdir -p "$files"
"$release/tests/portable_support/hostile_files" "$files" --large || die "cannot write the hostile inputs"
cc -O2 "$root/scripts/bench/run_measured.c" -o "$work/run-measured" || die "cannot build run_measured.c"

mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
verdict() { # cpu_ns beyond_kib -> met / NOT met
  awk -v ns="$1" -v kib="$2" -v s="$time_target_s" -v m="$memory_target_mib" \
    'BEGIN {print (ns <= s * 1e9 && kib <= m * 1024 ? "met" : "NOT met")}'
}

# measure NAME INPUT_BYTES COMMAND...: one line of figures.
measure() {
  local name=$1 input=$2
  shift 2
  local result=$work/result
  ( ulimit -v $((limit_mib * 1024)); "$work/run-measured" "$result" timeout -s KILL "$seconds" "$@" \
      >"$work/stdout" 2>"$work/stderr" ) || true
  local elapsed kib status cpu
  read -r elapsed kib status cpu <"$result"
  local said
  said=$(head -c 300 "$work/stderr" | head -n 1)
  [ -n "$said" ] || said=$(grep -m 1 -E 'icon:|launcher:|package loaded|projector|preview|wrote' "$work/stdout" || true)
  local beyond=$((kib - input / 1024))
  [ $beyond -ge 0 ] || beyond=0
  local cpu_text peak_text beyond_text
  cpu_text=$(awk -v ns="$cpu" 'BEGIN {printf "%.3f", ns / 1e9}')
  peak_text=$(awk -v k="$kib" 'BEGIN {printf "%.1f", k / 1024}')
  beyond_text=$(awk -v k="$beyond" 'BEGIN {printf "%.1f", k / 1024}')
  if [ "$status" = 137 ]; then
    # Ended by force: its own figures went with it.
    said="ended after $seconds s of wall time or at $limit_mib MiB of address space"
    cpu_text=">$seconds?"
    peak_text="?"
    beyond_text="?"
    cpu=$((seconds * 1000000000))
  fi
  printf '%-34s %8s %8s %9s %9s  %-7s %3s  %s\n' "$name" "$(mib "$input")" "$cpu_text" "$peak_text" \
    "$beyond_text" "$(verdict "$cpu" "$beyond")" "$status" "${said:0:110}"
}

header() {
  echo
  echo "$1"
  printf '%-34s %8s %8s %9s %9s  %-7s %3s  %s\n' case "in MiB" "cpu s" "peak MiB" "beyond" target exit "what it said"
}

header "packtool ($packtool): every case of the hostile table"
while IFS=$'\t' read -r name expect message args; do
  dir=$work/case
  rm -rf "$dir"
  mkdir -p "$dir"
  input=0
  # Arguments are split at tabs only: a name may hold spaces ("out.exe . .").
  IFS=$'\t' read -r -a words <<<"$args"
  command=()
  for word in "${words[@]}"; do
    if [[ $word == @* ]]; then
      if [ -f "$files/${word#@}" ] && [ ! -e "$dir/${word#@}" ]; then
        ln "$files/${word#@}" "$dir/${word#@}"
        input=$((input + $(stat -c %s "$files/${word#@}")))
      fi
      command+=("$dir/${word#@}")
    else
      command+=("$word")
    fi
  done
  measure "$name" "$input" "$packtool" "${command[@]}"
done <"$files/cases.txt"

header "packager ($packager_load): every crafted file dropped on its window"
for file in "$files"/*; do
  case $file in */cases.txt) continue ;; esac
  rm -rf "$work/dropped"
  measure "$(basename "$file")" "$(stat -c %s "$file")" "$packager_load" "$file" "$work/dropped"
done

echo
echo "targets: at most $time_target_s s of processor time and $memory_target_mib MiB beyond the input's size, each run"
