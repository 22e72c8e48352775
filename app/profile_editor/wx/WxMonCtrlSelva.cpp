// The desktop-controller page's window.

#include "app/profile_editor/wx/WxMonCtrlSelva.h"

#include <wx/colordlg.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"

// Shows the page's two report lists side by side and lays small coloured windows over the colour
// cells of the second. The constructor builds the lists and then hands their faces and a colour
// chooser to the page object, which fills them. From then on each idle event runs PlaceSwatches,
// which reads rows, cell rectangles and colours back from the page and its list, and a click on a
// swatch goes back to the page as a click on the cell. The page can go before this window, so
// later calls into it first check its alive token.
CWxMonCtrlSelva::CWxMonCtrlSelva(wxWindow* parent, CMonCtrlSelva& page, ColourChooser chooser)
    : wxPanel(parent, wxID_ANY),
      m_page(page),
      m_pageAlive(page.AliveToken()),
      m_ui(std::make_unique<CWxDialogUi>(this)) {
  m_layers = new CWxReportList(this, IDC_SELVA_LAYERS, false);
  m_switches = new CWxReportList(this, IDC_SELVA_SWITCHES, false);
  m_layers->SetMinSize(wxSize(180, -1));
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(m_layers, 0, wxEXPAND | wxALL, 7);
  sizer->Add(m_switches, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 7);
  SetSizer(sizer);
  SetMinSize(wxSize(640, 320));
  // The page's size in the sheet before its lists are laid out: a page whose tab is not shown yet
  // is not sized by the notebook, and the toolkit would allocate the lists' scroll bars less than
  // they need.
  SetSize(parent->GetClientSize());
  Layout();
  if (!chooser)
    chooser = [this](COLORREF initial, COLORREF* chosen) {
      // A COLORREF keeps red in its lowest byte, then green, then blue: 0x0000FF is pure red and
      // 0xFF0000 pure blue.
      const wxColour start(initial & 0xFF, initial >> 8 & 0xFF, initial >> 16 & 0xFF);
      const wxColour colour = wxGetColourFromUser(this, start, "Colour");
      // A cancelled dialog returns an invalid colour; *chosen then stays as it was.
      if (!colour.IsOk()) return false;
      *chosen = static_cast<COLORREF>(colour.Red()) | static_cast<COLORREF>(colour.Green()) << 8 |
                static_cast<COLORREF>(colour.Blue()) << 16;
      return true;
    };
  m_page.OnInitDialog(&m_layers->Face(), &m_switches->Face(), m_ui.get(), std::move(chooser));
  // The list scrolls, sizes and refills by itself: the swatches follow once the events are done.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    e.Skip();
    PlaceSwatches();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // The column layout waits until the size event has been handled; the page may go in between,
    // so the token is tested when the call runs.
    CallAfter([this] {
      if (!m_pageAlive.expired()) m_page.LayoutColumns();
    });
  });
}

CWxMonCtrlSelva::~CWxMonCtrlSelva() {
  // The base class destroys the child windows after this body, so the page is told while both
  // lists still exist.
  if (!m_pageAlive.expired()) m_page.OnDestroy();
}

wxWindow* CWxMonCtrlSelva::Swatch(int row) const {
  return row >= 0 && row < static_cast<int>(m_swatches.size()) ? m_swatches[static_cast<std::size_t>(row)]
                                                               : nullptr;
}

void CWxMonCtrlSelva::PlaceSwatches() {
  if (m_pageAlive.expired()) return;
  CMonCtrlSelva::CColorList& colours = m_page.ColorList();
  IReportList& list = m_switches->Face();
  const int rows = list.GetItemCount();
  const int column = colours.GetColourColumn();
  // Swatches are added but not removed: when the list shrinks, the surplus ones are hidden below
  // and used again later. Each keeps its row index for its clicks.
  while (static_cast<int>(m_swatches.size()) < rows) {
    const int row = static_cast<int>(m_swatches.size());
    auto* swatch = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxBORDER_SIMPLE);
    swatch->Hide();
    swatch->Bind(wxEVT_LEFT_DOWN, [this, row](wxMouseEvent&) {
      if (m_pageAlive.expired()) return;
      CMonCtrlSelva::CColorList& cells = m_page.ColorList();
      static_cast<IReportListEvents&>(cells).OnListClick(row, cells.GetColourColumn());
    });
    m_swatches.push_back(swatch);
  }
  const SListRect client = list.GetClientRect();
  const SListRect header = list.GetHeaderRect();
  const wxPoint origin = m_switches->GetPosition() + m_switches->GetClientAreaOrigin();
  for (int row = 0; row < static_cast<int>(m_swatches.size()); ++row) {
    wxWindow* swatch = m_swatches[static_cast<std::size_t>(row)];
    const SListRect cell = row < rows && column >= 0 ? list.GetSubItemRect(row, column) : SListRect{};
    const int right = std::min(cell.right, client.right) - 3;
    // With a cell from 100 to 160 and a client edge at 150, right is 147 and the swatch is 44
    // wide. A row partly under the header or past the bottom edge gets none.
    const bool show = row < rows && colours.IsColourShown(row) && cell.top >= header.bottom &&
                      cell.bottom <= client.bottom && right - (cell.left + 3) > 4;
    if (!show) {
      if (swatch->IsShown()) swatch->Hide();
      continue;
    }
    const COLORREF c = colours.GetRowColour(row);
    const wxColour colour(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    const wxRect rect(origin.x + cell.left + 3, origin.y + cell.top + 3, right - (cell.left + 3),
                      cell.Height() - 6);
    // This runs on every idle event, so size, colour and visibility are touched only when they
    // differ, which avoids needless repaints.
    if (swatch->GetRect() != rect) swatch->SetSize(rect);
    if (swatch->GetBackgroundColour() != colour) {
      swatch->SetBackgroundColour(colour);
      swatch->Refresh();
    }
    if (!swatch->IsShown()) {
      swatch->Show();
      swatch->Raise();
    }
  }
}
