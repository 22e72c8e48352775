#!/usr/bin/env bash
# Runs a copy of scripts/build (the first argument) in a scratch tree whose cmake is a stand-in that
# notes each call, and checks for each run in turn whether it configured: a new or changed build
# folder is configured (with one line saying so), an unchanged one is not, and every run builds.
# Then the commands beside it that build on the user's behalf (scripts/run, scripts/test,
# scripts/bench, scripts/fuzz): each builds its folder with the CMake arguments the user last gave
# scripts/build for it, and a plain scripts/build by the user unsets them.
set -uo pipefail
# The commands run with only the environment a step gives them. The test itself starts so, once,
# and each step then exports its variables in the subshell it runs the command from: an env
# process for each of its seventy runs would cost as much as a tenth of them (a process start is
# what this test spends its time on, many times over on a busy machine).
if [ -z "${KV_CONFIGURE_TEST_CLEAN:-}" ]; then
  exec env -i KV_CONFIGURE_TEST_CLEAN=1 PATH=/usr/bin:/bin ${TMPDIR:+"TMPDIR=$TMPDIR"} bash "$0" "$@"
fi
unset KV_CONFIGURE_TEST_CLEAN
SCRIPT="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/scripts" "$T/bin" "$T/run-bin" "$T/fuzz/one"
cp "$SCRIPT" "$T/scripts/build"
for command in run test bench fuzz; do cp "$(dirname "$SCRIPT")/$command" "$T/scripts/$command"; done
LOG="$T/cmake.log"

# The stand-in cmake: a configure writes the cache and build.ninja, and notes whether it found an
# old cache; FAKE_CMAKE_FAIL=1 makes a configure fail after writing the cache, as CMake's does. As
# in CMake's, an entry of the cache stays until it is set again or unset: -DNAME=VALUE (or
# -DNAME:TYPE=VALUE) sets one, -UNAME unsets it, in the order of the arguments; the compiler is named
# by its path, as `command -v` finds it. It starts no program of its own: the cache is kept in an
# array and written once.
cat > "$T/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
if [ "$1" = --build ]; then echo "build" >> "$FAKE_CMAKE_LOG"; exit 0; fi
changes=()
while [ $# -gt 0 ]; do
  case "$1" in
    -B) dir="$2"; shift ;;
    -D?*|-U?*) changes+=("$1") ;;
  esac
  shift
done
fresh=" fresh"
cache=()
if [ -f "$dir/CMakeCache.txt" ]; then fresh=""; mapfile -t cache < "$dir/CMakeCache.txt"; fi
[ -d "$dir" ] || mkdir -p "$dir"
# drop NAME: the cache without the entry NAME
drop() {
  local kept=() line
  for line in "${cache[@]}"; do [[ "$line" == "$1":* ]] || kept+=("$line"); done
  cache=("${kept[@]}")
}
for change in "${changes[@]}"; do
  entry="${change#-?}" name="${change#-?}"
  name="${name%%=*}" name="${name%%:*}"
  drop "$name"
  case "$change" in
    -D*) [ "$entry" != "${entry%%:*}" ] || entry="$name:UNINITIALIZED=${entry#*=}"
         cache+=("$entry") ;;
  esac
done
drop CMAKE_CXX_COMPILER
compiler="${CXX:-c++}"
if [[ "$compiler" != */* ]]; then
  IFS=: read -ra dirs <<<"$PATH"
  for d in "${dirs[@]}"; do
    if [ -f "${d:-.}/$compiler" ] && [ -x "${d:-.}/$compiler" ]; then compiler="${d:-.}/$compiler"; break; fi
  done
fi
cache+=("CMAKE_CXX_COMPILER:FILEPATH=$compiler")
printf '%s\n' "${cache[@]}" > "$dir/CMakeCache.txt"
if [ -n "${FAKE_CMAKE_FAIL:-}" ]; then echo "configure failed" >> "$FAKE_CMAKE_LOG"; exit 1; fi
echo "configure$fresh" >> "$FAKE_CMAKE_LOG"
: >> "$dir/build.ninja"
FAKE
# Two compilers to switch between, and a compiler cache for the launcher settings.
for tool in cc-a cc-b ccache; do printf '#!/bin/sh\nexit 0\n' > "$T/bin/$tool"; done
# What the other commands start besides scripts/build, all done at once: every package is there,
# the compilers of the sanitizer and fuzz builds, ctest (whose help names no option), the namespace
# (which ends the command where it would start the tests, the demo or a benchmark), the demo's
# settings and program; the fuzz build makes no target, so scripts/fuzz ends after building.
for tool in clang-14 clang++-14 ctest unshare; do printf '#!/bin/sh\nexit 0\n' > "$T/bin/$tool"; done
for tool in deps demo-settings; do printf '#!/bin/sh\nexit 0\n' > "$T/scripts/$tool"; done
printf '#!/bin/sh\nexit 0\n' > "$T/run-bin/korvan"
echo 'kv_add_fuzz(fuzz_one SOURCES One.cpp)' > "$T/fuzz/one/CMakeLists.txt"
chmod +x "$T/bin/"* "$T/scripts/"* "$T/run-bin/korvan"

failures=0
# calls: sets `seen` (the caller's) to what the stand-in cmake saw since LOG was emptied, its calls
# joined by "+"
calls() {
  local lines IFS=+
  mapfile -t lines < "$LOG"
  seen="${lines[*]}"
}
# in_clean_env VAR=value... -- COMMAND...: runs COMMAND with the environment every run has (the
# stand-ins first on the PATH; no compiler cache unless a step says so; two build jobs, so that the
# commands need not count the cores) and the variables given
in_clean_env() {
  export PATH="$T/bin:/usr/bin:/bin" HOME="$T" FAKE_CMAKE_LOG="$LOG" KV_NO_CCACHE=1 KV_JOBS=2
  while [ "$1" != -- ]; do export "$1"; shift; done
  shift
  exec "$@"
}
# cached ENTRY NAME DESCRIPTION [FOLDER]: the line of NAME in the cache of FOLDER (default: build,
# the release build's) is ENTRY ("" for none)
cached() {
  local got="" line
  while IFS= read -r line; do
    if [[ "$line" == "$2":* ]]; then got="$line"; break; fi
  done < "$T/${4:-build}/CMakeCache.txt"
  if [ "$got" != "$1" ]; then
    echo "FAIL: $3: the cache holds '$got' for $2 (want '$1')"
    failures=$((failures + 1))
  else
    echo "ok: $3"
  fi
}
# step EXPECTED DESCRIPTION [VAR=value ...] -- [scripts/build arguments ...]
#   EXPECTED: what the stand-in saw, calls joined by "+" ("configure fresh+build", "build", ...)
step() {
  local expected="$1" what="$2"; shift 2
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  : > "$LOG"
  local out status
  out="$(in_clean_env "${envs[@]}" -- bash "$T/scripts/build" release "$@" 2>&1)"
  status=$?
  local seen
  calls
  local said="quiet"
  [ -n "$out" ] && said="$out"
  local want_said="quiet" want_status=0
  case "$expected" in configure*) want_said="build: configuring build/ ..." ;; esac
  case "$expected" in *failed*) want_status=1 ;; esac
  [ "$status" -eq 0 ] || status=1
  if [ "$seen" != "$expected" ] || [ "$said" != "$want_said" ] ||
     [ "$status" != "$want_status" ]; then
    echo "FAIL: $what: cmake saw '$seen' (want '$expected'), the script said '$said' (want" \
         "'$want_said') and failed: $status (want $want_status)"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

step "configure fresh+build" "a new build folder is configured" --
step "build" "an unchanged one is only built" --
step "configure+build" "other cmake arguments configure" -- -DKV_LLD=OFF
cached "KV_LLD:UNINITIALIZED=OFF" KV_LLD "which set their entries"
step "build" "the same arguments again do not" -- -DKV_LLD=OFF
step "configure+build" "the earlier arguments again configure" --
cached "" KV_LLD "and unset what the arguments of the last configure had set"
step "configure+build" "a setting given with its type configures" -- -DKV_LLD:BOOL=OFF -DKV_BENCH=OFF
cached "KV_LLD:BOOL=OFF" KV_LLD "which sets the entry"
step "configure+build" "one argument less configures" -- -DKV_BENCH=OFF
cached "" KV_LLD "and unsets the entry of the argument left out"
cached "KV_BENCH:UNINITIALIZED=OFF" KV_BENCH "but keeps the other"
step "configure+build" "the plain build again" --
cached "" KV_BENCH "unsets that one too"
step "configure+build" "the compiler cache's launcher settings configure" KV_NO_CCACHE= --
step "build" "and once configured, do not" KV_NO_CCACHE= --
step "configure fresh+build" "another compiler starts from a new cache" CXX=cc-a --
step "build" "the same compiler again does not configure" CXX=cc-a --
step "configure+build" "the same compiler named otherwise keeps the cache" CXX="$T/bin/cc-a" --
step "configure fresh+build" "and a third one starts afresh again" CXX=cc-b --
rm "$T/build/build.ninja"
step "configure+build" "a build folder without build.ninja is configured" CXX=cc-b --
step "configure failed" "a failing configure stops the script" \
  CXX=cc-b FAKE_CMAKE_FAIL=1 -- -DKV_LLD=OFF
step "configure+build" "so the next run configures, even with the last good run's settings" \
  CXX=cc-b --
cached "" KV_LLD "and unsets what the failed one wrote into the cache"
step "build" "which, once it succeeded, is not repeated" CXX=cc-b --

# on_behalf EXPECTED DESCRIPTION [VAR=value ...] -- COMMAND [ARGUMENT ...]: runs scripts/COMMAND and
# checks what the stand-in cmake saw (EXPECTED as for step); what the command does after building is
# the stand-ins' and not looked at.
on_behalf() {
  local expected="$1" what="$2"; shift 2
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  local command="$1"; shift
  : > "$LOG"
  (in_clean_env DISPLAY=:0 KV_RUN_BIN="$T/run-bin" KV_BENCH_NO_TABLE=1 "${envs[@]}" -- \
     bash "$T/scripts/$command" "$@") > /dev/null 2>&1
  local seen
  calls
  if [ "$seen" != "$expected" ]; then
    echo "FAIL: $what: cmake saw '$seen' (want '$expected')"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

# The README's setting for a session in the debugger, given to scripts/build for each folder in
# turn, stays while the commands that build on the user's behalf build that folder, also when they
# configure it again for another reason (here the compiler cache); the user's own plain
# scripts/build unsets it, and the commands keep that too.
# Rows: the command, the kind of build it makes, its folder, the setting, how the folder's first
# configure here goes (the release folder is there from the steps above).
for row in "run release build KV_RELEASE_DEBUG_INFO configure" \
           "bench release build KV_RELEASE_DEBUG_INFO configure" \
           "test test build-test KV_TEST_DEBUG_INFO configure fresh" \
           "fuzz fuzz build-fuzz KV_RELEASE_DEBUG_INFO configure fresh"; do
  read -r command kind folder name first <<<"$row"
  debug="-D$name=-g" entry="$name:UNINITIALIZED=-g"
  args=("$command")
  [ "$command" != fuzz ] || args+=(fuzz_one 1)
  on_behalf "$first+build" "scripts/build $kind $debug" -- build "$kind" "$debug"
  cached "$entry" "$name" "sets it in $folder/" "$folder"
  on_behalf "build" "scripts/$command builds $folder/ without configuring" -- "${args[@]}"
  cached "$entry" "$name" "and keeps the setting" "$folder"
  on_behalf "configure+build" "scripts/$command with the compiler cache configures $folder/" \
    KV_NO_CCACHE= -- "${args[@]}"
  cached "$entry" "$name" "with the user's setting" "$folder"
  on_behalf "configure+build" "a plain scripts/build $kind" -- build "$kind"
  cached "" "$name" "unsets it in $folder/" "$folder"
  on_behalf "build" "and scripts/$command builds $folder/ so, without configuring" -- "${args[@]}"
  cached "" "$name" "without the setting" "$folder"
done
# Every setting of the user's last scripts/build goes into the new cache that another compiler
# (chosen for a run of scripts/test) starts.
on_behalf "configure+build" "scripts/build test with two settings" -- build test -DKV_LLD=OFF -DKV_TEST_DEBUG_INFO=-g
on_behalf "configure fresh+build" "scripts/test with another compiler starts a new cache" \
  KV_TEST_CXX=cc-a -- test
cached "KV_LLD:UNINITIALIZED=OFF" KV_LLD "with the first setting" build-test
cached "KV_TEST_DEBUG_INFO:UNINITIALIZED=-g" KV_TEST_DEBUG_INFO "and the second" build-test

if [ "$failures" -ne 0 ]; then
  echo "$failures of the steps failed"
  exit 1
fi
