// The hardware-remote page's window.

#include "app/profile_editor/wx/WxMonCtrlGulmo.h"

#include <wx/sizer.h>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxPageTree.h"

CWxMonCtrlGulmo::CWxMonCtrlGulmo(wxWindow* parent, CMonCtrlGulmo& page)
    : wxPanel(parent, wxID_ANY),
      m_page(page),
      m_pageAlive(page.AliveToken()),
      m_ui(std::make_unique<CWxDialogUi>(this)) {
  m_tree = new CWxPageTree(this, IDC_GULMO_TREE);
  m_switches = new CWxReportList(this, IDC_GULMO_SWITCHES, false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tree, 2, wxEXPAND | wxALL, 7);
  sizer->Add(m_switches, 3, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 7);
  SetSizer(sizer);
  SetMinSize(wxSize(520, 420));
  // The page's size in the sheet before its columns are laid out from it: a page whose tab is not
  // shown yet is not sized by the notebook, and the toolkit would lay out its tree's columns and
  // scroll bars at a few pixels, less than their headers need.
  SetSize(parent->GetClientSize());
  Layout();
  m_page.OnInitDialog(&m_tree->Face(), &m_switches->Face(), m_ui.get());
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] {
      if (!m_pageAlive.expired()) m_page.LayoutColumns();
    });
  });
}

CWxMonCtrlGulmo::~CWxMonCtrlGulmo() {
  if (!m_pageAlive.expired()) m_page.OnDestroy();
}
