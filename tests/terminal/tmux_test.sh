#!/bin/sh
# Runs kalvoset_term_probe in a detached tmux session of 80 x 25 on a private server and
# checks what the terminal front-end does there.
#
#   tmux_test.sh PROBE CASE
#
# CASE: keys, keys_screen, keys_xterm, keys_linux (every key the program knows arrives with
# its code, for four terminal types), mouse (reports in the SGR form), screen (pictures, colours, cursor), resize (the notice on a
# small terminal), bytes (output per key), end_normal, end_sigterm, end_sighup,
# end_sigint, end_sigsegv, end_fault, end_terminate, end_exit (the terminal is restored on each way out).
set -u

PROBE=$1
CASE=$2

. "$(dirname "$0")/../shared/tmux_helpers.sh"
tmux_work tmux
WAIT_TICKS=250  # waits give up after about 5 seconds
LOG=$WORK/log
: > "$LOG"

fail_details() {
  echo "--- probe log:"
  cat "$LOG"
  if [ -s "$WORK/stderr" ]; then
    echo "--- probe stderr:"
    cat "$WORK/stderr"
  fi
}

# start_probe TERM [ENV]: the probe in the pane (with the environment settings ENV, such as
# LC_ALL=C).
start_probe() {
  run_in_pane "env TERM='$1' ${2:-} '$PROBE' '$LOG'"
  wait_until "grep -q '^READY' '$LOG'" || fail "the probe never became ready"
  PID=$(sed -n 's/^READY //p' "$LOG")
  [ -n "$PID" ] || fail "no pid in the ready line"
}

keys_seen() { grep -c '^KEY ' "$LOG"; }
nth_key() { grep '^KEY ' "$LOG" | sed -n "${1}p" | cut -d' ' -f2; }

# press KEY CODE: sends one tmux key and expects exactly that code next in the log.
press() {
  n=$(keys_seen)
  tm send-keys -t t "$1" || fail "send-keys $1"
  wait_until "[ \$(keys_seen) -gt $n ]" || fail "key $1 never arrived"
  got=$(nth_key $((n + 1)))
  [ "$got" = "$2" ] || fail "key $1: expected code $2, got $got"
}

# press_text TEXT CODE: the same for a literal (UTF-8) character.
press_text() {
  n=$(keys_seen)
  tm send-keys -t t -l "$1" || fail "send-keys -l $1"
  wait_until "[ \$(keys_seen) -gt $n ]" || fail "text $1 never arrived"
  got=$(nth_key $((n + 1)))
  [ "$got" = "$2" ] || fail "text $1: expected code $2, got $got"
}

all_keys() {
  start_probe "$1"
  press C-Home 29
  press C-End 23
  press C-PageUp 31
  press C-PageDown 30
  press Home 1
  press End 6
  press F1 28
  press F2 -1
  press F3 -2
  press F4 -3
  press F5 -4
  press F6 -5
  press F7 -6
  press F8 -7
  press F9 -8
  press F10 -9
  press IC 22
  press DC 7
  press Up 5
  press Down 24
  press Left 19
  press Right 4
  press PageUp 280
  press PageDown 3
  press BTab 271
  press C-o 15
  press C-s 19
  press C-q 17
  press C-y 25
  press C-n 14
  press C-r 18
  press C-c 3
  press C-z 26
  press Escape 27
  press Tab 9
  press BSpace 8
  press C-h 8
  press Enter 13
  press Space 32
  press a 97
  press '}' 125
  press_text 'é' 130
  press_text '░' 176
  # A picture of a control code typed as text is no control key; the next key shows it
  # was dropped.
  n=$(keys_seen)
  tm send-keys -t t -l '☺'
  press z 122
  [ "$(keys_seen)" -eq $((n + 1)) ] || fail "the picture character arrived as a key"
  # Nothing arrives twice or in pieces.
  sleep 0.1
  [ "$(keys_seen)" -eq 44 ] || fail "expected 44 keys, saw $(keys_seen)"
}

check_line() {  # ROW EXPECTED
  got=$(row "$1")
  [ "$got" = "$2" ] || fail "row $1: expected '$2', got '$got'"
}

# A terminal in the program's modes while it runs: raw input, alternate screen, keypad.
check_running_modes() {
  modes=$(stty -a -F "$(pane '#{pane_tty}')") || fail "cannot read the pane's modes"
  for m in -icanon -echo -isig -ixon -iexten; do
    echo "$modes" | grep -Eq -- "(^| )$m( |\$)" || fail "while running: $m expected in: $modes"
  done
  [ "$(pane '#{alternate_on}')" = 1 ] || fail "while running: no alternate screen"
  [ "$(pane '#{keypad_cursor_flag}')" = 1 ] || fail "while running: keypad mode off"
  [ "$(pane '#{mouse_any_flag},#{mouse_sgr_flag}')" = 1,1 ] || fail "while running: no mouse reports"
}

# check_restored STATUS: the probe's exit status (or any), and the terminal back as it was.
check_restored() {
  ended_with "$1" probe
  echo "exit status $rc"
  modes_restored
  grep -Eq '(^| )icanon( |$)' "$WORK/after" || fail "no icanon after the end"
  grep -Eq '(^| )echo( |$)' "$WORK/after" || fail "no echo after the end"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
  [ "$(pane '#{keypad_cursor_flag}')" = 0 ] || fail "keypad mode still on"
  [ "$(pane '#{mouse_any_flag},#{mouse_sgr_flag}')" = 0,0 ] || fail "mouse reports still on"
}

# mouse_sends BYTES REPORT...: the terminal sends BYTES (mouse reports), and the probe logs
# these reports next, in this order.
mouse_sends() {
  bytes=$1
  shift
  n=$(grep -c . "$LOG")
  tm send-keys -t t -l "$(printf "$bytes")" || fail "send-keys $bytes"
  wait_until "[ \$(grep -c . '$LOG') -ge $((n + $#)) ]" || fail "report $bytes never arrived"
  i=1
  for want in "$@"; do
    got=$(sed -n "$((n + i))p" "$LOG")
    [ "$got" = "$want" ] || fail "report $bytes: expected '$want', got '$got'"
    i=$((i + 1))
  done
}

# bytes_for KEY CODE LIMIT: what the terminal receives for one key is at most LIMIT bytes.
bytes_for() {
  before=$(wc -c < "$WORK/out")
  press "$1" "$2"
  wait_until "[ \$(wc -c < '$WORK/out') -gt $before ]" || fail "key $1 wrote nothing"
  # Let the output settle.
  last=-1
  now=$(wc -c < "$WORK/out")
  while [ "$now" != "$last" ]; do
    last=$now
    sleep 0.1
    now=$(wc -c < "$WORK/out")
  done
  used=$((now - before))
  echo "key $1: $used bytes"
  [ "$used" -le "$3" ] || fail "key $1 wrote $used bytes, limit $3"
}

case $CASE in
  keys) all_keys tmux-256color ;;
  keys_screen) all_keys screen ;;
  keys_xterm) all_keys xterm-256color ;;
  keys_linux) all_keys linux ;;
  screen)
    start_probe tmux-256color
    check_line 2 '  ┌─────────────────┐   ╔═════════════════╗'
    check_line 3 '  │                 │   ║                 ║'
    check_line 6 '  └─────────────────┘   ╚═════════════════╝'
    # ESC, NUL, BEL, BS, TAB, LF, CR, DEL and 1 as their pictures, not as controls.
    check_line 10 '  ← •◘○◙♪⌂☺'
    check_line 11 '  é░▒▓█¢ß'
    # "W+/RB": bright white on magenta, on a line in "W+/B"; then blue on bright yellow.
    esc=$(printf '\033')
    got=$(tm capture-pane -p -e -t t -S 8 -E 8)
    want="${esc}[97m${esc}[44m  ${esc}[45mW+/RB colour${esc}[44m      ${esc}[34m${esc}[103mbright${esc}[97m${esc}[44m"
    [ "$got" = "$want" ] || fail "colours of row 8: $(echo "$got" | cat -v)"
    # The map highlight: black on white.
    got=$(tm capture-pane -p -e -t t -S 16 -E 16)
    want="${esc}[97m${esc}[44m    ${esc}[30m${esc}[47mA${esc}[97m${esc}[44m BCDEFGHIJ"
    [ "$got" = "$want" ] || fail "colours of row 16: $(echo "$got" | cat -v)"
    [ "$(pane '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "30,12,1" ] ||
      fail "cursor: $(pane '#{cursor_x},#{cursor_y},#{cursor_flag}')"
    press h 104
    wait_until "[ \"\$(pane '#{cursor_flag}')\" = 0 ]" || fail "cursor not hidden"
    press u 117
    wait_until "[ \"\$(pane '#{cursor_flag}')\" = 1 ]" || fail "cursor not shown again"
    check_line 0 'KEY 117'
    # Eight colours: bold gives the bright foreground, and the background has no bright
    # half. A second server, so the first one's shutdown cannot get in the way.
    tm kill-server
    SOCK=$WORK/tmux2.sock
    LOG=$WORK/log2
    : > "$LOG"
    start_probe screen
    got=$(tm capture-pane -p -e -t t -S 8 -E 8)
    want="${esc}[1m${esc}[37m${esc}[44m  ${esc}[45mW+/RB colour${esc}[44m      ${esc}[0m${esc}[34m${esc}[43mbright${esc}[1m${esc}[37m${esc}[44m"
    [ "$got" = "$want" ] || fail "8 colours, row 8: $(echo "$got" | cat -v)"
    check_line 2 '  ┌─────────────────┐   ╔═════════════════╗'
    check_line 10 '  ← •◘○◙♪⌂☺'
    ;;
  resize)
    start_probe tmux-256color
    tm resize-window -t t -x 60 -y 20 || fail "resize-window"
    wait_until "shows 'Kalvoset needs a terminal of at least 80 x 25 characters'" ||
      fail "no notice on a 60 x 20 terminal"
    tm capture-pane -p -t t | grep -q '(this one has 60 x 20)' || fail "the notice lacks the size"
    # Keys wait while the screen cannot be seen.
    tm send-keys -t t z
    sleep 0.2
    [ "$(keys_seen)" -eq 0 ] || fail "a key was delivered under the notice"
    tm resize-window -t t -x 100 -y 30 || fail "resize-window"
    wait_until "[ \"\$(row 2)\" = '  ┌─────────────────┐   ╔═════════════════╗' ]" ||
      fail "the screen did not come back after growing"
    check_line 10 '  ← •◘○◙♪⌂☺'
    tm capture-pane -p -t t | grep -q 'Kalvoset needs' && fail "the notice stays after growing"
    press a 97
    check_line 0 'KEY 97'
    ;;
  ascii)
    # A locale that is not UTF-8: the whole screen, drawn again after a resize, in ASCII and
    # the line-drawing set; not one byte above 0x7F.
    start_probe tmux-256color LC_ALL=C
    : > "$WORK/out"
    tm pipe-pane -t t -O "cat >> '$WORK/out'" || fail "pipe-pane"
    tm resize-window -t t -x 90 -y 30 || fail "resize-window"
    wait_until "grep -q 'x' '$WORK/out' && [ \$(wc -c < '$WORK/out') -gt 800 ]" ||
      fail "the screen was not drawn again"
    sleep 0.3
    high=$(LC_ALL=C tr -d '\000-\177' < "$WORK/out" | wc -c)
    [ "$high" -eq 0 ] || fail "$high bytes above 0x7F under LC_ALL=C"
    # tmux's description shifts to the set with SO.
    grep -q "$(printf '\016')" "$WORK/out" || fail "the boxes are not drawn from the line-drawing set"
    # The pane holds the set's characters as the letters that name them (l q k: a box's top,
    # single and double lines alike).
    got=$(row 2)
    [ "$got" = '  lqqqqqqqqqqqqqqqqqk   lqqqqqqqqqqqqqqqqqk' ] || fail "row 2 under LC_ALL=C: '$got'"
    ;;
  bytes)
    start_probe tmux-256color
    : > "$WORK/out"
    tm pipe-pane -t t -O "cat >> '$WORK/out'" || fail "pipe-pane"
    # A dot flip (one cell) and a map cursor move (two cells and the cursor).
    bytes_for x 120 20
    bytes_for x 120 20
    bytes_for m 109 32
    bytes_for m 109 32
    got=$(row 14)
    [ "$got" = '          .' ] || fail "row 14 after two flips: '$got'"
    [ "$(pane '#{cursor_x},#{cursor_y}')" = "8,16" ] || fail "cursor after two moves"
    ;;
  mouse)
    start_probe tmux-256color
    check_running_modes
    press M 77
    # Press, release and a second press on the same cell at once (as one burst, the way a
    # terminal sends a quick double click): the second press is a double click.
    mouse_sends '\033[<0;5;3M\033[<0;5;3m\033[<0;5;3M' 'MOUSE press 2 4 left 1' \
      'MOUSE release 2 4 left 1' 'MOUSE press 2 4 left 2'
    mouse_sends '\033[<0;5;3m' 'MOUSE release 2 4 left 1'
    mouse_sends '\033[<32;6;3M' 'MOUSE drag 2 5 left 1'
    mouse_sends '\033[<2;80;25M' 'MOUSE press 24 79 right 1'
    mouse_sends '\033[<64;1;1M' 'MOUSE wheelup 0 0 none 1'
    mouse_sends '\033[<65;1;1M' 'MOUSE wheeldown 0 0 none 1'
    # Outside the screen nothing arrives; the next key shows it.
    tm send-keys -t t -l "$(printf '\033[<0;81;1M')"
    mouse_sends 'z' 'KEY 122'
    # Mouse reports pass by the program's key waits.
    mouse_sends '\033' 'KEY 27'
    tm send-keys -t t -l "$(printf '\033[<0;5;3M\033[<0;5;3m')"
    press a 97
    ;;
  end_normal)
    start_probe tmux-256color
    check_running_modes
    press q 113
    press u 117
    press i 105
    press t 116
    check_restored 0
    grep -q '^BYE' "$LOG" || fail "no normal end"
    ;;
  end_sigterm | end_sighup | end_sigint)
    sig=$(echo "${CASE#end_sig}" | tr a-z A-Z)
    start_probe tmux-256color
    check_running_modes
    kill -s "$sig" "$PID" || fail "kill -$sig $PID"
    case $sig in TERM) st=143 ;; HUP) st=129 ;; INT) st=130 ;; esac
    # The signal's default action ends the probe after the terminal is restored.
    check_restored $st
    ;;
  end_sigsegv)
    start_probe tmux-256color
    check_running_modes
    kill -s SEGV "$PID" || fail "kill -SEGV $PID"
    # The status depends on who handles the fault after the terminal is back (the default
    # action, or a sanitizer's report).
    check_restored any
    [ "$(cat "$WORK/rc")" != 0 ] || fail "the probe survived SIGSEGV"
    ;;
  end_fault)
    start_probe tmux-256color
    check_running_modes
    tm send-keys -t t S
    check_restored any
    [ "$(cat "$WORK/rc")" != 0 ] || fail "the probe survived the fault"
    ;;
  end_terminate)
    start_probe tmux-256color
    check_running_modes
    tm send-keys -t t T
    check_restored 134
    grep -q 'throws on purpose' "$WORK/stderr" || fail "no terminate message"
    ;;
  end_exit)
    start_probe tmux-256color
    check_running_modes
    tm send-keys -t t X
    check_restored 4
    ;;
  *)
    echo "unknown case $CASE" >&2
    exit 2
    ;;
esac
echo "ok ($CASE)"
exit 0
