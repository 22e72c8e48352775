#pragma once

// A host without a window: the frame draws into its back buffer, which this host treats as the
// screen. Tests send synthetic mouse, wheel and key events, advance a virtual clock that runs the
// frame's timers (tooltip delay, idle pass), answer popup menus, type into text fields, read
// pixels and write PNG files. Needs no display and no UI loop.
//
// Time: with a manual loop (CManualLoop) installed, the host has one clock with the rest of the
// code: the frame's timers are loop timers, advance() advances the loop and now() is the loop's
// time (what GetTickCount64 answers). Without one, the host keeps a virtual clock of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Color.h"
#include "Frame.h"
#include "PlatformFrame.h"

namespace VSTGUI {

class COffscreenHost : public IPlatformFrame {
 public:
  // Opens frame on this host (the host holds a reference to it until destroyed).
  explicit COffscreenHost(CFrame* frame, double scaleFactor = 1.0);
  ~COffscreenHost() override;

  CFrame* getFrame() const { return frame; }

  // --- input (frame coordinates) ---
  CMouseEventResult mouseDown(const CPoint& where, CButtonState buttons = kLButton);
  CMouseEventResult mouseMoved(const CPoint& where, CButtonState buttons = 0);
  CMouseEventResult mouseUp(const CPoint& where, CButtonState buttons = kLButton);
  // Press and release at the same point.
  void click(const CPoint& where, CButtonState buttons = kLButton);
  // Press at from, move to `to` in `steps` equal moves, release there.
  void drag(const CPoint& from, const CPoint& to, CButtonState buttons = kLButton, int steps = 4);
  void mouseExited();
  bool wheel(const CPoint& where, float distance, CButtonState buttons = 0,
             CMouseWheelAxis axis = kMouseWheelAxisY);
  int32 keyDown(unsigned char virt, unsigned char modifier = 0, int32 character = 0);

  // --- time ---
  // Advances the clock, firing due timers in order.
  void advance(std::uint32_t ms);
  std::uint64_t now() const;

  // --- picture ---
  // Paints what waits for a paint (as a window's paint would).
  void render();
  // Redraws the whole frame.
  void renderAll();
  // The colour of the back buffer at (x, y) in frame coordinates.
  CColor pixel(CCoord x, CCoord y) const;
  bool writePNG(const std::string& path) const;
  void setVisibleSize(const CPoint& size) { visibleSize = size; }
  // Whether the frame's back buffer holds only the visible area, as a window's does (default: the
  // whole frame, so that the picture shows all of it). Takes effect with the next back buffer.
  void setVisibleAreaOnly(bool on) { visibleAreaOnly = on; }
  // Changes the scale factor as a DPI change of a window would.
  void setScaleFactor(double scale);
  // The host opened last and still alive (tests write "the screen" through it), or null.
  static COffscreenHost* latest();

  // --- popup menus ---
  // What the next popups answer: an entry index, or -1 (dismissed). Without one, -1.
  void setPopupHandler(std::function<int32(COptionMenu* menu)> handler) { popupHandler = std::move(handler); }
  void setPopupChoice(int32 index);
  int32 getPopupCount() const { return popupCount; }
  // The entries of the last popup: titles, with "[x] " before a checked one.
  const std::vector<std::string>& getLastPopupEntries() const { return lastPopupEntries; }
  CRect getLastPopupRect() const { return lastPopupRect; }

  // --- the text field of an open CTextEdit ---
  bool isTextFieldOpen() const { return textField != nullptr; }
  std::string getTextFieldText() const;
  // Replaces the field's text as typing would.
  void typeText(const std::string& text);
  CRect getTextFieldRect() const;

  // --- tooltip ---
  bool isTooltipShown() const { return tooltipShown; }
  const std::string& getTooltipText() const { return tooltipText; }
  const std::string& getTooltipTitle() const { return tooltipTitle; }
  CRect getTooltipRect() const { return tooltipRect; }
  // How often a tooltip was shown (again) so far.
  int getTooltipShowCount() const { return tooltipShows; }

  // --- IPlatformFrame ---
  void invalidRect(const CRect& rect) override;
  void scheduleFlush() override;
  bool setSize(const CRect& size) override;
  CPoint getVisibleSize() const override;
  bool backBufferHoldsVisibleAreaOnly() const override { return visibleAreaOnly; }
  double getScaleFactor() const override { return scale; }
  void showTooltip(const CRect& rect, const std::string& text, const std::string& title) override;
  void hideTooltip() override;
  int32 popupMenu(COptionMenu* menu, const CRect& rect) override;
  std::unique_ptr<IPlatformTextEdit> createTextEdit(CTextEdit* edit) override;
  std::unique_ptr<IPlatformTimer> createTimer(std::function<void()> callback) override;
  void frameClosing() override;

  // Bookkeeping visible to tests: paint requests since the last render and flush requests.
  CRect getInvalidArea() const { return invalidArea; }
  int getFlushRequests() const { return flushRequests; }

 private:
  class Timer;
  class TextField;
  friend class Timer;
  friend class TextField;

  CFrame* frame;
  bool attached = false;
  double scale;
  std::uint64_t clock = 0;
  std::vector<Timer*> timers;
  TextField* textField = nullptr;
  std::function<int32(COptionMenu*)> popupHandler;
  int32 popupCount = 0;
  std::vector<std::string> lastPopupEntries;
  CRect lastPopupRect;
  bool tooltipShown = false;
  std::string tooltipText;
  std::string tooltipTitle;
  CRect tooltipRect;
  int tooltipShows = 0;
  CPoint visibleSize;
  bool visibleAreaOnly = false;
  CRect invalidArea;
  int flushRequests = 0;
};

}  // namespace VSTGUI
