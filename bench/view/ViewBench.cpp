// Drawing cost of a large editor frame, off screen: a full redraw of 2,000 mixed controls against
// the 16.7 ms budget of one frame at 60 Hz, and an idle pass after 200 of them (meters) changed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/Need.h"
#include "platform/view/TextLayoutCache.h"
#include "platform/view/Vstgui.h"

namespace {

// The frame measures 50 * 40 = 2,000 by 40 * 30 = 1,200 units. Each control starts 2 units inside
// its cell, and none is larger than 36 by 26, so neighbours never overlap.
constexpr int kColumns = 50;
constexpr int kRows = 40;  // 2,000 cells
constexpr CCoord kCellW = 40;
constexpr CCoord kCellH = 30;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// A level meter drawn like the editor's: a dim bar and the lit part above the level.
class BenchMeter : public CView {
 public:
  BenchMeter(const CRect& r, CBitmap* lit, CBitmap* dim) : CView(r), lit(lit), dim(dim) {}
  void draw(CDrawContext* c) override {
    // The split point, measured from the top: at level 0.25 and height 26 it is 0.75 * 26 = 19.5,
    // which leaves 19.5 units dim and 6.5 lit.
    const CCoord t = (1.0 - level) * getHeight();
    dim->draw(c, CRect(size.left, size.top, size.right, size.top + t));
    // The offset makes the lit bitmap start at its own row t, so its gradient stays in place while
    // the level moves.
    lit->draw(c, CRect(size.left, size.top + t, size.right, size.bottom), CPoint(0, t));
    setDirty(false);
  }
  float level = 0.5f;

 private:
  // Not owned: the references are held in Editor::keep.
  CBitmap* lit;
  CBitmap* dim;
};

// Paints a rounded rectangle with a colour gradient off screen and returns its bitmap. The
// returned pointer holds its own reference, because the context is released on return.
SharedPointer<CBitmap> filled(CCoord w, CCoord h, CColor top, CColor bottom) {
  auto context = owned(COffscreenContext::create(w, h, 1.0));
  auto path = owned(context->createGraphicsPath());
  path->addRoundRect(CRect(0, 0, w, h), 2);
  auto gradient = owned(CGradient::create(0, 1, top, bottom));
  context->setDrawMode(kAntiAliasing);
  // The gradient runs from corner to corner, so the colours blend along the diagonal rather than
  // straight down.
  context->fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(w, h));
  context->endDraw();
  return context->getBitmap();
}

// The scene each benchmark builds for itself. The constructor also paints it once, so that first
// paint stays outside the timed loops.
struct Editor {
  Editor() {
    frame = owned(new CFrame(CRect(0, 0, kColumns * kCellW, kRows * kCellH), nullptr));
    frame->setBackgroundColor(CColor(88, 88, 94));
    host = std::make_unique<COffscreenHost>(frame);
    auto button = filled(30, 40, CColor(100, 100, 100), CColor(23, 138, 206));
    auto knobBack = filled(26, 26, CColor(140, 140, 150), CColor(60, 60, 66));
    auto handle = filled(14, 8, CColor(230, 230, 230), CColor(120, 120, 120));
    auto menuFace = filled(36, 14, CColor(121, 123, 121), CColor(80, 80, 80));
    auto lit = filled(6, 26, CColor(240, 13, 0), CColor(0, 214, 6));
    auto dim = filled(6, 26, CColor(96, 5, 0), CColor(0, 85, 2));
    keep = {button, knobBack, handle, menuFace, lit, dim};
    char text[32];
    for (int i = 0; i < kColumns * kRows; ++i) {
      // Cells fill row by row: i = 123 is column 23, row 2, so x = 23 * 40 + 2 = 922 and y = 2 *
      // 30 + 2 = 62.
      const CCoord x = (i % kColumns) * kCellW + 2, y = (i / kColumns) * kCellH + 2;
      const CRect cell(x, y, x + kCellW - 4, y + kCellH - 4);
      CView* view = nullptr;
      // Every ten cells hold 1 meter, 2 buttons, 1 knob, 1 slider, 2 text edits, 1 menu and 2
      // displays. As 50 columns are a multiple of ten, each kind fills whole columns.
      switch (i % 10) {
        case 0:  // one meter in ten: 200 in all
          view = new BenchMeter(CRect(x, y, x + 6, y + 26), lit, dim);
          meters.push_back(static_cast<BenchMeter*>(view));
          break;
        case 1:
        case 2:
          view = new COnOffButton(CRect(x, y, x + 30, y + 20), nullptr, i, button);
          break;
        case 3: {
          auto* knob = new CKnob(CRect(x, y, x + 26, y + 26), nullptr, i, knobBack, nullptr);
          // Spreads the knobs over seven positions from 0 to 6/7; cell 13 gets 6/7.
          knob->setValue(static_cast<float>(i % 7) / 7);
          view = knob;
          break;
        }
        case 4:
          view = new CVerticalSlider(CRect(x, y, x + 14, y + 26), nullptr, i, 0, 26, handle, nullptr);
          break;
        case 5:
        case 6: {
          std::snprintf(text, sizeof text, "%d", i);
          auto* edit = new CTextEdit(cell, nullptr, i, text);
          edit->setFont(kNormalFontSmaller);
          edit->setBackColor(CColor(102, 102, 109));
          edit->setStyle(kNoFrame);
          view = edit;
          break;
        }
        case 7: {
          auto* menu = new COptionMenu(CRect(x, y, x + 36, y + 14), nullptr, i, menuFace);
          menu->addEntry("Line");
          menu->addEntry("Mic");
          menu->setValue(static_cast<float>(i % 2));
          menu->setFontColor(kBlackCColor);
          view = menu;
          break;
        }
        default: {
          auto* display = new CParamDisplay(cell);
          display->setValue(static_cast<float>(i) / 100);
          display->setFont(kNormalFontVerySmall);
          view = display;
        }
      }
      frame->addView(view);
      // Gives up the reference that came from new. The frame's own reference keeps the view alive,
      // and with it the raw pointers in meters.
      view->forget();
    }
    host->render();
  }
  SharedPointer<CFrame> frame;
  // Declared after the frame it was built on, so it is destroyed first.
  std::unique_ptr<COffscreenHost> host;
  std::vector<BenchMeter*> meters;
  std::vector<SharedPointer<CBitmap>> keep;
};

void BM_FullRedraw2000Controls(benchmark::State& state) {
  Editor editor;
  CDrawContext* back = editor.frame->getBackBuffer();
  if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
  const CRect all = editor.frame->getViewSize();
  for (auto _ : state) {
    // Covers the whole view area, so the work does not depend on which controls are dirty.
    editor.frame->drawRect(back, all);
    // Kept inside the loop so that finishing the drawing counts towards each frame.
    back->endDraw();
  }
  state.counters["views"] = editor.frame->getNbViews();
  // Reported beside the measured time for comparison only; nothing fails when the budget is
  // exceeded.
  state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_FullRedraw2000Controls)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every label shaped anew, as at the first paint after the editor was built.
void BM_FullRedraw2000Controls_UncachedText(benchmark::State& state) {
  Editor editor;
  CDrawContext* back = editor.frame->getBackBuffer();
  if (!kvbench::Need(state, back != nullptr, "the frame has no back buffer")) return;
  const CRect all = editor.frame->getViewSize();
  for (auto _ : state) {
    // Runs inside the timed loop, so the result includes emptying the cache as well as shaping the
    // labels.
    CTextLayoutCache::instance().clear();
    editor.frame->drawRect(back, all);
    back->endDraw();
  }
  state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_FullRedraw2000Controls_UncachedText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdlePass200MetersChanged(benchmark::State& state) {
  Editor editor;
  float level = 0.1f;
  for (auto _ : state) {
    // Climbs in steps of 0.05 and returns to 0.1 once above 0.9, so each pass gives the meters a
    // new level.
    level = level > 0.9f ? 0.1f : level + 0.05f;
    for (BenchMeter* meter : editor.meters) {
      meter->level = level;
      meter->setDirty();
    }
    editor.frame->idle();
  }
  state.counters["meters"] = static_cast<double>(editor.meters.size());
  state.counters["budget_ms"] = kFrameBudgetMs;
}
BENCHMARK(BM_IdlePass200MetersChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
