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

#include "StripTestDoubles.h"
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
    std::string pattern = (std::filesystem::temp_directory_path() / "kveuconstrips-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    std::filesystem::copy_file(KV_FAKE_EUCON_FULL, folder + "/libEuCon2.so");
    chmod((folder + "/libEuCon2.so").c_str(), 0755);
    eusdk::UsePlaceForTests({folder, "libEuCon2.so"});
    eusdk::EnsureLoaded();
    void* lib = dlopen((folder + "/libEuCon2.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    reinterpret_cast<void (*)(int)>(dlsym(lib, "FakeEuKeepBatches"))(0);
    auto inject = reinterpret_cast<int (*)(EuHandle, int, const void*, unsigned, const void*, unsigned, int)>(
        dlsym(lib, "FakeEuInjectNodeCallback"));
    node = std::make_unique<CEuConNode>();
    std::vector<unsigned char> shown;
    for (int u = 0; u < kUnits; ++u) {
      eucontest::FakeStripUnit& unit = units.emplace_back(L"Varro");
      for (u32 c = 0; c < kChannels; ++c) unit.AddChannel(c);
      managers.push_back(std::make_unique<CUnitEuMan>(nullptr, nullptr, static_cast<u64>(u + 1)));
      managers.back()->Bind(&unit, &sink, node.get());
      for (int c = 0; c < kChannels; ++c) {
        CInputStripProc* s = managers.back()->Strip(c);
        std::vector<unsigned char> r(EuMeterRecordSize, 0);
        const std::uint64_t handle = reinterpret_cast<std::uintptr_t>(s->Handle());
        const std::uint32_t index = static_cast<std::uint32_t>(u * kChannels + c);
        const std::uint32_t format = 1u << 27;
        const std::uint32_t id = static_cast<std::uint32_t>(s->MeterUserId());
        std::memcpy(&r[EuMeterRecordHandleAt], &handle, 8);
        std::memcpy(&r[EuMeterRecordIndexAt], &index, 4);
        std::memcpy(&r[EuMeterRecordFormatAt], &format, 4);
        std::memcpy(&r[EuMeterRecordUserIdAt], &id, 4);
        shown.insert(shown.end(), r.begin(), r.end());
      }
    }
    inject(node->Handle(), 65, nullptr, 0, shown.data(), kUnits * kChannels, 1);
    for (int c = 0; c < kChannels; ++c)
      block.push_back({0, c + 1, -20.0f - static_cast<float>(c % 7), -12.0f, 0});
  }
  ~SBench() {
    managers.clear();
    node.reset();
    eusdk::UsePlaceForTests(eusdk::BuiltInPlace());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::string folder;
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
    b.managers[static_cast<size_t>(unit)]->OnPpmData(static_cast<u32>(b.block.size()), b.block.data());
    unit = (unit + 1) % kUnits;
  }
  state.counters["cpu%@16x25/s"] =
      benchmark::Counter(1.0 / (kBlocksPerSecond * 100.0),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StripMeterBlock);

// The floor: the block's levels and peaks copied and the clip rule applied, with no matching.
void BM_StripBlockPlainCopy(benchmark::State& state) {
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
BENCHMARK(BM_StripBlockPlainCopy);

}  // namespace
