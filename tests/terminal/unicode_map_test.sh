#!/bin/sh
# The terminal front-end shows a PSF font's character map and sample cell with the font's own
# Unicode values: the real program in tmux (80 x 25) on a font whose table gives glyph 0x41
# U+0391 and glyph 0x42 U+20AC, glyph 0x44 only a sequence; every other cell, and the map of
# a raw font, keeps the code page 437 picture.
#
#   unicode_map_test.sh KALVOSET
set -u

KALVOSET=$1

. "$(dirname "$0")/../shared/tmux_helpers.sh"
export TZ=UTC
tmux_work unicode
export XDG_STATE_HOME=$WORK/state

start() {  # FONT: on a tmux server of its own
  SOCK=$WORK/$1.sock
  tm new-session -d -x 80 -y 25 -s t \
    "cd '$WORK'; TERM=tmux-256color '$KALVOSET' --ui=terminal $1 2> '$WORK/stderr'; \
     exec sleep 60" || fail "tmux new-session failed"
  wait_until "shows 'CHARACTER SELECTION SCREEN'" || fail "the selection screen did not show"
}

# Row 7 of the screen is map row 2: codes 64-95 from column 1 on.
printf '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' > "$WORK/ascii"
head -c 4096 /dev/zero | tr '\0' 'x' > "$WORK/RAW.F16"
printf '0x41\tU+0391\n0x42\tU+20ac\n0x44\tU+0041, U+0308\n' > "$WORK/table.txt"
"$KALVOSET" convert "$WORK/RAW.F16" "$WORK/GREEK.PSF" --unicode "$WORK/table.txt" ||
  fail "convert failed"

start GREEK.PSF
want='@Α€CDEFGHIJKLMNOPQRSTUVWXYZ[\]^_'
wait_until "row 7 | grep -qF '$want'" || fail "map row 2 is not [$want]: [$(row 7)]"
# The text around the map keeps its pictures; the sample cell follows the table.
row 3 | grep -q 'CHARACTER MAP' || fail "the map's title changed: [$(row 3)]"
tm send-keys -t t Down Down Right
wait_until "row 5 | grep -q 'Sample Char   Α'" || fail "the sample cell is not U+0391: [$(row 5)]"
tm send-keys -t t Right
wait_until "row 5 | grep -q 'Sample Char   €'" || fail "the sample cell is not U+20AC: [$(row 5)]"
tm send-keys -t t Escape

# A raw font: the code page 437 pictures.
start RAW.F16
wait_until "row 7 | grep -qF \"$(cat "$WORK/ascii")\"" || fail "raw map row 2: [$(row 7)]"
tm send-keys -t t Escape
echo "PASS"
