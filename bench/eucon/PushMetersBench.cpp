// Meter pushes of the EuCon node as a large studio drives them: 1,024 meters on display, 16 units
// each pushing 64 items of two channels 25 times a second. Measured: one push (it holds the node's
// lock for its whole length, so this is also the lock hold time a surface's display change may wait
// for), the floor of plainly copying the same values, and the lock hold of one display change of
// the client library's thread. "cpu%@16x25/s" is the share of one core the pushes of all units take.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StandInPlace.h"
#include "eucon/EuConNode.h"
#include "platform/eucon/EuConBinding.h"

namespace {

constexpr int kDisplayed = 1024;
constexpr int kUnits = 16;
constexpr int kItemsPerPush = 64;
constexpr int kChannels = 2;
constexpr double kPushesPerSecond = kUnits * 25.0;

// The stand-in client library in a folder of our own, and a node with every meter on display.
struct SBench {
  SBench() {
    inject = place.Sym<decltype(inject)>("FakeEuInjectNodeCallback");
    node = std::make_unique<CEuConNode>();
    std::vector<unsigned char> all;
    for (int i = 1; i <= kDisplayed; ++i) {
      AppendMeterRecord(all, 0x10000 + i, i, kChannels, i);
    }
    inject(node->Handle(), 65, nullptr, 0, all.data(), kDisplayed, 1);
    // Unit u pushes the meters u*64+1 .. u*64+64.
    levels.assign(kUnits * kItemsPerPush * kChannels, -20.0f);
    peaks.assign(levels.size(), -10.0f);
    clips.assign(levels.size(), 0);
    for (int u = 0; u < kUnits; ++u)
      for (int k = 0; k < kItemsPerPush; ++k) {
        const size_t at = (static_cast<size_t>(u) * kItemsPerPush + k) * kChannels;
        items.push_back(
            {static_cast<u32>(u * kItemsPerPush + k + 1), kChannels, &levels[at], &peaks[at], &clips[at]});
      }
  }
  ~SBench() { node.reset(); }

  SStandInPlace place;
  int (*inject)(EuHandle, int, const void*, unsigned, const void*, unsigned, int) = nullptr;
  std::unique_ptr<CEuConNode> node;
  std::vector<float> levels, peaks;
  std::vector<u8> clips;
  std::vector<SEuMeterData> items;
};

SBench& Bench() {
  static SBench bench;
  return bench;
}

void BM_PushMeters(benchmark::State& state) {
  SBench& b = Bench();
  int unit = 0;
  for (auto _ : state) {
    b.node->PushMeters(&b.items[static_cast<size_t>(unit) * kItemsPerPush], kItemsPerPush);
    unit = (unit + 1) % kUnits;
  }
  state.counters["cpu%@16x25/s"] =
      benchmark::Counter(1.0 / (kPushesPerSecond * 100.0),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PushMeters);

// The floor: the same values copied into a staging area of the same shape, with no search.
void BM_PushMeters_Floor(benchmark::State& state) {
  SBench& b = Bench();
  std::vector<EuMeterStagingEntry> staging(kItemsPerPush);
  int unit = 0;
  for (auto _ : state) {
    const SEuMeterData* items = &b.items[static_cast<size_t>(unit) * kItemsPerPush];
    for (int k = 0; k < kItemsPerPush; ++k) {
      for (u32 c = 0; c < items[k].channelCount; ++c) {
        staging[k].values[c][0] = items[k].levels[c];
        staging[k].values[c][1] = items[k].peaks[c];
        staging[k].channelFlags[c] = items[k].clips[c] ? 8 : 0;
      }
    }
    benchmark::DoNotOptimize(staging.data());
    unit = (unit + 1) % kUnits;
  }
}
BENCHMARK(BM_PushMeters_Floor);

// The client library's thread changes one displayed meter: the node holds its lock for one record
// (here called directly on this thread, so only the hold itself is timed).
class CProbeNode : public CEuConNode {
 public:
  void Change(const unsigned char* record) { OnNodeCallback(65, nullptr, 0, record, 1); }
};

void BM_DisplayChangeLockHold(benchmark::State& state) {
  Bench();
  CProbeNode probe;
  std::vector<unsigned char> all;
  for (int i = 1; i <= kDisplayed; ++i) AppendMeterRecord(all, 0x10000 + i, i, kChannels, i);
  for (int i = 0; i < kDisplayed; ++i) probe.Change(&all[static_cast<size_t>(i) * EuMeterRecordSize]);
  int i = 0;
  for (auto _ : state) {
    // The last meter of the list: the longest search for an overwrite.
    probe.Change(&all[static_cast<size_t>(kDisplayed - 1 - (i & 7)) * EuMeterRecordSize]);
    ++i;
  }
}
BENCHMARK(BM_DisplayChangeLockHold);

}  // namespace
