#!/usr/bin/env bash
# The .deb's bash completion, loaded as bash-completion loads it for a user
# (from <data dir>/bash-completion/completions/packtool when packtool is
# first completed), offers packtool's commands, every option each command's
# help names, and the values an option takes.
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
# offered WORDS: what the completion offers after WORDS, the last one being
# completed, as bash-completion runs it for a user.
offered() {
  (cd "$work" && env -i HOME="$work" PATH="$root/usr/bin:/usr/bin:/bin" XDG_DATA_DIRS="$root/usr/share" \
    bash --norc --noprofile -c '
      source '"$loader"'
      __load_completion packtool || { echo "no completion found"; exit; }
      eval "COMP_WORDS=($1)"
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="$1" COMP_POINT=${#1}
      $(complete -p packtool | sed -n "s/.*-F \([^ ]*\) .*/\1/p") packtool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      echo "${COMPREPLY[*]}"' completion "$1" 2>&1)
}

for row in "${cases[@]}"; do
  words=${row%%|*}
  expected=${row#*|}
  offers=$(offered "$words")
  for word in $expected; do
    [[ " $offers " == *" $word "* ]] || fail "after '$words' packtool's completion offers '$offers', not $word"
  done
done

# Every option a command's help names is offered after a dash.
packtool=$root/usr/bin/packtool
for command in $(help_commands "$packtool"); do
  offers=$(offered "packtool $command in.exe -")
  options=$(help_options "$packtool" "$command")
  [ -n "$options" ] || fail "packtool $command --help names no option"
  for option in $options; do
    [[ " $offers " == *" $option "* ]] || fail "after 'packtool $command in.exe -' the completion offers '$offers', not $option"
  done
done
finish
