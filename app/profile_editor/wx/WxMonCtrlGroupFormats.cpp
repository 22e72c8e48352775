// The group-formats page's wx window and the "Create group format" dialog.

#include "app/profile_editor/wx/WxMonCtrlGroupFormats.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxPageControls.h"
#include "app/dialogs/wx/WxReportList.h"

CWxMonCtrlGroupFormats::CWxMonCtrlGroupFormats(wxWindow* parent, CMonCtrlGroupFormats& page)
    : wxPanel(parent, wxID_ANY), m_page(page) {
  m_tree = new CWxTreeCtrl(this, IDC_FORMATS_TREE, "Group formats");
  m_tree->SetMinSize(FromDIP(wxSize(180, 220)));
  m_channels = new CWxReportList(this, IDC_FORMATS_CHANNELS, false);
  m_up = new wxButton(this, IDC_FORMATS_MOVE_UP, "Move up");
  m_down = new wxButton(this, IDC_FORMATS_MOVE_DOWN, "Move down");
  m_note = new wxStaticText(this, IDC_FORMATS_NOTE, "");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(m_up, 0, wxRIGHT, FromDIP(6));
  buttons->Add(m_down);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(m_channels, 1, wxEXPAND);
  right->Add(buttons, 0, wxTOP, FromDIP(6));
  right->Add(m_note, 0, wxEXPAND | wxTOP, FromDIP(6));
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(m_tree, 1, wxEXPAND | wxALL, FromDIP(7));
  top->Add(right, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(7));
  SetSizer(top);

  m_ui = std::make_unique<CWxDialogUi>(this);
  m_tree->onSelectionChanged = [this] { m_page.OnTreeSelectionChanged(); };
  m_tree->onRightClick = [this](TreeItem item) {
    // An open rename ends with its typed text, and is told, before the menu opens.
    m_tree->EndInPlaceEdit();
    m_page.OnContextMenu(item);
  };
  m_tree->onBeginLabelEdit = [this](TreeItem item) { return m_page.OnBeginLabelEdit(item); };
  m_tree->onEndLabelEdit = [this](TreeItem item, const std::string& text, bool cancelled) {
    return m_page.OnEndLabelEdit(item, text, cancelled);
  };
  // The move buttons act on the press and repeat while held; a release anywhere ends the repeat.
  using EMouse = CMonCtrlGroupFormats::EMouse;
  for (wxButton* button : {m_up, m_down}) {
    const int id = button->GetId();
    button->Bind(wxEVT_LEFT_DOWN, [this, id](wxMouseEvent& e) {
      m_page.PreTranslateMouse(EMouse::LeftDown, id);
      e.Skip();
    });
    button->Bind(wxEVT_LEFT_DCLICK, [this, id](wxMouseEvent& e) {
      m_page.PreTranslateMouse(EMouse::LeftDoubleClick, id);
      e.Skip();
    });
    button->Bind(wxEVT_LEFT_UP, [this, id](wxMouseEvent& e) {
      m_page.PreTranslateMouse(EMouse::LeftUp, id);
      e.Skip();
    });
  }
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    m_page.PreTranslateMouse(EMouse::LeftUp, 0);
    e.Skip();
  });
  // While a format is being renamed, Return and Escape go to the label editor (they end the edit)
  // and not on to the sheet, which would close on them.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    if (m_tree->IsEditingLabel() && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE)) {
      e.DoAllowNextEvent();
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { m_page.OnSize(); });
  });
  Layout();
  m_page.OnInitDialog(this, m_ui.get());
}

CWxMonCtrlGroupFormats::~CWxMonCtrlGroupFormats() {
  m_page.OnDestroyWindow();
  // The rows go while the list is whole: its base would report their focus while it is destroyed.
  m_channels->Face().DeleteAllItems();
}

ITreeCtrl* CWxMonCtrlGroupFormats::GetTree() {
  return m_tree;
}

IReportList* CWxMonCtrlGroupFormats::GetChannelList() {
  return &m_channels->Face();
}

void CWxMonCtrlGroupFormats::EnableControl(int id, bool enable) {
  if (wxWindow* control = FindWindow(id)) control->Enable(enable);
}

void CWxMonCtrlGroupFormats::SetNote(const std::string& text) {
  m_note->SetLabel(wxString::FromUTF8(text.data(), text.size()));
  m_note->Show(!text.empty());
  Layout();
}

bool CWxMonCtrlGroupFormats::RunFormatGenerator(IKvGroups* groups, int* formatId, std::wstring* name) {
  return ::RunFormatGenerator(this, groups, formatId, name);
}

// --- "Create group format" ----------------------------------------------------------------------------

CWxGrpFrmtGen::CWxGrpFrmtGen(wxWindow* parent, IKvGroups* groups, int* formatId, std::wstring* name)
    : wxDialog(parent, wxID_ANY, "Create group format"), m_rules(groups, formatId, name) {
  // Only 7-bit characters can be typed anywhere in the dialog.
  const wxTextValidator ascii(wxFILTER_ASCII);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Select channels to include in the group format");
  wxWindow* inBox = box->GetStaticBox();
  auto* fronts = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<int, const char*> checks[] = {{IDC_GEN_LEFT, "Left"},
                                                {IDC_GEN_LEFT_CENTER, "Left center"},
                                                {IDC_GEN_CENTER, "Center"},
                                                {IDC_GEN_RIGHT_CENTER, "Right center"},
                                                {IDC_GEN_RIGHT, "Right"}};
  for (const auto& [id, text] : checks) {
    auto* check = new wxCheckBox(inBox, id, text);
    check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_rules.UpdateTotal(); });
    fronts->Add(check, 0, wxRIGHT, FromDIP(10));
  }
  box->Add(fronts, 0, wxALL, FromDIP(6));
  auto* numbers = new wxFlexGridSizer(2, FromDIP(4), FromDIP(10));
  const std::pair<int, const char*> edits[] = {{IDC_GEN_SIDE_PAIRS, "Number of side surround pairs"},
                                               {IDC_GEN_TOP_PAIRS, "Number of top surround pairs"},
                                               {IDC_GEN_REAR_PAIRS, "Number of rear surround pairs"},
                                               {IDC_GEN_SUBWOOFERS, "Number of subwoofers"},
                                               {IDC_GEN_TOTAL, "Total number of channels"}};
  for (const auto& [id, text] : edits) {
    numbers->Add(new wxStaticText(inBox, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(inBox, id, "", wxDefaultPosition, FromDIP(wxSize(60, -1)), 0, ascii);
    edit->Bind(wxEVT_KILL_FOCUS, &CWxGrpFrmtGen::OnEditKillFocus, this);
    // What reaches a count edit counts at once, also text dropped or pasted into one never focused.
    if (id != IDC_GEN_TOTAL) edit->Bind(wxEVT_TEXT, &CWxGrpFrmtGen::OnCountText, this);
    numbers->Add(edit);
  }
  numbers->Add(new wxStaticText(inBox, wxID_ANY, "Group format name"), 0, wxALIGN_CENTER_VERTICAL);
  numbers->Add(
      new wxTextCtrl(inBox, IDC_GEN_NAME, "", wxDefaultPosition, FromDIP(wxSize(200, -1)), 0, ascii));
  box->Add(numbers, 0, wxALL, FromDIP(6));

  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(ok, 0, wxRIGHT, FromDIP(6));
  buttons->Add(cancel);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(box, 0, wxEXPAND | wxALL, FromDIP(8));
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(top);

  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The edit being typed in is committed as its loss of focus would.
    if (wxWindow* focus = FindFocus(); focus && CGrpFrmtGen::IsNumberEdit(focus->GetId()) &&
                                       focus->GetParent() && focus->GetParent()->GetParent() == this)
      m_rules.CommitEdit(focus->GetId());
    if (m_rules.OnOK()) EndModal(wxID_OK);
  });
  // Return and Escape in the number edits and the name commit or restore the edit and leave the
  // dialog open; the focus goes to the dialog.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    const bool isReturn = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    wxWindow* focus = FindFocus();
    const int id = focus ? focus->GetId() : 0;
    if ((isReturn || key == WXK_ESCAPE) && (CGrpFrmtGen::IsNumberEdit(id) || id == IDC_GEN_NAME)) {
      if (isReturn)
        m_rules.CommitEdit(id);
      else
        m_rules.RestoreEdit(id);
      // The dialog's own SetFocus would give the focus back to the edit, which had it last; this
      // takes it off the edit (the toolkit hands it on to the next control).
      SetFocusIgnoringChildren();
      return;
    }
    e.Skip();
  });
  m_rules.OnInitDialog(this);
  CentreOnParent();
}

CWxGrpFrmtGen::~CWxGrpFrmtGen() {
  // The edits lose their focus while they are destroyed, after the rules; no event of theirs may
  // reach the rules then.
  for (int id :
       {IDC_GEN_SIDE_PAIRS, IDC_GEN_TOP_PAIRS, IDC_GEN_REAR_PAIRS, IDC_GEN_SUBWOOFERS, IDC_GEN_TOTAL})
    if (wxWindow* edit = FindWindow(id)) {
      edit->Unbind(wxEVT_KILL_FOCUS, &CWxGrpFrmtGen::OnEditKillFocus, this);
      edit->Unbind(wxEVT_TEXT, &CWxGrpFrmtGen::OnCountText, this);
    }
}

void CWxGrpFrmtGen::OnCountText(wxCommandEvent& event) {
  m_rules.OnCountTyped(event.GetId());
}

void CWxGrpFrmtGen::OnEditKillFocus(wxFocusEvent& event) {
  if (auto* edit = dynamic_cast<wxWindow*>(event.GetEventObject())) m_rules.CommitEdit(edit->GetId());
  event.Skip();
}

bool CWxGrpFrmtGen::IsChecked(int id) const {
  const auto* box = dynamic_cast<const wxCheckBox*>(FindWindow(id));
  return box && box->GetValue();
}

std::string CWxGrpFrmtGen::GetText(int id) const {
  const auto* edit = dynamic_cast<const wxTextCtrl*>(FindWindow(id));
  return edit ? edit->GetValue().utf8_string() : std::string();
}

void CWxGrpFrmtGen::SetText(int id, const std::string& text) {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id)))
    edit->ChangeValue(wxString::FromUTF8(text.data(), text.size()));
}

void CWxGrpFrmtGen::EnableOk(bool enable) {
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(enable);
}

bool RunFormatGenerator(wxWindow* parent, IKvGroups* groups, int* formatId, std::wstring* name) {
  CWxGrpFrmtGen dialog(parent, groups, formatId, name);
  return dialog.ShowModal() == wxID_OK;
}
