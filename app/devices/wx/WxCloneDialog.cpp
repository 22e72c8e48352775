// The clone window.

#include "app/devices/wx/WxCloneDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdint>

#include "app/dialogs/wx/WxDialogUi.h"

// A wx choice that sorts its texts; each item's number rides along as its client data.
class CWxSortedCombo final : public ISortedComboBox {
 public:
  explicit CWxSortedCombo(wxChoice* choice) : m_choice(choice) {}
  void ResetContent() override { m_choice->Clear(); }
  // The returned index is the place the sorted control gave the text, not always the end. It must
  // go to SetItemData before the next AddString, since a later text that sorts earlier moves this
  // item down.
  int AddString(const std::string& text) override {
    return m_choice->Append(wxString::FromUTF8(text.c_str()));
  }
  void SetItemData(int index, u64 data) override {
    // The number is stored as the pointer value itself. It is never dereferenced, and wx does not
    // free untyped client data, so there is nothing to release on Clear. The value has to fit the
    // width of a pointer.
    m_choice->SetClientData(static_cast<unsigned>(index),
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(data)));
  }
  u64 GetItemData(int index) override {
    // An index outside the list gives ~0ull, so the -1 that GetCurSel returns with nothing
    // selected can be passed in unchecked.
    if (index < 0 || index >= static_cast<int>(m_choice->GetCount())) return ~0ull;
    return reinterpret_cast<std::uintptr_t>(m_choice->GetClientData(static_cast<unsigned>(index)));
  }
  int GetCount() override { return static_cast<int>(m_choice->GetCount()); }
  int GetCurSel() override { return m_choice->GetSelection(); }
  // With three items, 2 selects the last one while 3 clears the selection. An index of -1 passes
  // the test and clears it as well, because it equals wxNOT_FOUND.
  void SetCurSel(int index) override { m_choice->SetSelection(index < GetCount() ? index : wxNOT_FOUND); }

 private:
  // Not owned: the choice is a child of the dialog, which destroys it.
  wxChoice* m_choice;
};

CWxCloneDialog::CWxCloneDialog(wxWindow* parent, IKvInvent* inventory, ICloneSetup* setup,
                               std::function<void()> openFile)
    : wxDialog(parent, wxID_ANY, "Clone Settings") {
  SetClientSize(ConvertDialogToPixels(wxSize(310, 171)));
  // Positions and sizes are in dialog units, so the layout scales with the dialog's font.
  auto place = [this](wxWindow* control, int x, int y, int w, int h) {
    control->SetSize(wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(w, h))));
  };
  place(new wxStaticText(this, IDC_CLONE_TARGET_LABEL, "Select Target:"), 20, 12, 80, 8);
  auto* targets =
      new wxChoice(this, IDC_CLONE_TARGET, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
  place(targets, 140, 10, 156, 14);
  place(new wxStaticBox(this, IDC_CLONE_GROUP, "Get Settings for the Selected Target"), 7, 42, 296, 96);
  // wxRB_GROUP starts the pair; the next radio button, created without it, joins the same group.
  // The creation order therefore matters.
  auto* fromUnit = new wxRadioButton(this, IDC_CLONE_FROM_UNIT, "Get Settings from a Connected Unit",
                                     wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  place(fromUnit, 20, 62, 227, 10);
  auto* fromFile = new wxRadioButton(this, IDC_CLONE_FROM_FILE, "Get Settings from a Settings File");
  place(fromFile, 20, 83, 192, 10);
  auto* openButton = new wxButton(this, IDC_CLONE_OPEN_FILE, "Open File...");
  place(openButton, 246, 81, 50, 14);
  openButton->Disable();
  place(new wxStaticText(this, IDC_CLONE_SOURCE_LABEL, "Select Source:"), 21, 111, 80, 8);
  auto* sources =
      new wxChoice(this, IDC_CLONE_SOURCE, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
  place(sources, 140, 109, 156, 14);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  place(ok, 199, 149, 50, 14);
  ok->SetDefault();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  place(cancel, 253, 149, 50, 14);

  // The wrappers must exist before OnInitDialog below, because GetCombo hands them to the rules.
  m_targets = std::make_unique<CWxSortedCombo>(targets);
  m_sources = std::make_unique<CWxSortedCombo>(sources);
  m_ui = std::make_unique<CWxDialogUi>(this);
  m_rules = std::make_unique<CloneDialog>(inventory, setup, m_ui.get(), std::move(openFile));

  targets->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_rules->OnTargetChanged(); });
  openButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnOpenFile(); });
  fromUnit->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_rules->OnSourceKindChanged(); });
  fromFile->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_rules->OnSourceKindChanged(); });
  // The handler does not skip the event, so wxDialog's own closing on wxID_OK does not run. The
  // window stays open until CloseDialog is called.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnOK(); });
  // Cancel ends the dialog without asking the rules.
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseDialog(IDC_CLONE_CANCEL); });

  m_rules->OnInitDialog(this);
  CentreOnParent();
}

CWxCloneDialog::~CWxCloneDialog() {
  // The rules (and their inventory observer) go while the lists still exist.
  m_rules.reset();
}

ISortedComboBox* CWxCloneDialog::GetCombo(int id) {
  // Any id other than the two lists gives null.
  return id == IDC_CLONE_TARGET ? m_targets.get() : id == IDC_CLONE_SOURCE ? m_sources.get() : nullptr;
}

bool CWxCloneDialog::IsChecked(int id) {
  // An id with no window, or with one that is no radio button, reads as unchecked.
  auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id));
  return r && r->GetValue();
}

void CWxCloneDialog::SetCheck(int id, bool checked) {
  if (!checked) return;  // a radio button is cleared by checking the other one of its pair
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) r->SetValue(true);
}

void CWxCloneDialog::EnableControl(int id, bool enable) {
  if (wxWindow* w = FindWindow(id)) w->Enable(enable);
}

void CWxCloneDialog::CloseDialog(int result) {
  // EndModal is valid only inside ShowModal, so a call during construction does nothing. Every
  // result except IDC_CLONE_OK counts as cancelled.
  if (IsModal()) EndModal(result == IDC_CLONE_OK ? wxID_OK : wxID_CANCEL);
}

void ShowCloneDialog(IKvInvent* inventory, CKvSetup* setup, std::function<void()> openFile) {
  // Declared before the dialog so that it is destroyed after it: the dialog's rules are given its
  // address.
  CKvSetupCloneFace face(setup);
  CWxCloneDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, inventory, &face, std::move(openFile));
  dialog.ShowModal();
}
