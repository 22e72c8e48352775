#pragma once

// What a benchmark needs before and while it measures. Google Benchmark's SkipWithError only marks
// the run as failed and returns: the benchmark goes on with what was missing unless it leaves by
// itself, and it may not report a second error. So every such check has one form, the check and
// the leaving on one line:
//
//   if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
//   for (auto _ : state)
//     if (!kvbench::Need(state, Step(), "the step failed")) break;

#include <benchmark/benchmark.h>

namespace kvbench {

// ok; when it is false, the benchmark is marked as failed with why, and the caller must leave.
[[nodiscard]] inline bool Need(benchmark::State& state, bool ok, const char* why) {
  if (!ok) state.SkipWithError(why);
  return ok;
}

}  // namespace kvbench
