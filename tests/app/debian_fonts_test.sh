#!/usr/bin/env bash
# Debian's own console fonts (console-setup's PSF1 fonts, gzip-compressed, with Unicode tables,
# one of 512 glyphs) through the real program: saved without a change, a font keeps its bytes;
# with a dot flipped (in glyph 65, and in glyph 300 of a 512-glyph font), exactly that byte of
# the uncompressed font changes, the file is gzip data again, and Debian's psfgettable reads
# the same Unicode table from it as from the original.
# usage: debian_fonts_test.sh KALVOSET
set -u
kalvoset=$(realpath "$1")
fonts=/usr/share/consolefonts
# shellcheck source=../shared/count_failures.sh
. "$(dirname "$0")/../shared/count_failures.sh"
if ! command -v psfgettable >/dev/null || [ ! -e "$fonts/Lat15-Fixed16.psf.gz" ]; then
  echo "psfgettable or console-setup's fonts are missing (scripts/setup.sh installs them)"
  exit 1
fi
scratch_folder
run() {  # run FOLDER FONT KEYS
  (cd "$1" && HOME=$work "$kalvoset" --ui=headless --keys="$3" "$2" >/dev/null 2>&1)
}
table() {  # table FILE: psfgettable's table of a (compressed) PSF font
  zcat "$1" >"$work/plain.psf" && psfgettable "$work/plain.psf" 2>&1
}
# Glyph 65: map row 2, column 1. Glyph 300 (= 256 + 44, row 1, column 12) from there: PgDn
# keeps the cell (321), one row up and 11 columns right.
flip65='<Down><Down><Right><Enter><Space><Enter>'
flip300="<PgDn><Up>$(printf '<Right>%.0s' $(seq 11))<Enter><Space><Enter>"
for name in Lat15-Fixed16 Lat15-VGA14 Lat2-Terminus16 Uni2-VGA16; do
  original=$fonts/$name.psf.gz
  dir=$work/$name
  mkdir -p "$dir"
  cp "$original" "$dir/"
  font=$dir/$name.psf.gz
  run "$dir" "$name.psf.gz" '<F10><Esc><Esc>' || fail "$name: the unchanged save ended with $?"
  cmp -s "$original" "$font" || fail "$name: saved without a change, the file's bytes changed"

  header=$(zcat "$original" | od -An -tu1 -N4)
  read -r _ _ mode height <<<"$header"
  keys=$flip65
  offsets="$((4 + 65 * height))"
  if [ $((mode & 1)) -eq 1 ]; then
    keys="$keys$flip300"
    offsets="$offsets $((4 + 300 * height))"
  fi
  run "$dir" "$name.psf.gz" "$keys<Esc>Y<Esc>" || fail "$name: the edit ended with $?"
  gzip -t "$font" 2>/dev/null || fail "$name: the saved font is no gzip data"
  changed=$(cmp -l <(zcat "$original") <(zcat "$font") | awk '{printf "%s ", $1 - 1}')
  [ "$changed" = "$offsets " ] ||
    fail "$name: bytes changed at offsets '$changed', expected the top rows of the glyphs at '$offsets '"
  before=$(table "$original")
  after=$(table "$font")
  [ -n "$before" ] && [ "$(wc -l <<<"$before")" -gt 200 ] || fail "$name: psfgettable read no table"
  [ "$before" = "$after" ] || fail "$name: psfgettable reads another table after the edit"
  echo "ok: $name (mode $mode, $height rows): unchanged save byte for byte, edit at $offsets"
done
finish "Debian console fonts: all checks passed"
