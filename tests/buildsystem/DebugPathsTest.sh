#!/usr/bin/env bash
# The debug information of the program, the simulator and every library in the build folder's bin/
# (the second argument) names its source files so that a debugger started at the clone's root (the
# first argument) finds each of them in this clone: the compiler cache hands objects between
# clones, and an absolute path would name the clone that compiled an object first.
set -uo pipefail
ROOT="$(cd "$1" && pwd)" BIN="$2"
cd "$ROOT" || exit 1
failures=0 checked=0
for f in "$BIN"/korvan "$BIN"/unitsim "$BIN"/lib*.so; do
  [ -f "$f" ] || continue
  # The debugger's list of the sources: the path it found a file under, or the name it could not
  # find. The system's headers are not the clone's.
  while IFS= read -r path; do
    checked=$((checked + 1))
    if [[ "$path" != "$ROOT"/* ]] || [ ! -f "$path" ]; then
      echo "FAIL: $(basename "$f"): $path is not found in the clone"
      failures=$((failures + 1))
    fi
  done < <(gdb -nx -batch -ex "info sources" "$f" 2>/dev/null | tr ',' '\n' | sed 's/^ *//' |
           grep -v -e '^$' -e '^/usr/' -e '^(' -e ':$' | sort -u)
done
echo "$checked source files, $failures not found"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
