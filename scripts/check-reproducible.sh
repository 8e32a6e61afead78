#!/usr/bin/env bash
# Usage: check-reproducible.sh [COMMIT]   (default: HEAD; uncommitted changes are not built)
# Builds the commit twice, as `make dist` builds it, in two fresh clones whose
# folders differ in name, depth and top folder, under different umasks, and
# compares every output a user receives: the launcher variants, the players,
# packtool.exe, packager.exe, the shipped native packtool, the zip, the .deb
# and SHA256SUMS. Prints the first difference of each file that differs and
# exits 1 then; prints the time each build took.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
# The two checkouts share no part of their paths but the root, so that a
# folder name that reaches an output by its length or by the order it sorts
# in shows.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
mkdir -p "$repo/build"
other=$(mktemp -d "$repo/build/reproducible-second.XXXXXX")
trap 'rm -rf "$scratch" "$other"' EXIT
# The time stamps come from the commit, never from whoever runs this.
unset SOURCE_DATE_EPOCH

folders=("$scratch/a" "$other/build-of-the-same-commit")
umasks=(022 002)
started=$SECONDS
for i in 0 1; do
  folder=${folders[$i]}
  mkdir -p "$(dirname "$folder")"
  git clone -q --shared --no-checkout "$repo" "$folder"
  git -C "$folder" checkout -q --detach "$commit"
  build_start=$SECONDS
  if ! (cd "$folder" && umask "${umasks[$i]}" && bash scripts/dist.sh) >"$scratch/build-$i.log" 2>&1; then
    tail -n 40 "$scratch/build-$i.log" >&2
    echo "check-reproducible: build $((i + 1)) in $folder failed" >&2
    exit 1
  fi
  echo "check-reproducible: build $((i + 1)) took $((SECONDS - build_start)) s"
done

# The outputs, relative to a checkout; the packages by the names the build gave them.
source "${folders[0]}/build/dist/release/dist-info.sh"
outputs=(build/windows/bin/base-six.exe build/windows/bin/base-nine.exe build/windows/bin/midi.exe
         build/windows/bin/midi-wav.exe build/windows/bin/midi-mp3.exe build/windows/bin/packtool.exe
         build/windows/bin/packager.exe build/dist/bin/packtool
         "dist/$dist_zip" "dist/$dist_deb" dist/SHA256SUMS)
differing=0
for output in "${outputs[@]}"; do
  first=${folders[0]}/$output
  second=${folders[1]}/$output
  if [ ! -f "$first" ] || [ ! -f "$second" ]; then
    echo "MISSING $output"
    differing=$((differing + 1))
  elif /usr/bin/python3 "$repo/scripts/first-difference.py" "$first" "$second" >"$scratch/difference"; then
    echo "same    $output ($(stat -c %s "$first") bytes)"
  else
    echo "DIFFERS $output"
    sed "s|${folders[0]}/||" "$scratch/difference"
    differing=$((differing + 1))
  fi
done
echo "check-reproducible: ${#outputs[@]} outputs of $(git -C "$repo" rev-parse --short "$commit"), $differing differ" \
     "($((SECONDS - started)) s)"
[ "$differing" -eq 0 ]
