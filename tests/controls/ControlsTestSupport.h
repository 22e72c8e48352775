#pragma once

// Shared pieces of the control tests: a frame on an off-screen host whose clock is a manual UI
// loop, bitmaps drawn for the tests, a tab callback that records, and pixel probes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/toolkit/KvTab.h"
#include "platform/loop/ManualLoop.h"
#include "view/Screens.h"
#include "view/ViewTestSupport.h"

namespace controlstest {

// A frame with a white back on an off-screen host, its clock the manual loop's, starting at
// startMs.
struct Screen {
  explicit Screen(CCoord w = 320, CCoord h = 200, u64 startMs = 10000)
      : loop(startMs), frame(new CFrame(CRect(0, 0, w, h), nullptr)) {
    frame->setBackgroundColor(kWhiteCColor);
    host = std::make_unique<COffscreenHost>(frame);
    frame->forget();
  }
  template <class T>
  T* add(T* view) {
    frame->addView(view);
    view->forget();
    return view;
  }
  CColor pixel(CCoord x, CCoord y) {
    host->render();
    return host->pixel(x, y);
  }
  CManualLoop loop;
  CFrame* frame;
  std::unique_ptr<COffscreenHost> host;
};

// A bitmap of w x h filled in two halves (top, bottom): a button's off and on faces, or a cap.
inline SharedPointer<CBitmap> TwoFaceBitmap(CCoord w, CCoord h, CColor top, CColor bottom) {
  auto context = owned(COffscreenContext::create(w, h, 1.0));
  context->setFillColor(top);
  context->drawRect(CRect(0, 0, w, h / 2), kDrawFilled);
  context->setFillColor(bottom);
  context->drawRect(CRect(0, h / 2, w, h), kDrawFilled);
  return SharedPointer<CBitmap>(context->getBitmap());
}
inline SharedPointer<CBitmap> FilledBitmap(CCoord w, CCoord h, CColor colour) {
  return TwoFaceBitmap(w, h, colour, colour);
}

// Records the Tab calls it gets and can move on to a given stop.
struct TabRecorder : IKvTabCallback {
  void OnTab(int group, unsigned index, bool backwards) override {
    calls.push_back({group, index, backwards});
    if (onTab) onTab(group, index, backwards);
  }
  struct Call {
    int group;
    unsigned index;
    bool backwards;
  };
  std::vector<Call> calls;
  std::function<void(int, unsigned, bool)> onTab;
};

// Whether a pixel is dark (text or a black bar) against the faces of the tests: every channel
// below the limit (small antialiased text is grey rather than black).
inline bool Dark(const CColor& c, int limit = 70) {
  return c.red < limit && c.green < limit && c.blue < limit && c.alpha > 0;
}

// Rows of the rectangle that hold any dark pixel, as runs [first, last]; runs apart by at most
// `join` clear rows count as one (the dot of an i belongs to its line).
inline std::vector<std::pair<int, int>> DarkRowRuns(COffscreenHost& host, const CRect& r, int join = 2,
                                                    int limit = 70) {
  host.render();
  std::vector<std::pair<int, int>> runs;
  for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y) {
    bool dark = false;
    for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right) && !dark; ++x)
      dark = Dark(host.pixel(x, y), limit);
    if (!dark) continue;
    if (!runs.empty() && y - runs.back().second <= join + 1)
      runs.back().second = y;
    else
      runs.push_back({y, y});
  }
  return runs;
}

inline int DarkPixels(COffscreenHost& host, const CRect& r, int limit = 70) {
  host.render();
  int n = 0;
  for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
    for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x)
      n += Dark(host.pixel(x, y), limit);
  return n;
}

}  // namespace controlstest
