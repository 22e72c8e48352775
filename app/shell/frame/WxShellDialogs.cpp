#include "app/shell/frame/WxShellDialogs.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>

#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/OptionsRecord.h"
#include "app/shell/frame/ProgramIcon.h"
#include "app/shell/frame/WxMainFrame.h"

using namespace shell;

namespace {

wxDialog* g_options = nullptr;
wxDialog* g_about = nullptr;

class COptions : public wxDialog {
 public:
  explicit COptions(CKorvanApp& app) : wxDialog(nullptr, wxID_ANY, "Options"), m_app(app) {
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int gap = ConvertDialogToPixels(wxSize(4, 4)).x;
    auto group = [&](const char* title) {
      auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
      top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap * 2);
      return box;
    };
    auto list = [&](wxStaticBoxSizer* box, const char* label, int id) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, label), 1, wxALIGN_CENTER_VERTICAL);
      auto* choice = new wxChoice(box->GetStaticBox(), id);
      for (const SOptionItem& item : OptionItems(id)) choice->Append(item.text);
      choice->SetMinSize(ConvertDialogToPixels(wxSize(100, -1)));
      row->Add(choice, 0);
      box->Add(row, 0, wxEXPAND | wxALL, gap);
      return choice;
    };
    auto check = [&](wxStaticBoxSizer* box, const char* label, int id) {
      auto* c = new wxCheckBox(box->GetStaticBox(), id, label);
      box->Add(c, 0, wxALL, gap);
      return c;
    };
    wxStaticBoxSizer* general = group("General");
    m_tray = list(general, "Show in:", IDC_TRAY_MODE);
    m_colours = list(general, "Colour scheme:", IDC_COLOUR_SCHEME);
    wxStaticBoxSizer* settings = group("Settings");
    m_openLast = check(settings, "Open last setting file at startup", IDC_OPEN_LAST_FILE);
    m_saveSettings = list(settings, "When Korvan closes:", IDC_SAVE_SETTINGS);
    wxStaticBoxSizer* profiles = group("Profiles");
    m_openProfile = check(profiles, "Open last profile at startup", IDC_OPEN_LAST_PROFILE);
    m_saveProfile = list(profiles, "When Korvan closes:", IDC_SAVE_PROFILE);
    wxStaticBoxSizer* matrix = group("Matrix Views");
    m_matrix = list(matrix, "Maximum size:", IDC_MATRIX_SIZE);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    top->AddStretchSpacer();
    top->Add(buttons, 0, wxEXPAND | wxALL, gap * 2);
    SetSizer(top);
    // The dialog's design size, grown where this display's font needs more room, so that the
    // buttons are never cut off.
    wxSize size = ConvertDialogToPixels(wxSize(195, 253));
    size.IncTo(top->CalcMin());
    SetClientSize(size);
    Layout();
    CentreOnScreen();

    const SOptionsControls c = OptionsControlsFrom(CRegistrySettings::ReadOptions());
    m_tray->SetSelection(c.trayMode);
    m_colours->SetSelection(c.colourScheme);
    m_saveSettings->SetSelection(c.saveSettings);
    m_saveProfile->SetSelection(c.saveProfile);
    m_matrix->SetSelection(c.matrixSize);
    m_openLast->SetValue(c.openLastFile);
    m_openProfile->SetValue(c.openLastProfile);
    Bind(wxEVT_BUTTON, &COptions::OnOk, this, wxID_OK);
  }

 private:
  void OnOk(wxCommandEvent&) {
    SOptionsControls c;
    c.trayMode = m_tray->GetSelection();
    c.colourScheme = m_colours->GetSelection();
    c.saveSettings = m_saveSettings->GetSelection();
    c.saveProfile = m_saveProfile->GetSelection();
    c.matrixSize = m_matrix->GetSelection();
    c.openLastFile = m_openLast->GetValue();
    c.openLastProfile = m_openProfile->GetValue();
    // Options that could not be stored are not kept: the box says why, over this dialog, which
    // stays open to try again or to cancel.
    std::string refusal;
    if (!m_app.WriteOptions(OptionsRecordFrom(CRegistrySettings::ReadOptions(), c), &refusal)) {
      wxMessageBox(wxString::FromUTF8(refusal), "Korvan", wxOK | wxICON_ERROR, this);
      return;
    }
    EndModal(wxID_OK);
  }

  CKorvanApp& m_app;
  wxChoice *m_tray, *m_colours, *m_saveSettings, *m_saveProfile, *m_matrix;
  wxCheckBox *m_openLast, *m_openProfile;
};

wxFrame* MainWindow(CKorvanApp& app) {
  CMainFrame* frame = app.GetMainFrame();
  return frame ? GetWxMainFrame(frame->Window()) : nullptr;
}

// The modal dialogs open now, oldest first, the toolkit's boxes and file choosers among them: the
// tray's commands must not take the window from under them, nor bring it back without them.
class COpenModals : public wxModalDialogHook {
 public:
  // Made with the first tray icon; the toolkit's hook list keeps it to the end.
  static COpenModals& Get() {
    static COpenModals* open = new COpenModals;
    return *open;
  }
  const std::vector<wxDialog*>& Dialogs() const { return m_open; }

 protected:
  int Enter(wxDialog* dialog) override {
    m_open.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    // One opened before the first icon was made was never listed.
    const auto at = std::find(m_open.rbegin(), m_open.rend(), dialog);
    if (at != m_open.rend()) m_open.erase(std::next(at).base());
  }

 private:
  COpenModals() { Register(); }
  std::vector<wxDialog*> m_open;
};

void ShowMain(wxFrame* window) {
  if (!window) return;
  // A window hidden while minimised may no longer read minimised and still be mapped so: it is
  // restored whatever it reads.
  if (!window->IsShown() || window->IsIconized()) window->Iconize(false);
  window->Show();
  window->Raise();
  // The window takes no input while a modal dialog is open: the dialogs come back over it, from
  // the oldest to the one that waits for its answer, or nothing could be reached.
  for (wxDialog* dialog : COpenModals::Get().Dialogs()) {
    if (!dialog->GetHandle()) continue;
    if (dialog->IsIconized()) dialog->Iconize(false);
    dialog->Raise();
  }
}

class CTrayIcon : public wxTaskBarIcon {
 public:
  explicit CTrayIcon(CKorvanApp& app) : m_app(app) {
    COpenModals::Get();
    // The toolkit's tray icon reports a left click as its press only.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
      wxFrame* window = MainWindow(m_app);
      if (!window) return;
      if (TrayClickHides(window->IsShown(), window->IsActive(), window->IsIconized()))
        window->Hide();
      else
        ShowMain(window);
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
      wxFrame* window = MainWindow(m_app);
      if (!window) return;
      switch (event.GetId()) {
        case 1:
          ShowMain(window);
          break;
        case 2:
          window->Hide();
          break;
        case 4:
          // Posted, so the close with its save prompts runs after the menu. Not while a modal
          // dialog waits for its answer, as File > Exit and its key are not.
          window->CallAfter([window] {
            if (COpenModals::Get().Dialogs().empty()) window->Close(false);
          });
          break;
      }
    });
  }

 protected:
  wxMenu* CreatePopupMenu() override {
    auto* menu = new wxMenu;
    menu->Append(1, "Show");
    menu->Append(2, "Hide");
    menu->AppendSeparator();
    menu->Append(4, "Quit");
    return menu;
  }

 private:
  CKorvanApp& m_app;
};

class CSystemTrayMenu : public IShellObject {
 public:
  explicit CSystemTrayMenu(CKorvanApp& app) : m_icon(new CTrayIcon(app)) {
    wxIcon icon;
    if (wxFrame* window = MainWindow(app)) icon = window->GetIcon();
    if (!icon.IsOk()) icon.CopyFromBitmap(ProgramIconBitmap(16));
    m_icon->SetIcon(icon, "Korvan");
  }
  ~CSystemTrayMenu() override {
    m_icon->RemoveIcon();
    m_icon->Destroy();
  }

 private:
  CTrayIcon* m_icon;
};

// The window must stay reachable where the desktop has no notification area.
class CNoTray : public IShellObject {
 public:
  bool ShowsIcon() const override { return false; }
};

class CAboutDialog : public wxDialog {
 public:
  CAboutDialog(IKvInvent* inventory, const SLibraryVersions& versions)
      : wxDialog(nullptr, wxID_ANY, "About Korvan"), m_inventory(inventory), m_versions(versions) {
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(184, 136));
    const wxSize iconSize = size(20, 20);
    new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(std::min(iconSize.x, iconSize.y)), at(9, 11), iconSize);
    auto* title = new wxStaticText(this, 1029, kAboutTitle, at(40, 10), size(137, 20));
    title->SetFont(wxFont(wxFontInfo(wxSize(0, 24)).Family(wxFONTFAMILY_SWISS).FaceName("Arial").Bold()));
    new wxStaticText(this, 1024, BuildVersionText(m_versions), at(7, 38), size(170, 64));
    new wxStaticText(this, 1150, kAboutNotice, at(58, 103), size(119, 8));
    auto* copy = new wxButton(this, 1064, "Copy Information", at(57, 114), size(65, 14));
    copy->SetToolTip(kCopyTooltip);
    auto* ok = new wxButton(this, wxID_OK, "OK", at(127, 114), size(50, 14));
    ok->SetDefault();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopyInformation(); }, 1064);
    CentreOnScreen();
  }

 private:
  void OnCopyInformation() {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(BuildCopyInformation(m_versions, m_inventory)));
    wxTheClipboard->Close();
  }

  IKvInvent* m_inventory;
  SLibraryVersions m_versions;
};

}  // namespace

void ShowAboutDialog(IKvInvent* inventory, const SLibraryVersions& versions) {
  CAboutDialog dialog(inventory, versions);
  g_about = &dialog;
  dialog.ShowModal();
  g_about = nullptr;
}

wxDialog* GetAboutDialog() {
  return g_about;
}

void ShowOptionsDialog(CKorvanApp& app) {
  COptions dialog(app);
  g_options = &dialog;
  dialog.ShowModal();
  g_options = nullptr;
}

wxDialog* GetOptionsDialog() {
  return g_options;
}

std::unique_ptr<IShellObject> MakeTrayMenu(CKorvanApp& app, int trayMode) {
  if (trayMode != 1 && trayMode != 2) return nullptr;
  if (!wxTaskBarIcon::IsAvailable()) {
    static bool told = false;
    if (!told) {
      told = true;
      wxMessageBox(
          "This desktop has no notification area for Korvan's tray icon. The Korvan window stays "
          "visible.",
          "Korvan", wxOK | wxICON_INFORMATION, MainWindow(app));
    }
    return std::make_unique<CNoTray>();
  }
  return std::make_unique<CSystemTrayMenu>(app);
}
