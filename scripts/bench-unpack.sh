#!/usr/bin/env bash
# Benchmark of the launcher's unpacking under Wine, against an NSIS launcher
# and against `cp`. For packages of 1, 64 and 256 MiB it builds, around the
# same projector (a tiny GUI program that ends at once, padded with random
# bytes to the package size):
#   - ours: the six-icon launcher with the projector packaged, no music;
#   - NSIS: a silent installer made by makensis, without compression, that
#     puts the projector into its plugins folder, waits for it to end and
#     ends, which deletes that folder (CRC check of its own file left on, as
#     NSIS does by default);
#   - cp: a copy of our packaged file.
# The three run round by round, in an order that turns each round, so that a
# load from elsewhere on the machine falls on all of them alike, after one
# round per size that is not counted. It prints per
# size the median times, ours / NSIS and ours / cp, the median processor time
# and the peak memory of each launcher's process, then the targets:
#   - ours / NSIS at most 1.0 at 1 MiB (two process starts are the floor
#     there), 0.8 at 64 MiB and 0.6 at 256 MiB;
#   - our peak memory grows by at most 1 MiB from the smallest package to the
#     largest;
#   - ours / cp at most 2.5 at the largest package.
# It prints figures and fails nothing: exit status 0 whenever it could
# measure, 1 when it could not (nothing built, no Wine, no makensis).
#
# Usage: scripts/bench-unpack.sh [--runs N] [--sizes "1 64 256"]
#
# How it measures: scripts/bench/run_measured.c runs `wine PROGRAM`
# and takes from wait4() the wall time and the peak resident set of the
# process, ru_maxrss: the kernel's high-water mark of the launcher's Wine
# process (the figure /proc/PID/status shows as VmHWM while it runs), read
# when it ends instead of sampled, so nothing is missed and nothing slows the
# run, and the processor time of that process (see that file for why the
# figures are the launcher's own, not its child's). On a busy machine the
# wall times mostly show the wait for a processor, the processor times what
# each launcher's own work costs. The wineserver is kept running between
# runs, as on a desktop. Every contender runs N times per size (default 5):
# the median times and the largest peak are shown. All files are on the file
# system of the Wine prefix, where both launchers write what they unpack.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mib=1048576
declare -A ratio_target=([1]=1.0 [64]=0.8 [256]=0.6)   # ours / NSIS, by package size in MiB
peak_growth_target_mib=1
cp_ratio_target=2.5

die() { echo "bench-unpack: $*" >&2; exit 1; }

median() { # numbers... -> the middle one
  printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
largest() { printf '%s\n' "$@" | sort -n | tail -n 1; }

seconds() { awk -v ns="$1" 'BEGIN {printf "%.3f s", ns / 1e9}'; }
mebibytes() { awk -v kb="$1" 'BEGIN {printf "%.1f MiB", kb / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
verdict() { # value target -> met / not met
  awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t ? "met" : "NOT met")}'
}

# ---------------------------------------------------------------------------
# The measuring half: runs where Wine runs, under a virtual X server.
# Arguments: WORK RUNS "SIZES" PREFIX
# ---------------------------------------------------------------------------

# One measured command: sets ns, kb, status and cpu_ns.
measured() {
  "$helper" "$stage/result" "$@"
  read -r ns kb status cpu_ns <"$stage/result"
}

# What a run of either launcher must leave: nothing. Anything left would
# also flatter the next run, so it is reported and removed.
check_cleaned_up() { # contender
  local left
  for left in "$drive/windows/DERizi" "$drive"/users/*/AppData/Local/Temp/ns*.tmp; do
    [ -e "$left" ] || continue
    echo "bench-unpack: $1 left ${left#"$drive"/} behind" >&2
    rm -rf "$left"
  done
}

run_contender() { # contender size
  local file
  case $1 in
    ours) file=$stage/bench-${2}m.exe ;;
    nsis) file=$stage/nsis-${2}m.exe ;;
  esac
  if [ "$1" = cp ]; then
    rm -f "$stage/copy.bin"
    measured cp "$stage/bench-${2}m.exe" "$stage/copy.bin"
    rm -f "$stage/copy.bin"
  else
    measured wine "$file"
    [ "$status" -eq 0 ] || echo "bench-unpack: $(basename "$file") ended with exit code $status" >&2
    check_cleaned_up "$(basename "$file")"
  fi
  eval "times_$1+=($ns)"
  eval "cpus_$1+=($cpu_ns)"
  eval "peaks_$1+=($kb)"
}

measure() { # work runs sizes prefix
  local work=$1 runs=$2 sizes=$3
  export WINEPREFIX=$4 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  . "$root/scripts/wine-locale.sh"
  drive=$WINEPREFIX/drive_c
  [ -d "$drive" ] || die "no Wine prefix at $WINEPREFIX"
  helper=$work/run-measured
  stage=$drive/bench-unpack   # global: the exit trap needs it
  rm -rf "$stage"
  mkdir -p "$stage"
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$stage"' EXIT
  wineserver -p

  cp "$work/quick-exit.exe" "$stage/"
  wine "$stage/quick-exit.exe" || true   # Wine's first start in this prefix; not counted
  local times_alone=() peaks_alone=() i
  for ((i = 0; i < runs; i++)); do
    measured wine "$stage/quick-exit.exe"
    times_alone+=("$ns") peaks_alone+=("$kb")
  done

  local contenders=(ours nsis cp)
  local size round k med_ours med_nsis med_cp peak_ours peak_nsis
  local first_peak='' last_peak='' last_cp_ratio='' verdicts=()
  local row='%-8s %-9s %-9s %-9s %-10s %-9s %-9s %-9s %-10s %s\n'
  printf "$row" "package" "ours" "NSIS" "cp" "ours/NSIS" "ours/cp" "ours cpu" "NSIS cpu" "ours peak" "NSIS peak"
  for size in $sizes; do
    cp "$work/bench-${size}m.exe" "$work/nsis-${size}m.exe" "$stage/"
    # A first round that is not counted: the first start of each program
    # after a while loads what the ones after it find ready.
    for ((round = -1; round < runs; round++)); do
      for ((k = 0; k < 3; k++)); do
        run_contender "${contenders[(round + 1 + k) % 3]}" "$size"
      done
      if [ "$round" -lt 0 ]; then
        times_ours=() times_nsis=() times_cp=() cpus_ours=() cpus_nsis=() cpus_cp=()
        peaks_ours=() peaks_nsis=() peaks_cp=()
      fi
    done
    rm -f "$stage/bench-${size}m.exe" "$stage/nsis-${size}m.exe"
    med_ours=$(median "${times_ours[@]}") med_nsis=$(median "${times_nsis[@]}")
    med_cp=$(median "${times_cp[@]}")
    peak_ours=$(largest "${peaks_ours[@]}") peak_nsis=$(largest "${peaks_nsis[@]}")
    local nsis_ratio cp_ratio
    nsis_ratio=$(ratio "$med_ours" "$med_nsis") cp_ratio=$(ratio "$med_ours" "$med_cp")
    printf "$row" "$size MiB" "$(seconds "$med_ours")" "$(seconds "$med_nsis")" \
      "$(seconds "$med_cp")" "$nsis_ratio" "$cp_ratio" "$(seconds "$(median "${cpus_ours[@]}")")" \
      "$(seconds "$(median "${cpus_nsis[@]}")")" "$(mebibytes "$peak_ours")" "$(mebibytes "$peak_nsis")"
    if [ -n "${ratio_target[$size]:-}" ]; then
      local target=${ratio_target[$size]}
      verdicts+=("ours / NSIS at $size MiB: $nsis_ratio (target at most $target: $(verdict "$nsis_ratio" "$target"))")
    fi
    [ -n "$first_peak" ] || first_peak=$peak_ours
    last_peak=$peak_ours last_cp_ratio=$cp_ratio
  done
  echo
  echo "times are medians of $runs runs; cpu the processor time and peak the largest resident set" \
    "of the launcher's Wine process"
  echo "a Wine process that ends at once (the projector alone): run $(seconds "$(median "${times_alone[@]}")")," \
    "peak $(mebibytes "$(largest "${peaks_alone[@]}")")"
  printf '%s\n' "${verdicts[@]}"
  local growth
  growth=$(awk -v a="$first_peak" -v b="$last_peak" 'BEGIN {g = (b - a) / 1024; printf "%.1f", (g > -0.05 && g < 0.05 ? 0 : g)}')
  echo "our peak growth from the smallest to the largest package: $growth MiB" \
    "(target at most $peak_growth_target_mib MiB: $(verdict "$growth" "$peak_growth_target_mib"))"
  echo "ours / cp at the largest package: $last_cp_ratio" \
    "(target at most $cp_ratio_target: $(verdict "$last_cp_ratio" "$cp_ratio_target"))"
  echo "machine at the end: $(uptime | sed 's/.*load/load/')"
}

if [ "${1:-}" = --measure ]; then
  shift
  measure "$@"
  exit
fi

# ---------------------------------------------------------------------------
# The preparing half: builds the packages on this host.
# ---------------------------------------------------------------------------

runs=5
sizes="1 64 256"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "usage: scripts/bench-unpack.sh [--runs N] [--sizes \"1 64 256\"]" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs needs a positive whole number"

packtool=$root/build/native/bin/packtool
launcher=$root/build/windows/bin/base-six.exe
if [ ! -x "$packtool" ] || [ ! -f "$launcher" ]; then
  die "packtool or base-six.exe is not built; run make build first"
fi
for tool in i686-w64-mingw32-gcc makensis wine Xvfb; do
  command -v "$tool" >/dev/null || die "$tool is missing; run make setup"
done

work=$root/build/bench-unpack
mkdir -p "$work"
trap 'rm -f "$work"/bench-*m.exe "$work"/nsis-*m.exe "$work"/projector-*m.exe' EXIT   # hundreds of MiB
i686-w64-mingw32-gcc -mwindows -static -Os -s "$root/scripts/bench/quick_exit.c" -o "$work/quick-exit.exe"
cc -static -O2 "$root/scripts/bench/run_measured.c" -o "$work/run-measured"

# The NSIS launcher of one projector file.
write_nsis_script() { # projector output
  cat <<EOF
SetCompress off
SilentInstall silent
RequestExecutionLevel user
Name "bench"
OutFile "$2"
Section
  InitPluginsDir
  SetOutPath "\$PLUGINSDIR"
  File "/oname=projector.exe" "$1"
  ExecWait '"\$PLUGINSDIR\\projector.exe"'
SectionEnd
EOF
}

launcher_size=$(stat -c %s "$launcher")
projector_size=$(stat -c %s "$work/quick-exit.exe")
for size in $sizes; do
  [[ $size =~ ^[1-9][0-9]*$ ]] || die "sizes are whole MiB: $size"
  # The projector is padded with random bytes up to the package size: a
  # program with bytes after its image still runs, and random bytes leave no
  # room for sparse files or compression to flatter either side.
  pad=$((size * mib - launcher_size - 288 - projector_size))
  [ "$pad" -ge 0 ] || die "$size MiB is smaller than the launcher and the projector"
  projector=$work/projector-${size}m.exe
  { cat "$work/quick-exit.exe"; head -c "$pad" /dev/urandom; } >"$projector"
  "$packtool" build --projector "$projector" --launcher "$launcher" --variant six \
    --title "bench $size MiB" -o "$work/bench-${size}m.exe" >/dev/null
  [ "$(stat -c %s "$work/bench-${size}m.exe")" -eq $((size * mib)) ] || die "bench-${size}m.exe has the wrong size"
  write_nsis_script "$projector" "$work/nsis-${size}m.exe" >"$work/nsis-${size}m.nsi"
  makensis -V1 "$work/nsis-${size}m.nsi" >/dev/null || die "makensis failed on $work/nsis-${size}m.nsi"
  rm -f "$projector"
done
echo "bench-unpack: packages of $sizes MiB in $work; $runs timed runs of each contender," \
  "interleaved; $(uptime | sed 's/.*load/load/')"

prefix=$work/wineprefix
bash "$root/scripts/make-wineprefix.sh" "$prefix"
bash "$root/scripts/with-xvfb.sh" bash "$0" --measure "$work" "$runs" "$sizes" "$prefix"
