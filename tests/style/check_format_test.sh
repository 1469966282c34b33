#!/bin/sh
# scripts/check_format.sh fails on a source that differs from .clang-format, names it, and
# passes once it is formatted; in a checkout it checks the tracked sources.
#
#   check_format_test.sh SOURCE_DIR
set -u
SRC=$1
CHECK=$SRC/scripts/check_format.sh
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalvoset-format.XXXXXX") || exit 1
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/out" ] && cat "$WORK/out" >&2
  exit 1
}

# expect STATUS DIR: the check's exit status in DIR, its output in $WORK/out.
expect() {
  "$CHECK" "$2" > "$WORK/out" 2>&1
  rc=$?
  [ "$rc" = "$1" ] || fail "exit status $rc in $2, expected $1"
}

tree=$WORK/tree
mkdir -p "$tree/src"
cp "$SRC/.clang-format" "$tree/"
printf 'int good() {\n  return 1;\n}\n' > "$tree/src/good.cpp"
printf 'int  bad( ){return 2;}\n' > "$tree/src/bad.h"

# Not a checkout: every source is checked.
expect 1 "$tree"
grep -q 'src/bad.h' "$WORK/out" || fail "the unformatted file is not named"
grep -q 'good.cpp' "$WORK/out" && fail "the formatted file is named"
printf 'int bad() {\n  return 2;\n}\n' > "$tree/src/bad.h"
expect 0 "$tree"

# A checkout: the tracked sources are checked, others are not.
git -C "$tree" init -q || fail "git init"
git -C "$tree" add .clang-format src/good.cpp src/bad.h || fail "git add"
printf 'int  stray( ){return 3;}\n' > "$tree/src/stray.cpp"
expect 0 "$tree"
printf 'int  good( ){return 1;}\n' > "$tree/src/good.cpp"
expect 1 "$tree"
grep -q 'src/good.cpp' "$WORK/out" || fail "the unformatted tracked file is not named"
grep -q 'stray.cpp' "$WORK/out" && fail "an untracked file is checked"
echo ok
