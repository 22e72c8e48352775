// The desktop-controller page's window.

#include "app/profile_editor/wx/WxMonCtrlSelva.h"

#include <wx/colordlg.h>
#include <wx/sizer.h>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"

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
  Layout();
  if (!chooser)
    chooser = [this](COLORREF initial, COLORREF* chosen) {
      const wxColour start(initial & 0xFF, initial >> 8 & 0xFF, initial >> 16 & 0xFF);
      const wxColour colour = wxGetColourFromUser(this, start, "Colour");
      if (!colour.IsOk()) return false;
      *chosen = static_cast<COLORREF>(colour.Red()) | static_cast<COLORREF>(colour.Green()) << 8 |
                static_cast<COLORREF>(colour.Blue()) << 16;
      return true;
    };
  m_page.OnInitDialog(&m_layers->Face(), &m_switches->Face(), m_ui.get(), std::move(chooser));
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] {
      if (!m_pageAlive.expired()) m_page.LayoutColumns();
    });
  });
}

CWxMonCtrlSelva::~CWxMonCtrlSelva() {
  if (!m_pageAlive.expired()) m_page.OnDestroy();
}
