#pragma once

// The client view of the main window: a scrolled window holding the GUI host's frame window, in
// which the GUI library opens its editor. The view scrolls the frame when the editor is larger
// than the window and tells the master the scroll position. Positions are pixels; the bars' line
// and page and the wheel's notch follow the editor's size (CScrollSizes). Background: black when
// the desktop uses a dark appearance, else white.

#include <wx/scrolwin.h>

#include <memory>

#include "app/shell/core/GuiHost.h"
#include "app/shell/core/ScrollSizes.h"

class CKorvanApp;

class CChildView : public wxScrolledWindow, public IGuiFrameWindow {
 public:
  CChildView(wxWindow* parent, CKorvanApp& app);
  ~CChildView() override;

  // Connects the GUI library; false when its editor cannot be opened.
  bool ConnectGui();
  // Off, then on (changed options).
  HRESULT ReconnectGui(bool on);
  void UpdateScrollSizes() override;
  // The bars follow the sizes of the view and the editor; the editor stays at the position.
  void AdjustScrollbars() override;
  CGuiFrame& Gui() { return *m_gui; }
  wxWindow* GuiWindow() { return m_frameWindow; }
  wxColour Background() const { return m_background; }

  void* NativeWindow() override { return m_frameWindow; }
  void GetFrameSize(int* width, int* height) override;
  void SetFrameSize(int width, int height) override;
  void InvalidateRightOf(int x) override;
  void InvalidateBelow(int y, int width) override;
  const CScrollSizes& ScrollSizes() const { return m_sizes; }
  // The size the view takes in a client area of `client`: all of it, and never less than its
  // scroll bars need, which the toolkit would complain of; the frame cuts off what lies beyond.
  wxSize SizeIn(const wxSize& client) const;

 private:
  void PassScroll();
  // Puts the frame window where the view's scroll position says it is.
  void PlaceFrame();
  // Moves the view by pixels (within its range) and tells the master.
  void ScrollByPixels(int dx, int dy);
  void OnWheel(wxMouseEvent& event);
  void OnScrollStep(wxScrollWinEvent& event);

  wxWindow* m_frameWindow = nullptr;
  CScrollSizes m_sizes;
  std::unique_ptr<CGuiFrame> m_gui;
  wxColour m_background;
};
