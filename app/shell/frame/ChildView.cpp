#include "app/shell/frame/ChildView.h"

#include <wx/settings.h>

#include "app/shell/core/KorvanApp.h"

CChildView::CChildView(wxWindow* parent, CKorvanApp& app)
    : wxScrolledWindow(parent, 1, wxDefaultPosition, parent->GetClientSize(),
                       wxHSCROLL | wxVSCROLL | wxCLIP_CHILDREN) {
  const bool dark = wxSystemSettings::GetAppearance().IsDark();
  m_background = dark ? *wxBLACK : *wxWHITE;
  SetBackgroundColour(m_background);
  SetScrollRate(1, 1);
  m_frameWindow = new wxWindow(this, 1, wxPoint(0, 0), wxSize(0, 0), wxCLIP_SIBLINGS);
  m_frameWindow->SetBackgroundColour(m_background);
  m_gui = std::make_unique<CGuiFrame>(app, *this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    PassScroll();
  });
  auto onScroll = [this](wxScrollWinEvent& event) {
    event.Skip();
    CallAfter([this] { PassScroll(); });
  };
  Bind(wxEVT_SCROLLWIN_TOP, onScroll);
  Bind(wxEVT_SCROLLWIN_BOTTOM, onScroll);
  Bind(wxEVT_SCROLLWIN_LINEUP, onScroll);
  Bind(wxEVT_SCROLLWIN_LINEDOWN, onScroll);
  Bind(wxEVT_SCROLLWIN_PAGEUP, onScroll);
  Bind(wxEVT_SCROLLWIN_PAGEDOWN, onScroll);
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, onScroll);
  Bind(wxEVT_SCROLLWIN_THUMBRELEASE, onScroll);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    if (!m_frameWindow->GetChildren().empty()) m_frameWindow->GetChildren().front()->SetFocus();
  });
}

CChildView::~CChildView() {
  // The editor goes before its window.
  m_gui.reset();
}

bool CChildView::ConnectGui() {
  if (m_gui->Connect(true, this) < 0) return false;
  m_frameWindow->Show();
  UpdateScrollSizes();
  return true;
}

HRESULT CChildView::ReconnectGui(bool on) {
  if (!m_gui) return E_POINTER;
  const HRESULT r = m_gui->Connect(on, this);
  if (on && r == S_OK) UpdateScrollSizes();
  return r;
}

void CChildView::UpdateScrollSizes() {
  SetVirtualSize(m_frameWindow->GetSize());
  PassScroll();
}

void CChildView::PassScroll() {
  if (!m_gui) return;
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  m_gui->PassScrollPosition(x, y);
}

void CChildView::GetFrameSize(int* width, int* height) {
  m_frameWindow->GetClientSize(width, height);
}

void CChildView::SetFrameSize(int width, int height) {
  m_frameWindow->SetSize(width, height);
}

void CChildView::InvalidateRightOf(int x) {
  const wxSize size = GetClientSize();
  RefreshRect(wxRect(x, 0, std::max(0, size.x - x), size.y), true);
}

void CChildView::InvalidateBelow(int y, int width) {
  const wxSize size = GetClientSize();
  RefreshRect(wxRect(0, y, width, std::max(0, size.y - y)), true);
}
