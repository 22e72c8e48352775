// The mix manager at its largest: a profile of 16 monitors with 32 sources each, 528 mix strips.
// Measured: a layout pass over the laid-out strips (every strip numbered, bound and shown again),
// a first layout with a new manager (528 strips created and registered), and a meter block of 512
// records from the profile unit through CMixMan::OnPpmData into the node with every strip's meter on
// display, beside the floor of plainly copying the block's values. "cpu%@25/s" is the share of one
// core the profile unit's meter blocks take at 25 blocks a second.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "FakeRows.h"
#include "GroupModel.h"
#include "MonProcProf.h"
#include "ProfileDoubles.h"
#include "StandInPlace.h"
#include "StripTestDoubles.h"
#include "bench/Need.h"
#include "eucon/EuConNode.h"
#include "eucon/MixManager.h"

namespace {

constexpr int kMonitors = 16;
constexpr u32 kSources = 32;
constexpr u32 kRecords = 512;

class NoSink : public IKvMessages {
 public:
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

// A profile unit with the channel kinds of 64 inputs and outputs and a meter control.
class BenchUnit : public profiletest::FakeRowParams {
 public:
  BenchUnit() {
    for (u32 c = 0; c < 64; ++c) {
      AddRow(0x180018, c, 0.0f);
      AddRow(0x180020, c, 0.0f);
    }
  }
  IPpmCntl* GetPpmCntl() override { return &ppm; }
  eucontest::FakePpm ppm;
};

class BenchModel : public CGroupModel {
 public:
  BenchModel() : CGroupModel([](bool) {}) {}
  void Attach(IMonitorProcessing* monProc) { SetMonitorProcessing(monProc); }
  HRESULT SetProfileUnit(std::wstring, bool, int) override { return E_FAIL; }
  HRESULT RemoveRemote(unsigned) override { return E_FAIL; }
  std::wstring GetProfileUnitName() override { return {}; }
  IKvParams* GetProfileUnit(int* lockOwner) override {
    if (lockOwner) *lockOwner = 42;
    return &unit;
  }
  BenchUnit unit;
};

// The monitor processing without its computation and unit writes.
class QuietMonProc : public CMonProcProf {
 public:
  using CMonProcProf::CMonProcProf;
  void ScanEqResources(bool, bool) override {}
  tKvResult ComputeMonitor(int, int, bool, unsigned) override { return 0; }

 protected:
  tKvResult ReleaseMonitorResources(MonitorMix*, int, bool, int) override { return 0; }
  void UpdateBandValue(u32, float) override {}
  tKvResult ResetUnitDsp(unsigned, bool) override { return 0; }
  void UpdateUsageRows(unsigned*, unsigned*, unsigned*, unsigned*) override {}
};

struct SBench {
  SBench() {
    model.Attach(&mp);
    mp.SetActive(true, 0);
    profiles.params = &mp;
    profiles.groups = &model;
    std::vector<u32> inputs;
    for (u32 k = 1; k <= kSources; ++k) inputs.push_back(Group(GT_INPUT_SET, 0x10, 0, 0, EK_CHANNEL, {k}));
    for (int n = 0; n < kMonitors; ++n) {
      const u32 set = Group(GT_OUTPUT_SET, 0x20, 0, 0, EK_CHANNEL,
                            {static_cast<u32>(2 * n + 1), static_cast<u32>(2 * n + 2)});
      const u32 outputs = Group(GT_OUTPUTS, kMultiFormat, 32, n, EK_GROUP, {set});
      u32 active = 0;
      mp.FindParam(CMonProcProf::kElementActive, CMonProcProf::ElementKey(static_cast<int>(outputs), 0),
                   &active);
      mp.SetValue(active, 1.0f, nullptr, 0, false, 0, 0, false, false);
      Group(GT_SOURCES, kMultiFormat, 48, n, EK_GROUP, inputs);
    }
    node = std::make_unique<CEuConNode>();
    mix = std::make_unique<CMixMan>(nullptr, nullptr);
    mix->Attach(node.get(), &profiles, &sink);
    std::vector<unsigned char> shown;
    for (unsigned slot = 0; slot < CMixMan::kSlots; ++slot)
      if (const CMixStripProc* s = mix->Strip(slot))
        AppendMeterRecord(shown, reinterpret_cast<std::uintptr_t>(s->Handle()), slot,
                          static_cast<std::uint32_t>(s->MeterChannels().size()),
                          static_cast<std::uint32_t>(s->MeterUserId()));
    place.Show(node->Handle(), shown);
    // The profile unit's block: the 32 sources' inputs, the speaker outputs and the rest.
    for (u32 r = 0; r < kRecords; ++r) {
      const bool outputs = r >= kRecords - 2 * kMonitors;
      const u32 channel = outputs ? r - (kRecords - 2 * kMonitors) + 1 : r + 1;
      block.push_back({static_cast<u8>(outputs ? 1 : 0), static_cast<std::int32_t>(channel),
                       -20.0f - static_cast<float>(r % 7), -12.0f, 0});
    }
  }
  ~SBench() {
    mix.reset();
    node.reset();
    model.Attach(nullptr);
  }
  u32 Group(u32 type, int format, int option, int number, int kind, const std::vector<u32>& refs) {
    const int id = model.AddGroup(L"g", type, format, 0, option, number, false);
    for (u32 i = 0; i < refs.size(); ++i) {
      SElement e;
      e.kind = kind;
      e.ref = refs[i];
      if (format == kMultiFormat)
        model.AddElement(static_cast<unsigned>(id), &e, false);
      else
        model.SetElement(static_cast<unsigned>(id), i, &e, false);
    }
    return static_cast<u32>(id);
  }

  SStandInPlace place;
  BenchModel model;
  QuietMonProc mp{&model, [](bool) {}};
  eucontest::MonitorProfiles profiles;
  NoSink sink;
  std::unique_ptr<CEuConNode> node;
  std::unique_ptr<CMixMan> mix;
  std::vector<SPpmValue> block;
};

SBench& Bench() {
  static SBench bench;
  return bench;
}

void ClearLog(SBench& b) {
  b.place.Sym<void (*)()>("FakeEuClearLog")();
}

void BM_MixLayoutPass(benchmark::State& state) {
  SBench& b = Bench();
  for (auto _ : state) {
    b.mix->Rebuild();
    state.PauseTiming();
    ClearLog(b);  // the stand-in's call log would grow without end
    state.ResumeTiming();
  }
  state.counters["strips"] = b.mix->StripCount();
  if (b.mix->StripCount() == 0) state.SkipWithError("the layout made no strips");
}
BENCHMARK(BM_MixLayoutPass)->Unit(benchmark::kMillisecond);

void BM_MixFirstLayout(benchmark::State& state) {
  SBench& b = Bench();
  for (auto _ : state) {
    auto mix = std::make_unique<CMixMan>(nullptr, nullptr);
    if (!kvbench::Need(state, mix->Attach(b.node.get(), &b.profiles, &b.sink), "the mix was not attached"))
      break;
    state.PauseTiming();
    mix.reset();
    ClearLog(b);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MixFirstLayout)->Unit(benchmark::kMillisecond);

void BM_MixMeterBlock(benchmark::State& state) {
  SBench& b = Bench();
  for (auto _ : state)
    if (!kvbench::Need(state, b.mix->OnPpmData(static_cast<u32>(b.block.size()), b.block.data()) == 0,
                       "the mix took no meter block"))
      break;
  state.counters["cpu%@25/s"] = benchmark::Counter(
      1.0 / (25.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixMeterBlock);

// The floor: the block's levels and peaks copied and the clip rule applied, with no matching.
void BM_MixMeterBlock_Floor(benchmark::State& state) {
  SBench& b = Bench();
  std::vector<float> levels(kRecords), peaks(kRecords);
  std::vector<u8> clips(kRecords);
  for (auto _ : state) {
    for (size_t k = 0; k < b.block.size(); ++k) {
      levels[k] = b.block[k].level;
      peaks[k] = b.block[k].peak;
      clips[k] = b.block[k].level > -0.4f;
    }
    benchmark::DoNotOptimize(levels.data());
    benchmark::DoNotOptimize(clips.data());
  }
}
BENCHMARK(BM_MixMeterBlock_Floor);

}  // namespace
