// The monitor computation of a full profile against a recording matrix unit: 16 monitors, each on
// a 9.1.6 speaker set with a 9.1.6 and a stereo source (the odd ones through a fold-down matrix),
// and EQ and bass management on every speaker. Counters give the SetValue calls and the lines sent per run.

#include <benchmark/benchmark.h>

#include "FakeMatrixUnit.h"
#include "GroupModel.h"
#include "MonProcProf.h"
#include "bench/Need.h"

namespace {

using profiletest::FakeMatrixUnit;

class BenchGroupModel : public CGroupModel {
 public:
  BenchGroupModel() : CGroupModel(nullptr) {}
  void Attach(IMonitorProcessing* monProc) { SetMonitorProcessing(monProc); }
  HRESULT SetProfileUnit(std::wstring, bool, int) override { return E_FAIL; }
  HRESULT RemoveRemote(unsigned) override { return E_FAIL; }
  std::wstring GetProfileUnitName() override { return {}; }
  IKvParams* GetProfileUnit(int* lockOwner) override {
    if (lockOwner) *lockOwner = 42;
    return unit;
  }
  IKvParams* unit = nullptr;
};

constexpr int kFormat916 = 0x73;

struct FullProfile {
  FullProfile() {
    // 512 EQ channels in banks 0..7 (outputs 1025..1536).
    for (u32 o = 1024; o < 1536; ++o) unit.Set(0x180020, o, 55.0f);
    model.Attach(&mp);
    model.unit = &unit;
    const int wide = Set(GT_INPUT_SET, kFormat916, 1);
    const int stereo = Set(GT_INPUT_SET, 0x20, 101);
    for (int n = 0; n < 16; ++n) {
      const int speakers = Set(GT_OUTPUT_SET, kFormat916, 1 + 16 * n);
      const int sources = model.AddGroup(L"s", GT_SOURCES, kMultiFormat, 0, 48, n, false);
      Ref(sources, wide);
      Ref(sources, stereo);
      Ref(model.AddGroup(L"o", GT_OUTPUTS, kMultiFormat, 0, 32, n, false), speakers);
      if (n % 2 == 1) {
        // Odd monitors hear the stereo source folded onto the speakers' left, centre and right.
        const int matrix = model.AddGroup(L"m", GT_MATRIX, 0x20, 0, 0, 0, false);
        model.SetGroupFormats(static_cast<unsigned>(matrix), 0x20, kFormat916, false);
        Ref(model.AddGroup(L"f", GT_FOLD_DOWN, kMultiFormat, 0, 0, n, false), matrix);
        const SGroup* m = model.GetGroup(matrix, nullptr);
        for (u32 cell : {0u, 1u, m->columns + 1, m->columns + 2})
          cells.push_back(m->elements[cell].rowActive);
      }
      for (u32 e = 0; e < 16; ++e) {
        model.AddEqBand(static_cast<unsigned>(speakers), e, 0);
        model.AddEqBand(static_cast<unsigned>(speakers), e, 2);
      }
      sets.push_back(speakers);
    }
    for (u32 row : cells) mp.SetValue(row, 1.0f, nullptr, 0, false, 0, 0, false, false);
    mp.SetActive(true, 0);
  }
  ~FullProfile() { model.Attach(nullptr); }
  int Set(unsigned type, int format, int first) {
    const int id = model.AddGroup(L"set", type, format, 0, 0, 0, false);
    SGroup* g = model.GetGroup(id, nullptr);
    for (u32 i = 0; i < g->count; ++i) {
      g->elements[i].kind = EK_CHANNEL;
      g->elements[i].ref = static_cast<u32>(first) + i;
    }
    return id;
  }
  void Ref(int group, int ref) {
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(ref);
    model.AddElement(static_cast<unsigned>(group), &e, false);
  }
  u32 Row(u32 id, u32 key) {
    u32 index = 0;
    mp.FindParam(id, key, &index);
    return index;
  }

  BenchGroupModel model;
  FakeMatrixUnit unit;
  CMonProcProf mp{&model, nullptr};
  std::vector<int> sets;
  std::vector<u32> cells;
};

void Count(benchmark::State& state, FakeMatrixUnit& unit, std::size_t writes, int sent) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["SetValue"] = static_cast<double>(unit.writes.size() - writes) / runs;
  state.counters["lines"] = static_cast<double>(unit.Sent() - sent) / runs;
}

// Every monitor computed again after the unit lost its output gains (everything is sent again).
void BM_RecomputeAllMonitors(benchmark::State& state) {
  FullProfile p;
  const std::size_t writes = p.unit.writes.size();
  const int sent = p.unit.Sent();
  for (auto _ : state) {
    state.PauseTiming();
    for (u32 o = 0; o < 256; ++o) p.unit.Set(0x190018, o, 3.0f);
    state.ResumeTiming();
    if (!kvbench::Need(state, p.mp.ComputeMonitor(0, 0, false, 7) == KV_OK, "the monitors were not computed"))
      break;
  }
  Count(state, p.unit, writes, sent);
}
BENCHMARK(BM_RecomputeAllMonitors)->Unit(benchmark::kMillisecond);

// One "Speaker Level" change, from the write of the row to the unit's rows.
void BM_SpeakerLevelChange(benchmark::State& state) {
  FullProfile p;
  const u32 row = p.Row(CMonProcProf::kSpeakerLevel, 0);
  const std::size_t writes = p.unit.writes.size();
  const int sent = p.unit.Sent();
  float level = -10.0f;
  for (auto _ : state) {
    level = level == -10.0f ? -11.0f : -10.0f;
    if (!kvbench::Need(state, KvStored(p.mp.SetValue(row, level, nullptr, 0, false, 0, 0, false, false)),
                       "the speaker level was not stored"))
      break;
  }
  Count(state, p.unit, writes, sent);
}
BENCHMARK(BM_SpeakerLevelChange)->Unit(benchmark::kMicrosecond);

// Every monitor computed again with nothing changed: no line is sent.
void BM_RecomputeAllMonitors_Unchanged(benchmark::State& state) {
  FullProfile p;
  const std::size_t writes = p.unit.writes.size();
  const int sent = p.unit.Sent();
  for (auto _ : state)
    if (!kvbench::Need(state, p.mp.ComputeMonitor(0, 0, false, 7) == KV_OK, "the monitors were not computed"))
      break;
  Count(state, p.unit, writes, sent);
}
BENCHMARK(BM_RecomputeAllMonitors_Unchanged)->Unit(benchmark::kMillisecond);

}  // namespace
