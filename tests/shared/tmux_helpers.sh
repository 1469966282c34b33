# Shell helpers for the tests that run the real program in tmux on a private server, sourced
# by those scripts. WORK is the script's scratch folder, SOCK the server's socket; the
# program's pane is the session "t".

# tmux_work NAME: makes WORK (kalvoset-NAME.XXXXXX in the temporary folder) and SOCK in it,
# in a UTF-8 locale and outside any tmux the test itself runs in. When the script ends, every
# tmux server whose socket is in WORK is ended and WORK removed (kept when KEEP is set, for
# looking into a failure).
tmux_work() {
  unset TMUX
  export LC_ALL=C.UTF-8
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalvoset-$1.XXXXXX") || exit 1
  SOCK=$WORK/tmux.sock
  trap tmux_cleanup EXIT
}

tmux_cleanup() {
  for s in "$WORK"/*.sock; do
    [ -S "$s" ] && tmux -S "$s" kill-server > /dev/null 2>&1
  done
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}

# fail MESSAGE: ends the script with status 1, saying on standard error what failed (with
# the case, where the script sets CASE), what the script's own fail_details adds, and the
# screen of the pane.
fail_details() { :; }
fail() {
  echo "FAIL${CASE:+ ($CASE)}: $*" >&2
  fail_details >&2
  echo "--- screen:" >&2
  tm capture-pane -p -t t >&2 2> /dev/null
  exit 1
}

tm() { tmux -S "$SOCK" -f /dev/null "$@"; }

# wait_until COMMAND: true once it succeeds, false after WAIT_TICKS tries 20 ms apart (500,
# about 10 seconds, unless the script sets another number).
wait_until() {
  i=0
  while ! eval "$1"; do
    i=$((i + 1))
    [ "$i" -ge "${WAIT_TICKS:-500}" ] && return 1
    sleep 0.02
  done
  return 0
}

shows() { tm capture-pane -p -t t | grep -q "$1"; }
pane() { tm display -p -t t "$1"; }
row() { tm capture-pane -p -t t -S "$1" -E "$1"; }
# The program the pane's shell runs (its one child).
program_pid() { pgrep -P "$(pane '#{pane_pid}')"; }

# run_in_pane COMMAND: runs the shell command in the pane between two snapshots of the
# terminal modes ($WORK/before, $WORK/after), its standard error in $WORK/stderr and its exit
# status in $WORK/rc once it ends. The pane's shell stays so that the pane can be read after.
run_in_pane() {
  tm new-session -d -x 80 -y 25 -s t \
    "ulimit -c 0; stty -a > '$WORK/before'; $1 2> '$WORK/stderr'; rc=\$?; \
     stty -a > '$WORK/after'; echo \$rc > '$WORK/rc.tmp'; mv '$WORK/rc.tmp' '$WORK/rc'; \
     exec sleep 60" || fail "tmux new-session failed"
}

# ended_with STATUS [WHO]: the run in the pane ends (WHO names it, "program" unless given);
# its exit status, in rc, is STATUS (any: whatever it is).
ended_with() {
  wait_until "[ -f '$WORK/rc' ]" || fail "the ${2:-program} did not end"
  rc=$(cat "$WORK/rc")
  [ "$1" = any ] || [ "$rc" = "$1" ] || fail "exit status $rc, expected $1"
}

# modes_restored: after the run the terminal has the modes it had before, and the pane is
# back from the alternate screen.
modes_restored() {
  diff "$WORK/before" "$WORK/after" > "$WORK/stty.diff" ||
    fail "terminal modes differ after the end: $(cat "$WORK/stty.diff")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
}
