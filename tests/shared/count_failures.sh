# Shell helpers for the test scripts that run all their checks and tell each one that fails,
# sourced by those scripts: fail counts a failed check, finish ends the script with the count.

failures=0

# fail MESSAGE: one check failed; said on standard output, and the script goes on.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# scratch_folder: work, a new temporary folder, removed with its contents when the script ends.
scratch_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# finish SUMMARY: says SUMMARY when every check passed; exit status 0 then, 1 after any failure.
finish() {
  [ "$failures" -eq 0 ] && echo "$1"
  exit $((failures > 0))
}
