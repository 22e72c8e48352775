#pragma once

// Shared pieces of the view tests: a listener that records what controls tell it, and a view
// that counts its draws.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/view/Vstgui.h"
#include "view/Screens.h"

namespace VSTGUI {
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const CColor& c, std::ostream* os) {
  *os << "rgba(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
}  // namespace VSTGUI

namespace viewtest {

// A reference-counted listener (like the editor's view groups) that logs each call as
// "<operation> <tag>" and the single-edit flag seen during valueChanged.
class RecordingListener : public CBaseObject, public CControlListener {
 public:
  void valueChanged(CControl* control) override {
    log.push_back("value " + std::to_string(control->getTag()));
    singleEditSeen.push_back(control->getSingleEdit());
    values.push_back(control->getValue());
    if (onValueChanged) onValueChanged(control);
  }
  void controlBeginEdit(CControl* c) override { log.push_back("begin " + std::to_string(c->getTag())); }
  void controlEndEdit(CControl* c) override { log.push_back("end " + std::to_string(c->getTag())); }
  void controlTagWillChange(CControl* c) override { log.push_back("tagwill " + std::to_string(c->getTag())); }
  void controlTagDidChange(CControl* c) override { log.push_back("tagdid " + std::to_string(c->getTag())); }
  void controlSingleEditChanged(CControl* c) override {
    log.push_back(std::string("single ") + (c->getSingleEdit() ? "on" : "off"));
  }

  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& entry : log) n += entry.rfind(prefix, 0) == 0;
    return n;
  }

  std::vector<std::string> log;
  std::vector<bool> singleEditSeen;
  std::vector<float> values;
  std::function<void(CControl*)> onValueChanged;
};

// A plain view that fills itself with a colour and counts its draws.
class CountingView : public CView {
 public:
  CountingView(const CRect& size, CColor color = kBlueCColor) : CView(size), color(color) {}
  void draw(CDrawContext* context) override {
    ++draws;
    context->setFillColor(color);
    context->drawRect(getViewSize(), kDrawFilled);
    setDirty(false);
  }
  CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
    ++presses;
    return kMouseEventHandled;
  }
  int draws = 0;
  int presses = 0;
  CColor color;
};

// A frame of the given size with a white background on an off-screen host.
struct FrameFixture {
  explicit FrameFixture(CCoord w = 200, CCoord h = 100) : frame(new CFrame(CRect(0, 0, w, h), nullptr)) {
    frame->setBackgroundColor(kWhiteCColor);
    host = std::make_unique<COffscreenHost>(frame);
    frame->forget();  // the host keeps the frame
  }
  // Adds a view (the frame takes its own reference; the fixture's is given back).
  template <class T>
  T* add(T* view) {
    frame->addView(view);
    view->forget();
    return view;
  }
  CFrame* frame;
  std::unique_ptr<COffscreenHost> host;
};

}  // namespace viewtest
