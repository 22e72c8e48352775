// Meter blocks of the input strips as a large studio sends them: 16 units of 64 input channels,
// one block of 64 channels per unit 25 times a second, each through CUnitEuMan::OnPpmData (match
// to the strip, clip rule) and CEuConNode::PushMeters into the stand-in client library, with every
// strip's meter on display. Measured beside the floor of plainly copying the same values;
// "cpu%@16x25/s" is the share of one core all units' blocks take.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StandInPlace.h"
#include "StripTestDoubles.h"
#include "bench/Need.h"
#include "eucon/EuConNode.h"
#include "eucon/InputStrip.h"
#include "platform/eucon/EuConBinding.h"

namespace {

constexpr int kUnits = 16;
constexpr int kChannels = 64;
constexpr double kBlocksPerSecond = kUnits * 25.0;

class NoSink : public IKvMessages {
 public:
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

struct SBench {
  SBench() {
    node = std::make_unique<CEuConNode>();
    std::vector<unsigned char> shown;
    for (int u = 0; u < kUnits; ++u) {
      eucontest::FakeStripUnit& unit = units.emplace_back(L"Varro");
      for (u32 c = 0; c < kChannels; ++c) unit.AddChannel(c);
      managers.push_back(std::make_unique<CUnitEuMan>(nullptr, nullptr, static_cast<u64>(u + 1)));
      managers.back()->Bind(&unit, &sink, node.get());
      for (int c = 0; c < kChannels; ++c) {
        CInputStripProc* s = managers.back()->Strip(c);
        AppendMeterRecord(shown, reinterpret_cast<std::uintptr_t>(s->Handle()),
                          static_cast<std::uint32_t>(u * kChannels + c), 1,
                          static_cast<std::uint32_t>(s->MeterUserId()));
      }
    }
    place.Show(node->Handle(), shown);
    for (int c = 0; c < kChannels; ++c)
      block.push_back({0, c + 1, -20.0f - static_cast<float>(c % 7), -12.0f, 0});
  }
  ~SBench() {
    managers.clear();
    node.reset();
  }

  SStandInPlace place;
  NoSink sink;
  std::unique_ptr<CEuConNode> node;
  std::deque<eucontest::FakeStripUnit> units;
  std::vector<std::unique_ptr<CUnitEuMan>> managers;
  std::vector<SPpmValue> block;
};

SBench& Bench() {
  static SBench bench;
  return bench;
}

void BM_StripMeterBlock(benchmark::State& state) {
  SBench& b = Bench();
  int unit = 0;
  for (auto _ : state) {
    if (!kvbench::Need(state,
                       b.managers[static_cast<size_t>(unit)]->OnPpmData(static_cast<u32>(b.block.size()),
                                                                        b.block.data()) == 0,
                       "a unit's strips took no meter block"))
      break;
    unit = (unit + 1) % kUnits;
  }
  state.counters["cpu%@16x25/s"] =
      benchmark::Counter(1.0 / (kBlocksPerSecond * 100.0),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StripMeterBlock);

// The floor: the block's levels and peaks copied and the clip rule applied, with no matching.
void BM_StripMeterBlock_Floor(benchmark::State& state) {
  SBench& b = Bench();
  std::vector<float> levels(kChannels), peaks(kChannels);
  std::vector<u8> clips(kChannels);
  for (auto _ : state) {
    for (size_t k = 0; k < b.block.size(); ++k) {
      const SPpmValue& v = b.block[k];
      levels[k] = v.level;
      peaks[k] = v.peak;
      clips[k] = (v.peak >= 0.0f) || (v.level > v.peak && v.level > -0.4f);
    }
    benchmark::DoNotOptimize(levels.data());
    benchmark::DoNotOptimize(clips.data());
  }
}
BENCHMARK(BM_StripMeterBlock_Floor);

}  // namespace
