// The firmware update's wx window and the device list's entry to it.

#include "app/devices/wx/WxFlashProg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "app/devices/SerialList.h"
#include "app/dialogs/wx/WxDialogUi.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/wx/LabelLines.h"

namespace {

wxRect Units(wxWindow* window, int x, int y, int w, int h) {
  const wxPoint at = window->ConvertDialogToPixels(wxPoint(x, y));
  const wxSize size = window->ConvertDialogToPixels(wxSize(w, h));
  return wxRect(at, size);
}

// The texts keep the "\n\r" line breaks of their rules; a label breaks at the "\n" alone.
wxString LabelText(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (c != L'\r') out += c;
  return wxString(out);
}

}  // namespace

CWxFlashProg::CWxFlashProg(wxWindow* parent, CInventoryMaster* inventory, SDevInfo* device, SFlashProgEnv env,
                           IDialogUi* ui)
    : wxDialog(parent, wxID_ANY, "Firmware Update") {
  SetClientSize(ConvertDialogToPixels(wxSize(179, 90)));
  auto place = [this](wxWindow* control, int x, int y, int w, int h) {
    control->SetSize(Units(this, x, y, w, h));
  };
  m_fileText = new wxStaticText(this, IDC_FLASH_FILE_TEXT, "", wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  place(m_fileText, 7, 7, 165, 24);
  // Two lines: the longest texts (a restart not seen, or refused) take both.
  m_progressText = new wxStaticText(this, IDC_FLASH_PROGRESS_TEXT, "", wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE);
  place(m_progressText, 7, 37, 165, 16);
  const int twoLines = LabelLinesHeight(m_progressText, 2);
  if (m_progressText->GetSize().y < twoLines) {
    // The text keeps its lines' height where the dialog's font is taller than the layout's.
    const wxRect r = m_progressText->GetRect();
    m_progressText->SetSize(r.x, r.y + r.height - twoLines, r.width, twoLines);
  }
  m_bar = new wxGauge(this, IDC_FLASH_PROGRESS, 100);
  place(m_bar, 7, 55, 165, 6);
  auto* file = new wxButton(this, IDC_FLASH_FILE, "File ...");
  place(file, 7, 69, 50, 14);
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  place(cancel, 122, 69, 50, 14);
  SetEscapeId(wxID_NONE);

  m_ui = std::make_unique<CWxDialogUi>(this);
  m_rules = std::make_unique<CFlashProg>(inventory, ui ? ui : m_ui.get(), std::move(env));
  m_rules->SetDevice(device);

  file->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnFileOpen(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnCancel(); });
  // Escape and the window's close box go through the rules too: they ask while a stage runs.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) {
      m_rules->OnCancel();
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
    m_rules->OnCancel();
  });

  m_rules->OnInitDialog(this);
  CentreOnParent();
}

CWxFlashProg::~CWxFlashProg() {
  m_rules.reset();
}

void CWxFlashProg::SetItemText(int id, const std::wstring& text) {
  if (id == IDC_FLASH_FILE_TEXT) m_fileText->SetLabel(LabelText(text));
  // Broken into lines at the label's width; two lines have room.
  if (id == IDC_FLASH_PROGRESS_TEXT) SetLabelLines(m_progressText, LabelText(text));
}

void CWxFlashProg::SetProgress(int percent) {
  m_bar->SetValue(std::clamp(percent, 0, 100));
}

void CWxFlashProg::EnableItem(int id, bool enable) {
  wxWindow* control = FindWindow(id);
  if (!control) return;
  // The keyboard moves on to Cancel from a control that is disabled ("File ..." as the transfer
  // starts), also where the dialog is not active then (its chooser and question had the keyboard):
  // the toolkit would leave no control of the dialog with it, now or when the dialog is active
  // again, and Escape could then not cancel the transfer.
  if (!enable)
    if (wxWindow* cancel = FindWindow(wxID_CANCEL); cancel && cancel != control && cancel->IsEnabled())
      cancel->SetFocus();
  control->Enable(enable);
}

void CWxFlashProg::EndDialog(int) {
  if (IsModal())
    EndModal(wxID_CANCEL);
  else
    Hide();
}

SFlashProgEnv MakeFlashProgEnv(wxWindow* parent) {
  SFlashProgEnv env;
  env.chooseFiles = [parent](const std::string& folder, std::vector<std::string>* paths) {
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxString::FromUTF8(folder), "",
                        "Firmware files (*.flash)|*.flash", wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dialog.ShowModal() != wxID_OK) return false;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    for (const wxString& path : chosen) paths->push_back(path.utf8_string());
    return true;
  };
  env.readWorkDir = [] {
    std::string folder;
    return CRegistrySettings::ReadSetting("WorkDir", &folder) ? folder : std::string();
  };
  env.writeWorkDir = [](const std::string& folder) {
    CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "WorkDir", REG_SZ, nullptr, folder);
  };
  return env;
}

void RunFirmwareUpdate(wxWindow* parent, CInventoryMaster* inventory, CSerialList& list, SDevInfo* device,
                       std::function<bool()> programEnding) {
  SFlashProgEnv env = MakeFlashProgEnv(parent);
  env.programEnding = std::move(programEnding);
  CWxFlashProg dialog(parent, inventory, device, std::move(env));
  list.SetOpenFirmwareUpdate(&dialog.Rules());
  dialog.ShowModal();
  // Ended from outside (the program's end ends the modal dialogs it finds), not by the rules: a
  // stage that runs is ended as an interrupt ends it, and nothing follows.
  dialog.Rules().EndWithProgram();
  list.SetOpenFirmwareUpdate(nullptr);
}
