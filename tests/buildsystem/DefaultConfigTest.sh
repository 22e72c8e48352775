#!/usr/bin/env bash
# A plain `cmake -S SOURCE -B DIR` (no options) of the tree named by the first argument configures
# the build that `scripts/build release` makes and CI builds: each setting that scripts/build
# passes for it has that value by default.
set -uo pipefail
SOURCE="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
if ! cmake -S "$SOURCE" -B "$T/build" -G Ninja > "$T/cmake.log" 2>&1; then
  cat "$T/cmake.log"
  echo "FAIL: the plain configure failed"
  exit 1
fi
line="$(grep -m1 '^ *release)' "$SOURCE/scripts/build")"
settings="$(grep -o -- '-D[A-Z_]*=[A-Za-z]*' <<< "$line")"
[ -n "$settings" ] || { echo "FAIL: no settings of the release build in scripts/build"; exit 1; }
failures=0
while IFS='=' read -r name want; do
  name="${name#-D}"
  have="$(sed -n "s/^$name:[A-Z]*=//p" "$T/build/CMakeCache.txt")"
  if [ "$have" = "$want" ]; then
    echo "ok: $name=$have"
  else
    echo "FAIL: $name is '$have' by default; scripts/build release sets $want"
    failures=$((failures + 1))
  fi
done <<< "$settings"
[ "$failures" -eq 0 ]
