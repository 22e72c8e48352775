// The import dialog's wx window.

#include "app/profile_editor/wx/WxImpProfDlg.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/profile/ProfileManager.h"
#include "app/shell/RegistrySettings.h"

// Lays out the two import lists and the buttons, and leaves the import itself to CImpProfDlg.
// Button and size events go to m_rules, which gets back to the window through GetList and
// ChooseProfileFile. m_ui is created first because m_rules is given a plain pointer to it, and the
// destructor takes m_rules down while the lists still exist.
CWxImpProfDlg::CWxImpProfDlg(wxWindow* parent, CProfileManager* profileManager,
                             std::function<std::string()> workFolder)
    : wxDialog(parent, wxID_ANY, "Import from profile", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* text = new wxStaticText(this, wxID_ANY,
                                "Select the groups and/or group formats to import into the current profile");
  auto* open = new wxButton(this, IDC_IMPORT_OPEN, "Open profile...");
  m_groups = new CWxReportList(this, IDC_IMPORT_GROUPS, true);
  m_groups->SetMinSize(FromDIP(wxSize(600, 220)));
  m_formats = new CWxReportList(this, IDC_IMPORT_FORMATS, true);
  m_formats->SetMinSize(FromDIP(wxSize(170, 220)));
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");

  auto* head = new wxBoxSizer(wxHORIZONTAL);
  head->Add(text, 1, wxALIGN_CENTER_VERTICAL);
  head->Add(open, 0, wxLEFT, FromDIP(10));
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  // Width is shared 3 to 1 as far as the minimum sizes allow: of 1000 pixels, about 750 go to the
  // groups and 250 to the formats.
  lists->Add(m_groups, 3, wxEXPAND | wxRIGHT, FromDIP(7));
  lists->Add(m_formats, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(ok, 0, wxRIGHT, FromDIP(6));
  buttons->Add(cancel);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(head, 0, wxEXPAND | wxALL, FromDIP(8));
  top->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
  top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(top);

  m_ui = std::make_unique<CWxDialogUi>(this);
  m_rules = std::make_unique<CImpProfDlg>(profileManager, m_ui.get(), std::move(workFolder));
  open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnOpenFile(); });
  // The dialog closes only when the exchange succeeds; otherwise it stays open.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_rules->DoDataExchange(true)) EndModal(wxID_OK);
  });
  // This handler runs before the dialog's own layout, so OnSize is put off until the sizers have
  // given the lists their new sizes.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] {
      if (m_rules) m_rules->OnSize();
    });
  });
  m_rules->OnInitDialog(this);
  CentreOnParent();
}

// OnDestroy comes before the base class destroys the child windows, so the lists are still there
// for it.
CWxImpProfDlg::~CWxImpProfDlg() {
  if (m_rules) m_rules->OnDestroy();
  m_rules.reset();
}

// The list control keeps ownership of the face; an id other than the two lists gives null.
IReportList* CWxImpProfDlg::GetList(int id) {
  if (id == IDC_IMPORT_GROUPS) return &m_groups->Face();
  if (id == IDC_IMPORT_FORMATS) return &m_formats->Face();
  return nullptr;
}

// An empty string means the user cancelled.
std::string CWxImpProfDlg::ChooseProfileFile(const std::string& folder) {
  wxFileDialog dialog(this, "Open", wxString::FromUTF8(folder.data(), folder.size()), "",
                      "Korvan Profile (*.kvprof)|*.kvprof", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().utf8_string();
}

bool RunImportProfileDialog(wxWindow* parent, IKvGroups* groups, IKvProfMan* profileManager) {
  // The import lists and the reader belong to the profile manager itself, behind both faces.
  auto* manager = dynamic_cast<CProfileManager*>(profileManager);
  // Without a group model, or with a manager that isn't a CProfileManager, no dialog is shown and
  // the answer is false.
  if (!manager || !groups) return false;
  // Gives an empty folder when the setting can't be read.
  CWxImpProfDlg dialog(parent, manager, [] {
    std::string folder;
    return CRegistrySettings::ReadSetting("WorkDir", &folder) ? folder : std::string();
  });
  return dialog.ShowModal() == wxID_OK;
}
