#!/usr/bin/env bash
# A scratch project whose folders join through kv_add_subfolders (cmake/KvHelpers.cmake of the
# source tree named by the first argument), configured once and then only built, as scripts/build
# does: a folder that gains a CMakeLists.txt joins the build, and one that loses it leaves.
set -uo pipefail
SRC="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
P="$T/project" B="$T/build"
mkdir -p "$P"
cat > "$P/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
set(KV_LLD OFF)
include($SRC/cmake/KvHelpers.cmake)
kv_add_subfolders()
CMAKE
# A folder that joins builds a stamp named after it.
join() {
  mkdir -p "$P/$1"
  { echo "add_custom_target(child_$1 ALL"
    echo "  COMMAND \${CMAKE_COMMAND} -E touch \${CMAKE_BINARY_DIR}/built_$1)"; } > "$P/$1/CMakeLists.txt"
}

failures=0
# check DESCRIPTION FOLDERS...: after a build, exactly these folders' targets are in it and built.
check() {
  local what="$1"; shift
  if ! ninja -C "$B" > "$T/ninja.log" 2>&1; then
    echo "FAIL: $what: the build failed"; cat "$T/ninja.log"; failures=$((failures + 1)); return
  fi
  local have want built=1
  have="$(ninja -C "$B" -t targets all | sed -n 's/^\(child_[a-z]*\): phony$/\1/p' | sort |
          paste -sd' ')"
  want="$(printf 'child_%s\n' "$@" | sort | paste -sd' ')"
  for f in "$@"; do [ -f "$B/built_$f" ] || built=0; done
  if [ "$have" != "$want" ] || [ "$built" = 0 ]; then
    echo "FAIL: $what: the build has '$have' (want '$want'), all built: $built"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

join a
mkdir -p "$P/c"
cmake -S "$P" -B "$B" -G Ninja > "$T/cmake.log" 2>&1 || { cat "$T/cmake.log"; exit 1; }
check "the folders with a CMakeLists.txt are in the first build" a
join b
check "a new folder joins at the next build" a b
join c
check "so does a folder that only now gets its CMakeLists.txt" a b c
rm -r "$P/b"
check "a removed folder leaves" a c

if [ "$failures" -ne 0 ]; then
  echo "$failures of the checks failed"
  exit 1
fi
