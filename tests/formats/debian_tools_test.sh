#!/bin/sh
# The fonts that `kalvoset convert` writes, read by Debian's own font tools, and Debian's
# console fonts taken apart and put together again.
#   debian_tools_test.sh KALVOSET CASE
# CASE: roundtrip | kbd | bdf2psf | console_font. Exit 77 (skipped) when a tool is missing.
set -u
kalvoset=$1
case_name=$2
consolefonts=${KALVOSET_CONSOLEFONTS:-/usr/share/consolefonts}

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvoset-formats-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

need_tool() {
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed (Debian package $2)"
}

convert() {
  "$kalvoset" convert "$@" || fail "kalvoset convert $*"
}

# Raw fonts of both heights whose glyphs all differ: glyph g row r holds (rows * g + r) mod 256.
i=0
while [ $i -lt 256 ]; do
  printf "\\$(printf %03o $i)"
  i=$((i + 1))
done >ramp
for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do cat ramp; done >font16.raw
head -c 3584 font16.raw >font14.raw
[ "$(wc -c <font16.raw)" -eq 4096 ] || fail "fixture font16.raw"
[ "$(wc -c <font14.raw)" -eq 3584 ] || fail "fixture font14.raw"

# The glyphs of a BDF file, one line each: the encoding, then the bitmap rows.
bdf_glyphs() {
  awk '/^ENCODING/ { e = $2 }
       /^BITMAP/ { b = 1; r = ""; next }
       /^ENDCHAR/ { b = 0; if (e != "-1") print e, r; next }
       b { r = r $1 }' "$1" | sort
}

case $case_name in
roundtrip)
  # raw -> PSF1 / PSF2 (plain and compressed) -> raw keeps every byte, both heights.
  for h in 14 16; do
    for out in x.psf x.psfu x.psf.gz x.psfu.gz; do
      convert font$h.raw "$out"
      convert "$out" back.raw
      cmp font$h.raw back.raw || fail "raw $h -> $out -> raw changed the font"
    done
    # Across the heights by the rule of the font file actions.
    convert font$h.raw other.psf --height $((30 - h))
    convert other.psf other.raw
    [ "$(wc -c <other.raw)" -eq $((256 * (30 - h))) ] || fail "--height $((30 - h))"
  done
  # Failure: status 1 and one line naming the file.
  "$kalvoset" convert missing.raw x.psf 2>err.txt && fail "a missing input gave status 0"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "missing.raw" err.txt || fail "message: $(cat err.txt)"
  ;;

kbd)
  need_tool psfgettable kbd
  need_tool psfxtable kbd
  for h in 14 16; do
    convert font$h.raw v2.psf
    convert font$h.raw v1.psfu
    convert font$h.raw v2gz.psf.gz
    gzip -dc v2gz.psf.gz >v2gz.psf || fail "gzip -dc"
    cmp v2.psf v2gz.psf || fail "the compressed PSF2 holds other bytes"
    for f in v2.psf v1.psfu; do
      psfgettable "$f" >table.txt 2>err.txt || fail "psfgettable $f: $(cat err.txt)"
      [ "$(grep -c '^0x' table.txt)" -eq 256 ] || fail "psfgettable $f: not 256 glyphs"
      grep -q "^0x000	U+0020$" table.txt || fail "$f: glyph 0"
      grep -q "^0x001	U+263a$" table.txt || fail "$f: glyph 1"
      grep -q "^0x041	U+0041$" table.txt || fail "$f: glyph 0x41"
      grep -q "^0x0c4	U+2500$" table.txt || fail "$f: glyph 0xc4"
      grep -q "^0x0e1	U+00df U+03b2$" table.txt || fail "$f: glyph 0xe1"
      grep -q "^0x0ff	U+00a0$" table.txt || fail "$f: glyph 0xff"
      # psfxtable reads the font and writes it again with the table it found: the same file.
      psfxtable -i "$f" -o again -ot table2.txt 2>err.txt || fail "psfxtable $f: $(cat err.txt)"
      cmp "$f" again || fail "psfxtable wrote $f differently"
      # A table edited with kbd's tools comes back through kalvoset unchanged.
      convert again again.raw
      cmp font$h.raw again.raw || fail "$f: the glyphs"
    done
    # kbd puts a table of its own into a font without one; kalvoset keeps it.
    convert font$h.raw bare.psf --unicode none
    printf '0x41 U+0391\n0x42 U+0392 U+0412\n' >small.txt
    psfxtable -i bare.psf -o small.psf -it small.txt 2>err.txt || fail "psfxtable -it: $(cat err.txt)"
    convert small.psf small.psfu
    psfgettable small.psf >a.txt && psfgettable small.psfu >b.txt || fail "psfgettable small"
    cmp a.txt b.txt || fail "the table psfxtable put in was not kept"
  done
  ;;

bdf2psf)
  need_tool bdf2psf bdf2psf
  for h in 14 16; do
    convert font$h.raw f.bdf
    # Every character of the font, none taken for another.
    awk '/^ENCODING [0-9]/ { printf "U+%04X\n", $2 }' f.bdf >symbols.txt
    [ "$(wc -l <symbols.txt)" -eq 255 ] || fail "BDF encodings"
    : >noequiv.txt
    bdf2psf f.bdf noequiv.txt symbols.txt 256 made.psf 2>err.txt || fail "bdf2psf: $(cat err.txt)"
    [ -s err.txt ] && fail "bdf2psf complained: $(cat err.txt)"
    # bdf2psf places the characters where it likes; each one must have its own glyph.
    convert made.psf made.bdf
    bdf_glyphs f.bdf >want.txt
    bdf_glyphs made.bdf >got.txt
    [ "$(comm -12 want.txt got.txt | wc -l)" -eq 255 ] ||
      fail "height $h: $(comm -3 want.txt got.txt | head -3)"
  done
  ;;

console_font)
  # Terminus 8x16 and VGA 8x14 of console-setup, 256 glyphs with a Unicode table each.
  found=0
  for name in Lat15-Terminus16 Lat15-VGA14; do
    font=$consolefonts/$name.psf.gz
    [ -f "$font" ] || continue
    found=1
    gzip -dc "$font" >orig.psf || fail "gzip -dc $font"
    convert "$font" plain.raw
    case $name in *16) size=4096 ;; *) size=3584 ;; esac
    [ "$(wc -c <plain.raw)" -eq $size ] || fail "$name: raw size"
    # Back to PSF1 with the table of the font it came from: the very same file.
    convert plain.raw back.psfu --unicode "$font"
    cmp orig.psf back.psfu || fail "$name: raw and back is not the same file"
    # PSF1 to PSF2 keeps the table, compressed or not.
    convert "$font" v2.psf.gz
    convert v2.psf.gz v1.psfu
    cmp orig.psf v1.psfu || fail "$name: through PSF2 is not the same file"
    if command -v psfgettable >/dev/null 2>&1; then
      gzip -dc v2.psf.gz >v2.psf
      psfgettable orig.psf >a.txt && psfgettable v2.psf >b.txt || fail "psfgettable"
      cmp a.txt b.txt || fail "$name: the PSF2 table differs"
      # The table as psfgettable writes it gives the raw font back the very same file.
      convert plain.raw fromtext.psfu --unicode a.txt
      cmp orig.psf fromtext.psfu || fail "$name: the table text did not give the same file"
    fi
  done
  [ $found -eq 1 ] || skip "no Lat15-Terminus16 or Lat15-VGA14 in $consolefonts (Debian package console-setup-linux)"
  # Fonts the editor cannot hold are refused with the reason.
  for name in Uni1-VGA16 Lat15-Terminus32x16 Lat15-VGA8; do
    font=$consolefonts/$name.psf.gz
    [ -f "$font" ] || continue
    "$kalvoset" convert "$font" x.raw 2>err.txt && fail "$name was not refused"
    grep -q "$name.psf.gz: it" err.txt || fail "$name: $(cat err.txt)"
  done
  ;;

*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
