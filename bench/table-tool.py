#!/usr/bin/env python3
"""Makes the table of bench/README.md from the JSON results of the benchmark programs.

scripts/bench runs every program with repetitions and hands the result files to this tool, which
puts one table of all benchmarks between the table markers of the README (or prints it without
--readme).

Pairs are recognised by name, inside one program and at the same arguments:
  <Base>_Floor, <Base>_Floor<Word>   a floor of <Base>: the least its work could cost. The row shows
                                     <Base> against it (ratio = <Base> / floor). With several floors,
                                     one more row shows <Base> against their sum.
  <Base>_<Word> (any other word)     a variant of <Base> (for example <Base>_Unchanged). The row
                                     shows the variant against <Base> (ratio = variant / <Base>).
A benchmark without such a companion gets a row of its own. Times are the median of the
repetitions: wall-clock time for benchmarks that use real or manual time, CPU time otherwise.
Counters are the medians the benchmark reported.
"""

import argparse
import json
import os
import re
import sys

BEGIN = "<!-- bench-table:begin -->"
END = "<!-- bench-table:end -->"
MODIFIERS = re.compile(r"^(real_time|manual_time|process_time|iterations:\d+|repeats:\d+|min_time:.*|threads:\d+)$")
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def split_name(run_name):
    parts = run_name.split("/")
    args = [p for p in parts[1:] if not MODIFIERS.match(p)]
    wall = any(p in ("real_time", "manual_time") for p in parts[1:])
    return parts[0], "/".join(args), wall


def fmt_time(seconds):
    if seconds is None:
        return "—"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def fmt_number(v):
    if isinstance(v, float) and (abs(v) >= 1e4 or (v != 0 and abs(v) < 1e-2)):
        return f"{v:.3g}"
    if isinstance(v, float):
        return f"{v:.4g}"
    return str(v)


def fmt_ratio(a, b):
    if a is None or b is None or b == 0:
        return "—"
    r = a / b
    return f"{r:.3g}×" if r >= 0.01 else f"{r:.2e}×"


class Result:
    def __init__(self, program, name, args, seconds, counters, error, date):
        self.program, self.name, self.args = program, name, args
        self.seconds, self.counters, self.error, self.date = seconds, counters, error, date

    @property
    def label(self):
        return f"{self.name}/{self.args}" if self.args else self.name


STANDARD = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "real_time", "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "family_index",
            "per_family_instance_index", "error_occurred", "error_message", "label"}


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    program = os.path.basename(path)[:-len(".json")]
    date = data.get("context", {}).get("date", "")
    results, order = {}, []
    for b in data.get("benchmarks", []):
        name, args, wall = split_name(b.get("run_name", b["name"]))
        key = (name, args)
        if b.get("error_occurred"):
            results[key] = Result(program, name, args, None, {}, b.get("error_message", "error"), date)
            if key not in order:
                order.append(key)
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "iteration" and key in results:
            continue  # single runs only count when no median exists
        scale = UNITS.get(b.get("time_unit", "ns"), 1e-9)
        seconds = (b["real_time"] if wall else b["cpu_time"]) * scale
        counters = {k: v for k, v in b.items() if k not in STANDARD and isinstance(v, (int, float))}
        results[key] = Result(program, name, args, seconds, counters, None, date)
        if key not in order:
            order.append(key)
    return program, date, [results[k] for k in order]


def companion_of(result, names):
    """(base name, role) when the result's name is <base>_<Word> of another benchmark here."""
    m = re.match(r"^(.+)_([A-Z][A-Za-z0-9]*)$", result.name)
    if not m or m.group(1) not in names:
        return None
    return m.group(1), "floor" if m.group(2).startswith("Floor") else "variant"


def rows_of(results):
    names = {r.name for r in results}
    by_key = {(r.name, r.args): r for r in results}
    floors, variants, used = {}, [], set()
    for r in results:
        c = companion_of(r, names)
        if not c:
            continue
        base, role = c
        if (base, r.args) not in by_key:
            continue
        used.add((r.name, r.args))
        if role == "floor":
            floors.setdefault((base, r.args), []).append(r)
        else:
            variants.append((r, by_key[(base, r.args)]))
    rows = []
    for r in results:
        key = (r.name, r.args)
        if key in used:
            continue
        fs = floors.get(key, [])
        if not fs:
            rows.append((r, None, None))
        for f in fs:
            rows.append((r, f.label, f.seconds))
        if len(fs) > 1:
            total = None if any(f.seconds is None for f in fs) else sum(f.seconds for f in fs)
            rows.append((r, " + ".join(f.label for f in fs), total))
        for v, base in variants:
            if (base.name, base.args) == key:
                rows.append((v, base.label, base.seconds))
    return rows


def previous_rows(readme):
    """The rows and run dates of the table now in the README, by program."""
    rows, runs = {}, {}
    if BEGIN not in readme or END not in readme:
        return rows, runs
    block = readme.split(BEGIN, 1)[1].split(END, 1)[0]
    for line in block.splitlines():
        if line.startswith("| ") and not line.startswith("| Program |"):
            rows.setdefault(line.split("|")[1].strip(), []).append(line)
        elif line.startswith("Runs: "):
            for entry in line[len("Runs: "):].rstrip(".").split("; "):
                if " " in entry:
                    program, date = entry.split(" ", 1)
                    runs[program] = date
    return rows, runs


def table(files, command, kept_rows=None, kept_runs=None, programs=None, failed=()):
    """The table of the result files; the rows of programs without a result file come from
    kept_rows (the previous table), so that running a few programs, or a program that failed,
    keeps the others' rows. With programs, rows of any other program are left out (a program that
    no longer exists)."""
    kept_rows = kept_rows or {}
    kept_runs = kept_runs or {}
    ran = {os.path.basename(f)[:-len(".json")] for f in files}
    kept = sorted(p for p in kept_rows if p not in ran and (programs is None or p in programs))
    note = ""
    if failed:
        note += f"; {', '.join(sorted(failed))} failed in this run"
    if kept:
        note += f"; the rows of {', '.join(kept)} are from their last run"
    lines = [f"Produced by `{command}` (release build; median of the repetitions){note}.", ""]
    lines.append("| Program | Benchmark | Median | Against | Its median | Ratio | Counters |")
    lines.append("|---|---|---:|---|---:|---:|---|")
    dates = []
    entries = [(os.path.basename(f)[:-len(".json")], f) for f in files] + [(p, None) for p in kept]
    for name, path in sorted(entries):
        if path is None:
            lines.extend(kept_rows[name])
            if name in kept_runs:
                dates.append(f"{name} {kept_runs[name]}")
            continue
        try:
            program, date, results = load(path)
        except (OSError, ValueError, KeyError) as e:
            # A program that did not finish leaves no (or a cut) result file.
            name = os.path.basename(path)[:-len(".json")]
            lines.append(f"| {name} | (no results: {type(e).__name__}) | | | | | |")
            continue
        dates.append(f"{program} {date}")
        for r, ref, ref_seconds in rows_of(results):
            if r.error:
                lines.append(f"| {program} | {r.label} | failed: {r.error} | {ref or ''} | | | |")
                continue
            counters = ", ".join(f"{k} {fmt_number(v)}" for k, v in sorted(r.counters.items()))
            lines.append(
                f"| {program} | {r.label} | {fmt_time(r.seconds)} | {ref or ''} | "
                f"{fmt_time(ref_seconds) if ref else ''} | {fmt_ratio(r.seconds, ref_seconds) if ref else ''} | "
                f"{counters} |")
    lines.append("")
    lines.append("Runs: " + "; ".join(dates) + ".")
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--readme", help="the README whose table is replaced (printed when absent)")
    p.add_argument("--command", default="scripts/bench", help="the command named above the table")
    p.add_argument("--keep-others", action="store_true",
                   help="keep the rows of programs that have no result file from the README's table")
    p.add_argument("--programs",
                   help="with --keep-others: the programs whose rows may be kept, separated by spaces "
                        "(the rows of any other program go)")
    p.add_argument("--failed", default="",
                   help="the programs that failed in this run, separated by spaces (named above the table)")
    p.add_argument("results", nargs="*", help="JSON result files, one per program (bench_x.json)")
    a = p.parse_args()
    files = [f for f in a.results if os.path.exists(f)]
    if not a.readme:
        print(table(files, a.command))
        return 0
    with open(a.readme, encoding="utf-8") as f:
        readme = f.read()
    if BEGIN not in readme or END not in readme:
        print(f"{a.readme}: no table markers", file=sys.stderr)
        return 1
    programs = set(a.programs.split()) if a.programs is not None else None
    failed = a.failed.split()
    if a.keep_others:
        text = table(files, a.command, *previous_rows(readme), programs=programs, failed=failed)
    else:
        text = table(files, a.command, failed=failed)
    head, rest = readme.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(a.readme, "w", encoding="utf-8") as f:
        f.write(head + BEGIN + "\n" + text + "\n" + END + tail)
    return 0


if __name__ == "__main__":
    sys.exit(main())
