// Throughput of a network unit's receive path: the reply stream of a large unit's full handshake
// (identity, 19 boards, every AD and DA channel value, labels, routing, delays, presets) parsed and
// dispatched into the unit's rows, beside the floor of merely cutting the same bytes into lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IpCom.h"
#include "UnitMaster.h"
#include "UnitObjects.h"
#include "VarroAdapt.h"
#include "bench/Need.h"
#include "tests/unit/VarroScripts.h"

namespace {

const std::string& Stream(int variant) {
  static const std::string streams[2] = {varro_script::LargeUnitReplyStream(0),
                                         varro_script::LargeUnitReplyStream(1)};
  return streams[variant & 1];
}

std::int64_t LineCount(const std::string& s) {
  std::int64_t n = 0;
  for (char c : s) n += c == '\r';
  return n;
}

void SetCounters(benchmark::State& state, const std::string& stream) {
  const std::int64_t lines = LineCount(stream) * state.iterations();
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(stream.size()) * state.iterations());
}

// The floor: finding every line of the stream and nothing else.
void BM_ParseAndDispatch_Floor(benchmark::State& state) {
  const std::string& stream = Stream(0);
  for (auto _ : state) {
    const char* p = stream.data();
    const char* end = p + stream.size();
    std::int64_t lines = 0;
    while (p < end) {
      const void* cr = std::memchr(p, '\r', static_cast<size_t>(end - p));
      if (!cr) break;
      p = static_cast<const char*>(cr) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetCounters(state, stream);
}
BENCHMARK(BM_ParseAndDispatch_Floor);

class NullObserver : public IKvParCallback {
 public:
  u64 changes = 0;
  tKvResult OnParChanged(int, u32, float, const std::wstring*) override {
    ++changes;
    return 0;
  }
};

// A configured unit with every row active (as a model with all its boards fitted has them), an
// observer on its store and a send function that drops what it gets.
struct SUnit {
  SUnit() : master(true, L"Varro"), link(master.objects->ipCom) {
    link->SetSendFunction([](char*, int) { return 0; });
    master.params->RegisterParCallback(&observer);
    link->Resync(true);
    Feed(Stream(0));
    CVarroAdapt* a = link->Adapter();
    for (u32 r = 0; r < a->RowCount(); ++r) a->SetActive(r, true);
  }
  // The host's receive path over one buffer: the unit takes a line per call. Whether it took all.
  bool Feed(const std::string& bytes) {
    const char* p = bytes.data();
    int left = static_cast<int>(bytes.size());
    for (;;) {
      const int n = link->OnReceive(p, left, false);
      if (n <= 0) break;
      p += n;
      left -= n;
    }
    return left == 0;
  }
  CUnitMaster master;
  CIpCom* link;
  NullObserver observer;
};

// Every line stores changed values: the two variants of the stream take turns.
void BM_ParseAndDispatch(benchmark::State& state) {
  SUnit unit;
  int variant = 1;
  const u64 changes = unit.observer.changes;
  for (auto _ : state) {
    if (!kvbench::Need(state, unit.Feed(Stream(variant)), "the unit did not take the stream")) break;
    variant ^= 1;
  }
  if (unit.observer.changes == changes) state.SkipWithError("no line changed a value");
  SetCounters(state, Stream(0));
}
BENCHMARK(BM_ParseAndDispatch);

// The same stream again and again: the values are already stored, nothing is announced.
void BM_ParseAndDispatch_Unchanged(benchmark::State& state) {
  SUnit unit;
  for (auto _ : state)
    if (!kvbench::Need(state, unit.Feed(Stream(0)), "the unit did not take the stream")) break;
  SetCounters(state, Stream(0));
}
BENCHMARK(BM_ParseAndDispatch_Unchanged);

}  // namespace
