#!/usr/bin/env bash
# The .deb's bash completion, loaded as bash-completion loads it for a user
# (from <data dir>/bash-completion/completions/packtool when packtool is
# first completed), offers packtool's commands, their options and the
# values an option takes.
# Usage: completion_test.sh DIST_INFO DIST_DIR WORK
source "$(dirname "$0")/dist_lib.sh"
work=$1
root=$work/root
unpack_deb "$root"
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "FAIL: $loader is missing: run scripts/bootstrap.sh" >&2; exit 1; }

# Each row: the words typed (the last one being completed) | what must be offered.
cases=(
  "packtool ''|build show extract rebase"
  "packtool re|rebase"
  "packtool build --pro|--projector"
  "packtool build --play ''|once loop"
  "packtool show shown.exe --|--json --variant --launcher --codepage"
  "packtool rebase old.exe --variant ''|six nine"
  "packtool extract old.exe --ic|--icon"
)
for row in "${cases[@]}"; do
  words=${row%%|*}
  expected=${row#*|}
  offered=$(cd "$work" && env -i HOME="$work" PATH="$root/usr/bin:/usr/bin:/bin" XDG_DATA_DIRS="$root/usr/share" \
    bash --norc --noprofile -c '
      source '"$loader"'
      __load_completion packtool || { echo "no completion found"; exit; }
      eval "COMP_WORDS=($1)"
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="$1" COMP_POINT=${#1}
      $(complete -p packtool | sed -n "s/.*-F \([^ ]*\) .*/\1/p") packtool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      echo "${COMPREPLY[*]}"' completion "$words" 2>&1)
  for word in $expected; do
    [[ " $offered " == *" $word "* ]] || fail "after '$words' packtool's completion offers '$offered', not $word"
  done
done
finish
