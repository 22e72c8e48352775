#pragma once

// The client view of the main window: a scrolled window holding the GUI host's frame window, in
// which the GUI library opens its editor. The view scrolls the frame when the editor is larger
// than the window and tells the master the scroll position. Background: black when the desktop
// uses a dark appearance, else white.

#include <wx/scrolwin.h>

#include <memory>

#include "app/shell/core/GuiHost.h"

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
  CGuiFrame& Gui() { return *m_gui; }
  wxWindow* GuiWindow() { return m_frameWindow; }
  wxColour Background() const { return m_background; }

  void* NativeWindow() override { return m_frameWindow; }
  void GetFrameSize(int* width, int* height) override;
  void SetFrameSize(int width, int height) override;
  void InvalidateRightOf(int x) override;
  void InvalidateBelow(int y, int width) override;

 private:
  void PassScroll();

  wxWindow* m_frameWindow = nullptr;
  std::unique_ptr<CGuiFrame> m_gui;
  wxColour m_background;
};
