#!/usr/bin/env bash
# Checks that every C++ source of the project is laid out as .clang-format says
# (clang-format 14, as Debian 12 ships it). Lists the files that are not and fails.
#
#   scripts/check_format.sh [DIR]     DIR: the source tree (default: this checkout)
#
# To fix a file: clang-format-14 -i FILE
set -euo pipefail

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

formatter=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" > /dev/null 2>&1 &&
     "$candidate" --version | grep -q 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "check_format: clang-format 14 not found (scripts/setup.sh installs it)" >&2
  exit 2
fi

# The tracked sources in a checkout, else every source outside build folders.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check_format: no C++ sources found in $root" >&2
  exit 2
fi

bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted but not yet committed
  if ! "$formatter" --style=file --dry-run -Werror "$f" > /dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "check_format: ${#bad[@]} of ${#files[@]} files differ from .clang-format:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "fix with: $formatter -i FILE..." >&2
  exit 1
fi
echo "check_format: ${#files[@]} files as .clang-format says"
