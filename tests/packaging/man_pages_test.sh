#!/usr/bin/env bash
# The manual pages: clean for mandoc's and groff's checkers, rendered by man, and naming
# every option, front-end and command that the program's own --help texts name; the
# library's page names every function its header declares.
# usage: man_pages_test.sh MAN-BUILD-DIR KALVOSET FONTLIB-HEADER
set -u
mandir=$1
kalvoset=$2
header=$3
# shellcheck source=../shared/count_failures.sh
. "$(dirname "$0")/../shared/count_failures.sh"

# The page as plain text (mandoc's ASCII output with its overstriking taken out).
plain() { mandoc -T ascii "$1" | sed 's/.\x08//g'; }

for page in kalvoset.1 kalvoset-font.3; do
  file=$mandir/$page
  [ -s "$file" ] || { fail "$page was not built"; continue; }
  out=$(mandoc -T lint -W warning "$file" 2>&1); rc=$?
  [ $rc -eq 0 ] && [ -z "$out" ] || fail "mandoc -T lint $page (status $rc): $out"
  out=$(groff -man -ww -z "$file" 2>&1); rc=$?
  [ $rc -eq 0 ] && [ -z "$out" ] || fail "groff -ww $page (status $rc): $out"
  if ! grep -q '@[A-Z_]*@' "$file"; then :; else fail "$page keeps a placeholder: $(grep -o '@[A-Z_]*@' "$file" | head -1)"; fi
  rendered=$(MANWIDTH=80 MANPAGER=cat man -l "$file" 2>&1); rc=$?
  [ $rc -eq 0 ] || fail "man -l $page: status $rc"
  for heading in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$heading" <<<"$rendered" || fail "man -l $page shows no $heading"
  done
done

page1=$(plain "$mandir/kalvoset.1")
for heading in OPTIONS COMMANDS "KEY SCRIPTS" FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" <<<"$page1" || fail "kalvoset(1) has no $heading section"
done
grep -q "^KALVOSET(1) .*KALVOSET(1)\$" <<<"$page1" || fail "kalvoset(1) header"
version=$("$kalvoset" --version | head -1 | awk '{print $2}')
grep -q "Kalvoset $version" <<<"$page1" || fail "kalvoset(1) does not carry the version $version"

# Every option of every --help, every --ui= value and every command is in the page.
help=$("$kalvoset" --help) || fail "kalvoset --help: status $?"
options=$(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
[ -n "$options" ] || fail "no option found in kalvoset --help"
for o in $options; do
  grep -q -- "$o" <<<"$page1" || fail "kalvoset(1) does not document $o"
done
uis=$(sed -n 's/.*--ui=\([a-z|]*\).*/\1/p' <<<"$help" | head -1 | tr '|' ' ')
[ -n "$uis" ] || fail "no --ui= values in kalvoset --help"
for u in $uis; do
  grep -qw -- "$u" <<<"$(sed -n '/^OPTIONS/,/^COMMANDS/p' <<<"$page1")" || fail "kalvoset(1) does not document --ui=$u"
done
commands=$(sed -n 's/^ *kalvoset \([a-z|]*\) .*/\1/p' <<<"$help" | tr '|' ' ')
[ -n "$commands" ] || fail "no commands in kalvoset --help"
for c in $commands; do
  grep -q "^   $c " <<<"$page1" || fail "kalvoset(1) has no subsection for the command $c"
  chelp=$("$kalvoset" "$c" --help) || fail "kalvoset $c --help: status $?"
  grep -q "^usage: kalvoset $c" <<<"$chelp" || fail "kalvoset $c --help prints no usage"
  for o in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$chelp" | sort -u); do
    grep -q -- "$o" <<<"$page1" || fail "kalvoset(1) does not document $c $o"
  done
done

# Every K_ function, FontLib member function and C function and status code of the header.
page3=$(plain "$mandir/kalvoset-font.3")
names=$(grep -o '\bK_[A-Z]*\b\|\bkalvoset_font_[a-z_]*\b\|\bKALVOSET_FONT_[A-Z_]*\b' "$header" | sort -u)
[ "$(wc -l <<<"$names")" -gt 20 ] || fail "too few names found in $header"
for n in $names; do
  grep -q -- "$n" <<<"$page3" || fail "kalvoset-font(3) does not name $n"
done
for m in load_image rom_image default_font font_name font_source set_buffer_source builtin_name builtin_glyphs; do
  grep -q "\b$m(" "$header" || fail "$header lost $m"
  grep -q "\b$m(" <<<"$page3" || fail "kalvoset-font(3) does not name $m"
done

finish "man pages: all checks passed"
