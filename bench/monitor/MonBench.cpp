// The monitor section under meter load: 16 monitors, each with a 9.1.6 speaker set and eight
// stereo input sets as sources (source mix shown), over the real profile manager. One meter block
// of the profile unit (a 25 Hz stream) is shown through CMonView::OnPpmData; time per block beside
// a plain copy of the same levels. And one band change in the speaker-EQ pane (design, 475-point
// evaluation, total) beside redesigning all 18 band slots.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "DevInfo.h"
#include "UnitRecord.h"
#include "app/profile/ProfileManager.h"
#include "bench/Need.h"
#include "editor/EditorTestSupport.h"
#include "gui/monitor/MonStrip.h"
#include "gui/monitor/MonView.h"
#include "gui/monitor/SpkEq.h"
#include "guiunits/GuiUnits.h"
#include "monitor/MonitorStudio.h"
#include "platform/loop/ManualLoop.h"

namespace {

constexpr unsigned kMonitors = 16;
constexpr unsigned kSources = 8;
constexpr int kStereo = 0x20, kNine16 = 0x73, kMulti = 0x80;
constexpr unsigned kLevelSteps = 60;  // the blocks' levels repeat after this many blocks

struct SBench : montest::SMonitorStudio {
  SBench() {
    u32 channel = 1;
    for (unsigned m = 0; m < kMonitors; ++m) {
      const int set = Set(L"Speakers", GT_OUTPUT_SET, kNine16, 16, channel);
      std::vector<int> sources;
      for (unsigned s = 0; s < kSources; ++s)
        sources.push_back(Set(L"Source", GT_INPUT_SET, kStereo, 2, 1 + 2 * s));
      const int monitor = Refs(L"Monitor", GT_OUTPUTS, static_cast<int>(m), {set});
      Refs(L"Sources", GT_SOURCES, static_cast<int>(m), sources);
      monitors.push_back(monitor);
      sets.push_back(set);
    }
    profile->SetProfileUnit(studio.ByModel(L"Selva").Serial(), false, 0);
    profile->SetMonitorActive(0, true, 0);
    IKvParams* p = profile->GetMonitorParams(0);
    for (unsigned m = 0; m < kMonitors; ++m) {
      SGroup* g = profile->GetGroup(monitors[m], nullptr);
      p->SetValue(g->elements[0].rowActive, 1, nullptr, 0, false, 0, 0, false, false);
      u32 row = 0;
      if (p->FindParam(CMonStrip::kShowSourceMix, m, &row) == KV_OK)
        p->SetValue(row, 1, nullptr, 0, false, 0, 0, false, false);
    }
    // The first monitor's first speaker: bass management and 16 user bands.
    for (int b : {0, 1}) profile->AddEqBand(static_cast<unsigned>(sets[0]), 0, b);
    for (int i = 0; i < 16; ++i) profile->AddEqBand(static_cast<unsigned>(sets[0]), 0, -1);
    editor = std::make_unique<CVstEditor>(&host, &inventory, profile.get(), edtest::Settings());
    editor->open(&window);
    Settle();
    view = dynamic_cast<CMonView*>(editor->GetSection(SEC_MONITOR));
    unit = editor->FindProfileUnit();
  }
  ~SBench() {
    if (editor) editor->close();
    editor.reset();
    Settle();
  }
  void Settle() {
    if (CManualLoop* loop = CManualLoop::Installed()) loop->RunPending();
  }
  int Set(const wchar_t* name, unsigned type, int format, unsigned count, u32 first) {
    const int id = profile->AddGroup(name, type, format, 0, 0, 0, false);
    for (u32 i = 0; i < count; ++i) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = first + i;
      profile->SetElement(static_cast<unsigned>(id), i, &e, false);
    }
    return id;
  }
  int Refs(const wchar_t* name, unsigned type, int number, const std::vector<int>& refs) {
    const int id = profile->AddGroup(name, type, kMulti, 0, 16, number, false);
    for (int r : refs) {
      SElement e;
      e.kind = EK_GROUP;
      e.ref = static_cast<u32>(r);
      profile->AddElement(static_cast<unsigned>(id), &e, false);
    }
    return id;
  }
  void Fill(unsigned tick) {
    for (unsigned c = 0; c < 256; ++c) {
      unit->meterA[c].level = unit->meterB[c].level = -60.0f + float((c * 7 + tick) % kLevelSteps);
      unit->meterA[c].peak = unit->meterB[c].peak = unit->meterA[c].level + 3;
      unit->meterA[c].used = unit->meterB[c].used = false;
    }
  }
  bool Ready() const { return view && unit && view->GetStripCount() == kMonitors; }

  edtest::SHostSlot window;
  edtest::RecordingHost host;
  std::unique_ptr<CVstEditor> editor;
  std::vector<int> monitors, sets;
  CMonView* view = nullptr;
  CUnitMan* unit = nullptr;
};

void BM_MonitorMeterBlock(benchmark::State& state) {
  SBench b;
  if (!kvbench::Need(state, b.Ready(), "monitor section not built")) return;
  // A monitor shows meters for hours, so what counts is the block after the start: the first block
  // after the layout draws every bar in full (11-18 ms), and the first round of the levels is
  // slower too. Both were inside the few hundred measured blocks.
  unsigned tick = 0;
  for (; tick < kLevelSteps; ++tick) {
    b.Fill(tick);
    b.view->OnPpmData(b.unit);
  }
  for (auto _ : state) {
    b.Fill(++tick);
    b.view->OnPpmData(b.unit);
  }
  state.counters["share_of_40ms"] = benchmark::Counter(
      double(state.iterations()) * 0.040, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// On this machine a repetition now and then lands in a second or so in which the blocks take 1.5 ms
// instead of 0.9 (seen in the medians of 200-block windows, also after seconds of warm-up). Nine
// repetitions keep the median off those stretches where three did not.
BENCHMARK(BM_MonitorMeterBlock)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// The floor: the same number of readings (16 monitors x (16 + 8 x 2)) copied by hand.
void BM_MonitorMeterBlock_Floor(benchmark::State& state) {
  std::vector<SMeterEntry> table(2048);
  std::vector<float> levels(kMonitors * (16 + kSources * 2)), peaks(levels.size());
  unsigned tick = 0;
  for (auto _ : state) {
    ++tick;
    for (size_t i = 0; i < levels.size(); ++i) {
      SMeterEntry& e = table[(i * 7 + tick) % 256];
      levels[i] = e.level;
      peaks[i] = e.peak;
      e.used = true;
    }
    benchmark::DoNotOptimize(levels.data());
  }
}
BENCHMARK(BM_MonitorMeterBlock_Floor)->Unit(benchmark::kMicrosecond);

CSpkEq* OpenPane(SBench& b) {
  CMonStrip* strip = b.view ? b.view->GetStrip(0) : nullptr;
  if (!strip) return nullptr;
  CKvButton* eq = strip->GetLevelGrid()->GetButton(3);
  if (!eq) return nullptr;
  eq->setValue(1);
  strip->valueChanged(eq);
  eq->forget();
  b.Settle();
  CSpkEq* pane = strip->GetPane();
  return pane && pane->GetPlot() ? pane : nullptr;
}

void BM_SpkEqOneBand(benchmark::State& state) {
  SBench b;
  CSpkEq* pane = OpenPane(b);
  if (!kvbench::Need(state, pane != nullptr, "pane not built")) return;
  for (auto _ : state) pane->UpdatePlot(5, false);
}
BENCHMARK(BM_SpkEqOneBand)->Unit(benchmark::kMicrosecond);

void BM_SpkEqAllSlots(benchmark::State& state) {
  SBench b;
  CSpkEq* pane = OpenPane(b);
  if (!kvbench::Need(state, pane != nullptr, "pane not built")) return;
  for (auto _ : state) pane->UpdatePlot(-1, false);
}
BENCHMARK(BM_SpkEqAllSlots)->Unit(benchmark::kMicrosecond);

}  // namespace
