#!/usr/bin/env bash
# The documented examples, run: every command line of a shell block (```sh) that starts with
# "kalvoset", continued over lines ending in "\", and every `kalvoset ...` written in the text,
# in the order the documents give them, in one scratch folder. They are read from the documents
# each time, so a new example is run as soon as it is written.
# The tools run as written and must end with status 0 and say nothing on standard error. The
# editor and the key test run headless (a --ui= of the example is replaced by --ui=headless,
# and an example without a key script gets an empty one): they must start and end either
# normally or when the keys run out (status 0 or 3), saying nothing on standard error.
# Shell lines of other programs (the set-up, cmake, the console's reset) are not run here.
# usage: examples_test.sh KALVOSET DOCUMENT...
set -u
program=$(realpath "$1")
shift
docs=()
for doc in "$@"; do docs+=("$(realpath "$doc")"); done
# shellcheck source=../shared/count_failures.sh
. "$(dirname "$0")/../shared/count_failures.sh"

scratch_folder
export HOME=$work/home XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data KALVOSET_PRINTER=file:$work/printer.out
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

# examples DOC: one example a line, as the shell is to run it.
examples() {
  awk '
    /^```/ { in_block = !in_block; shell = ($0 ~ /^```(sh|bash|console)$/); next }
    in_block && shell {
      if (pending != "") {
        line = pending " " $0
      } else if ($0 ~ /^kalvoset( |$)/) {
        line = $0
      } else {
        next
      }
      if (line ~ /\\$/) { sub(/\\$/, "", line); pending = line; next }
      pending = ""
      print line
      next
    }
    !in_block {
      rest = $0
      while (match(rest, /`kalvoset( [^`]*)?`/)) {
        print substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
      }
    }
  ' "$1"
}

# The fixtures the examples name: a raw font, one named like a tool, and a recovery copy of
# unsaved work on the first (made by the editor itself: a dot flipped, the run cut off).
cd "$work" || exit 1
head -c 4096 /dev/urandom >MYFONT.F16
cp MYFONT.F16 convert
"$program" --ui=headless --keys='<Enter><Space>' MYFONT.F16 >/dev/null 2>&1
[ "$("$program" recover --list | cut -f1)" = "$work/MYFONT.F16" ] ||
  fail "no recovery copy of MYFONT.F16 to recover: $("$program" recover --list 2>&1)"

# kalvoset ARGS: the program as an example calls it; the editor and the key test headless.
kalvoset() {
  case ${1-} in
    convert | map | render | recover | --help | --version)
      "$program" "$@"
      return
      ;;
  esac
  local args=() keys=
  for a in "$@"; do
    case $a in
      --ui=*) ;;
      --keys=* | --keys-file=*) keys=1 args+=("$a") ;;
      *) args+=("$a") ;;
    esac
  done
  [ -n "$keys" ] || args+=(--keys=)
  "$program" "${args[@]}" --ui=headless >/dev/null
  local status=$?
  [ $status -eq 3 ] && return 0
  return $status
}
export -f kalvoset
export program

count=0
for doc in "${docs[@]}"; do
  while IFS= read -r example; do
    count=$((count + 1))
    echo "example ($(basename "$doc")): $example"
    err=$(bash -c "$example" 2>&1 >/dev/null)
    status=$?
    [ $status -eq 0 ] || fail "$(basename "$doc"): '$example' ended with status $status: $err"
    [ -z "$err" ] || fail "$(basename "$doc"): '$example' said on standard error: $err"
  done < <(examples "$doc")
done
[ $count -ge 10 ] || fail "only $count examples found in $*"

finish "examples: all $count ran"
