// The fold-down page's wx window.

#include "app/profile_editor/wx/WxMonCtrlFoldDown.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxPageControls.h"
#include "app/dialogs/wx/WxReportList.h"

CWxMonCtrlFoldDown::CWxMonCtrlFoldDown(wxWindow* parent, CMonCtrlFoldDown& page)
    : wxPanel(parent, wxID_ANY), m_page(page) {
  m_list = new CWxReportList(this, IDC_FOLDDOWN_LIST, false);
  m_list->SetMinSize(FromDIP(wxSize(150, 200)));
  m_input = new CWxComboBox(this, IDC_FOLDDOWN_INPUT);
  m_output = new CWxComboBox(this, IDC_FOLDDOWN_OUTPUT);
  m_grid = new CWxGridCtrl(this, IDC_FOLDDOWN_GRID);

  auto* formats = new wxFlexGridSizer(2, 2, FromDIP(2), FromDIP(12));
  formats->Add(new wxStaticText(this, IDC_FOLDDOWN_INPUT_LABEL, "Input:"));
  formats->Add(new wxStaticText(this, IDC_FOLDDOWN_OUTPUT_LABEL, "Output:"));
  formats->Add(m_input, 0, wxEXPAND);
  formats->Add(m_output, 0, wxEXPAND);
  formats->AddGrowableCol(0);
  formats->AddGrowableCol(1);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(formats, 0, wxEXPAND | wxBOTTOM, FromDIP(8));
  right->Add(m_grid, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(m_list, 0, wxEXPAND | wxALL, FromDIP(7));
  top->Add(right, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(7));
  SetSizer(top);

  m_ui = std::make_unique<CWxDialogUi>(this);
  for (CWxComboBox* combo : {m_input, m_output})
    combo->Bind(wxEVT_CHOICE, [this, combo](wxCommandEvent&) { m_page.OnFormatChanged(combo->GetId()); });
  m_grid->onEditDone = [this](int row, int column) { m_page.OnCellEditDone(row, column); };
  // A right click below the rows offers the menu too (a click on a row comes through the list).
  m_list->RowsWindow()->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
    int flags = 0;
    // The generic list hit-tests in the coordinates of its rows window.
    if (m_list->HitTest(e.GetPosition(), flags) == wxNOT_FOUND)
      m_page.OnContextMenu();
    else
      e.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    if (m_page.PreTranslateKey(key == WXK_RETURN || key == WXK_NUMPAD_ENTER, key == WXK_ESCAPE)) return;
    e.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { m_page.OnSize(); });
  });
  Layout();
  m_page.OnInitDialog(this, m_ui.get());
}

CWxMonCtrlFoldDown::~CWxMonCtrlFoldDown() {
  m_page.OnDestroyWindow();
  // The rows go while the list is whole: its base would report their focus while it is destroyed.
  m_list->Face().DeleteAllItems();
}

IReportList* CWxMonCtrlFoldDown::GetList() {
  return &m_list->Face();
}

IComboBox* CWxMonCtrlFoldDown::GetCombo(int id) {
  if (id == IDC_FOLDDOWN_INPUT) return &m_input->Face();
  if (id == IDC_FOLDDOWN_OUTPUT) return &m_output->Face();
  return nullptr;
}

IGridCtrl* CWxMonCtrlFoldDown::GetGrid() {
  return m_grid;
}
