// Meter traffic through the editor: 16 units, each delivering a block of 512 meter records (as
// one datagram of a busy unit does, 25 times a second), through the unit object and the editor
// into five sections that mark the channels they show. Beside it, a plain copy of the same
// records into a table. Counters: ns per record, heap allocations per block (there must be none),
// and the share of one 40 ms period that 16 units' blocks take.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "IKvParams.h"
#include "IPpmCallback.h"
#include "gui/editor/SectionFactory.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "platform/view/OffscreenHost.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// The counting allocator is a replacement pair: every operator new here takes its memory from
// malloc, so freeing it is right; the compiler cannot see the pair once it inlines one side.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr unsigned kUnits = 16;
constexpr unsigned kRecords = 512;

// A unit with 64 AD channels and nothing else.
class BenchParams : public IKvParams {
 public:
  unsigned GetParamCount() override { return 65; }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    if (!index) return KV_BAD_ARG;
    if (id == 0x2000000 && key < 64) {
      *index = 1 + key;
      return KV_OK;
    }
    if (id == 0x1000000 && key == 0) {
      *index = 0;
      return KV_OK;
    }
    *index = 65;
    return KV_NOT_FOUND;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= 65 || !desc) return KV_BAD_ARG;
    *desc = SParamDesc{};
    desc->paramId = index ? 0x2000000 : 0x1000000;
    desc->key = index ? index - 1 : 0;
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return KV_BAD_ARG; }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= 65) return KV_BAD_ARG;
    if (value) *value = index ? 1.0f : 0.0f;
    if (text && index == 0) *text = L"Varro";
    return KV_OK;
  }
  tKvResult SetValue(u32, float, std::wstring*, u32, bool, u8, int, bool, bool) override {
    return KV_READ_ONLY;
  }
  tKvResult CheckValue(u32, float, int) override { return KV_OK; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  unsigned RegisterParCallback(IKvParCallback*) override { return 1; }
  bool UnregisterParCallback(u32) override { return true; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }
};

// A section that shows every fifth channel of the first bank, starting at its own offset.
class MeterSection : public CEditorSection {
 public:
  MeterSection(int which, CFrame* frame, CVstEditor* editor) : CEditorSection(frame, editor), which(which) {}
  bool GetSize(CRect& rect) override {
    rect = CRect(m_origin, CPoint(100, 10));
    return true;
  }
  void Arrange(bool) override {}
  void Build() override {}
  tKvResult OnParChanged(CUnitMan*, bool, int, unsigned, float, const std::wstring*) override { return 0; }
  void OnPpmData(CUnitMan* unit) override {
    for (unsigned c = static_cast<unsigned>(which); c < kRecords; c += 5) {
      SMeterEntry& e = unit->meterA[c];
      benchmark::DoNotOptimize(e.level);
      e.used = true;
    }
  }
  void Update() override {}

 private:
  int which;
};

struct SHostSlot {
  std::unique_ptr<COffscreenHost> host;
};

std::vector<SPpmValue> Block(unsigned unit) {
  std::vector<SPpmValue> block(kRecords);
  for (unsigned i = 0; i < kRecords; ++i)
    block[i] = {0, static_cast<std::int32_t>(i + 1), -20.0f - static_cast<float>((i + unit) % 40), -6.0f, 0};
  return block;
}

void BM_MeterBlocksThroughTheEditor(benchmark::State& state) {
  CFrame::setNativePlatformFactory([](CFrame* frame, void* parent) -> IPlatformFrame* {
    auto* slot = static_cast<SHostSlot*>(parent);
    slot->host = std::make_unique<COffscreenHost>(frame);
    return slot->host.get();
  });
  const SectionFactory old =
      SetSectionFactory([](int s, CFrame* frame, CVstEditor* editor) -> CEditorSection* {
        return new MeterSection(s, frame, editor);
      });
  SHostSlot window;
  std::vector<std::unique_ptr<BenchParams>> params;
  {
    CVstEditor editor(nullptr, nullptr, nullptr, SGuiSettings{});
    editor.open(&window);
    std::vector<std::unique_ptr<CUnitMan>> units;
    std::vector<std::vector<SPpmValue>> blocks;
    for (unsigned u = 0; u < kUnits; ++u) {
      params.push_back(std::make_unique<BenchParams>());
      units.push_back(std::make_unique<CUnitMan>(&editor));
      units.back()->Attach(params.back().get());
      blocks.push_back(Block(u));
    }
    long allocations = 0;
    for (auto _ : state) {
      const long before = g_allocations.load(std::memory_order_relaxed);
      for (unsigned u = 0; u < kUnits; ++u) units[u]->OnPpmData(kRecords, blocks[u].data());
      allocations += g_allocations.load(std::memory_order_relaxed) - before;
      benchmark::ClobberMemory();
    }
    const double blocksDone = static_cast<double>(state.iterations()) * kUnits;
    state.counters["ns_per_record"] =
        benchmark::Counter(blocksDone * kRecords, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / blocksDone;
    // One iteration is what 16 units send in one 40 ms period.
    state.counters["share_of_40ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.040,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  SetSectionFactory(old);
  state.SetItemsProcessed(state.iterations() * kUnits * kRecords);
}
BENCHMARK(BM_MeterBlocksThroughTheEditor);

void BM_MeterBlocksThroughTheEditor_Floor(benchmark::State& state) {
  std::vector<std::vector<SPpmValue>> blocks;
  for (unsigned u = 0; u < kUnits; ++u) blocks.push_back(Block(u));
  std::vector<SMeterEntry> table(2048 * kUnits);
  for (auto _ : state) {
    for (unsigned u = 0; u < kUnits; ++u) {
      SMeterEntry* t = &table[u * 2048];
      for (const SPpmValue& r : blocks[u]) {
        t[r.channel - 1].level = r.level;
        t[r.channel - 1].peak = r.peak;
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kUnits * kRecords,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kUnits * kRecords);
}
BENCHMARK(BM_MeterBlocksThroughTheEditor_Floor);

}  // namespace
