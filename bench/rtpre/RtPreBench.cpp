// The routing-preset section under meter load: 16 units with 32 enabled presets each, every preset
// with four source sets of 256 rows and 256 outputs, all rows on a meter channel. One meter block
// per unit (1,024 first-bank and 256 second-bank channels) is shown through CRtPreView::OnPpmData;
// time per block beside the floor of copying the same levels into the strips' tables by hand (taken
// side by side from the unit's table once per block, as the section does), and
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

#include "bench/Need.h"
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
  if (!kvbench::Need(state, b.Ready(), "the routing-preset section was not built")) return;
  const unsigned layouts = b.Layouts();
  CFrame* frame = b.view->GetFrame();
  CDrawContext* back = frame ? frame->getBackBuffer() : nullptr;
  if (!kvbench::Need(state, back != nullptr, "the window has no back buffer")) return;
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

// Where each preset's meter arrays lie (source sets, then the outputs) and whether they show in
// the window: only the bars of those need drawing when their level changes.
struct SPlace {
  CPoint at[kSets + 1];
  bool shown[kSets + 1];
};
using tPlaces = std::vector<std::array<SPlace, kPresets>>;

tPlaces Places(SBench& b, const CRect& window) {
  tPlaces places(kUnits);
  for (unsigned u = 0; u < kUnits; ++u)
    for (unsigned p = 0; p < kPresets; ++p) {
      CRtPreStrip* strip = b.view->GetStrip(u * kPresets + p);
      for (unsigned g = 0; g <= kSets; ++g) {
        CKvPpmMultiGrp* group = g < kSets ? strip->GetSourceMeters(g) : strip->GetOutputMeters();
        const CRect r = group->GetMeters()->getViewSize();
        places[u][p].at[g] = r.getTopLeft();
        places[u][p].shown[g] = r.rectOverlap(window);
      }
    }
  return places;
}

// The window's area as the frame's back buffer holds it; empty without one.
CRect WindowOf(SBench& b) {
  CFrame* frame = b.view->GetFrame();
  CDrawContext* back = frame ? frame->getBackBuffer() : nullptr;
  return back ? back->getSurfaceRect() : CRect();
}

// The first floor: the same block filled, the unit's levels taken side by side once, then copied
// into 32 presets' tables by hand and the changed bars of the arrays in the window listed for
// drawing.
struct STables {
  float sources[kSets][kRows];
  float outputs[kRows];
  u16 changed[kSets + 1][kRows];
  unsigned changedCount[kSets + 1];
};

// The block's levels side by side: the source sets' channels, then the outputs'.
struct SLevels {
  float sources[kSets * kRows];
  float outputs[kRows];
};

void CopyAndList(CUnitMan* unit, SLevels& taken, std::array<STables, kPresets>& tables,
                 const std::array<SPlace, kPresets>& places) {
  for (unsigned c = 0; c < kSets * kRows; ++c) taken.sources[c] = unit->meterA[c].level;
  for (unsigned c = 0; c < kRows; ++c) taken.outputs[c] = unit->meterB[c].level;
  auto copy = [](const float* from, float* to, bool shown, u16* changed, unsigned& count) {
    unsigned n = 0;
    if (shown) {
      for (unsigned r = 0; r < kRows; ++r) {
        const float level = from[r];
        if (to[r] == level) continue;
        to[r] = level;
        changed[n++] = static_cast<u16>(r);
      }
    } else {
      std::copy_n(from, kRows, to);
    }
    count = n;
  };
  for (unsigned p = 0; p < kPresets; ++p) {
    STables& t = tables[p];
    for (unsigned s = 0; s < kSets; ++s)
      copy(&taken.sources[s * kRows], t.sources[s], places[p].shown[s], t.changed[s], t.changedCount[s]);
    copy(taken.outputs, t.outputs, places[p].shown[kSets], t.changed[kSets], t.changedCount[kSets]);
  }
}

std::vector<std::array<STables, kPresets>> MakeTables() {
  std::vector<std::array<STables, kPresets>> tables(kUnits);
  for (auto& unit : tables)
    for (STables& t : unit) {
      std::fill(&t.sources[0][0], &t.sources[0][0] + kSets * kRows, CRtPreStrip::kFloor);
      std::fill(t.outputs, t.outputs + kRows, CRtPreStrip::kFloor);
      std::fill(t.changedCount, t.changedCount + kSets + 1, 0u);
    }
  return tables;
}

void BM_RtPreMeterBlock_Floor(benchmark::State& state) {
  SBench b;
  if (!kvbench::Need(state, b.Ready(), "the routing-preset section was not built")) return;
  const tPlaces places = Places(b, WindowOf(b));
  auto tables = MakeTables();
  auto taken = std::make_unique<SLevels>();
  unsigned tick = 0, u = 0;
  for (auto _ : state) {
    if (u == 0) ++tick;
    CUnitMan* unit = b.units[u];
    FillBlock(unit, tick);
    CopyAndList(unit, *taken, tables[u], places[u]);
    benchmark::DoNotOptimize(tables[u].data());
    benchmark::ClobberMemory();
    u = (u + 1) % kUnits;
  }
  ShareOf40ms(state);
}
BENCHMARK(BM_RtPreMeterBlock_Floor)->Unit(benchmark::kMicrosecond);

// The skin's thin meter bitmap in every column of an array of 256 meters (two rows of blocks
// 25 px apart), so that the bars of a whole array are copied from it in one pass.
SharedPointer<CBitmap> ArrayBitmap(CFrame* frame, CBitmap* bar) {
  constexpr CCoord kWidth = 8 * 16 + 7;
  const CCoord height = bar->getHeight();
  auto context = owned(COffscreenContext::create(frame, kWidth, height + 25));
  if (!context) return nullptr;
  for (CCoord y : {CCoord(0), CCoord(25)})
    for (CCoord x = 0; x < kWidth; ++x) bar->draw(context.get(), CRect(x, y, x + 1, y + height));
  return context->getBitmap();
}

// The second floor: the bars listed by the first whose pixel extent changed drawn into a drawing
// surface of the window's size, the lit parts of an array's bars in one copy and their unlit parts
// in another, from bitmaps of a whole array of the skin's lit and dim meter columns made
// beforehand. Only the drawing is timed. (The drawing context copies such whole-pixel rects
// straight between the images, here as for the section.)
void BM_RtPreMeterBlock_FloorDraw(benchmark::State& state) {
  SBench b;
  if (!kvbench::Need(state, b.Ready(), "the routing-preset section was not built")) return;
  CFrame* frame = b.view->GetFrame();
  auto surface = owned(COffscreenContext::create(kWindowWidth, kWindowHeight, 1.0));
  CDrawContext* context = surface.get();
  CBitmap* bar = b.editor->BmpMeterTLit.get();
  CBitmap* barDim = b.editor->BmpMeterTDim.get();
  const CRect window = WindowOf(b);
  if (!kvbench::Need(state, !window.isEmpty() && context && bar && barDim,
                     "no drawing surface or meter bitmaps"))
    return;
  SharedPointer<CBitmap> lit = ArrayBitmap(frame, bar), dim = ArrayBitmap(frame, barDim);
  if (!kvbench::Need(state, lit && dim, "no array bitmaps")) return;
  context->setOrigin(window.getTopLeft());
  const tPlaces places = Places(b, window);
  auto tables = MakeTables();
  auto taken = std::make_unique<SLevels>();
  // The extents the shown bars have on the surface.
  std::vector<std::array<std::array<std::array<float, kRows>, kSets + 1>, kPresets>> drawn(kUnits);
  for (auto& unit : drawn)
    for (auto& preset : unit)
      for (auto& array : preset) array.fill(24.0f);
  std::vector<CRect> litRects(kRows), dimRects(kRows);
  const float fullScale = PpmDbToPos(-73.f);
  double bars = 0;
  unsigned tick = 0, u = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (u == 0) ++tick;
    CUnitMan* unit = b.units[u];
    FillBlock(unit, tick);
    CopyAndList(unit, *taken, tables[u], places[u]);
    state.ResumeTiming();
    CRect clip;
    context->getClipRect(clip);
    context->setClipRect(window);
    for (unsigned p = 0; p < kPresets; ++p) {
      const STables& t = tables[u][p];
      const SPlace& place = places[u][p];
      for (unsigned g = 0; g <= kSets; ++g) {
        if (!place.shown[g]) continue;
        const float* levels = g < kSets ? t.sources[g] : t.outputs;
        float* extents = drawn[u][p][g].data();
        const CPoint at = place.at[g];
        size_t nLit = 0, nDim = 0;
        for (unsigned k = 0; k < t.changedCount[g]; ++k) {
          const u16 r = t.changed[g][k];
          const float v = std::min(24.0f, std::trunc(PpmDbToPos(levels[r]) / fullScale * 24.0f + 0.5f));
          float& was = extents[r];
          if (v == was) continue;
          const double x = at.x + (r % 128) + (r % 128) / 16, y = at.y + (r / 128) * 25;
          if (v < was) litRects[nLit++] = CRect(x, y + v, x + 1, y + 24);
          if (v > was) dimRects[nDim++] = CRect(x, y, x + 1, y + v);
          was = v;
        }
        if (nLit) context->drawBitmapRects(lit, litRects.data(), nLit, at);
        if (nDim) context->drawBitmapRects(dim, dimRects.data(), nDim, at);
        bars += double(nLit + nDim);
      }
    }
    context->setClipRect(clip);
    u = (u + 1) % kUnits;
  }
  ShareOf40ms(state);
  state.counters["bar_parts_drawn"] = bars / double(state.iterations());
}
BENCHMARK(BM_RtPreMeterBlock_FloorDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
