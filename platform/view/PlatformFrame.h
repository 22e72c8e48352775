#pragma once

// What a frame needs of the window (or off-screen image) that shows it. The frame draws into its
// own back buffer; the host copies that to the screen, delivers input events to the frame, and
// provides popup menus, text fields, tooltips, timers and the scale factor.

#include <functional>
#include <memory>
#include <string>

#include "PlatformTextEdit.h"
#include "PlatformTimer.h"
#include "Rect.h"

namespace VSTGUI {

class COptionMenu;
class CTextEdit;

class IPlatformFrame {
 public:
  virtual ~IPlatformFrame() = default;

  // The frame wants rect (frame coordinates) painted: the host asks CFrame::paint for it soon.
  virtual void invalidRect(const CRect& rect) = 0;
  // The back buffer was drawn outside a paint: the host calls CFrame::flushBackBuffer soon.
  virtual void scheduleFlush() = 0;
  // The frame's size changed.
  virtual bool setSize(const CRect& size) = 0;
  // The size of the area the user can see of the frame (the client area of the top-level window).
  virtual CPoint getVisibleSize() const = 0;
  // Whether the frame's back buffer holds only the visible area (getScrollPosition and
  // getVisibleSize) instead of the whole frame: the host then shows the back buffer at its
  // origin, and the frame redraws what comes into view when the visible area moves.
  virtual bool backBufferHoldsVisibleAreaOnly() const { return false; }
  virtual double getScaleFactor() const = 0;

  virtual void showTooltip(const CRect& rect, const std::string& text, const std::string& title) = 0;
  virtual void hideTooltip() = 0;
  // Shows the menu's entries as a popup over rect (frame coordinates) and waits for the user;
  // returns the index of the chosen entry, or -1.
  virtual int32 popupMenu(COptionMenu* menu, const CRect& rect) = 0;
  virtual std::unique_ptr<IPlatformTextEdit> createTextEdit(CTextEdit* edit) = 0;
  virtual std::unique_ptr<IPlatformTimer> createTimer(std::function<void()> callback) = 0;

  // The frame lets go of the host (it is closed or destroyed); no call reaches the frame after it.
  virtual void frameClosing() = 0;
};

}  // namespace VSTGUI
