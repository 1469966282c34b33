#!/bin/sh
# Signals and hostile names in a real terminal: tmux on a private server, 80 x 25.
#
#   signals_test.sh PROBE KALVOSET CASE
#
# CASE temp_sigterm, temp_sighup, temp_sigint: the probe has two files half replaced when the
#   signal comes; the temporaries go, the targets keep their old bytes, the terminal is restored.
# CASE program_sigterm, program_sighup, program_sigint: kalvoset itself in a font edit with a
#   change not saved; the terminal is restored, the fonts are as they were.
# CASE hostile_names: fonts whose names hold terminal control sequences (title, colour,
#   clear screen) are listed; none reaches the terminal: the title is the program's own and
#   the terminal's comes back at the end, the screen shows the pictures of the control codes.
set -u

PROBE=$1
KALVOSET=$2
CASE=$3

. "$(dirname "$0")/../shared/tmux_helpers.sh"
tmux_work signals
LOG=$WORK/log
DIR=$WORK/fonts
mkdir "$DIR"
: > "$LOG"

fail_details() {
  echo "--- log:"
  cat "$LOG"
  echo "--- folder:"
  ls -la "$DIR"
}

# start COMMAND: runs it in the pane, in the fonts folder.
start() { run_in_pane "cd '$DIR'; $1"; }

check_restored() {  # STATUS
  ended_with "$1"
  modes_restored
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
}

temporaries() { ls -A "$DIR" | grep -c 'kvs-'; }

status_of() {
  case $1 in TERM) echo 143 ;; HUP) echo 129 ;; INT) echo 130 ;; esac
}

case $CASE in
  temp_sigterm | temp_sighup | temp_sigint)
    sig=$(echo "${CASE#temp_sig}" | tr a-z A-Z)
    printf 'old map' > "$DIR/MAP1.MAP"
    printf 'old font' > "$DIR/A.F16"
    start "'$PROBE' '$DIR' '$LOG'"
    wait_until "grep -q '^READY' '$LOG'" || fail "the probe never became ready"
    PID=$(sed -n 's/^READY //p' "$LOG")
    [ "$(temporaries)" = 2 ] || fail "expected two temporaries, found $(temporaries)"
    kill -s "$sig" "$PID" || fail "kill -$sig $PID"
    check_restored "$(status_of "$sig")"
    [ "$(temporaries)" = 0 ] || fail "temporaries left after SIG$sig"
    [ "$(cat "$DIR/MAP1.MAP")" = "old map" ] || fail "the map file changed"
    [ "$(cat "$DIR/A.F16")" = "old font" ] || fail "the font changed"
    ;;
  program_sigterm | program_sighup | program_sigint)
    sig=$(echo "${CASE#program_sig}" | tr a-z A-Z)
    head -c 4096 /dev/urandom > "$DIR/A.F16"
    head -c 3584 /dev/urandom > "$DIR/B.F14"
    cksum "$DIR/A.F16" "$DIR/B.F14" > "$WORK/sums"
    start "env TERM=tmux-256color '$KALVOSET' --ui=terminal"
    wait_until "shows 'FONT SELECTION SCREEN'" ||
      fail "the list never showed"
    # Open A.F16, edit code 0, flip a pixel and keep it: a change not saved.
    tm send-keys -t t Enter
    wait_until "shows 'CHARACTER SELECTION SCREEN'" ||
      fail "the font edit never showed"
    tm send-keys -t t Enter
    wait_until "shows 'CHARACTER EDITING SCREEN'" ||
      fail "the editing screen never showed"
    tm send-keys -t t Space Enter
    wait_until "shows 'CHARACTER SELECTION SCREEN'" ||
      fail "the selection never came back"
    # The program is the one child of the pane's shell (env runs it in its own place).
    PID=$(program_pid) || fail "no process"
    kill -s "$sig" "$PID" || fail "kill -$sig $PID"
    check_restored "$(status_of "$sig")"
    cksum "$DIR/A.F16" "$DIR/B.F14" | diff "$WORK/sums" - > /dev/null || fail "a font changed"
    [ "$(temporaries)" = 0 ] || fail "temporaries left"
    [ "$(ls -A "$DIR" | wc -l)" = 2 ] || fail "files were added"
    ;;
  hostile_names)
    head -c 4096 /dev/zero > "$DIR/$(printf '\033]2;PWNED\007X.F16')"
    head -c 4096 /dev/zero > "$DIR/$(printf '\033[2J\033[31mRED.F16')"
    head -c 3584 /dev/zero > "$DIR/$(printf 'NEW\nLINE.F14')"
    # The pane's title is set before the program starts; the program names itself there on
    # the font list, and no name may change it.
    start "printf '\\033]2;KEEP\\007'; env TERM=tmux-256color '$KALVOSET' --ui=terminal"
    wait_until "shows 'FONT SELECTION SCREEN'" ||
      fail "the list never showed"
    sleep 0.2
    [ "$(pane '#{pane_title}')" = Kalvoset ] ||
      fail "the title changed to '$(pane '#{pane_title}')'"
    screen=$(tm capture-pane -p -t t)
    # ESC shows as its picture (U+2190), BEL as U+2022, newline as U+25D9.
    echo "$screen" | grep -q '←\]2;PWNED•X~' || fail "the title name is not shown as pictures"
    echo "$screen" | grep -q '←\[2J←\[31' || fail "the colour name is not shown as pictures"
    echo "$screen" | grep -q 'NEW◙LINE.F14' || fail "the newline name is not shown as a picture"
    echo "$screen" | grep -q 'Kalvoset' || fail "the title bar was cleared"
    # No cell in red: the attributes come from the program only.
    tm capture-pane -p -e -t t | grep -q "$(printf '\033')\[31m" && fail "red text reached the terminal"
    tm send-keys -t t Escape
    check_restored 0
    [ "$(pane '#{pane_title}')" = KEEP ] ||
      fail "the terminal's title is '$(pane '#{pane_title}')' after the end"
    ;;
  *)
    echo "unknown case $CASE" >&2
    exit 2
    ;;
esac
echo "ok ($CASE)"
