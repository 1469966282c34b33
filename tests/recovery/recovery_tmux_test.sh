#!/bin/sh
# Recovery copies of the terminal front-end in a real terminal: tmux on a private server,
# 80 x 25, the real program killed while a font edit has unsaved changes.
#
#   recovery_tmux_test.sh KALVOSET CASE
#
# CASE hup, term: the signal comes right after the change; the copy is written on the way
#   out, the terminal is restored, and the work comes back byte for byte (recover --to, and
#   the editor's Recover and save).
# CASE term_scroll: SIGTERM while scroll mode shows the changed glyph scrolled, not kept: the
#   copy holds the change the font has (the same bytes as for term), not the scroll.
# CASE kill: SIGKILL two and a half seconds after the change (no handler runs): the copy the
#   writer thread made holds it; the dead instance's lock does not stop the recovery.
# CASE full: the state folder's disk is full (fault seam): the message line says once that
#   recovery copies are off, and editing and saving go on.
set -u

KALVOSET=$1
CASE=$2

. "$(dirname "$0")/../shared/tmux_helpers.sh"
export TZ=UTC
tmux_work recovery
DIR=$WORK/fonts
REF=$WORK/reference
export XDG_STATE_HOME=$WORK/state
mkdir "$DIR" "$REF"

fail_details() {
  echo "--- state:"
  ls -la "$XDG_STATE_HOME/kalvoset/recovery" 2> /dev/null
}

start() {  # ENV-ASSIGNMENTS: the program on A.F16 in the pane
  run_in_pane "cd '$DIR'; env $1 TERM=tmux-256color '$KALVOSET' --ui=terminal A.F16"
}

# The font, and the same edit made and saved by a headless run on a copy of it: the bytes
# the recovered work must have.
head -c 4096 /dev/urandom > "$DIR/A.F16"
cp "$DIR/A.F16" "$WORK/original"
cp "$DIR/A.F16" "$REF/A.F16"
(cd "$REF" && XDG_STATE_HOME=$WORK/ref-state "$KALVOSET" --ui=headless \
  '--keys=<Enter> <Space> <Enter> <Esc> Y' A.F16 > /dev/null 2>&1)
cmp -s "$REF/A.F16" "$WORK/original" && fail "the reference edit changed nothing"

# Edit code 0: flip its top left pixel; the glyph is in the working image at once.
edit_glyph_zero() {
  wait_until "shows 'CHARACTER SELECTION SCREEN'" || fail "the font edit never showed"
  tm send-keys -t t Enter
  wait_until "shows 'CHARACTER EDITING SCREEN'" || fail "the editing screen never showed"
  tm send-keys -t t Space
  wait_until "shows 'EDIT the character'" || fail "the editing screen is not ready"
}

recovered_back() {
  "$KALVOSET" recover --list > "$WORK/list" || fail "recover --list failed"
  grep -q "^$DIR/A.F16	.*	unsaved changes$" "$WORK/list" || fail "list: $(cat "$WORK/list")"
  "$KALVOSET" recover "$DIR/A.F16" --to="$WORK/out.F16" || fail "recover --to failed"
  cmp "$WORK/out.F16" "$REF/A.F16" || fail "the recovered work differs from the edit"
  cmp -s "$DIR/A.F16" "$WORK/original" || fail "the font changed before any save"
  # The editor offers it (not "another instance"), Recover, leave, Yes: saved as edited.
  (cd "$DIR" && "$KALVOSET" --ui=headless --keys= --dump-screen="$WORK/offer" A.F16 \
    > /dev/null 2>&1)
  grep -q 'in a recovery copy' "$WORK/offer" || fail "no offer: $(cat "$WORK/offer")"
  (cd "$DIR" && "$KALVOSET" --ui=headless '--keys=R <Esc> Y' A.F16 > /dev/null 2>&1)
  cmp "$DIR/A.F16" "$REF/A.F16" || fail "the saved font differs from the edit"
  [ -z "$(ls -A "$XDG_STATE_HOME/kalvoset/recovery")" ] || fail "copy or lock left after the save"
}

case $CASE in
  hup | term)
    sig=$(echo "$CASE" | tr a-z A-Z)
    start ""
    edit_glyph_zero
    PID=$(program_pid) || fail "no process"
    # At once: no write of the writer thread can have happened yet.
    kill -s "$sig" "$PID" || fail "kill -$sig $PID"
    case $sig in HUP) ended_with 129 ;; TERM) ended_with 143 ;; esac
    modes_restored
    recovered_back
    ;;
  term_scroll)
    start ""
    edit_glyph_zero
    tm send-keys -t t F7
    wait_until "shows 'SCROLL - Use arrow keys'" || fail "scroll mode never showed"
    before=$(tm capture-pane -p -t t | sed -n 6p)
    tm send-keys -t t Right
    wait_until "[ \"\$(tm capture-pane -p -t t | sed -n 6p)\" != \"\$before\" ]" ||
      fail "the scroll did not show"
    PID=$(program_pid) || fail "no process"
    kill -s TERM "$PID" || fail "kill -TERM $PID"
    ended_with 143
    modes_restored
    recovered_back
    ;;
  kill)
    start ""
    edit_glyph_zero
    PID=$(program_pid) || fail "no process"
    sleep 2.5
    kill -s KILL "$PID" || fail "kill -KILL $PID"
    ended_with 137
    ls "$XDG_STATE_HOME/kalvoset/recovery/" | grep -q '\.lock$' || fail "the dead instance left no lock"
    recovered_back
    ;;
  full)
    start "KALVOSET_RECOVERY_FAULT=write:ENOSPC"
    edit_glyph_zero
    sleep 1.5
    # The next key read shows what the writer found.
    tm send-keys -t t Down
    wait_until "shows 'Recovery copies are off: No space left on device'" ||
      fail "the message line does not tell that copies are off"
    tm send-keys -t t Up Enter
    wait_until "shows 'CHARACTER SELECTION SCREEN'" || fail "the selection never came back"
    tm send-keys -t t Escape
    wait_until "shows 'Save (modified) font file'" || fail "no save question"
    tm send-keys -t t y
    wait_until "shows 'FONT SELECTION SCREEN'" || fail "no font list after the save"
    tm send-keys -t t Escape
    ended_with 0
    cmp "$DIR/A.F16" "$REF/A.F16" || fail "the saved font differs from the edit"
    ;;
  *)
    echo "unknown case $CASE" >&2
    exit 2
    ;;
esac
echo "ok ($CASE)"
