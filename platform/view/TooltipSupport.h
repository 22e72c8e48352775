#pragma once

// The frame's tooltips: a view with a tooltip text or title shows it after the mouse rested on it
// for the delay; moving to another such view soon after shows that one quickly; leaving, pressing
// a button or turning the wheel hides it. A shown tooltip follows changes of the view's text.

#include <memory>
#include <string>

#include "PlatformTimer.h"
#include "Rect.h"
#include "SharedPointer.h"
#include "View.h"

namespace VSTGUI {

class CFrame;

class CTooltipSupport {
 public:
  CTooltipSupport(CFrame* frame, uint32 delayMs);
  ~CTooltipSupport();

  void onMouseEntered(CView* view);  // the view now under the mouse (null: none)
  void onMouseDown();
  void onMouseExited();
  void onViewRemoved(CView* view);
  void onTooltipChanged(CView* view);
  // An explicit tooltip over rect, shown at once until hidden or the mouse moves to another view.
  void show(const CRect& rect, const std::string& text, const std::string& title);
  void hide();
  // A tooltip that is showing is shown again, with its view's current texts.
  void refresh();

  bool isShowing() const { return showing; }

 private:
  void fire();
  void showFor(CView* view);
  void ensureTimer();

  CFrame* frame;
  uint32 delay;
  SharedPointer<CView> current;  // the view the tooltip is about (pending or shown)
  std::unique_ptr<IPlatformTimer> timer;
  bool showing = false;
  bool recentlyShown = false;
};

}  // namespace VSTGUI
