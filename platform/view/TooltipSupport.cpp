/*
 * Decides when the frame's tooltip appears and disappears. onMouseEntered remembers the view in
 * current and starts the timer; fire then checks the view again and hands its texts to the
 * platform frame through showFor. hide is the common way out, and showing and recentlyShown carry
 * the state that picks the next delay.
 */
#include "TooltipSupport.h"

#include "Frame.h"
#include "PlatformFrame.h"

namespace VSTGUI {

namespace {
constexpr uint32 kQuickDelayMs = 100;
}

CTooltipSupport::CTooltipSupport(CFrame* frame, uint32 delayMs) : frame(frame), delay(delayMs) {}

CTooltipSupport::~CTooltipSupport() {
  if (timer) timer->stop();
}

void CTooltipSupport::ensureTimer() {
  // Made on first need; without a platform frame the timer stays null and the next call tries
  // again.
  if (!timer && frame->getPlatformFrame()) timer = frame->getPlatformFrame()->createTimer([this] { fire(); });
}

void CTooltipSupport::hide() {
  if (timer) timer->stop();
  if (showing && frame->getPlatformFrame()) frame->getPlatformFrame()->hideTooltip();
  // Must be copied before showing is cleared. A second hide in a row therefore resets it to false.
  recentlyShown = showing;
  showing = false;
}

void CTooltipSupport::onMouseEntered(CView* view) {
  if (view == current.get()) return;
  const bool wasShowing = showing;
  hide();
  current = view;
  if (!view || !view->hasTooltip()) {
    current.reset();
    recentlyShown = false;
    return;
  }
  ensureTimer();
  // Moving from a view whose tooltip is visible waits 100 ms; if that tooltip was still pending,
  // the full delay applies again.
  if (timer) timer->start(wasShowing || recentlyShown ? kQuickDelayMs : delay, false);
}

// current stays set, so reporting the same view again returns early and the tooltip stays away
// until the mouse has been elsewhere.
void CTooltipSupport::onMouseDown() {
  hide();
  recentlyShown = false;
}

void CTooltipSupport::onMouseExited() {
  hide();
  current.reset();
  recentlyShown = false;
}

void CTooltipSupport::onViewRemoved(CView* view) {
  if (!current) return;
  // Walks up from the current view, so removing a container around it also closes the tooltip.
  // This needs the parent links to be still in place when it is called.
  for (const CView* v = current.get(); v; v = v->getParentView())
    if (v == view) {
      onMouseExited();
      return;
    }
}

void CTooltipSupport::onTooltipChanged(CView* view) {
  if (view != current.get()) return;
  if (!view->hasTooltip()) {
    hide();
    return;
  }
  if (showing) showFor(view);
}

void CTooltipSupport::refresh() {
  if (showing && current && current->isAttached() && current->hasTooltip()) showFor(current.get());
}

void CTooltipSupport::fire() {
  // Makes the timer fire once per start. The view may have been detached or lost its texts during
  // the delay, hence the checks below.
  if (timer) timer->stop();
  if (current && current->isAttached() && current->hasTooltip()) showFor(current.get());
}

void CTooltipSupport::showFor(CView* view) {
  IPlatformFrame* platform = frame->getPlatformFrame();
  if (!platform) return;
  platform->showTooltip(view->getFrameRect(), view->getTooltipText(), view->getTooltipTitle());
  showing = true;
}

void CTooltipSupport::show(const CRect& rect, const std::string& text, const std::string& title) {
  IPlatformFrame* platform = frame->getPlatformFrame();
  if (!platform || (text.empty() && title.empty())) return hide();
  // A pending view tooltip would otherwise replace this one.
  if (timer) timer->stop();
  platform->showTooltip(rect, text, title);
  showing = true;
}

}  // namespace VSTGUI
