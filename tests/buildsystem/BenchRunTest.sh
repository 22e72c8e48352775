#!/usr/bin/env bash
# scripts/bench (of the tree named by the first argument) in a scratch tree whose bench/ defines
# three programs: one that runs, one that fails and one the build did not make. The command names
# the two and ends with 1; the table gets the new rows of the first, keeps the rows of the other two
# from their last run and drops those of a program bench/ no longer defines. With every program
# there and running, it ends with 0.
set -uo pipefail
SOURCE="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
TREE="$T/tree"
mkdir -p "$TREE/scripts" "$TREE/bench/a" "$TREE/bench/b" "$TREE/bench/c" "$TREE/build/bin" "$T/bin"
cp "$SOURCE/scripts/bench" "$TREE/scripts/"
cp "$SOURCE/bench/table-tool.py" "$TREE/bench/"
# Installing and building are done; the namespace and the display are the calling shell's.
printf '#!/usr/bin/env bash\nexit 0\n' > "$TREE/scripts/deps"
cp "$TREE/scripts/deps" "$TREE/scripts/build"
printf '#!/usr/bin/env bash\nexit 0\n' > "$T/bin/ip"
printf '#!/usr/bin/env bash\nwhile [[ "$1" == -* ]]; do shift; done\nexec "$@"\n' > "$T/bin/unshare"
printf '#!/usr/bin/env bash\n[ "$1" = -a ] && shift\n[ "$1" = -s ] && shift 2\nexec "$@"\n' > "$T/bin/xvfb-run"
chmod +x "$TREE/scripts/"* "$T/bin/"*

echo 'kv_add_bench(bench_a SOURCES A.cpp LIBS kv_unit)' > "$TREE/bench/a/CMakeLists.txt"
printf 'if(TARGET kv_b)\n  kv_add_bench(bench_b SOURCES B.cpp)\nendif()\n' > "$TREE/bench/b/CMakeLists.txt"
printf 'if(TARGET kv_c)\n  kv_add_bench(bench_c SOURCES C.cpp)\nendif()\n' > "$TREE/bench/c/CMakeLists.txt"
# program NAME STATUS: a benchmark program that writes one median to its result file and ends so.
program() {
  cat > "$TREE/build/bin/$1" <<PROGRAM
#!/usr/bin/env bash
for a in "\$@"; do case "\$a" in --benchmark_out=*) out="\${a#*=}" ;; esac; done
printf '{"context": {"date": "2026-12-15T12:00:00"}, "benchmarks": [{"name": "BM_New_median",
 "run_name": "BM_New", "run_type": "aggregate", "aggregate_name": "median", "real_time": 5,
 "cpu_time": 5, "time_unit": "ns", "iterations": 1}]}' > "\$out"
exit $2
PROGRAM
  chmod +x "$TREE/build/bin/$1"
}
old_table() {
  cat > "$TREE/bench/README.md" <<'README'
# Benchmarks
<!-- bench-table:begin -->
Produced by `scripts/bench`.

| Program | Benchmark | Median | Against | Its median | Ratio | Counters |
|---|---|---:|---|---:|---:|---|
| bench_a | BM_Old | 1 ns | | | | |
| bench_b | BM_KeptB | 2 ns | | | | |
| bench_c | BM_KeptC | 3 ns | | | | |
| bench_gone | BM_Gone | 4 ns | | | | |

Runs: bench_a 2026-01-01; bench_b 2026-01-02; bench_c 2026-01-03; bench_gone 2026-01-04.
<!-- bench-table:end -->
After the table.
README
}

failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
run() {
  (cd "$TREE" && env PATH="$T/bin:/usr/bin:/bin" HOME="$T" KV_NO_CCACHE=1 KV_BENCH_REPS=1 \
     bash scripts/bench > "$T/out" 2> "$T/err")
  status=$?
}
table() { cat "$TREE/bench/README.md"; }

program bench_a 0
program bench_b 1
old_table
run
check "a failed and a missing program fail the command" '[ "$status" -eq 1 ]'
check "it names them" 'grep -q "bench_b failed" "$T/err" && grep -q "bench_c was not built" "$T/err" &&
  grep -q "failed: bench_b bench_c" "$T/err"'
check "the program that ran has its new rows" 'table | grep -q "| bench_a | BM_New |" && ! table | grep -q BM_Old'
check "the others keep their rows" 'table | grep -q "| bench_b | BM_KeptB |" && table | grep -q "| bench_c | BM_KeptC |"'
check "the table says which failed" 'table | grep -q "bench_b, bench_c failed in this run"'
check "a program bench/ no longer defines loses its rows" '! table | grep -q bench_gone'
check "the text after the table stays" 'table | grep -q "^After the table.$"'

program bench_b 0
program bench_c 0
old_table
run
check "with every program running it ends with 0" '[ "$status" -eq 0 ] && [ ! -s "$T/err" ]'
check "every program has its new rows" '[ "$(table | grep -c "| BM_New |")" -eq 3 ] && ! table | grep -q Kept'

if [ "$failures" -ne 0 ]; then
  cat "$T/out" "$T/err"
  echo "$failures of the checks failed"
  exit 1
fi
