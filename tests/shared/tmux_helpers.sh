# Shell helpers for the tests that run the real program in tmux on a private server, sourced
# by those scripts. SOCK is the server's socket; the program's pane is the session "t".

tm() { tmux -S "$SOCK" -f /dev/null "$@"; }

wait_until() {  # COMMAND: true once it succeeds, false after about 10 seconds
  i=0
  while ! eval "$1"; do
    i=$((i + 1))
    [ "$i" -ge 500 ] && return 1
    sleep 0.02
  done
  return 0
}

shows() { tm capture-pane -p -t t | grep -q "$1"; }
