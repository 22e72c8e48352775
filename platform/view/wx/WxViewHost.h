#pragma once

// A frame shown in a wx (GTK 3) child window. The window paints the frame's back buffer through
// cairo, clipped to the frame's visible rectangle; passes mouse presses, moves, releases, the
// wheel (both axes, inverted flag) and keys with their modifiers (Alt included) to the frame;
// shows option menus as native popup menus and text edits as native text fields; shows tooltips;
// and follows the window's scale factor.
//
// install() makes it the native platform of CFrame::open: frame->open(parentWindow) then creates
// a CWxViewHost as a child of parentWindow (a wxWindow*). Closing or destroying the frame
// destroys the window; destroying the window (with its parent) detaches the frame.

#include <wx/menu.h>
#include <wx/window.h>

#include <memory>

#include "platform/view/Frame.h"
#include "platform/view/PlatformFrame.h"

namespace VSTGUI {

class CWxTooltipWindow;

class CWxViewHost : public wxWindow, public IPlatformFrame {
 public:
  static void install();
  // The native platform factory: parent is the wxWindow* to open the frame in.
  static IPlatformFrame* create(CFrame* frame, void* parent);

  CWxViewHost(wxWindow* parent, CFrame* frame);
  ~CWxViewHost() override;

  CFrame* getFrame() const { return frame; }

  // The native menu of an option menu's entries: entry i has the id firstId + i, its title, and
  // its picture (the checked one for a checked or the current entry).
  static void fillMenu(wxMenu& popup, COptionMenu* menu, int firstId);

  // Button and modifier bits of a mouse event; the modifier bits of a key event.
  static CButtonState mouseButtons(const wxMouseEvent& event, bool withChangedButton);
  static unsigned char keyModifiers(const wxKeyboardState& state);

  // --- IPlatformFrame ---
  void invalidRect(const CRect& rect) override;
  void scheduleFlush() override;
  bool setSize(const CRect& size) override;
  CPoint getVisibleSize() const override;
  // A frame can be far larger than the screen: its back buffer holds what is visible.
  bool backBufferHoldsVisibleAreaOnly() const override { return true; }
  double getScaleFactor() const override;
  void showTooltip(const CRect& rect, const std::string& text, const std::string& title) override;
  void hideTooltip() override;
  int32 popupMenu(COptionMenu* menu, const CRect& rect) override;
  std::unique_ptr<IPlatformTextEdit> createTextEdit(CTextEdit* edit) override;
  std::unique_ptr<IPlatformTimer> createTimer(std::function<void()> callback) override;
  void frameClosing() override;

 private:
  void onPaint(wxPaintEvent& event);
  void onMouse(wxMouseEvent& event);
  void onWheel(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onKeyUp(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);
  void checkScaleFactor();

  CFrame* frame;
  CWxTooltipWindow* tooltip = nullptr;
  bool flushPending = false;
  bool destroying = false;
};

}  // namespace VSTGUI
