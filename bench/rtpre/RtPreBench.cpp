// The routing-preset section under meter load: 16 units with 32 enabled presets each, every preset
// with four source sets of 256 rows and 256 outputs, all rows on a meter channel. One meter block
// per unit (1,024 first-bank and 256 second-bank channels) is shown through CRtPreView::OnPpmData;
// time per block beside the floor of copying the same levels into the strips' tables by hand, and
// the floor of drawing the bars that changed and show in the window. The editor is shown in a
// window of 1600 x 1200 scrolled to the section, as a user sees it: the back buffer holds only the
// visible area. Steady blocks (levels change, the metered rows do not) must not lay any strip out
// anew.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/EditorTestSupport.h"
#include "gui/monitor/RtPreStrip.h"
#include "gui/monitor/RtPreView.h"
#include "gui/toolkit/PpmScale.h"
#include "guiunits/GuiUnits.h"

namespace {

using edtest::FakeParams;
using edtest::FakePpmCntl;

constexpr unsigned kUnits = 16;
constexpr unsigned kPresets = 32;
constexpr unsigned kSets = CRtPreStrip::kSets;
constexpr unsigned kRows = CRtPreStrip::kRows;
constexpr u32 kEnabled = 0x210000;
constexpr u32 kSort = 0x210001;
constexpr CCoord kWindowWidth = 1600, kWindowHeight = 1200;

// The tests' parameter set with every preset row present and a keyed look-up, so that building
// 40,000 rows per unit does not dominate the set-up.
class CPresetUnit : public FakeParams {
 public:
  CPresetUnit() {
    meters = &m_meters;
    Add(0x1000028, 0, 1, 99);
    Add(0x1000038, 0, 0, 0, L"Unit");
    for (unsigned p = 0; p < kPresets; ++p) Add(kEnabled, p, 1);
    for (unsigned p = 0; p < kPresets; ++p) {
      Add(kSort, p, float(p), 255);
      Add(CRtPreStrip::kNameId, p, 0, 0, L"Preset " + std::to_wstring(p + 1));
      rows[Add(CRtPreStrip::kSelectedId, p, 0, 4)].desc.min = 0;
      Add(CRtPreStrip::kActiveId, p, 1, 4);
      for (unsigned s = 0; s < kSets; ++s) {
        Add(CRtPreStrip::kSetNameId, p * 4 + s, 0, 0, L"Set " + std::to_wstring(s + 1));
        for (unsigned k = 0; k < CRtPreStrip::kTriggers; ++k) {
          Add(CRtPreStrip::kTriggerId, p * 16 + s * 4 + k, k < 2 ? 1.f : 0.f, 8);
          Add(CRtPreStrip::kTriggerStateId, p * 16 + s * 4 + k, 0);
        }
      }
      // Outputs on second-bank channels 1..256, source set s row r on first-bank channel
      // s * 256 + r + 1.
      for (unsigned r = 0; r < kRows; ++r) Add(CRtPreStrip::kOutputId, p * 256 + r, float(r + 1), 2048);
      for (unsigned s = 0; s < kSets; ++s)
        for (unsigned r = 0; r < kRows; ++r)
          Add(CRtPreStrip::kSourceId, p * 1024 + s * 256 + r, float(s * 256 + r + 1), 2048);
    }
    for (u32 i = 0; i < rows.size(); ++i) m_index.emplace(Key(rows[i].desc.paramId, rows[i].desc.key), i);
  }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    if (!index) return KV_BAD_ARG;
    auto it = m_index.find(Key(id, key));
    *index = it == m_index.end() ? GetParamCount() : it->second;
    return it == m_index.end() ? KV_NOT_FOUND : KV_OK;
  }

 private:
  static u64 Key(u32 id, u32 key) { return (u64(id) << 32) | key; }
  FakePpmCntl m_meters;
  std::unordered_map<u64, u32> m_index;
};

// One unit's meter block: levels moving from tick to tick.
void FillBlock(CUnitMan* unit, unsigned tick) {
  for (unsigned c = 0; c < kSets * kRows; ++c) {
    unit->meterA[c].level = -60.0f + float((c * 7 + tick) % 60);
    unit->meterA[c].peak = unit->meterA[c].level + 3;
    unit->meterA[c].used = false;
  }
  for (unsigned c = 0; c < kRows; ++c) {
    unit->meterB[c].level = -50.0f + float((c * 5 + tick) % 50);
    unit->meterB[c].peak = unit->meterB[c].level + 3;
    unit->meterB[c].used = false;
  }
}

// An editor in a window-sized view of an off-screen frame with the real routing-preset section
// for 16 units.
struct SBench {
  SBench() {
    edtest::InstallOffscreenPlatform();
    for (unsigned u = 0; u < kUnits; ++u) {
      params.push_back(std::make_unique<CPresetUnit>());
      wchar_t name[16];
      swprintf(name, 16, L"BENCH%02u", u);
      inventory.entries.push_back({name, USTATE_READY, params.back().get()});
    }
    editor = std::make_unique<CVstEditor>(&host, &inventory, &profiles, edtest::Settings());
    editor->open(&window);
    editor->Idle();
    for (unsigned u = 0; u < editor->GetUnitCount(); ++u) units.push_back(editor->GetUnit(u)->unit.get());
    view = dynamic_cast<CRtPreView*>(editor->GetSection(SEC_PRESETS));
    // The first block sizes the meter rows (a layout per strip); later blocks only move levels.
    for (CUnitMan* unit : units) {
      FillBlock(unit, 0);
      if (view) view->OnPpmData(unit);
    }
    editor->Idle();
    // The window: its back buffer holds what it shows, the section's top left corner and what
    // fits in 1600 x 1200 px from there, painted.
    CFrame* frame = view ? view->GetFrame() : nullptr;
    if (frame && window.host) {
      window.host->setVisibleAreaOnly(true);
      window.host->setVisibleSize(CPoint(kWindowWidth, kWindowHeight));
      CRect section;
      view->GetSize(section);
      frame->setScrollPosition(section.getTopLeft());
      window.host->render();
    }
  }
  ~SBench() { editor->close(); }
  bool Ready() const {
    if (!view || units.size() != kUnits || view->GetStripCount() != kUnits * kPresets) return false;
    CRtPreStrip* s = view->GetStrip(0);
    return s && s->GetOutputMeters() && s->GetOutputMeters()->GetMeters() &&
           s->GetOutputMeters()->GetMeters()->GetCount() == kRows;
  }
  unsigned Layouts() const {
    unsigned n = 0;
    for (unsigned i = 0; i < view->GetStripCount(); ++i) n += view->GetStrip(i)->GetLayoutCount();
    return n;
  }
  edtest::SHostSlot window;
  edtest::RecordingHost host;
  guiunits::CFakeInvent inventory;
  guiunits::CFakeProfMan profiles;
  std::vector<std::unique_ptr<CPresetUnit>> params;
  std::unique_ptr<CVstEditor> editor;
  std::vector<CUnitMan*> units;
  CRtPreView* view = nullptr;
};

void ShareOf40ms(benchmark::State& state) {
  // One iteration is one unit's block; 16 of them arrive every 40 ms.
  state.counters["share_of_40ms_16_units"] = benchmark::Counter(
      double(state.iterations()) * 0.040 / kUnits, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RtPreMeterBlock(benchmark::State& state) {
  SBench b;
  if (!b.Ready()) {
    state.SkipWithError("the routing-preset section was not built");
    return;
  }
  const unsigned layouts = b.Layouts();
  CFrame* frame = b.view->GetFrame();
  CDrawContext* back = frame ? frame->getBackBuffer() : nullptr;
  if (!back) {
    state.SkipWithError("the window has no back buffer");
    return;
  }
  back->takeDamage();
  unsigned tick = 0, u = 0;
  double drawn = 0;
  for (auto _ : state) {
    if (u == 0) ++tick;
    CUnitMan* unit = b.units[u];
    FillBlock(unit, tick);
    b.view->OnPpmData(unit);
    // What the block drew, as the window's flush takes it.
    drawn += back->takeDamage().isEmpty() ? 0 : 1;
    u = (u + 1) % kUnits;
  }
  ShareOf40ms(state);
  state.counters["layouts_in_run"] = double(b.Layouts() - layouts);
  state.counters["frame_width"] = frame->getWidth();
  // The share of blocks that drew into the window.
  state.counters["drawn"] = drawn / double(state.iterations());
  if (b.Layouts() != layouts) state.SkipWithError("a steady block laid strips out anew");
}
BENCHMARK(BM_RtPreMeterBlock)->Unit(benchmark::kMicrosecond);

// The first floor: the same block filled, its levels copied into 32 presets' tables by hand and the
// bars whose level changed listed for drawing.
struct STables {
  float sources[kSets][kRows];
  float outputs[kRows];
  std::vector<u16> changed[kSets + 1];
};

void CopyAndList(CUnitMan* unit, std::array<STables, kPresets>& tables) {
  for (STables& t : tables) {
    for (unsigned s = 0; s < kSets; ++s) {
      t.changed[s].clear();
      for (unsigned r = 0; r < kRows; ++r) {
        const float level = unit->meterA[s * kRows + r].level;
        if (t.sources[s][r] == level) continue;
        t.sources[s][r] = level;
        t.changed[s].push_back(static_cast<u16>(r));
      }
    }
    t.changed[kSets].clear();
    for (unsigned r = 0; r < kRows; ++r) {
      const float level = unit->meterB[r].level;
      if (t.outputs[r] == level) continue;
      t.outputs[r] = level;
      t.changed[kSets].push_back(static_cast<u16>(r));
    }
  }
}

std::vector<std::array<STables, kPresets>> MakeTables() {
  std::vector<std::array<STables, kPresets>> tables(kUnits);
  for (auto& unit : tables)
    for (STables& t : unit) {
      std::fill(&t.sources[0][0], &t.sources[0][0] + kSets * kRows, CRtPreStrip::kFloor);
      std::fill(t.outputs, t.outputs + kRows, CRtPreStrip::kFloor);
      for (auto& c : t.changed) c.reserve(kRows);
    }
  return tables;
}

void BM_RtPreMeterBlock_Floor(benchmark::State& state) {
  SBench b;
  if (!b.Ready()) {
    state.SkipWithError("the routing-preset section was not built");
    return;
  }
  auto tables = MakeTables();
  unsigned tick = 0, u = 0;
  for (auto _ : state) {
    if (u == 0) ++tick;
    CUnitMan* unit = b.units[u];
    FillBlock(unit, tick);
    CopyAndList(unit, tables[u]);
    benchmark::DoNotOptimize(tables[u].data());
    benchmark::ClobberMemory();
    u = (u + 1) % kUnits;
  }
  ShareOf40ms(state);
}
BENCHMARK(BM_RtPreMeterBlock_Floor)->Unit(benchmark::kMicrosecond);

// The second floor: the bars listed by the first that lie in the window drawn, one 1 px column each
// from the skin's lit and dim meter bitmaps at their place, when their pixel extent changed, into
// a drawing surface of the window's size. Only the drawing is timed.
void BM_RtPreMeterBlock_FloorDraw(benchmark::State& state) {
  SBench b;
  if (!b.Ready()) {
    state.SkipWithError("the routing-preset section was not built");
    return;
  }
  CFrame* frame = b.view->GetFrame();
  CDrawContext* back = frame ? frame->getBackBuffer() : nullptr;
  auto surface = owned(COffscreenContext::create(kWindowWidth, kWindowHeight, 1.0));
  CDrawContext* context = surface.get();
  CBitmap* lit = b.editor->BmpMeterTLit.get();
  CBitmap* dim = b.editor->BmpMeterTDim.get();
  if (!back || !context || !lit || !dim) {
    state.SkipWithError("no drawing surface or meter bitmaps");
    return;
  }
  const CRect window = back->getSurfaceRect();
  context->setOrigin(window.getTopLeft());
  auto tables = MakeTables();
  // Where each preset's arrays lie, whether they show in the window, and the extents they show.
  struct SArrays {
    CPoint at[kSets + 1];
    bool shown[kSets + 1];
    float drawn[kSets + 1][kRows];
  };
  std::vector<std::array<SArrays, kPresets>> arrays(kUnits);
  for (unsigned u = 0; u < kUnits; ++u)
    for (unsigned p = 0; p < kPresets; ++p) {
      CRtPreStrip* strip = b.view->GetStrip(u * kPresets + p);
      for (unsigned g = 0; g <= kSets; ++g) {
        CKvPpmMultiGrp* group = g < kSets ? strip->GetSourceMeters(g) : strip->GetOutputMeters();
        const CRect r = group->GetMeters()->getViewSize();
        arrays[u][p].at[g] = r.getTopLeft();
        arrays[u][p].shown[g] = r.rectOverlap(window);
        std::fill(arrays[u][p].drawn[g], arrays[u][p].drawn[g] + kRows, 24.0f);
      }
    }
  const float fullScale = PpmDbToPos(-73.f);
  double bars = 0;
  unsigned tick = 0, u = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (u == 0) ++tick;
    CUnitMan* unit = b.units[u];
    FillBlock(unit, tick);
    CopyAndList(unit, tables[u]);
    state.ResumeTiming();
    CRect clip;
    context->getClipRect(clip);
    context->setClipRect(window);
    for (unsigned p = 0; p < kPresets; ++p) {
      const STables& t = tables[u][p];
      SArrays& a = arrays[u][p];
      for (unsigned g = 0; g <= kSets; ++g) {
        if (!a.shown[g]) continue;
        const float* levels = g < kSets ? t.sources[g] : t.outputs;
        for (u16 r : t.changed[g]) {
          const float v = std::min(24.0f, std::trunc(PpmDbToPos(levels[r]) / fullScale * 24.0f + 0.5f));
          float& drawn = a.drawn[g][r];
          if (v == drawn) continue;
          const double x = a.at[g].x + (r % 128) + (r % 128) / 16, y = a.at[g].y + (r / 128) * 25;
          if (v < drawn) lit->draw(context, CRect(x, y + v, x + 1, y + 24), CPoint(0, v));
          if (v > drawn) dim->draw(context, CRect(x, y, x + 1, y + v));
          drawn = v;
          ++bars;
        }
      }
    }
    context->setClipRect(clip);
    u = (u + 1) % kUnits;
  }
  ShareOf40ms(state);
  state.counters["bars_drawn"] = bars / double(state.iterations());
}
BENCHMARK(BM_RtPreMeterBlock_FloorDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
