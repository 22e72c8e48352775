#!/usr/bin/env bash
# Runs copies of the project's commands (scripts/, .ci/run and .ci/user-tests of the tree named by the first
# argument) in a scratch tree whose tools are stand-ins that note each call and fail: -h and --help
# print the command's usage on stdout and end with 0, an unknown option or a wrong argument prints
# what is wrong and the usage on stderr and ends with 2, and neither calls a tool (installs,
# configures, builds or tests nothing) nor leaves a folder behind; arguments a command takes get
# past that, to its first tool.
set -uo pipefail
SOURCE="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/tree/scripts" "$T/tree/.ci" "$T/bin"
cp "$SOURCE"/scripts/* "$T/tree/scripts/"
cp "$SOURCE/.ci/run" "$SOURCE/.ci/user-tests" "$SOURCE/.ci/with-compositor" "$T/tree/.ci/"
# Two fuzz folders, as scripts/fuzz finds its targets.
mkdir -p "$T/tree/fuzz/kvs" "$T/tree/fuzz/links"
printf 'kv_add_fuzz(fuzz_setting_file SOURCES FuzzKvs.cpp LIBS kv_inventory)\n' > "$T/tree/fuzz/kvs/CMakeLists.txt"
printf 'if(TARGET kv_unit)\n  kv_add_fuzz(fuzz_link_stream SOURCES FuzzLinkStream.cpp)\nendif()\n' \
  > "$T/tree/fuzz/links/CMakeLists.txt"
LOG="$T/calls.log"

# Every tool a command may start first: it notes the call and ends the command (each case runs in
# a process group of its own). ctest's help is the real one: scripts/test checks its options
# against it.
REAL_CTEST="$(command -v ctest)"
for tool in dpkg-query apt-get sudo cmake ninja ctest unshare xvfb-run python3 clang-14 clang++-14 weston; do
  {
    printf '#!/usr/bin/env bash\n'
    if [ "$tool" = ctest ]; then printf '[ "$*" = --help ] && exec %q --help\n' "$REAL_CTEST"; fi
    printf 'echo "%s $*" >> %q\nkill -KILL 0\n' "$tool" "$LOG"
  } > "$T/bin/$tool"
done
chmod +x "$T/bin/"*
# Stand-ins that get a command past them, for the cases that follow a command further (each notes
# its call): every package is installed, cmake configures an empty build folder and builds
# nothing, unshare runs its command in the test's own namespace, ip changes nothing.
mkdir -p "$T/pass"
stand_in() { { printf '#!/usr/bin/env bash\necho "%s $*" >> %q\n' "$1" "$LOG"; cat; } > "$T/pass/$1"; }
stand_in dpkg-query <<'EOF2'
printf 'install ok installed'
EOF2
stand_in cmake <<'EOF2'
while [ $# -gt 0 ]; do if [ "$1" = -B ]; then mkdir -p "$2"; fi; shift; done
EOF2
stand_in unshare <<'EOF2'
while [ "${1:-}" != "${1#-}" ]; do shift; done
exec "$@"
EOF2
stand_in ip <<'EOF2'
cat > /dev/null
EOF2
# The demo's programs: the simulator tells its units and ends; Korvan waits until the simulator is
# gone (a zombie or reaped) and ends with KV_TEST_KORVAN_STATUS.
mkdir -p "$T/demo-bin"
cat > "$T/demo-bin/unitsim" <<'EOF2'
#!/usr/bin/env bash
echo $$ > "$KV_DEMO_DIR/unitsim.pid"
printf 'serial Converter /dev/null\nready\n'
EOF2
cat > "$T/demo-bin/korvan" <<'EOF2'
#!/usr/bin/env bash
# The display it was given, where the case names one (ends 9 on another).
if [ -n "${KV_TEST_WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY:-}" != "$KV_TEST_WAYLAND_DISPLAY" ]; then
  echo "korvan: WAYLAND_DISPLAY is '${WAYLAND_DISPLAY:-}'" >&2
  exit 9
fi
pid="$(cat "$KV_DEMO_DIR/unitsim.pid")"
for i in $(seq 1 400); do
  state=""
  { read -r _ _ state _ < "/proc/$pid/stat"; } 2>/dev/null || true
  case "$state" in ""|Z) break ;; esac
  sleep 0.05
done
exit "$KV_TEST_KORVAN_STATUS"
EOF2
chmod +x "$T/pass/"* "$T/demo-bin/"*
shopt -s dotglob nullglob
# What the tree holds, two levels deep (a command's folders are made there).
tree() { echo "$T"/tree/* "$T"/tree/*/*; }
BEFORE="$(tree)"
# The first line of a file, without starting a program.
first_line() { local line=""; IFS= read -r line < "$1"; printf '%s' "$line"; }

failures=0
# What `passing` sets for one case: the stand-ins that get a command past them, and its environment.
CASE_PATH=""
CASE_ENV=()
# case EXPECTED COMMAND [ARGUMENT ...]
#   EXPECTED: 0 (the usage), 2 (refused), 2-no-usage (refused with a reason of its own), list (the
#   fuzz targets on stdout), ends:N[:PATTERN] (ends with status N, the first line on stderr matching
#   PATTERN, or with nothing on stderr without one), the tool the command starts first, or, with a
#   space in it, a pattern of that tool's whole call
# The command's temporary folders go into the scratch tree: one that a stand-in ends cannot remove
# its own (.ci/with-compositor's runtime folder).
case_() {
  local expected="$1" command="$2"; shift 2
  : > "$LOG"
  (cd "$T" && setsid -w env -i PATH="${CASE_PATH}$T/bin:/usr/bin:/bin" HOME="$T" TMPDIR="$T" DISPLAY=:0 \
     KV_NO_CCACHE=1 "${CASE_ENV[@]}" bash "$T/tree/$command" "$@" > "$T/out" 2> "$T/err") 2> /dev/null
  local status=$? wrong="" out err call usage="^usage: $command( |\$)"
  out="$(first_line "$T/out")"
  err="$(first_line "$T/err")"
  call="$(first_line "$LOG")"
  case "$expected" in
    0)
      [ "$status" -eq 0 ] || wrong+=" status $status;"
      [[ "$out" =~ $usage ]] || wrong+=" no usage on stdout: $out;"
      [ ! -s "$T/err" ] || wrong+=" stderr: $err;" ;;
    2)
      [ "$status" -eq 2 ] || wrong+=" status $status;"
      [[ "$err" == "$command: "* ]] || wrong+=" no reason on stderr: $err;"
      grep -q "^usage: $command" "$T/err" || wrong+=" no usage on stderr;"
      [ ! -s "$T/out" ] || wrong+=" stdout: $out;" ;;
    2-no-usage)
      [ "$status" -eq 2 ] || wrong+=" status $status;"
      [[ "$err" == "$command: "* ]] || wrong+=" no reason on stderr: $err;"
      [ ! -s "$T/out" ] || wrong+=" stdout: $out;" ;;
    list)
      [ "$status" -eq 0 ] || wrong+=" status $status;"
      [ "$(cat "$T/out")" = "$(printf 'fuzz_link_stream\nfuzz_setting_file')" ] ||
        wrong+=" stdout: $(tr '\n' ' ' < "$T/out");"
      [ ! -s "$T/err" ] || wrong+=" stderr: $err;" ;;
    ends:*)
      local want="${expected#ends:}" pattern=""
      if [ "$want" != "${want%%:*}" ]; then pattern="${want#*:}"; want="${want%%:*}"; fi
      [ "$status" -eq "$want" ] || wrong+=" status $status;"
      if [ -n "$pattern" ]; then
        # shellcheck disable=SC2053
        [[ "$err" == $pattern ]] || wrong+=" stderr: $err;"
      else
        [ ! -s "$T/err" ] || wrong+=" stderr: $err;"
      fi ;;
    *" "*)
      # shellcheck disable=SC2053
      [[ "$call" == $expected ]] || wrong+=" first call '$call' (stderr: $err);" ;;
    *)
      [ "${call%% *}" = "$expected" ] || wrong+=" first tool '${call%% *}' (stderr: $err);" ;;
  esac
  case "$expected" in
    0|2|2-no-usage|list)
      [ -z "$call" ] || wrong+=" called $call;"
      [ "$(tree)" = "$BEFORE" ] || wrong+=" left a folder or file;" ;;
  esac
  rm -rf "$T/tree/build" "$T/tree/build-test" "$T/tree/build-fuzz" "$T/tree/fuzz/corpus" "$T/demo"
  if [ -n "$wrong" ]; then
    echo "FAIL: $command $* ($expected):$wrong"
    failures=$((failures + 1))
  else
    echo "ok: $command $* ($expected)"
  fi
}

# passing [NAME=VALUE ...] -- EXPECTED COMMAND [ARGUMENT ...]: a case with the stand-ins that get
# the command past them, and those settings in its environment.
passing() {
  CASE_ENV=()
  while [ "$1" != -- ]; do CASE_ENV+=("$1"); shift; done
  shift
  CASE_PATH="$T/pass:"
  case_ "$@"
  CASE_PATH=""
  CASE_ENV=()
}

for help in -h --help; do
  for command in scripts/run scripts/test scripts/build scripts/bench scripts/fuzz scripts/deps \
                 scripts/demo-settings .ci/run .ci/user-tests .ci/with-compositor; do
    case_ 0 "$command" "$help"
  done
done
case_ 0 scripts/run --real --help
case_ 0 scripts/run demo.kvs -h
case_ 0 scripts/build release --help
case_ 0 scripts/test -R Loop --help

case_ 2 scripts/run --bogus
case_ 2 scripts/run demo.kvs --bogus
case_ 2 scripts/run --real --bogus
case_ 2 scripts/run -m
case_ 2 scripts/test --bogus
case_ 2 scripts/test -L unit -R Loop --bogus
case_ 2 scripts/test -j8 --parallell 8
case_ 2 scripts/build --bogus
case_ 2 scripts/build debug
case_ 2 scripts/build -DKV_LLD=OFF test
case_ 2 scripts/bench --bogus
case_ 2 scripts/bench bench_unit_protocol --bogus
case_ 2 scripts/fuzz --bogus
case_ 2 scripts/fuzz fuzz_setting_file 10 more
case_ 2 scripts/fuzz fuzz_setting_file 1m
case_ 2-no-usage scripts/fuzz fuzz_nothing 10
case_ list scripts/fuzz
case_ 2 scripts/deps --bogus
case_ 2 scripts/deps extra
case_ 2 scripts/demo-settings --bogus
case_ 2 scripts/demo-settings
case_ 2 scripts/demo-settings one two
case_ 2 .ci/run --bogus
case_ 2 .ci/user-tests --bogus
case_ 2 .ci/user-tests extra
case_ 2 .ci/with-compositor --bogus
case_ 2 .ci/with-compositor

case_ dpkg-query scripts/run
case_ dpkg-query scripts/run --real -m demo.kvs
case_ dpkg-query scripts/test -j8 -L unit -R Loop -E "-slow" --output-on-failure --no-tests=error \
  --repeat until-fail:2 --timeout 60
# CMake arguments without a kind configure the optimised build.
RELEASE_CONFIGURE="cmake -S */tree -B */tree/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=OFF *"
case_ "$RELEASE_CONFIGURE -DKV_LLD=OFF" scripts/build release -DKV_LLD=OFF
case_ "$RELEASE_CONFIGURE -DKV_LLD=OFF" scripts/build -DKV_LLD=OFF
case_ "$RELEASE_CONFIGURE -DKV_LLD=OFF -UKV_BENCH" scripts/build -DKV_LLD=OFF -UKV_BENCH
case_ "$RELEASE_CONFIGURE -UKV_BENCH" scripts/build -UKV_BENCH
case_ dpkg-query scripts/bench bench_unit_protocol
case_ dpkg-query scripts/fuzz fuzz_setting_file 10
case_ dpkg-query scripts/deps
case_ dpkg-query .ci/run
case_ weston .ci/with-compositor scripts/test

# A listed target that the fuzz build did not make (fuzz/links adds its target only where the
# libraries it needs are built): named, with the build folder, and the run fails.
passing -- "ends:1:scripts/fuzz: *fuzz_link_stream*build-fuzz/*" scripts/fuzz fuzz_link_stream 10
# The demo ends with its Korvan's status, also when the simulator was gone before Korvan ended.
for status in 0 3; do
  passing KV_RUN_NO_BUILD=1 KV_RUN_BIN="$T/demo-bin" KV_RUN_DEMO_DIR="$T/demo" \
    KV_TEST_KORVAN_STATUS=$status -- "ends:$status" scripts/run
done
# A Wayland display without an X one: the name a desktop login sets, relative to the user's runtime
# folder, reaches the demo's Korvan as a path, since the demo has a runtime folder of its own; a
# path stays as it is.
mkdir -p "$T/user-runtime"
for display in wayland-0 "$T/user-runtime/wayland-1"; do
  want="$display"
  [ "${display#/}" != "$display" ] || want="$T/user-runtime/$display"
  passing KV_RUN_NO_BUILD=1 KV_RUN_BIN="$T/demo-bin" KV_RUN_DEMO_DIR="$T/demo" DISPLAY= \
    WAYLAND_DISPLAY="$display" XDG_RUNTIME_DIR="$T/user-runtime" KV_TEST_WAYLAND_DISPLAY="$want" \
    KV_TEST_KORVAN_STATUS=0 -- "ends:0" scripts/run
done

if [ "$failures" -ne 0 ]; then
  echo "$failures of the cases failed"
  exit 1
fi
