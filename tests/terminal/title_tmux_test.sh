#!/bin/sh
# The terminal's title in a real terminal: the real program in tmux, whose pane title is the
# title the program sets. The title names the program on the font list, the open font on its
# screens with " *" while it has unsaved changes; a file name's control bytes never reach the
# terminal; every way out (the normal end, SIGTERM, SIGHUP) gives the terminal its own title
# back; a terminal whose description has no title keeps its own throughout.
#
#   title_tmux_test.sh KALVOSET CASE      CASE: normal | sigterm | sighup | xterm | none
set -u

KALVOSET=$1
CASE=$2

. "$(dirname "$0")/../shared/tmux_helpers.sh"
export TZ=UTC
tmux_work title
DIR=$WORK/fonts
export XDG_STATE_HOME=$WORK/state
mkdir "$DIR"

fail_details() { echo "--- title: [$(title)]"; }

title() { tm display -p -t t '#{pane_title}'; }
titled() { [ "$(title)" = "$1" ]; }

# A font whose name holds ESC, BEL and an OSC that would retitle the terminal, and a C1 CSI.
NAME=$(printf 'A\033]2;owned\007\302\233.F16')
head -c 4096 /dev/urandom > "$DIR/$NAME"

case $CASE in
  xterm) TERMINAL=xterm-256color ;;  # the XT flag: xterm's own title sequence
  none) TERMINAL=screen ;;           # no title in the description
  *) TERMINAL=tmux-256color ;;       # tsl/fsl/dsl
esac

tm new-session -d -x 80 -y 25 -s t \
  "printf '\033]2;the shell title\007'; sleep 0.2; cd '$DIR'; env TERM=$TERMINAL \
   '$KALVOSET' --ui=terminal 2> '$WORK/stderr'; echo \$? > '$WORK/rc.tmp'; \
   mv '$WORK/rc.tmp' '$WORK/rc'; exec sleep 60" || fail "tmux new-session failed"

wait_until "shows 'FONT SELECTION SCREEN'" || fail "the font list never showed"
if [ "$CASE" = none ]; then
  titled 'the shell title' || fail "a terminal without a title got one"
  tm send-keys -t t Enter
  wait_until "shows 'CHARACTER SELECTION SCREEN'" || fail "the font did not open"
  tm send-keys -t t Enter Space Enter
  wait_until "shows 'Select a Character to EDIT'" || fail "the edit did not come back"
  titled 'the shell title' || fail "a terminal without a title got one"
  tm send-keys -t t Escape
  wait_until "shows 'Save (modified) font file'" || fail "no save question"
  tm send-keys -t t Right Enter Escape
  wait_until "[ -f '$WORK/rc' ]" || fail "the program did not end"
  titled 'the shell title' || fail "the title changed"
  echo ok
  exit 0
fi

wait_until "titled Kalvoset" || fail "the font list's title is not 'Kalvoset'"
tm send-keys -t t Enter
wait_until "shows 'CHARACTER SELECTION SCREEN'" || fail "the font did not open"
# The name's ESC, BEL and the C1 control (U+009B) each show as U+FFFD.
SHOWN=$(printf 'Kalvoset - A\357\277\275]2;owned\357\277\275\357\277\275.F16')
wait_until "titled '$SHOWN'" || fail "the title does not name the font with its controls replaced"
tm send-keys -t t Enter Space Enter
wait_until "titled '$SHOWN *'" || fail "no mark after a kept change"

case $CASE in
  sigterm | sighup)
    SIG=$(echo "$CASE" | cut -c4- | tr a-z A-Z)
    PID=$(pgrep -P "$(pane '#{pane_pid}')" -f -- '--ui=terminal') ||
      fail "the program's process not found"
    kill -s "$SIG" "$PID" || fail "kill -$SIG $PID"
    ;;
  *)
    # Leaving without saving: the font list's title again, then the end.
    tm send-keys -t t Escape
    wait_until "shows 'Save (modified) font file'" || fail "no save question"
    tm send-keys -t t Right Enter
    wait_until "shows 'FONT SELECTION SCREEN'" || fail "the font list did not come back"
    wait_until "titled Kalvoset" || fail "the font list's title is not 'Kalvoset' again"
    tm send-keys -t t Escape
    ;;
esac
wait_until "[ -f '$WORK/rc' ]" || fail "the program did not end"
wait_until "titled 'the shell title'" || fail "the terminal's own title did not come back"
[ "$(pane '#{window_name}')" != owned ] || fail "the file name renamed the window"
echo ok
