#!/usr/bin/env bash
# The desktop entry: clean for desktop-file-validate (hints aside), starting the program in
# its window with options the program takes, with the icons it names drawn at both sizes, and
# offering to open PSF fonts exactly when the editor edits them.
# usage: desktop_entry_test.sh SOURCE-DIR BUILD-DIR KALVOSET
set -u
source=$1
build=$2
kalvoset=$(realpath "$3")
entry=$source/packaging/kalvoset.desktop
# shellcheck source=../shared/count_failures.sh
. "$(dirname "$0")/../shared/count_failures.sh"
key() { sed -n "s/^$1=//p" "$entry"; }

out=$(desktop-file-validate "$entry" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "desktop-file-validate: status $rc"
problems=$(grep -v ': hint: ' <<<"$out" | grep -v '^$')
[ -z "$problems" ] || fail "desktop-file-validate: $problems"

[ "$(key Type)" = Application ] || fail "Type is '$(key Type)'"
[ "$(key Terminal)" = false ] || fail "Terminal is '$(key Terminal)'"
[ "$(key Categories)" = "Graphics;Development;" ] || fail "Categories is '$(key Categories)'"
[ "$(key Icon)" = kalvoset ] || fail "Icon is '$(key Icon)'"

# Exec runs the installed program with options it takes, ending with the file field code.
read -r -a exec_words <<<"$(key Exec)"
[ "${exec_words[0]}" = kalvoset ] || fail "Exec runs '${exec_words[0]}'"
[ "${exec_words[-1]}" = %f ] || fail "Exec does not end with %f"
for w in "${exec_words[@]:1:${#exec_words[@]}-2}"; do
  "$kalvoset" "$w" --help >/dev/null 2>&1 || fail "the program does not take Exec's option $w"
done
grep -q -- '--ui=window' <<<"$(key Exec)" || fail "Exec does not ask for the window"

# The icons the entry names are built at both sizes and show the glyph they come from.
for size in 48 256; do
  python3 "$source/tests/packaging/check_icon.py" "$build/packaging/icons/${size}x${size}/kalvoset.png" \
    "$size" "$source/fontlib/builtin/font1.txt" 75 || fail "the ${size}x${size} icon"
done

# PSF fonts are offered to the editor exactly when it edits them: when its font list lists them
# beside the raw fonts (the list shows only fonts the editor opens as what they are). The PSF2
# font and the gzip-compressed one are made by the program itself from a raw font.
scratch_folder
listed() {  # listed FILE: the font list of a folder holding only FILE shows it
  local dir="$work/list-$1"
  mkdir -p "$dir"
  cp "$work/$1" "$dir/"
  (cd "$dir" && "$kalvoset" --ui=headless --keys='' --dump-screen="$work/screen.txt" >/dev/null 2>&1)
  # The list shows 12 characters of a name; a longer one is cut with "~" in the last place.
  local shown=$1
  [ ${#shown} -le 12 ] || shown="${shown:0:11}~"
  grep -qF " $shown " "$work/screen.txt"
}
head -c 4096 /dev/urandom >"$work/sample.f16"
listed sample.f16 || fail "the font list does not list a raw font here"
mime=$(key MimeType)
for font in sample.psf:application/x-font-linux-psf sample.psf.gz:application/x-gz-font-linux-psf; do
  file=${font%%:*}
  type=${font#*:}
  "$kalvoset" convert "$work/sample.f16" "$work/$file" >/dev/null 2>&1 || fail "convert to $file"
  if listed "$file"; then
    grep -q "\(^\|;\)$type;" <<<"$mime" ||
      fail "the editor lists $file: packaging/kalvoset.desktop needs $type in MimeType (has '$mime')"
  else
    ! grep -q "\(^\|;\)$type;" <<<"$mime" ||
      fail "MimeType offers $type, which the editor does not edit"
  fi
done

finish "desktop entry: all checks passed"
