#!/usr/bin/env bash
# Bash completion: bash-completion's own library loaded, the completion function run as
# bash runs it on Tab for a table of command lines, and what it offers checked; then every
# option, front-end and command of the program's --help texts is offered somewhere.
# usage: completion_test.sh COMPLETION-FILE KALVOSET
set -u
completion=$(realpath "$1")
kalvoset=$(realpath "$2")
# shellcheck source=../shared/count_failures.sh
. "$(dirname "$0")/../shared/count_failures.sh"

for lib in /usr/share/bash-completion/bash_completion; do
  [ -r "$lib" ] || { echo "FAIL: $lib missing"; exit 1; }
  # shellcheck disable=SC1090
  . "$lib"
done
# shellcheck disable=SC1090
. "$completion"
[ "$(complete -p kalvoset 2>/dev/null)" = "complete -F _kalvoset kalvoset" ] ||
  { echo "FAIL: the file does not register _kalvoset for kalvoset"; exit 1; }

# compopt works only inside a real completion; here it notes what it was asked.
compopt() { compopt_asked+="$* "; }

# A folder to complete file names in.
scratch_folder
mkdir "$work/fonts"
touch "$work/VGA.F16" "$work/vga2.F16" "$work/shot.png" "$work/notes.txt" "$work/fonts/EGA.F14"
cd "$work" || exit 1

# complete LINE: what Tab offers at the end of LINE, one per line, sorted. The words are cut
# as bash cuts them (at blanks and at the characters of COMP_WORDBREAKS such as "=").
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=()
  local rest=$line word=
  while [ -n "$rest" ]; do
    local ch=${rest:0:1}
    rest=${rest:1}
    if [ "$ch" = " " ]; then
      [ -n "$word" ] && COMP_WORDS+=("$word")
      word=
    elif [ "$ch" = "=" ]; then
      [ -n "$word" ] && COMP_WORDS+=("$word")
      COMP_WORDS+=("=")
      word=
    else
      word+=$ch
    fi
  done
  if [ -n "$word" ]; then
    COMP_WORDS+=("$word")
  elif [ "${line: -1}" = " " ]; then
    COMP_WORDS+=("")
  fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  compopt_asked=
  _kalvoset kalvoset "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect LINE WORD...: Tab offers exactly these words ("-" for nothing).
expect() {
  local line=$1
  shift
  local want got
  if [ "$1" = - ]; then want=""; else want=$(printf '%s\n' "$@" | sort); fi
  got=$(complete_line "$line" | sed '/^$/d')
  [ "$got" = "$want" ] || fail "'$line<Tab>' offers [$(echo $got)], not [$(echo $want)]"
}

expect "kalvoset --u" --ui=
# An option that takes its value after "=" is offered without a blank after it.
complete_line "kalvoset --ui" >/dev/null
[[ $compopt_asked == *"-o nospace"* ]] || fail "'kalvoset --ui<Tab>' would put a blank after --ui="
complete_line "kalvoset --dem" >/dev/null
[[ $compopt_asked != *"-o nospace"* ]] || fail "'kalvoset --dem<Tab>' would put no blank after --demo"
expect "kalvoset --printer=fi" file:
expect "kalvoset --ui=" auto console headless terminal window
expect "kalvoset --ui=w" window
expect "kalvoset --d" --demo --dots= --dump-attrs= --dump-screen=
expect "kalvoset --dots=" 8 9
expect "kalvoset --keys" --keys-file= --keys=
expect "kalvoset --screenshot=" fonts shot.png
expect "kalvoset --dump-screen=n" notes.txt
expect "kalvoset --ui=headless --keys-file=f" fonts
expect "kalvoset v" vga2.F16
expect "kalvoset V" VGA.F16
expect "kalvoset fonts/" fonts/EGA.F14
expect "kalvoset c" convert
expect "kalvoset m" map
expect "kalvoset --demo c" -
expect "kalvoset VGA.F16 c" -
expect "kalvoset convert --" --height --help --out-dir= --psf1 --psf2 --to= --unicode
expect "kalvoset convert --to=" bdf png psf1 psf2 raw
expect "kalvoset convert --height " 14 16
expect "kalvoset convert VGA.F16 --unicode n" none notes.txt
expect "kalvoset convert V" VGA.F16
expect "kalvoset map -" --help
expect "kalvoset map s" shot.png
expect "kalvoset render --" --colour --help
expect "kalvoset r" recover render
expect "kalvoset recover --" --help --list --to=
expect "kalvoset recover --to=n" notes.txt
expect "kalvoset recover V" VGA.F16
expect "kalvoset keytest --d" --dots= --dump-attrs= --dump-screen=
expect "kalvoset keytest --dots=" 8 9
expect "kalvoset render VGA.F16 notes.txt out.png --colour W" W+/B W/N
expect "kalvoset render VGA.F16 notes.txt out.png --colour G" GR+/B

# Everything the program's --help texts name is offered.
help=$("$kalvoset" --help)
for o in $(grep -o -- '--[a-z][a-z0-9-]*=\?' <<<"$help" | sort -u); do
  complete_line "kalvoset ${o%=}" | grep -qx -- "$o" || fail "'kalvoset ${o%=}<Tab>' does not offer $o"
done
uis=$(sed -n 's/.*--ui=\([a-z|]*\).*/\1/p' <<<"$help" | head -1 | tr '|' ' ')
[ -n "$uis" ] || fail "no --ui= values in kalvoset --help"
[ "$(complete_line 'kalvoset --ui=' | tr '\n' ' ')" = "$(printf '%s\n' $uis | sort | tr '\n' ' ')" ] ||
  fail "--ui= offers [$(complete_line 'kalvoset --ui=' | tr '\n' ' ')], --help names [$uis]"
commands=$(sed -n 's/^ *kalvoset \([a-z|]*\) .*/\1/p' <<<"$help" | tr '|' ' ')
[ -n "$commands" ] || fail "no commands in kalvoset --help"
for c in $commands; do
  complete_line "kalvoset ${c:0:2}" | grep -qx -- "$c" || fail "'kalvoset ${c:0:2}<Tab>' does not offer $c"
  for o in $("$kalvoset" "$c" --help | grep -o -- '--[a-z][a-z0-9-]*=\?' | sort -u); do
    complete_line "kalvoset $c ${o%=}" | grep -qx -- "$o" || fail "'kalvoset $c ${o%=}<Tab>' does not offer $o"
  done
done

finish "completion: all checks passed"
