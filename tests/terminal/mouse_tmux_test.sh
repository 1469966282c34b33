#!/bin/sh
# The mouse in the real program in a real terminal: tmux on a private server, 80 x 25, SGR
# mouse reports typed into the pane. A double click on the character map opens code 65, a
# stroke along the top row and down the right column of the EDITED grid paints it, Enter keeps
# it, and a click on "Yes" of the save question saves it: the file must hold what the same
# mouse items give in a headless run.
#
#   mouse_tmux_test.sh KALVOSET
set -u

KALVOSET=$1

. "$(dirname "$0")/../shared/tmux_helpers.sh"
export TZ=UTC
tmux_work mouse
DIR=$WORK/fonts
REF=$WORK/reference
export XDG_STATE_HOME=$WORK/state
mkdir "$DIR" "$REF"

# report BYTES: the terminal sends the mouse reports (printf notation).
report() { tm send-keys -t t -l "$(printf "$1")" || fail "send-keys $1"; }

head -c 4096 /dev/urandom > "$DIR/A.F16"
cp "$DIR/A.F16" "$WORK/original"
cp "$DIR/A.F16" "$REF/A.F16"
(cd "$REF" && "$KALVOSET" --ui=headless \
  '--keys=<DClick:7,2><Press:5,57><Drag:5,64><Drag:20,64><Release:20,64><Enter><Esc><Click:13,36>' \
  A.F16 > "$WORK/ref.out" 2>&1)
cmp -s "$REF/A.F16" "$WORK/original" && fail "the reference stroke changed nothing: $(cat "$WORK/ref.out")"

run_in_pane "cd '$DIR'; env TERM=tmux-256color '$KALVOSET' --ui=terminal A.F16"

wait_until "shows 'CHARACTER SELECTION SCREEN'" || fail "the font edit never showed"
wait_until "[ \"\$(pane '#{mouse_any_flag},#{mouse_sgr_flag}')\" = 1,1 ]" ||
  fail "the program asked for no SGR mouse reports"
# Reports count from 1: the map cell of code 65 (row 7, column 2) is ;3;8.
report '\033[<0;3;8M\033[<0;3;8m\033[<0;3;8M\033[<0;3;8m'
wait_until "shows 'EDIT the character'" || fail "the double click opened no character"
# Press on the top left dot, drag to the top right one, on to the bottom right one, release.
report '\033[<0;58;6M\033[<32;62;6M\033[<32;65;6M\033[<32;65;14M\033[<32;65;21M\033[<0;65;21m'
tm send-keys -t t Enter
wait_until "shows 'Select a Character to EDIT'" || fail "Enter did not keep the character"
tm send-keys -t t Escape
wait_until "shows 'Save (modified) font file'" || fail "no save question: the stroke changed nothing"
report '\033[<0;37;14M\033[<0;37;14m'
wait_until "shows 'FONT SELECTION SCREEN'" || fail "the click on Yes did not answer"
tm send-keys -t t Escape
ended_with 0
[ "$(pane '#{mouse_any_flag},#{mouse_sgr_flag}')" = 0,0 ] || fail "mouse reports still on"
modes_restored
cmp "$DIR/A.F16" "$REF/A.F16" || fail "the saved font differs from the headless stroke"
echo ok
