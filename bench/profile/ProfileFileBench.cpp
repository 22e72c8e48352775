// Saving and loading a large monitor profile: 16 monitors, each with a 9.1.6 speaker set and a
// 9.1.6 source set, an EQ band on every speaker. The load is the file read without the wait.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "InventoryTestDoubles.h"
#include "ProfileManager.h"
#include "app/shell/LoadingStatusDialog.h"

namespace {

using profiletest::FakeInventory;

constexpr int kFormat916 = 0x73;

struct LargeProfile {
  LargeProfile() : pm(&inventory, nullptr, nullptr, Parts()) {
    for (int n = 0; n < 16; ++n) {
      const int source = pm.AddGroup(L"Source", GT_INPUT_SET, kFormat916, 0, 0, 0, false);
      const int speakers = pm.AddGroup(L"Speakers", GT_OUTPUT_SET, kFormat916, 0, 0, 0, false);
      for (unsigned e = 0; e < 16; ++e) {
        SElement channel;
        channel.kind = EK_CHANNEL;
        channel.ref = 1 + 16 * n + e;
        pm.SetElement(static_cast<unsigned>(source), e, &channel, false);
        channel.ref = 1025 + 16 * n + e;
        pm.SetElement(static_cast<unsigned>(speakers), e, &channel, false);
        pm.AddEqBand(static_cast<unsigned>(speakers), e, -1);
      }
      Ref(pm.AddGroup(L"Sources", GT_SOURCES, kMultiFormat, 0, 48, n, false), source);
      Ref(pm.AddGroup(L"Monitor", GT_OUTPUTS, kMultiFormat, 0, 32, n, false), speakers);
    }
  }
  SProfileParts Parts() {
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* dev) { return inventory.RecordOf(dev); };
    parts.connectDevice = [](SDevInfo*) {};
    return parts;
  }
  void Ref(int group, int ref) {
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(ref);
    pm.AddElement(static_cast<unsigned>(group), &e, false);
  }
  FakeInventory inventory;
  CProfileManager pm;
  std::string path = "/tmp/bench_kvprof_" + std::to_string(::getpid()) + ".kvprof";
};

void BM_SaveLargeProfile(benchmark::State& state) {
  LargeProfile p;
  for (auto _ : state) benchmark::DoNotOptimize(p.pm.SaveProfile(p.path));
  std::remove(p.path.c_str());
}
BENCHMARK(BM_SaveLargeProfile)->Unit(benchmark::kMillisecond);

void BM_LoadLargeProfile(benchmark::State& state) {
  LargeProfile p;
  p.pm.SaveProfile(p.path);
  LoadingStatusDialog dialog;
  for (auto _ : state) benchmark::DoNotOptimize(p.pm.LoadProfile(p.path, dialog, true));
  std::remove(p.path.c_str());
}
BENCHMARK(BM_LoadLargeProfile)->Unit(benchmark::kMillisecond);

}  // namespace
