// The groups page's wx window.

#include "app/profile_editor/wx/WxMonCtrlGroups.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxColumnTree.h"

// Controls and sizers come first, then the event bindings, and the page gets the window last,
// since OnInitDialog may call back into the tree, list and combo methods and needs them all in
// place. The parent must not be null, because its client size is read below.
CWxMonCtrlGroups::CWxMonCtrlGroups(wxWindow* parent, CMonCtrlGroups& page)
    : wxPanel(parent, wxID_ANY), m_page(page) {
  auto* label = new wxStaticText(this, IDC_GROUPS_UNIT_LABEL, "Select unit:");
  m_units = new wxChoice(this, IDC_GROUPS_UNIT);
  auto* enable = new wxCheckBox(this, IDC_GROUPS_ENABLE_MONITOR, "Enable monitor");
  auto* deviceList = new wxButton(this, IDC_GROUPS_DEVICE_LIST, "Open device list...");
  m_tree = new CWxColumnTree(this, IDC_GROUPS_TREE);
  m_list = new CWxReportList(this, IDC_GROUPS_CHANNELS, false);
  auto* removeUnused = new wxButton(this, IDC_GROUPS_REMOVE_UNUSED, "Remove unused groups");
  auto* import = new wxButton(this, IDC_GROUPS_IMPORT, "Import from profile...");
  // Owned through a raw pointer and handed out by GetUi, so it has to exist before OnInitDialog
  // and outlive OnDestroy.
  m_ui = new CWxDialogUi(this);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  top->Add(m_units, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  top->Add(enable, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  top->Add(deviceList, 0, wxALIGN_CENTER_VERTICAL);
  // The halves share the width evenly, whatever the list's columns would like.
  m_tree->SetMinSize(FromDIP(wxSize(120, 120)));
  m_list->SetMinSize(FromDIP(wxSize(120, 120)));
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->Add(m_tree, 1, wxEXPAND | wxRIGHT, 6);
  middle->Add(m_list, 1, wxEXPAND);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->Add(removeUnused, 0, wxRIGHT, 6);
  bottom->Add(import, 0);
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(top, 0, wxEXPAND | wxALL, 7);
  all->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, 7);
  all->Add(bottom, 0, wxALL, 7);
  SetSizer(all);

  m_units->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_page.OnUnitSelChange(); });
  enable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_page.OnEnableMonitor(); });
  deviceList->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_page.OnOpenDeviceList(); });
  removeUnused->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_page.OnRemoveUnusedGroups(); });
  import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_page.OnImportFromProfile();
});
Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
  const int key = e.GetKeyCode();
  const bool isReturn = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
  // An open edit (of the channel list or of a label in the tree) ends here, and the key goes no
  // further: the sheet would close on Escape.
  if (m_page.PreTranslateKey(isReturn, key == WXK_ESCAPE)) return;
  e.Skip();
});
// The event is skipped first so the sizers still place the controls, and the page's own layout is
// queued to run after that. The flag is tested when queuing and again when the call runs, so the
// page gets no layout before OnInitDialog has returned or once destruction has begun.
Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
  e.Skip();
  if (m_initialised)
    CallAfter([this] {
      if (m_initialised) m_page.Layout();
    });
});

// Taking the parent's size and running the sizers now gives the controls their places before the
// page fills them.
SetSize(parent->GetClientSize());
wxPanel::Layout();
m_page.OnInitDialog(this);
m_initialised = true;
}

// The flag drops first to stop layouts, then the page lets go while the controls still exist, and
// the object behind GetUi goes last.
CWxMonCtrlGroups::~CWxMonCtrlGroups() {
  m_initialised = false;
  m_page.OnDestroy();
  delete m_ui;
}

IColumnTree* CWxMonCtrlGroups::GetTree() {
  return &m_tree->Face();
}
IReportList* CWxMonCtrlGroups::GetChannelList() {
  return &m_list->Face();
}
IDialogUi* CWxMonCtrlGroups::GetUi() {
  return m_ui;
}

void CWxMonCtrlGroups::ComboReset() {
  m_units->Clear();
  m_unitData.clear();
}

// Entry i of the choice belongs to m_unitData[i]; the choice is unsorted, so appending to both
// keeps them in step.
void CWxMonCtrlGroups::ComboAdd(const std::string& text, u64 data) {
  m_units->Append(wxString::FromUTF8(text.data(), text.size()));
  m_unitData.push_back(data);
}

// Any negative index clears the selection. Selecting from code sends no wxEVT_CHOICE, so
// OnUnitSelChange does not run.
void CWxMonCtrlGroups::ComboSetSelection(int index) {
  m_units->SetSelection(index < 0 ? wxNOT_FOUND : index);
}

int CWxMonCtrlGroups::ComboGetSelection() const {
  const int sel = m_units->GetSelection();
  return sel == wxNOT_FOUND ? -1 : sel;
}

// An index outside the entries gives 0, so the -1 of ComboGetSelection can be passed straight in.
// With three entries, 2 gives the last value and 3 gives 0.
u64 CWxMonCtrlGroups::ComboGetData(int index) const {
  return index >= 0 && index < static_cast<int>(m_unitData.size())
             ? m_unitData[static_cast<std::size_t>(index)]
             : 0;
}

void CWxMonCtrlGroups::EnableControl(int id, bool enable) {
  if (wxWindow* control = FindWindow(id)) control->Enable(enable);
}

// Setting the box from code sends no wxEVT_CHECKBOX, so OnEnableMonitor is not called back. An id
// that is no check box is ignored here and reads as unchecked in GetCheck.
void CWxMonCtrlGroups::SetCheck(int id, bool checked) {
  if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id))) box->SetValue(checked);
}

bool CWxMonCtrlGroups::GetCheck(int id) const {
  auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id));
  return box && box->GetValue();
}
