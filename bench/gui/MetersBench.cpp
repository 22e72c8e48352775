// Level meters on the frame's back buffer, as the fader strips and the monitor views drive them:
// 512 and 2,048 bars on a random walk, each tick setting every bar's level and peak and drawing
// what changed, beside the floor of one full bitmap copy per bar; eight arrays of 256 meters;
// and making the skin. The "cpu%@25/s" counter is the share of one core a tick takes at 25
// ticks per second, from the measured time per tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/Need.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvPpmMultiGrp.h"
#include "platform/view/Vstgui.h"

namespace {

constexpr double kTicksPerSecond = 25.0;
constexpr int kBarsPerRow = 128;

// A cheap deterministic walk of levels in dB.
class CWalk {
 public:
  float Step(float level) {
    m_state = m_state * 1664525u + 1013904223u;
    const float delta = (static_cast<float>(m_state >> 8) / 16777216.f - 0.5f) * 6.f;
    return std::clamp(level + delta, -80.f, 0.f);
  }

 private:
  std::uint32_t m_state = 12345;
};

struct SScreen {
  explicit SScreen(int bars)
      : frame(new CFrame(CRect(0, 0, kBarsPerRow * 8, (bars / kBarsPerRow + 1) * 206.0 + 8), nullptr)),
        host(std::make_unique<COffscreenHost>(frame)),
        skin(1) {
    frame->forget();
    skin.CreateBitmaps(frame);
  }
  CFrame* frame;
  std::unique_ptr<COffscreenHost> host;
  CKvBitmaps skin;
};

// Time per tick x ticks per second, in percent: the iterations divided by the run time, inverted.
void SetRate(benchmark::State& state) {
  state.counters["cpu%@25/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / (kTicksPerSecond * 100.0),
      benchmark::Counter::Flags(benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
}

void BM_BarsRandomWalk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SScreen screen(count);
  std::vector<SharedPointer<CKvPpmBar>> bars;
  std::vector<float> levels(count, -30.f), peaks(count, -30.f);
  for (int i = 0; i < count; ++i) {
    const double x = (i % kBarsPerRow) * 8, y = (i / kBarsPerRow) * 206.0;
    bars.push_back(owned(
        new CKvPpmBar(CRect(x, y, x + 6, y + 198), screen.skin.BmpMeterLit, screen.skin.BmpMeterDim, false)));
  }
  CDrawContext* back = screen.frame->getBackBuffer();
  if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
  for (auto& bar : bars) bar->draw(back);
  CWalk walk;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      levels[i] = walk.Step(levels[i]);
      peaks[i] = std::max(levels[i], peaks[i] - 0.5f);
      bars[i]->SetLevel(levels[i], peaks[i]);
      bars[i]->DrawLevels(back, false);
    }
    screen.frame->flushBackBuffer();
  }
  SetRate(state);
}
BENCHMARK(BM_BarsRandomWalk)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_BarsRandomWalk_Floor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SScreen screen(count);
  CDrawContext* back = screen.frame->getBackBuffer();
  if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
  CBitmap* lit = screen.skin.BmpMeterLit;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const double x = (i % kBarsPerRow) * 8, y = (i / kBarsPerRow) * 206.0;
      lit->draw(back, CRect(x, y, x + 6, y + 198));
    }
    screen.frame->flushBackBuffer();
  }
  SetRate(state);
}
BENCHMARK(BM_BarsRandomWalk_Floor)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_MeterArrays(benchmark::State& state) {
  constexpr int kArrays = 8, kMeters = 256;
  SScreen screen(kArrays * 64);
  std::vector<SharedPointer<CKvPpmMultiGrp>> groups;
  std::vector<std::vector<float>> levels(kArrays, std::vector<float>(kMeters, -30.f));
  for (int a = 0; a < kArrays; ++a) {
    groups.push_back(
        owned(new CKvPpmMultiGrp(CRect(0, a * 60.0, 0, a * 60.0), screen.frame, &screen.skin, 8)));
    groups.back()->SetVisible(true);
    groups.back()->SetLevels(kMeters, levels[a].data());
  }
  CDrawContext* back = screen.frame->getBackBuffer();
  if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
  CWalk walk;
  for (auto _ : state) {
    for (int a = 0; a < kArrays; ++a) {
      for (float& l : levels[a]) l = walk.Step(l);
      groups[a]->GetMeters()->DrawMeters(back, false);
    }
    screen.frame->flushBackBuffer();
  }
  SetRate(state);
}
BENCHMARK(BM_MeterArrays)->Unit(benchmark::kMicrosecond);

void BM_CreateBitmaps(benchmark::State& state) {
  SScreen screen(1);
  for (auto _ : state) {
    screen.skin.ReleaseBitmaps();
    screen.skin.CreateBitmaps(screen.frame);
  }
}
BENCHMARK(BM_CreateBitmaps)->Unit(benchmark::kMillisecond);

}  // namespace
