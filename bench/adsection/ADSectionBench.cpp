// The AD converter section under meter load: 16 units of 16 AD channels, one meter block per
// unit every 40 ms shown through CADView::OnPpmData into the frame's back buffer (time per tick
// of all 16 units), and the editor's idle pass after every fader of the section moved (the
// redraw of what changed).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "IPpmCntl.h"
#include "UnitEntry.h"
#include "bench/Need.h"
#include "gui/editor/ADView.h"
#include "gui/editor/SectionFactory.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "platform/view/OffscreenHost.h"

namespace {

constexpr unsigned kUnits = 16;
constexpr unsigned kChannels = 16;

// A converter with 16 AD channels in Mic mode: presence, mode, the three gains and a name per
// channel.
class BenchParams : public IKvParams {
 public:
  // The model row comes first because GetValue tells it by index 0. Six rows per channel follow,
  // so channel c starts at index 1 + 6 * c (channel 2 at 13), and the table ends with 1 + 16 * 6 =
  // 97 rows.
  BenchParams() {
    Add(0x1000000, 0, 0, 0, VT_STRING);  // model "Varro"
    for (u32 c = 0; c < kChannels; ++c) {
      Add(0x2000000, c, 1, 1, VT_INT);
      Add(0x10008, c, 1, 2, VT_LIST);
      Add(0x10010, c, 30, 60, VT_FLOAT);
      Add(0x10011, c, 10, 40, VT_FLOAT);
      // Add returns a reference into the row vector, so it is used at once: the next Add may move
      // the rows.
      Add(0x10048, c, 18, 30, VT_FLOAT).softMin = 9;
      Add(0x100010, c, 0, 0, VT_STRING);
    }
  }
  unsigned GetParamCount() override { return static_cast<unsigned>(m_rows.size()); }
  // Searches the rows in order for the pair of id and key. When nothing matches, the index is set
  // to the row count, which GetParamDesc, GetValue and CheckValue refuse as out of range.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    for (u32 i = 0; i < m_rows.size(); ++i)
      if (m_rows[i].desc.paramId == id && m_rows[i].desc.key == key) {
        *index = i;
        return KV_OK;
      }
    *index = GetParamCount();
    return KV_NOT_FOUND;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= m_rows.size()) return KV_BAD_ARG;
    *desc = m_rows[index].desc;
    return KV_OK;
  }
  std::string GetParamName(u32) override { return "Gain"; }
  tKvResult GetParamAux(u32, int*) override { return KV_BAD_ARG; }
  // Either output may be null when the caller wants only the other. The text depends on the index
  // alone: the model's name for row 0, the same short name for the rest.
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= m_rows.size()) return KV_BAD_ARG;
    if (value) *value = m_rows[index].value;
    if (text) *text = index == 0 ? L"Varro" : L"In";
    return KV_OK;
  }
  // Every write is refused, so the rows keep the values the constructor gave them through all
  // iterations.
  tKvResult SetValue(u32, float, std::wstring*, u32, bool, u8, int, bool, bool) override {
    return KV_READ_ONLY;
  }
  tKvResult CheckValue(u32 index, float, int) override { return index < m_rows.size() ? KV_OK : KV_BAD_ARG; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  // The callback is not kept, so no parameter change is ever reported from here.
  unsigned RegisterParCallback(IKvParCallback*) override { return 1; }
  bool UnregisterParCallback(u32) override { return true; }
  IPpmCntl* GetPpmCntl() override { return &m_ppm; }

 private:
  struct SRow {
    SParamDesc desc;
    float value = 0;
  };
  // Accepts meter requests but delivers nothing: the only levels are those the benchmark writes
  // into the units itself.
  class CPpm : public IPpmCntl {
   public:
    HRESULT SetMeterTarget(std::wstring, int) override { return 0; }
    HRESULT SubscribeMeter(bool, u32) override { return 0; }
    u32 RegisterPpmCallback(IPpmCallback*) override { return 1; }
    bool UnregisterPpmCallback(u32) override { return true; }
  };
  // The value types other than VT_FLOAT step by whole numbers. The soft maximum starts equal to
  // the maximum, and the caller may adjust the returned description.
  SParamDesc& Add(u32 id, u32 key, float value, float max, u32 type) {
    SRow r;
    r.desc.paramId = id;
    r.desc.key = key;
    r.desc.valueType = type;
    r.desc.max = r.desc.softMax = max;
    r.desc.step = type == VT_FLOAT ? 0.1f : 1.0f;
    r.value = value;
    m_rows.push_back(r);
    return m_rows.back().desc;
  }
  std::vector<SRow> m_rows;
  CPpm m_ppm;
};

// The inventory's face with a fixed list of ready units.
class BenchInvent : public IKvInvent {
 public:
  HRESULT GetUnitState(std::wstring, int* state) override {
    *state = USTATE_READY;
    return S_OK;
  }
  int GetUnitCount() override { return static_cast<int>(entries.size()); }
  int GetDeviceCount() override { return 0; }
  SDevInfo* GetDevice(unsigned) override { return nullptr; }
  // Hands out the vector's own storage, so entries must not grow while a caller still holds the
  // list. SBench fills it before it makes the editor.
  HRESULT GetUnits(int* count, SUnitEntry** list) override {
    *count = static_cast<int>(entries.size());
    *list = entries.data();
    return S_OK;
  }
  unsigned RegisterInventCallback(IKvInventCallback*) override { return 1; }
  HRESULT UnregisterInventCallback(unsigned) override { return S_OK; }
  unsigned RegisterMessageSink(IKvMessages*, bool) override { return 0; }
  HRESULT UnregisterMessageSink(int) override { return S_OK; }
  std::vector<SUnitEntry> entries;
};

// A profile manager with no active monitor and nothing to hand out: parameters, groups and
// configuration are all null.
class BenchProfiles : public IKvProfMan {
 public:
  HRESULT SetMonitorActive(unsigned, bool, int) override { return S_OK; }
  HRESULT FreezeMonitor(unsigned, bool) override { return S_OK; }
  bool IsMonitorActive(unsigned) override { return false; }
  IKvParams* GetMonitorParams(unsigned) override { return nullptr; }
  IKvGroups* GetGroups() override { return nullptr; }
  IKvGulmoConfig* GetGulmoConfig() override { return nullptr; }
};

// Passed to the editor as its parent window; the platform factory puts the off-screen host here,
// where SBench can reach it.
struct SHostSlot {
  std::unique_ptr<COffscreenHost> host;
};

// An editor on an off-screen frame with the real AD section for 16 converters.
struct SBench {
  SBench() {
    // Must be set before open, which needs a host for its frame. The factory casts the parent
    // pointer without a check, so any frame opened while it is set must get an SHostSlot as its
    // parent.
    CFrame::setNativePlatformFactory([](CFrame* frame, void* parent) -> IPlatformFrame* {
      auto* slot = static_cast<SHostSlot*>(parent);
      slot->host = std::make_unique<COffscreenHost>(frame);
      return slot->host.get();
    });
    for (unsigned u = 0; u < kUnits; ++u) {
      params.push_back(std::make_unique<BenchParams>());
      // The entry holds a plain pointer; it stays good while params grows, because each
      // BenchParams has its own allocation.
      inventory.entries.push_back({L"BENCH" + std::to_wstring(u), USTATE_READY, params.back().get()});
    }
    editor = std::make_unique<CVstEditor>(nullptr, &inventory, &profiles, SGuiSettings{});
    editor->open(&window);
    // Plain pointers to units the editor owns, not to be used once it is gone.
    for (unsigned u = 0; u < editor->GetUnitCount(); ++u) units.push_back(editor->GetUnit(u)->unit.get());
    // Null when the section is missing or of another type; the benchmarks check this before they
    // measure.
    view = dynamic_cast<CADView*>(editor->GetSection(SEC_AD));
    // The first full draw is done here, so that it does not count in the timed loops.
    window.host->renderAll();
  }
  // Closes the editor while the host, inventory, profiles and parameters still exist. Members go
  // in reverse order of declaration, so the editor must stay declared after all it points to.
  ~SBench() { editor->close(); }
  SHostSlot window;
  BenchInvent inventory;
  BenchProfiles profiles;
  std::vector<std::unique_ptr<BenchParams>> params;
  std::unique_ptr<CVstEditor> editor;
  std::vector<CUnitMan*> units;
  CADView* view = nullptr;
};

// Writes the levels straight into each unit's meterA and then calls OnPpmData, as one meter block
// per unit. The counter is the inverted rate, time / (iterations * 0.040): a tick of 2 ms gives
// 0.05 of the 40 ms available.
void BM_MeterTickOf16Units(benchmark::State& state) {
  SBench b;
  // Expects 16 * 16 = 256 strips; with fewer, the time would not be that of the full section.
  if (!kvbench::Need(state, b.view && b.view->GetStripCount() == kUnits * kChannels,
                     "the AD section was not built"))
    return;
  unsigned tick = 0;
  for (auto _ : state) {
    ++tick;
    for (CUnitMan* unit : b.units) {
      for (unsigned c = 0; c < kChannels; ++c) {
        // The remainder runs from 0 to 59, so levels stay between -60 and -1. At tick 1, channel
        // 10 gets 71 % 60 = 11, so -49. Each level differs from the one a tick before, so there is
        // always a change to show.
        unit->meterA[c].level = -60.0f + static_cast<float>((c * 7 + tick) % 60);
        unit->meterA[c].peak = unit->meterA[c].level + 3;
      }
      b.view->OnPpmData(unit);
    }
  }
  // The time per iteration is the time of one tick of all 16 units.
  state.counters["share_of_40ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.040,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeterTickOf16Units)->Unit(benchmark::kMillisecond);

// Times the idle pass alone: the faders are moved while the clock is stopped.
void BM_IdlePassAfterEveryFaderMoved(benchmark::State& state) {
  SBench b;
  if (!kvbench::Need(state, b.view && b.view->GetStripCount() == kUnits * kChannels,
                     "the AD section was not built"))
    return;
  float v = 20;
  for (auto _ : state) {
    state.PauseTiming();
    // Climbs by 0.5 up to 40.5, then starts again at 20, so every pass sets a value other than the
    // last and leaves something to redraw.
    v = v > 40 ? 20 : v + 0.5f;
    // Sets the faders on the strips directly, since BenchParams refuses writes; an index without a
    // strip is passed over.
    for (unsigned i = 0; i < b.view->GetStripCount(); ++i)
      if (CADStrip* s = b.view->GetStrip(i)) s->GetFaderStrip()->SetValue(v, 0, true);
    state.ResumeTiming();
    b.editor->Idle();
  }
}
BENCHMARK(BM_IdlePassAfterEveryFaderMoved)->Unit(benchmark::kMillisecond);

}  // namespace
