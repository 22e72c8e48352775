#include "app/shell/frame/ChildView.h"

#include <wx/settings.h>

#include <algorithm>

#include "app/shell/core/KorvanApp.h"
#include "app/shell/wx/ToolkitFunction.h"

namespace {

// The least size the toolkit lays a widget out at (GTK 3, which wx draws with here), looked up in
// the program so that it needs no GTK headers; 0 x 0 where it cannot be asked.
wxSize ToolkitLeastSize(void* widget) {
  struct SRequisition {
    int width, height;
  };
  using GetPreferredSize = void (*)(void*, SRequisition*, SRequisition*);
  static const auto preferred = ToolkitFunction<GetPreferredSize>("gtk_widget_get_preferred_size");
  SRequisition least{0, 0};
  if (preferred && widget) preferred(widget, &least, nullptr);
  return wxSize(least.width, least.height);
}

}  // namespace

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
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, onScroll);
  Bind(wxEVT_SCROLLWIN_THUMBRELEASE, onScroll);
  // The window's own steps would be one pixel a line and a window a page.
  for (auto type :
       {wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN})
    Bind(type, &CChildView::OnScrollStep, this);
  // The wheel over the editor comes here when no control took it.
  Bind(wxEVT_MOUSEWHEEL, &CChildView::OnWheel, this);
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
  const wxSize total = m_frameWindow->GetSize();
  m_sizes.SetTotal(total.x, total.y);
  SetVirtualSize(total);
  PassScroll();
}

void CChildView::AdjustScrollbars() {
  wxScrolledWindow::AdjustScrollbars();
  // wx takes the position back into a range that shrank (the editor got smaller, the window
  // larger), but where its bars go because all fits it sets the position to the top left without
  // moving what it scrolls: the frame would stay shifted by the old position, out of reach of the
  // bars and the wheel.
  PlaceFrame();
}

void CChildView::PlaceFrame() {
  if (!m_frameWindow) return;  // the scroll rate is set before the frame window is made
  const wxPoint start = GetViewStart();
  const wxPoint at(-start.x, -start.y);
  if (m_frameWindow->GetPosition() != at) m_frameWindow->Move(at, wxSIZE_ALLOW_MINUS_ONE);
}

void CChildView::ScrollByPixels(int dx, int dy) {
  int x = 0, y = 0;
  GetViewStart(&x, &y);
  const wxSize room = GetVirtualSize() - GetClientSize();
  Scroll(std::clamp(x + dx, 0, std::max(0, room.x)), std::clamp(y + dy, 0, std::max(0, room.y)));
  PassScroll();
}

void CChildView::OnScrollStep(wxScrollWinEvent& event) {
  const bool horizontal = event.GetOrientation() == wxHORIZONTAL;
  const wxEventType type = event.GetEventType();
  const bool line = type == wxEVT_SCROLLWIN_LINEUP || type == wxEVT_SCROLLWIN_LINEDOWN;
  const bool back = type == wxEVT_SCROLLWIN_LINEUP || type == wxEVT_SCROLLWIN_PAGEUP;
  const int step = (line ? m_sizes.Line(horizontal) : m_sizes.Page(horizontal)) * (back ? -1 : 1);
  ScrollByPixels(horizontal ? step : 0, horizontal ? 0 : step);
}

void CChildView::OnWheel(wxMouseEvent& event) {
  // A turn away from the user scrolls up; the tilt to the right scrolls right. A plain wheel moves
  // sideways when only the width is larger than the window.
  const bool tilt = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
  const bool horizontal = tilt || (!CanScroll(wxVERTICAL) && CanScroll(wxHORIZONTAL));
  const int rotation = tilt ? event.GetWheelRotation() : -event.GetWheelRotation();
  int lines = tilt ? event.GetColumnsPerAction() : event.GetLinesPerAction();
  if (lines <= 0) lines = 3;  // the desktop's usual lines a notch, where the event does not say
  const int pixels = m_sizes.WheelPixels(horizontal, rotation, event.GetWheelDelta(), lines);
  ScrollByPixels(horizontal ? pixels : 0, horizontal ? 0 : pixels);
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

wxSize CChildView::SizeIn(const wxSize& client) const {
  const wxSize across = ToolkitLeastSize(m_scrollBar[ScrollDir_Horz]);
  const wxSize down = ToolkitLeastSize(m_scrollBar[ScrollDir_Vert]);
  return wxSize(std::max(client.x, across.x + down.x), std::max(client.y, down.y + across.y));
}
