// The bass-management preset's wx window.

#include "app/profile_editor/wx/WxBassMngtPreset.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/dialogs/wx/WxDialogUi.h"

// Builds the preset's controls and connects them to m_rules, which makes the decisions. Events go
// from the controls to m_rules by row number, and m_rules reads and writes the controls through
// the IBassPresetWindow methods below, which find them by id. A choice's text lives in the wx
// control and its 64-bit data in m_data, so the list methods keep the two in step. m_rules is
// given the window once the controls exist, and OK commits a pending frequency before it applies
// the preset.
CWxBassMngtPreset::CWxBassMngtPreset(wxWindow* parent, IKvProfMan* profileManager, int groupId)
    : wxDialog(parent, wxID_ANY, BassMngtPreset::kCaption), m_rules(profileManager, groupId) {
  struct SRow {
    const char* title;
    int type, slope, frequency, row;
  };
  const SRow rows[3] = {
      {"Low Pass Filter", IDC_BM_SAT_LP_TYPE, IDC_BM_SAT_LP_SLOPE, IDC_BM_SAT_LP_FREQUENCY, 0},
      {"High Pass Filter", IDC_BM_SAT_HP_TYPE, IDC_BM_SAT_HP_SLOPE, IDC_BM_SAT_HP_FREQUENCY, 1},
      {"Low Pass Filter", IDC_BM_LFE_LP_TYPE, IDC_BM_LFE_LP_SLOPE, IDC_BM_LFE_LP_FREQUENCY, 2}};
  auto* all = new wxBoxSizer(wxVERTICAL);
  auto* satellites = new wxStaticBoxSizer(wxHORIZONTAL, this, "Satellites");
  auto* lfe = new wxStaticBoxSizer(wxHORIZONTAL, this, "LFE");
  for (const SRow& r : rows) {
    // Rows 0 and 1 go to the satellites' box and row 2 to the LFE box; the same number tells
    // m_rules which filter an event belongs to.
    wxStaticBoxSizer* owner = r.row < 2 ? satellites : lfe;
    auto* box = new wxStaticBoxSizer(wxVERTICAL, owner->GetStaticBox(), r.title);
    wxWindow* boxWindow = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->Add(new wxStaticText(boxWindow, wxID_ANY, "Filter Type"), 0, wxALIGN_CENTER_VERTICAL);
    auto* type = new wxChoice(boxWindow, r.type);
    type->SetMinSize(FromDIP(wxSize(150, -1)));
    grid->Add(type, 1, wxEXPAND);
    grid->Add(new wxStaticText(boxWindow, wxID_ANY, "Filter Slope"), 0, wxALIGN_CENTER_VERTICAL);
    auto* slope = new wxChoice(boxWindow, r.slope);
    grid->Add(slope, 1, wxEXPAND);
    grid->Add(new wxStaticText(boxWindow, wxID_ANY, "Filter Frequency (Hz)"), 0, wxALIGN_CENTER_VERTICAL);
    auto* frequency = new wxTextCtrl(boxWindow, r.frequency, "", wxDefaultPosition, wxDefaultSize, 0,
                                     wxTextValidator(wxFILTER_NUMERIC));
    grid->Add(frequency, 1, wxEXPAND);
    box->Add(grid, 1, wxEXPAND | wxALL, 6);
    owner->Add(box, 1, wxEXPAND | wxALL, 4);
    // Copied because the handlers run long after the loop variable is gone.
    const int row = r.row;
    type->Bind(wxEVT_CHOICE, [this, row](wxCommandEvent&) { m_rules.UpdateFilterRow(row); });
    // Skip lets the text field do its own focus handling as well, which wx needs for focus events.
    frequency->Bind(wxEVT_KILL_FOCUS, [this, row](wxFocusEvent& e) {
      e.Skip();
      m_rules.CommitFrequency(row, true);
    });
  }
  auto* gain = new wxCheckBox(lfe->GetStaticBox(), IDC_BM_LFE_GAIN, "Set 10 dB gain on LFE");
  lfe->Add(gain, 0, wxALIGN_CENTER_VERTICAL | wxALL, 8);
  all->Add(satellites, 0, wxEXPAND | wxALL, 7);
  all->Add(lfe, 0, wxEXPAND | wxLEFT | wxRIGHT, 7);
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  all->Add(buttons, 0, wxEXPAND | wxALL, 7);
  SetSizerAndFit(all);

  m_ui = std::make_unique<CWxDialogUi>(this);
  // Return can press the default button while the keyboard stays in a field, so no focus loss has
  // committed its text. The test counts on the three frequency ids being consecutive in row order:
  // row 2 is IDC_BM_SAT_LP_FREQUENCY + 2.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // A frequency still being typed counts as left.
    for (int row = 0; row < 3; ++row)
      if (FindFocus() && FindFocus()->GetId() == IDC_BM_SAT_LP_FREQUENCY + row)
        m_rules.CommitFrequency(row, true);
    m_rules.Apply(m_ui.get());
    EndModal(wxID_OK);
  });
  // The hook sees a key before the focused control does. A key that m_rules takes stops here; Skip
  // passes the others on, so Return and Escape keep their usual dialog effect.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    wxWindow* focus = FindFocus();
    const bool isReturn = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    if (focus && m_rules.PreTranslateKey(focus->GetId(), isReturn, key == WXK_ESCAPE)) return;
    e.Skip();
  });
  // Must follow the creation of the controls, since a lookup by id finds nothing before that.
  m_rules.OnInitDialog(this);
  CentreOnParent();
}

// Defined here because the header only declares CWxDialogUi, and unique_ptr needs the complete
// type to delete it.
CWxBassMngtPreset::~CWxBassMngtPreset() = default;

// Null when the id is absent or belongs to another kind of control; callers check for it.
wxChoice* CWxBassMngtPreset::Choice(int id) const {
  return dynamic_cast<wxChoice*>(FindWindow(id));
}

void CWxBassMngtPreset::ListReset(int id) {
  if (wxChoice* c = Choice(id)) c->Clear();
  m_data[id].clear();
}

// Text and data are appended together, so both have the same index: the third item added is index
// 2 in the choice and in m_data[id].
void CWxBassMngtPreset::ListAdd(int id, const std::string& text, u64 data) {
  if (wxChoice* c = Choice(id)) c->Append(wxString::FromUTF8(text.data(), text.size()));
  m_data[id].push_back(data);
}

// A negative index clears the selection. wx sends no choice event for a selection set by code, so
// UpdateFilterRow isn't triggered from here.
void CWxBassMngtPreset::ListSelect(int id, int index) {
  if (wxChoice* c = Choice(id)) c->SetSelection(index < 0 ? wxNOT_FOUND : index);
}

int CWxBassMngtPreset::ListGetSelection(int id) const {
  wxChoice* c = Choice(id);
  const int sel = c ? c->GetSelection() : wxNOT_FOUND;
  return sel == wxNOT_FOUND ? -1 : sel;
}

int CWxBassMngtPreset::ListGetCount(int id) const {
  auto it = m_data.find(id);
  return it == m_data.end() ? 0 : static_cast<int>(it->second.size());
}

// Gives 0 for an unknown id or an index out of range, including the -1 that ListGetSelection
// returns for no selection; a stored 0 looks the same.
u64 CWxBassMngtPreset::ListGetData(int id, int index) const {
  auto it = m_data.find(id);
  if (it == m_data.end() || index < 0 || index >= static_cast<int>(it->second.size())) return 0;
  return it->second[static_cast<std::size_t>(index)];
}

// ChangeValue, unlike SetValue, sends no text event.
void CWxBassMngtPreset::SetText(int id, const std::string& text) {
  if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(id))) field->ChangeValue(wxString::FromUTF8(text));
}

std::string CWxBassMngtPreset::GetText(int id) const {
  auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(id));
  return field ? field->GetValue().utf8_string() : std::string();
}

void CWxBassMngtPreset::EnableControl(int id, bool enable) {
  if (wxWindow* control = FindWindow(id)) control->Enable(enable);
}

void CWxBassMngtPreset::SetCheck(int id, bool checked) {
  if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id))) box->SetValue(checked);
}

bool CWxBassMngtPreset::GetCheck(int id) const {
  auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id));
  return box && box->GetValue();
}

void CWxBassMngtPreset::FocusDialog() {
  SetFocus();
}

// The dialog's result is dropped: OK has already applied the preset by the time ShowModal returns.
void RunBassMngtPreset(wxWindow* parent, IKvProfMan* profileManager, int groupId) {
  CWxBassMngtPreset dialog(parent, profileManager, groupId);
  dialog.ShowModal();
}
