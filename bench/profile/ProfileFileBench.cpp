// Saving and loading a large monitor profile of a unit: 16 monitors, each with a 9.1.6 speaker set
// and a 9.1.6 source set, an EQ band on every speaker. The load is the file read without the wait,
// in place of the profile open before (the one loaded in the iteration before); its floor is the
// program's line reader alone over the same file.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "InventoryTestDoubles.h"
#include "ProfileLines.h"
#include "ProfileManager.h"
#include "app/shell/LoadingStatusDialog.h"
#include "bench/Need.h"

namespace {

using profiletest::FakeInventory;
using profiletest::FakeUnit;

constexpr int kFormat916 = 0x73;

struct LargeProfile {
  LargeProfile() : pm(&inventory, nullptr, nullptr, Parts()) {
    SDevInfo* dev = inventory.Discover(L"AB12", L"Varro", 3);
    inventory.Connect(dev, &unit);
    unitSet = pm.SetProfileUnit(dev->serial, false, 0) == S_OK;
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
  ~LargeProfile() { std::remove(path.c_str()); }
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
  FakeUnit unit{L"AB12", L"Varro"};
  CProfileManager pm;
  bool unitSet = false;
  std::string path = "/tmp/bench_kvprof_" + std::to_string(::getpid()) + ".kvprof";
};

int Groups(CProfileManager& pm) {
  int count = 0;
  pm.GetGroupList(&count);
  return count;
}

void BM_SaveLargeProfile(benchmark::State& state) {
  LargeProfile p;
  if (!kvbench::Need(state, p.unitSet, "the profile has no unit")) return;
  for (auto _ : state)
    if (!kvbench::Need(state, p.pm.SaveProfile(p.path), "the profile was not saved")) break;
}
BENCHMARK(BM_SaveLargeProfile)->Unit(benchmark::kMillisecond);

void BM_LoadLargeProfile(benchmark::State& state) {
  LargeProfile p;
  const int groups = Groups(p.pm);
  if (!kvbench::Need(state, p.unitSet && p.pm.SaveProfile(p.path), "the profile was not saved with its unit"))
    return;
  LoadingStatusDialog dialog;
  for (auto _ : state) {
    if (!kvbench::Need(state,
                       p.pm.LoadProfile(p.path, dialog, true) == S_OK && Groups(p.pm) == groups &&
                           p.pm.GetFileUnitName() == L"AB12",
                       "the profile did not load whole"))
      break;
  }
}
BENCHMARK(BM_LoadLargeProfile)->Unit(benchmark::kMillisecond);

// The program's line reader alone, over the same file: each line is only counted, without the
// whole-file check, the parse into the model and the closing of the profile before.
void BM_LoadLargeProfile_Floor(benchmark::State& state) {
  LargeProfile p;
  if (!kvbench::Need(state, p.unitSet && p.pm.SaveProfile(p.path), "the profile was not saved with its unit"))
    return;
  std::int64_t lines = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(p.path.c_str(), "rb");
    if (!kvbench::Need(state, file != nullptr, "the profile could not be opened")) break;
    lines = 0;
    std::string text;
    const int err = kvprof::ReadStream(file, &text);
    std::fclose(file);
    if (!kvbench::Need(state, err == 0, "the profile could not be read")) break;
    const kvprof::SLinesRead read = kvprof::ReadLines(text, [&lines](std::string_view line) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
      return true;
    });
    if (!kvbench::Need(state, read.good && read.lastLineEnded, "the profile's lines were not read whole"))
      break;
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LoadLargeProfile_Floor)->Unit(benchmark::kMillisecond);

}  // namespace
