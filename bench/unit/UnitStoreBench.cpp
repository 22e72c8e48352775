// The parameter store of a network unit: memory per unit (174441 rows, up to 16 units at once)
// and the cost of the three operations every view and bridge calls most, a write both on its cheap
// path (refused as not applicable) and as a valid write that is sent.

#include "IKvParCallback.h"
#include "IpCom.h"
#include "KvParams.h"
#include "UnitMaster.h"
#include "VarroAdapt.h"
#include "bench/Need.h"
#include "tests/unit/VarroScripts.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Heap bytes in use: the allocator's main heap and the large blocks it maps apart.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Resident bytes of this process.
size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct SGrowth {
  double heap = -1;
  double resident = -1;
};

// What building `n` network units adds to the heap and to the resident size, measured in a child
// process whose allocator has given its free memory back first: memory that earlier benchmarks
// freed can then neither hide nor inflate the cost. The shared catalogue is built before (by the
// caller's warm-up unit), so only the units are counted.
SGrowth GrowthOfUnits(int n, const wchar_t* model) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);
    SGrowth g;
    const size_t heap = HeapInUse();
    const size_t resident = ResidentBytes();
    std::vector<std::unique_ptr<CUnitMaster>> units;
    for (int i = 0; i < n; ++i) units.push_back(std::make_unique<CUnitMaster>(true, model));
    g.heap = static_cast<double>(HeapInUse() - heap);
    g.resident = static_cast<double>(ResidentBytes() - resident);
    const ssize_t written = write(fds[1], &g, sizeof g);
    _exit(written == sizeof g ? 0 : 1);
  }
  close(fds[1]);
  SGrowth g;
  if (read(fds[0], &g, sizeof g) != sizeof g) g = {};
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return g;
}

// The heap and resident bytes that `n` units of `model` add, in all and per unit.
void MemoryOfUnits(benchmark::State& state, int n, const wchar_t* model) {
  CUnitMaster warmUp(true, model);
  SGrowth g;
  for (auto _ : state) g = GrowthOfUnits(n, model);
  if (g.heap < 0) state.SkipWithError("the measuring process failed");
  state.counters["heap_bytes"] = g.heap;
  state.counters["resident_bytes"] = g.resident;
  state.counters["heap_bytes_per_unit"] = g.heap / n;
  state.counters["resident_bytes_per_unit"] = g.resident / n;
  state.counters["rows"] = static_cast<double>(warmUp.params->GetParamCount());
}

// One network unit, and a full inventory of 16 alive at once.
void BM_BytesPerNetworkUnit(benchmark::State& state) {
  MemoryOfUnits(state, 1, L"Varro");
}
BENCHMARK(BM_BytesPerNetworkUnit)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_SixteenUnits(benchmark::State& state) {
  MemoryOfUnits(state, 16, L"Selva");
}
BENCHMARK(BM_SixteenUnits)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Unit {
  Unit() : link(L"Varro"), store(*link.Params()), adapt(*link.Adapter()) {
    for (u32 r = 0; r < adapt.RowCount(); ++r) {
      adapt.SetActive(r, true);
      for (u32 v = 0; v < 8; ++v) adapt.SetAvailable(r, v, true);
    }
  }
  CIpCom link;
  CKvParams& store;
  CVarroAdapt& adapt;
};

// (id, key) pairs spread over the table, the last ids taking the longest index scan.
std::vector<std::pair<u32, u32>> Lookups(Unit& unit) {
  std::mt19937 rng(7);
  std::vector<std::pair<u32, u32>> out;
  for (int i = 0; i < 1024; ++i) {
    const u32 row = rng() % unit.adapt.RowCount();
    out.push_back({unit.adapt.RowParamId(row), unit.adapt.RowKey(row)});
  }
  return out;
}

void BM_FindParam(benchmark::State& state) {
  Unit unit;
  const auto lookups = Lookups(unit);
  size_t i = 0;
  for (auto _ : state) {
    u32 row;
    const auto& [id, key] = lookups[i++ & 1023];
    if (!kvbench::Need(state, unit.store.FindParam(id, key, &row) == KV_OK, "a row was not found")) break;
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_FindParam);

void BM_GetValue(benchmark::State& state) {
  Unit unit;
  std::mt19937 rng(11);
  std::vector<u32> rows;
  for (int i = 0; i < 1024; ++i) {
    u32 r = rng() % unit.adapt.RowCount();
    while (unit.adapt.RowValueType(r) == VT_STRING) r = (r + 1) % unit.adapt.RowCount();
    rows.push_back(r);
  }
  size_t i = 0;
  float value;
  for (auto _ : state) {
    if (!kvbench::Need(state, unit.store.GetValue(rows[i++ & 1023], &value, nullptr) == KV_OK,
                       "a value was not read"))
      break;
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GetValue);

// The cheap path: a write the model answers with "not applicable" (Mic Gain of a channel on a
// unit without boards): checked and stored, but nothing is sent and no observer hears of it.
void BM_SetValueNotApplicable(benchmark::State& state) {
  Unit unit;
  u32 row;
  unit.store.FindParam(0x10010, 5, &row);
  float v = 0;
  tKvResult result = KV_OK;
  for (auto _ : state) {
    v = v > 60 ? 0 : v + 1;
    result = unit.store.SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
    benchmark::DoNotOptimize(result);
  }
  if (result != KV_NOT_APPLICABLE) state.SkipWithError("the write was not refused as not applicable");
}
BENCHMARK(BM_SetValueNotApplicable);

// A unit with its boards fitted (an AD mic card in slot 0), one observer and a send function.
struct FittedUnit : IKvParCallback {
  FittedUnit() : link(L"Varro"), store(*link.Params()) {
    link.SetSendFunction([this](char*, int length) {
      bytesSent += static_cast<size_t>(length);
      return 0;
    });
    link.Resync(true);
    std::string replies = varro_script::Join(varro_script::BoardReplies(varro_script::UnitSetup(L"Varro")));
    // Channel 6 of the mic card: a mic/line board with the mic input chosen.
    replies += ":gadbrdtype,0,1,1\r:gadinpmode,0,1,6,1\r";
    Receive(replies);
    store.RegisterParCallback(this);
  }
  void Receive(std::string bytes) {
    while (!bytes.empty()) {
      const int n = link.OnReceive(bytes.data(), static_cast<int>(bytes.size()), false);
      if (n <= 0) break;
      bytes.erase(0, static_cast<size_t>(n));
    }
  }
  tKvResult OnParChanged(int, u32, float value, const std::wstring*) override {
    heard += value;
    return 0;
  }
  CIpCom link;
  CKvParams& store;
  size_t bytesSent = 0;
  double heard = 0;
};

// A valid write of a float row (Mic Gain of a mic input) that changes its value each time: the
// model's checks, the store, the observer, the send hook that writes the command line and hands it
// to the link, and the labels.
void BM_SetValueSent(benchmark::State& state) {
  FittedUnit unit;
  u32 row;
  if (!kvbench::Need(state, unit.store.FindParam(0x10010, 5, &row) == KV_OK, "no Mic Gain row")) return;
  float v = 0;
  tKvResult result = KV_OK;
  const size_t sentBefore = unit.bytesSent;
  for (auto _ : state) {
    v = v > 60 ? 0 : v + 1;
    result = unit.store.SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
    benchmark::DoNotOptimize(result);
  }
  if (result != KV_OK) state.SkipWithError("the write was not accepted");
  state.counters["bytes_sent_per_write"] = benchmark::Counter(
      static_cast<double>(unit.bytesSent - sentBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetValueSent);

}  // namespace
