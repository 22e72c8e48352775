// Drawing cost of the fader strips, off screen: a full redraw of 128 strips (about 1,700 views:
// panel, fader, value edit, names, meters, indicator rows and pan slider each) against the 16.7 ms
// of one frame at 60 Hz (goal: under 8 ms), beside a redraw of as many plain framework controls;
// and the immediate draws of values and levels that units push.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/Need.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvStrip.h"
#include "platform/view/Vstgui.h"

namespace {

constexpr unsigned kStrips = 128;
constexpr unsigned kPerRow = 32;
constexpr CCoord kStripW = 100;
constexpr CCoord kStripH = 330;
constexpr float kFaderLength = 250;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

class NoListener : public CControlListener {
 public:
  void valueChanged(CControl*) override {}
};

struct Strips {
  Strips() : skin(1) {
    frame = owned(new CFrame(CRect(0, 0, kPerRow * kStripW, (kStrips / kPerRow) * kStripH), nullptr));
    frame->setBackgroundColor(CColor(88, 88, 94));
    host = std::make_unique<COffscreenHost>(frame);
    skin.CreateBitmaps(frame);
    aux = CKvBitmaps::CreateHandleBitmap(frame, 8, 12, CColor(200, 200, 200), 2, false, false);
    for (unsigned i = 0; i < kStrips; ++i) {
      auto strip = owned(new CKvStrip(frame));
      const CCoord x = (i % kPerRow) * kStripW, y = (i / kPerRow) * kStripH;
      strip->Create(CRect(0, 0, kStripW - 2, kStripH - 2), &listener, kFaderLength, skin.BmpGainCap, 2,
                    skin.BmpMeterLit, skin.BmpMeterDim, skin.BmpLed7x5Green, skin.BmpLed7x5Red,
                    {i + 1, i + 2}, true, aux);
      strip->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
      strip->SetScale(1, 0, 0, false);
      strip->SetColours(skin.ColPanel, skin.ColMid, CColor(230, 230, 230), kBlackCColor, kBlackCColor,
                        skin.ColShadow);
      strip->SetName(0, L"Left");
      strip->SetName(1, L"Right");
      strip->SetFaderOffset(CPoint(3, 41), false, CPoint(0, 0));
      strip->SetOrigin(CPoint(x, y));
      strip->SetVisible(true);
      strip->SetValue(-6, 0, true);
      strips.push_back(strip);
    }
    host->render();
  }
  NoListener listener;
  CKvBitmaps skin;
  SharedPointer<CBitmap> aux;
  SharedPointer<CFrame> frame;
  std::unique_ptr<COffscreenHost> host;
  std::vector<SharedPointer<CKvStrip>> strips;
};

// The same number of plain framework controls in the same area: sliders, displays and buttons.
struct PlainControls {
  explicit PlainControls(int count) {
    frame = owned(new CFrame(CRect(0, 0, kPerRow * kStripW, (kStrips / kPerRow) * kStripH), nullptr));
    frame->setBackgroundColor(CColor(88, 88, 94));
    host = std::make_unique<COffscreenHost>(frame);
    const int columns = 80;
    const CCoord w = frame->getWidth() / columns, h = 20;
    for (int i = 0; i < count; ++i) {
      const CCoord x = (i % columns) * w, y = (i / columns) * h;
      CView* view;
      if (i % 3 == 0) {
        view = new CVerticalSlider(CRect(x, y, x + 12, y + h - 2), nullptr, i, 0, 18, nullptr, nullptr);
      } else {
        auto* display = new CParamDisplay(CRect(x, y, x + w - 2, y + h - 2));
        display->setValue(static_cast<float>(i % 100) / 100);
        view = display;
      }
      frame->addView(view);
      view->forget();
    }
    host->render();
  }
  SharedPointer<CFrame> frame;
  std::unique_ptr<COffscreenHost> host;
};

// Redraws the whole frame into its back buffer, as a paint of the full window does.
void RedrawWhole(benchmark::State& state, CFrame* frame) {
  CDrawContext* back = frame->getBackBuffer();
  const CRect all = frame->getViewSize();
  if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
  for (auto _ : state) {
    frame->drawRect(back, all);
    back->endDraw();
  }
  state.counters["views"] = frame->getNbViews();
  state.counters["budget_ms"] = kFrameBudgetMs;
}

void BM_FullRedraw128FaderStrips(benchmark::State& state) {
  Strips s;
  RedrawWhole(state, s.frame);
}
BENCHMARK(BM_FullRedraw128FaderStrips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRedraw128FaderStrips_Floor(benchmark::State& state) {
  Strips counted;
  PlainControls s(counted.frame->getNbViews());
  RedrawWhole(state, s.frame);
}
BENCHMARK(BM_FullRedraw128FaderStrips_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every strip gets a fader value from its unit, drawn at once.
void BM_PushValuesTo128Strips(benchmark::State& state) {
  Strips s;
  float db = -40;
  for (auto _ : state) {
    db = db > 6 ? -40 : db + 0.5f;
    for (auto& strip : s.strips) strip->SetValue(db, 0, false);
  }
  state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_PushValuesTo128Strips)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every meter of every strip gets a new level, drawn at once.
void BM_PushLevelsTo256Meters(benchmark::State& state) {
  Strips s;
  float db = -60;
  for (auto _ : state) {
    db = db > -3 ? -60 : db + 1.5f;
    for (auto& strip : s.strips)
      for (unsigned j = 0; j < 2; ++j) strip->SetMeter(j, db, db + 3);
  }
  state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_PushLevelsTo256Meters)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
