// The parameter store of a network unit: memory per unit (174441 rows, up to 16 units at once)
// and the cost of the three operations every view and bridge calls most.

#include "IpCom.h"
#include "KvParams.h"
#include "UnitMaster.h"
#include "VarroAdapt.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <random>
#include <vector>

namespace {

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// Bytes of heap one network unit holds, measured around its creation (the shared catalogue is
// built before, by an earlier unit).
void BM_BytesPerNetworkUnit(benchmark::State& state) {
  CUnitMaster warmUp(true, L"Varro");
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto master = std::make_unique<CUnitMaster>(true, L"Varro");
    bytes = HeapInUse() - before;
    benchmark::DoNotOptimize(master.get());
  }
  state.counters["bytes_per_unit"] = static_cast<double>(bytes);
  state.counters["rows"] = static_cast<double>(warmUp.params->GetParamCount());
}
BENCHMARK(BM_BytesPerNetworkUnit)->Unit(benchmark::kMillisecond);

// A full inventory: 16 network units alive at once.
void BM_SixteenUnits(benchmark::State& state) {
  CUnitMaster warmUp(true, L"Varro");
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    std::vector<std::unique_ptr<CUnitMaster>> units;
    for (int i = 0; i < 16; ++i) units.push_back(std::make_unique<CUnitMaster>(true, L"Selva"));
    bytes = HeapInUse() - before;
  }
  state.counters["bytes_16_units"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SixteenUnits)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    benchmark::DoNotOptimize(unit.store.FindParam(id, key, &row));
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
  for (auto _ : state) benchmark::DoNotOptimize(unit.store.GetValue(rows[i++ & 1023], &value, nullptr));
}
BENCHMARK(BM_GetValue);

// Writes to a float row (Mic Gain) that change its value each time: check, store, send hook,
// labels and one observer.
void BM_SetValue(benchmark::State& state) {
  Unit unit;
  u32 row;
  unit.store.FindParam(0x10010, 5, &row);
  float v = 0;
  for (auto _ : state) {
    v = v > 60 ? 0 : v + 1;
    benchmark::DoNotOptimize(unit.store.SetValue(row, v, nullptr, 0, false, 0, 0, false, false));
  }
}
BENCHMARK(BM_SetValue);

}  // namespace
