#!/bin/sh
# The window's CPU time while it waits for a key, and the time it takes to print a font map,
# under a virtual X server (Xvfb):
#
#   bench/window_idle.sh PROGRAM [OTHER-PROGRAM...]
#
# For each program, in turn and in one run: it opens a font straight into the character
# selection screen (a blinking block cursor) and then the font selection screen (no cursor),
# waits two seconds for the window to settle, and reports the CPU time all its threads used
# over the next IDLE_SECONDS (default 10) seconds, from /proc/PID/task/*/schedstat
# (nanoseconds). Then it prints the font's character map with its progress bar (F7 and Enter
# on the character selection screen, to a printer file) and reports how long that took, from
# the keys to the printer file holding the whole map.
set -u

IDLE_SECONDS=${IDLE_SECONDS:-10}
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [OTHER-PROGRAM...]" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v $tool > /dev/null || { echo "$0: $tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalvoset-idle.XXXXXX") || exit 1
XPID=
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2> /dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display number the server picks itself.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
XPID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "$0: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

# Nanoseconds of CPU time used so far by every thread of process $1.
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2> /dev/null | awk '{ t += $1 } END { printf "%d\n", t }'
}

# The id of the program's window, once it is mapped.
window_of() {
  for _ in $(seq 300); do
    w=$(xdotool search --pid "$1" --onlyvisible --name Kalvoset 2> /dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}

# idle LABEL PID: CPU time over IDLE_SECONDS.
idle() {
  sleep 2
  before=$(cpu_ns "$2")
  sleep "$IDLE_SECONDS"
  after=$(cpu_ns "$2")
  awk -v l="$1" -v a="$after" -v b="$before" -v s="$IDLE_SECONDS" \
    'BEGIN { printf "  %-44s %8.2f ms CPU in %d s (%.3f %%)\n", l, (a - b) / 1e6, s, (a - b) / 1e7 / s }'
}

now_ns() { date +%s%N; }

for program in "$@"; do
  echo "$program"
  dir=$WORK/fonts
  rm -rf "$dir"
  mkdir -p "$dir"
  # A font of its own glyphs (every byte differs from the ROM font's).
  head -c 4096 /dev/urandom > "$dir/SAMPLE.F16"
  (cd "$dir" && HOME=$WORK KALVOSET_PRINTER="file:$dir/PRINT.OUT" exec "$program" --ui=window SAMPLE.F16) \
    > "$WORK/out" 2>&1 &
  pid=$!
  win=$(window_of "$pid") || { echo "$0: no window from $program" >&2; cat "$WORK/out" >&2; kill $pid; exit 1; }
  idle "character selection screen (cursor blinking)" "$pid"

  # F7 and Enter print the map to the printer; the progress bar follows it. Done when the
  # printer file holds the whole map (the size of the map the map tool writes).
  "$program" map "$dir/SAMPLE.F16" "$WORK/whole.map" > /dev/null 2>&1
  want=$(stat -c %s "$WORK/whole.map")
  rm -f "$dir/PRINT.OUT"
  start=$(now_ns)
  xdotool key --window "$win" F7 Return
  size=0
  for _ in $(seq 5000); do
    size=$(stat -c %s "$dir/PRINT.OUT" 2> /dev/null || echo 0)
    [ "$size" -ge "$want" ] && break
    sleep 0.002
  done
  end=$(now_ns)
  awk -v a="$end" -v b="$start" -v s="$size" \
    'BEGIN { printf "  %-44s %8.1f ms (%d bytes printed)\n", "print the map (F7, Enter; progress bar)", (a - b) / 1e6, s }'

  # Esc leaves the font edit for the font selection screen (no cursor there).
  sleep 1
  xdotool key --window "$win" Escape
  sleep 0.5
  idle "font selection screen (no cursor)" "$pid"
  kill "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
done
