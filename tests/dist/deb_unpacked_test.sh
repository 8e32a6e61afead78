#!/usr/bin/env bash
# The .deb unpacked into an empty root, as a Linux author gets it: its files
# where Debian looks for them, dependencies that name the package of every
# library the program loads, and a packtool that writes exactly what the
# build tree's packtool writes.
# Usage: deb_unpacked_test.sh DIST_INFO DIST_DIR BUILD_TREE_PACKTOOL WORK ICON_PNG
source "$(dirname "$0")/dist_lib.sh"
tree_packtool=$1
work=$2
icon=$3
[ -x "$tree_packtool" ] || { echo "FAIL: $tree_packtool is not built: make build first" >&2; exit 1; }
root=$work/root
unpack_deb "$root"
packtool=$root/usr/bin/packtool
doc=$root/usr/share/doc/$dist_name

for file in usr/bin/packtool usr/share/man/man1/packtool.1.gz usr/share/bash-completion/completions/packtool \
            "usr/share/doc/$dist_name/copyright" "usr/share/doc/$dist_name/changelog.gz" \
            "usr/share/doc/$dist_name/guide.html" "usr/share/doc/$dist_name/packager.html"; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
[ -x "$packtool" ] || fail "/usr/bin/packtool is not executable"
# Every picture a page shows is beside it.
for page in "$doc"/*.html; do
  for picture in $(grep -o 'src="[^"]*"' "$page" | sed 's/^src="//; s/"$//'); do
    [ -f "$doc/$picture" ] || fail "$(basename "$page") shows $picture, which the package does not carry"
  done
done

# Dependencies: the package of each library packtool loads is named.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends field"
# The libraries as the loader finds them on this machine (ldd), each asked
# of dpkg under that path and under its real one (usr-merged folders).
while read -r library path; do
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null || true)
  owner=$(printf '%s\n' "$owner" | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || { fail "no installed package holds $library ($path)"; continue; }
  [[ ", $depends" == *", $owner "* || ", $depends" == *", $owner," || ", $depends" == *", $owner" ]] ||
    fail "packtool loads $library of $owner, but Depends is: $depends"
done < <(ldd "$packtool" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')

version=$("$packtool" --version)
[ "$version" = "packtool $dist_version" ] || fail "packtool --version says '$version', not 'packtool $dist_version'"

# The same builds by both packtools, compared byte for byte, and what show
# says of them.
# A real Windows program (Wine's, from Debian's libwine), with bytes after it
# as a presentation's data would be.
windows_program=/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe
[ -f "$windows_program" ] || { echo "FAIL: $windows_program is missing: run scripts/bootstrap.sh" >&2; exit 1; }
{ cat "$windows_program"; head -c 150000 /dev/urandom; } >"$work/projector.exe"
# A small standard MIDI file: format 0, one track of one note (packtool
# refuses a track that only ends, as the sequencer plays nothing of it).
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\100\140\200\74\100\0\377\57\0' >"$work/song.mid"
cases=(
  "projector only|"
  "song in a loop, title, position|--song $work/song.mid --play loop --title Café --at 10,-20"
  "nine-icon, song once, maximised, kept position|--variant nine --song $work/song.mid --play once --maximize --keep-position"
  "icon from a picture, Cyrillic title|--icon $icon --title Привет --codepage 1251"
)
for row in "${cases[@]}"; do
  name=${row%%|*}
  read -r -a options <<<"${row#*|}"
  for side in deb tree; do
    tool=$packtool
    [ "$side" = tree ] && tool=$tree_packtool
    rm -f "$work/$side.exe"
    "$tool" build --projector "$work/projector.exe" "${options[@]}" -o "$work/$side.exe" >/dev/null ||
      fail "$name: the $side packtool failed"
    "$tool" show "$work/$side.exe" >"$work/$side.show" 2>&1 || fail "$name: the $side packtool's show failed"
  done
  cmp -s "$work/deb.exe" "$work/tree.exe" ||
    fail "$name: the packaged files differ ($(cmp "$work/deb.exe" "$work/tree.exe" | sed 's/.* differ: //'));" \
         "were both trees built from this commit? make build, then make dist"
  sed -i "s|$work/[a-z]*\.exe|FILE|" "$work/deb.show" "$work/tree.show"
  diff -u "$work/tree.show" "$work/deb.show" >&2 || fail "$name: show says different things"
done
finish
