#include "app/shell/core/MainFrame.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "GuiSettings.h"
#include "ILOParams.h"
#include "MidiMaster.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/KvStream.h"
#include "app/inventory/SockCont.h"
#include "app/inventory/ThunderboltManager.h"
#include "app/profile/ProfileManager.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/ShellText.h"
#include "platform/registry/AtomicFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegularFile.h"

namespace {

using Reg = CRegistrySettings;

void WriteDword(const char* name, u32 value) {
  Reg::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", name, REG_DWORD, &value, "");
}
void WriteString(const std::string& name, const std::string& text) {
  Reg::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", name, REG_SZ, nullptr, text);
}

struct SViewState {
  const char* name;
  unsigned index;
};
constexpr SViewState kViewStates[] = {{"AdViewState", 0},  {"DaViewState", 2},  {"MonViewState", 5},
                                      {"GenViewState", 4}, {"MatViewState", 3}, {"RoutPreViewState", 6}};

// The extension as the user typed it (case kept), for the save dialogs' exact test.
std::string TypedExtension(const std::string& path) {
  const std::string name = shell::FileNameOfPath(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

CMainFrame::CMainFrame(CKorvanApp& app) : m_app(app) {}

CMainFrame::~CMainFrame() {
  if (m_linkTimer) KillTimer(nullptr, m_linkTimer);
  m_window.reset();
  m_setup.reset();
}

bool CMainFrame::Create() {
  if (m_app.Parts().makeWindow) m_window = m_app.Parts().makeWindow(*this);
  if (!m_window || !m_window->Create()) return false;
  m_setup = std::make_unique<CKvSetup>(m_app.GetSetupFace());
  m_setup->FollowInventory();
  if (m_app.Parts().makeSessionInhibitor) m_sessionHold = m_app.Parts().makeSessionInhibitor();
  m_linkTimer = KvSetTimer(0, kLinkTimerMs, [this] { OnLinkTimer(); });
  m_portMonitor.Start([this](int kind) { OnDeviceChange(kind); });
  // Thunderbolt units announce themselves from here on, for as long as the window lives.
  InitThunderbolt();
  m_thunderbolt = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Commands

void CMainFrame::OnCommand(int id) {
  // A window whose close was accepted opens nothing more (a command posted before the close, such
  // as the first start's device list, would open over a window that goes).
  if (!m_window || !m_window->Exists() || !IsCommandEnabled(id)) return;
  const SShellHooks& hooks = m_app.Parts().hooks;
  if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + 8) return OnOpenRecent(id - ID_FILE_MRU_FIRST);
  if (id >= ID_PROFILE_MRU_FIRST && id < ID_PROFILE_MRU_FIRST + 8)
    return OnOpenRecentProfile(id - ID_PROFILE_MRU_FIRST);
  // A save takes what is typed in a field still open, as the close's question does: the field
  // ends with its text before anything is written.
  switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_CLONE:
    case ID_PROFILE_SAVE:
    case ID_PROFILE_SAVE_AS:
      if (m_window) m_window->EndOpenEdit();
      break;
    default:
      break;
  }
  switch (id) {
    case ID_FILE_OPEN:
      return OnFileOpen();
    case ID_FILE_SAVE:
      return OnFileSave();
    case ID_FILE_SAVE_AS:
      return OnFileSaveAs();
    case ID_FILE_CLONE:
      return OnFileCloneSettings();
    case ID_PROFILE_OPEN:
      return OnOpenProfileCommand(false);
    case ID_PROFILE_IMPORT:
      return OnOpenProfileCommand(true);
    case ID_PROFILE_SAVE:
      return OnSaveProfile();
    case ID_PROFILE_SAVE_AS:
      return OnSaveProfileAs();
    case ID_PROFILE_CLOSE:
      return OnCloseProfile();
    case ID_DEVICE_LIST:
      if (hooks.deviceList) hooks.deviceList();
      return;
    case ID_MONITOR_PROFILE: {
      CProfileManager* profiles = m_app.GetProfileManager();
      if (hooks.monitorProfile) hooks.monitorProfile(profiles ? profiles->GetGroups() : nullptr, profiles);
      return;
    }
    case ID_ROUTING_PRESETS:
      if (hooks.routingPresets) hooks.routingPresets();
      return;
    case ID_MIDI:
      if (CMidiMaster* midi = m_app.GetMidiMaster()) midi->ShowSetupDialog();
      return;
    case ID_EUCON:
      m_app.EnableEuCon(m_app.GetEuConMaster() == nullptr);
      return;
    case ID_OPTIONS:
      if (hooks.optionsDialog) hooks.optionsDialog(m_app);
      return;
    case ID_APP_ABOUT:
      if (hooks.aboutDialog) hooks.aboutDialog(m_app);
      return;
    default:
      return;
  }
}

bool CMainFrame::IsCommandEnabled(int id) {
  // Behind a loading dialog that waits the window takes no command, as behind any modal dialog:
  // a file opened or saved from there would act on a set-up that the load is still changing.
  if (LoadingStatusDialog::AnyRunning()) return false;
  const SShellHooks& hooks = m_app.Parts().hooks;
  switch (id) {
    case ID_FILE_CLONE:
      return static_cast<bool>(hooks.cloneDialog);
    case ID_DEVICE_LIST:
      return static_cast<bool>(hooks.deviceList);
    case ID_MONITOR_PROFILE:
      return static_cast<bool>(hooks.monitorProfile);
    case ID_ROUTING_PRESETS:
      return static_cast<bool>(hooks.routingPresets);
    case ID_OPTIONS:
      return static_cast<bool>(hooks.optionsDialog);
    case ID_APP_ABOUT:
      return static_cast<bool>(hooks.aboutDialog);
    case ID_PROFILE_OPEN:
    case ID_PROFILE_IMPORT:
      return static_cast<bool>(hooks.loadProfile) && m_app.GetProfileManager();
    case ID_PROFILE_SAVE:
    case ID_PROFILE_SAVE_AS:
      return static_cast<bool>(hooks.saveProfile) && ProfileHasMainUnit();
    case ID_MIDI:
      return m_app.GetMidiMaster() != nullptr;
    default:
      if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + 8)
        return static_cast<std::size_t>(id - ID_FILE_MRU_FIRST) < RecentItems(false).size();
      if (id >= ID_PROFILE_MRU_FIRST && id < ID_PROFILE_MRU_FIRST + 8)
        return static_cast<bool>(hooks.loadProfile) && m_app.GetProfileManager() &&
               static_cast<std::size_t>(id - ID_PROFILE_MRU_FIRST) < RecentItems(true).size();
      return true;
  }
}

bool CMainFrame::IsCommandChecked(int id) {
  return id == ID_EUCON && m_app.GetEuConMaster() != nullptr;
}

std::vector<std::string> CMainFrame::RecentItems(bool profiles) {
  std::vector<std::string> items;
  const char* prefix = profiles ? "RecentProfiles" : "MRU";
  for (int n = 0; n < kRecentSlots; ++n) {
    std::string path;
    if (!Reg::ReadSetting(prefix + std::to_string(n), &path)) break;
    items.push_back(path);
  }
  return items;
}

bool CMainFrame::ProfileHasMainUnit() {
  CProfileManager* profiles = m_app.GetProfileManager();
  return profiles && !profiles->GetProfileUnitName().empty();
}

// ---------------------------------------------------------------------------------------------
// Prompts

bool CMainFrame::AskToSave(const std::string& question, bool* proceed) {
  ++m_saveQuestionsOpen;
  const EAnswer answer = m_window->AskYesNoCancel(question);
  --m_saveQuestionsOpen;
  *proceed = answer == EAnswer::No;
  return answer == EAnswer::Yes;
}

CMainFrame::ECloseSave CMainFrame::CloseSaveOf(int which, const SGuiSettings& options) {
  if (which == 0) {
    // A setting file never saved is not asked about.
    if (!m_setup || !m_app.IsSetupModified() || m_app.SetupPath().empty()) return ECloseSave::None;
    return options.saveSettings == 0   ? ECloseSave::Ask
           : options.saveSettings == 1 ? ECloseSave::Save
                                       : ECloseSave::None;
  }
  if (!m_app.IsProfileModified() || !ProfileHasMainUnit()) return ECloseSave::None;
  // With "Always save" a profile without a file still asks for one; No then skips the save and
  // Cancel stops, as the question implies.
  if (options.saveProfile == 0 || (options.saveProfile == 1 && m_app.ProfilePath().empty()))
    return ECloseSave::Ask;
  return options.saveProfile == 1 ? ECloseSave::Save : ECloseSave::None;
}

void CMainFrame::SaveFileOf(int which) {
  if (which == 0)
    OnFileSave();
  else
    OnSaveProfile();
}

bool CMainFrame::QuerySaveChanges(int which) {
  // What is typed in a field still open counts: the field ends with its text before the file's
  // state is looked at.
  if (m_window) m_window->EndOpenEdit();
  const ECloseSave step = CloseSaveOf(which, Reg::ReadOptions());
  if (step == ECloseSave::None) return true;
  if (step == ECloseSave::Ask) {
    const std::string& path = which == 0 ? m_app.SetupPath() : m_app.ProfilePath();
    std::string question;
    if (which == 0)
      question = "Do you want to save the changes to the setting file: " + shell::FileNameOfPath(path) + "?";
    else if (path.empty())
      question = "Do you want to save the current profile?";
    else
      question = "Do you want to save the changes to the profile: " + shell::FileNameOfPath(path) + "?";
    bool proceed = true;
    if (!AskToSave(question, &proceed)) return proceed;
  }
  m_saveSucceeded = true;
  SaveFileOf(which);
  return m_saveSucceeded;
}

// ---------------------------------------------------------------------------------------------
// Setting files

LoadingStatusDialog CMainFrame::MakeLoadingDialog() {
  IFrameWindow* window = m_window.get();
  return LoadingStatusDialog(window->LoadingView(), [window] { return window->IsShown(); });
}

void CMainFrame::WriteWorkDir(const std::string& path) {
  m_app.SetWorkFolder(shell::FolderOfPath(path));
}

void CMainFrame::OnFileOpen() {
  if (!QuerySaveChanges(0)) return;
  std::string path;
  if (ChooseOpenPath(EFileDialog::OpenSetup, "kvs", &path)) OpenSetupFile(path, false);
}

void CMainFrame::OpenSetupFile(const std::string& path, bool clone) {
  // A program that ends (told to end, or its window's close accepted) opens nothing more: the
  // open's loading dialog would still wait when the window goes, and with it this setting-file
  // object and the profile manager.
  if (!m_setup || !m_window->Exists() || m_app.IsEnding()) return;
  m_window->SetBusy(true);
  std::string data;
  // Every name that comes in is made whole where it was given (the command line, the file
  // dialogs). A relative one was stored by an older version or handed over by one, and nothing
  // says which folder it was relative to: the file of that name in this process's folder may be
  // another one, so it is not found.
  const int err = shell::IsWholePath(path) ? KvReadRegularFile(path, CKvSetup::kMaxFileBytes, &data) : ENOENT;
  if (err != 0) {
    m_window->SetBusy(false);
    ShowFileError(shell::FileErrorMessage("The file could not be opened.", err), shell::FileErrorCode(err),
                  shell::FileErrorReason(err));
    return;
  }
  tKvResult r = 0;
  if (!data.empty()) {
    CKvStream stream(static_cast<unsigned>(data.size()));
    unsigned written = 0;
    stream.Write(reinterpret_cast<const u8*>(data.data()), static_cast<unsigned>(data.size()), &written);
    stream.Seek(0, 0, nullptr);
    LoadingStatusDialog dialog = MakeLoadingDialog();
    m_setupLoading = !clone;
    r = m_setup->LoadSetup(&stream, dialog, clone);
    m_setupLoading = false;
  }
  m_window->SetBusy(false);
  if (!clone) m_setupLoadGivenUp = r == E_ABORT;
  if (r == E_ABORT && !clone) {
    NameNoSetupFile();
  } else if (r != 0) {
    if (r != E_ABORT) ShowFileError("File open failed.", static_cast<u32>(r));
  } else if (!clone) {
    m_app.SetupPath() = path;
    UpdateTitle();
    WriteString("LastFile", path);
    AddRecentFile(path);
  }
  WriteWorkDir(path);
}

void CMainFrame::NameNoSetupFile() {
  // A load given up part way (its loading dialog cancelled, an Abort at a port's question) leaves
  // the set-up with what it applied of this file, if anything, over what was there before: no file
  // is named for it, neither this one (whose units never got it all) nor the one before. It counts
  // as changed, and, as a set-up never saved, the close does not ask about it and "Always save
  // file" writes nothing; Save asks for a name. The last file and the recent list stay as they were.
  m_setupLoadGivenUp = true;
  m_app.SetupPath().clear();
  m_app.SetSetupModified(true);
  UpdateTitle();
}

void CMainFrame::OnFileSave() {
  if (!m_setup) return;
  const std::string path = m_app.SetupPath();
  if (path.empty()) return OnFileSaveAs();
  if (!WriteSetupFile(path)) {
    m_saveSucceeded = false;
    return;
  }
  SetupFileSaved(path);
}

bool CMainFrame::WriteSetupFile(const std::string& path) {
  m_window->SetBusy(true);
  // The whole file is made in memory first; the old file is only replaced by a complete new one.
  const unsigned size = m_setup->GetSetupSize();
  CKvStream stream(size);
  const tKvResult r = m_setup->SaveSetup(&stream);
  int err = 0;
  if (r == 0 && stream.GetPosition() == size) err = KvWriteFileAtomic(path, stream.Data(), size);
  m_window->SetBusy(false);
  if (r != 0 || stream.GetPosition() != size) {
    // Nothing reached the disk: a code of the system's (0x80070005 reads as "access denied")
    // would send the user looking at the disk for a fault of the set-up's.
    ShowErrorBox("The file could not be saved.\nThe set-up could not be put together in memory; nothing was "
                 "written.");
    return false;
  }
  if (err != 0) {
    ShowFileError(shell::SaveFailedMessage(path, err), shell::FileErrorCode(err), shell::FileErrorReason(err));
    return false;
  }
  return true;
}

void CMainFrame::SetupFileSaved(const std::string& path) {
  m_setup->SetModified(false);
  UpdateTitle();
  WriteWorkDir(path);
  WriteString("LastFile", path);
}

bool CMainFrame::ChooseSavePath(EFileDialog kind, const std::string& proposed, const std::string& extension,
                                std::string* path) {
  for (;;) {
    if (!m_window->ChooseFile(kind, m_app.WorkFolder(), proposed, path)) return false;
    if (TypedExtension(*path) == extension) return true;
    *path += "." + extension;
    struct stat st;
    if (::lstat(path->c_str(), &st) != 0) return true;
    switch (m_window->AskYesNoCancel(shell::FileNameOfPath(*path) +
                                     " already exists.\nDo you want to replace it?")) {
      case EAnswer::Yes:
        return true;
      case EAnswer::No:
        continue;
      case EAnswer::Cancel:
        return false;
    }
  }
}

void CMainFrame::SaveAs(EFileDialog kind, std::string& current, const std::string& extension,
                        bool (CMainFrame::*write)(const std::string&),
                        void (CMainFrame::*saved)(const std::string&),
                        void (CMainFrame::*addRecent)(const std::string&)) {
  std::string path;
  if (!ChooseSavePath(kind, shell::FileNameOfPath(current), extension, &path)) {
    m_saveSucceeded = false;
    return;
  }
  // The document takes the new name only once its file was written there.
  if (!(this->*write)(path)) {
    m_saveSucceeded = false;
    return;
  }
  current = path;
  (this->*saved)(path);
  (this->*addRecent)(path);
}

bool CMainFrame::ChooseOpenPath(EFileDialog kind, const std::string& extension, std::string* path) {
  if (!m_window->ChooseFile(kind, m_app.WorkFolder(), "", path)) return false;
  if (shell::ExtensionOfPath(*path) == extension) return true;
  // The dialog's filter only proposes the one kind, but a name typed into it can be any file:
  // the user learns why nothing opens.
  ShowErrorBox(shell::WrongKindMessage(*path, extension));
  return false;
}

void CMainFrame::OnFileSaveAs() {
  if (!m_setup) return;
  SaveAs(EFileDialog::SaveSetup, m_app.SetupPath(), "kvs", &CMainFrame::WriteSetupFile,
         &CMainFrame::SetupFileSaved, &CMainFrame::AddRecentFile);
}

void CMainFrame::OnOpenRecent(int n) {
  if (!QuerySaveChanges(0)) return;
  std::string path;
  if (Reg::ReadSetting("MRU" + std::to_string(n), &path)) OpenSetupFile(path, false);
}

void CMainFrame::OnFileCloneSettings() {
  const SShellHooks& hooks = m_app.Parts().hooks;
  if (hooks.cloneDialog)
    hooks.cloneDialog(m_app.GetInventory(), m_setup.get(), [this] { PickCloneSource(); });
}

void CMainFrame::PickCloneSource() {
  std::string path;
  if (ChooseOpenPath(EFileDialog::OpenSetup, "kvs", &path)) OpenSetupFile(path, true);
}

// ---------------------------------------------------------------------------------------------
// Profiles

void CMainFrame::OnOpenProfileCommand(bool import) {
  if (!QuerySaveChanges(1)) return;
  std::string path;
  if (ChooseOpenPath(import ? EFileDialog::ImportProfile : EFileDialog::OpenProfile, "kvprof", &path))
    OpenProfile(path, import);
}

void CMainFrame::OpenProfile(const std::string& path, bool import) {
  const SShellHooks& hooks = m_app.Parts().hooks;
  // As for a setting file: nothing opens once the program ends.
  if (!hooks.loadProfile || !m_app.GetProfileManager() || !m_window->Exists() || m_app.IsEnding()) return;
  m_window->SetBusy(true);
  errno = 0;
  HRESULT r = E_FAIL;
  // As for a setting file, a relative name is not found.
  if (!shell::IsWholePath(path)) {
    errno = ENOENT;
  } else {
    LoadingStatusDialog dialog = MakeLoadingDialog();
    r = hooks.loadProfile(path, dialog, import);
  }
  const int err = errno;
  m_window->SetBusy(false);
  m_profileLoadGivenUp = r == E_ABORT;
  if (r == E_ABORT) {
    // Its wait given up, the profile is this file's without the units it names: as for a setting
    // file so given up, no profile is named, neither this one nor the one before, and the last
    // profile and the recent list stay as they were.
    m_app.ProfilePath().clear();
    UpdateTitle();
    return;
  }
  if (r != 0) {
    std::string message;
    if (r == static_cast<HRESULT>(0x80000003u) || r == CProfileManager::kDamagedFile) {
      message = "File open failed.\nError parsing file.";
    } else if (r == E_FAIL) {
      message = err ? "File open failed.\n" + KvFileErrorText(err) + "." : "File open failed.";
    }
    // Any result but E_FAIL and a damaged file (both keep the open profile) comes after the model
    // was replaced: the old path no longer names what is loaded, so the next save asks for a name.
    if (r != E_FAIL && r != CProfileManager::kDamagedFile) {
      m_app.ProfilePath().clear();
      UpdateTitle();
    }
    ShowFileError(message, static_cast<u32>(r));
    return;
  }
  m_app.ProfilePath() = path;
  UpdateTitle();
  WriteString("LastProfile", path);
  WriteWorkDir(path);
  if (import) {
    CProfileManager* profiles = m_app.GetProfileManager();
    if (hooks.monitorProfile) hooks.monitorProfile(profiles->GetGroups(), profiles);
  } else {
    AddRecentProfile(path);
  }
}

void CMainFrame::OnSaveProfile() {
  const SShellHooks& hooks = m_app.Parts().hooks;
  if (!hooks.saveProfile || !ProfileHasMainUnit()) return;
  const std::string path = m_app.ProfilePath();
  if (path.empty()) return OnSaveProfileAs();
  if (!WriteProfileFile(path)) {
    m_saveSucceeded = false;
    return;
  }
  ProfileFileSaved(path);
}

bool CMainFrame::WriteProfileFile(const std::string& path) {
  m_window->SetBusy(true);
  errno = 0;
  const HRESULT r = m_app.Parts().hooks.saveProfile(path);
  const int err = errno;
  m_window->SetBusy(false);
  if (r != 0 && err == KV_EREADONLY) {
    ShowFileError(shell::SaveFailedMessage(path, err), shell::FileErrorCode(err));
    return false;
  }
  if (r != 0) {
    ShowFileError("The file could not be saved.\n" + std::string(std::strerror(err)) + ".",
                  static_cast<u32>(err));
    return false;
  }
  return true;
}

void CMainFrame::ProfileFileSaved(const std::string& path) {
  m_app.SetProfileModified(false);
  UpdateTitle();
  WriteWorkDir(path);
  WriteString("LastProfile", path);
  AddRecentProfile(path);
}

void CMainFrame::OnSaveProfileAs() {
  if (!m_app.Parts().hooks.saveProfile || !ProfileHasMainUnit()) return;
  SaveAs(EFileDialog::SaveProfile, m_app.ProfilePath(), "kvprof", &CMainFrame::WriteProfileFile,
         &CMainFrame::ProfileFileSaved, &CMainFrame::AddRecentProfile);
}

void CMainFrame::OnCloseProfile() {
  if (!QuerySaveChanges(1)) return;
  if (CProfileManager* profiles = m_app.GetProfileManager()) profiles->CloseProfile(true);
  m_app.ProfilePath().clear();
  UpdateTitle();
  WriteString("LastProfile", "");
}

void CMainFrame::OnOpenRecentProfile(int n) {
  if (!QuerySaveChanges(1)) return;
  std::string path;
  if (Reg::ReadSetting("RecentProfiles" + std::to_string(n), &path)) OpenProfile(path, false);
}

// ---------------------------------------------------------------------------------------------
// Recent lists, title, error box, paths

void CMainFrame::AddRecent(const char* prefix, const std::string& path) {
  std::string carried = path;
  for (int n = 0; n < kRecentSlots; ++n) {
    const std::string name = prefix + std::to_string(n);
    std::string old;
    const bool read = Reg::ReadSetting(name, &old);
    WriteString(name, carried);
    if (!read || old == path) return;
    carried = old;
  }
}

void CMainFrame::AddRecentFile(const std::string& path) {
  AddRecent("MRU", path);
}
void CMainFrame::AddRecentProfile(const std::string& path) {
  AddRecent("RecentProfiles", path);
}

void CMainFrame::UpdateTitle() {
  UpdateSessionHold();
  if (!m_window || !m_window->Exists()) return;
  m_window->SetTitle(shell::BuildTitle(m_app.SetupPath(), m_app.IsSetupModified(), m_app.ProfilePath(),
                                       m_app.IsProfileModified()));
}

void CMainFrame::UpdateSessionHold() {
  if (!m_sessionHold) return;
  // Only the changes the close would ask about hold the session's log-out: under "Always save
  // file" the end saves them, under "Don't save file" it drops them.
  const SGuiSettings options = Reg::ReadOptions();
  if (CloseSaveOf(0, options) == ECloseSave::Ask || CloseSaveOf(1, options) == ECloseSave::Ask)
    m_sessionHold->Hold(kBlockReason);
  else
    m_sessionHold->Release();
}

void CMainFrame::ShowFileError(const std::string& message, u32 code, const std::string& reason) {
  ShowErrorBox(shell::ErrorBoxText(message, code, reason));
}

void CMainFrame::ShowErrorBox(std::string text) {
  if (m_errorBoxOpen || !m_window) return;
  // Told to end, or once the window's close was accepted, the program opens no box that someone
  // would have to close (nor one over a window that goes); the reason goes to stderr, on one line.
  if (m_terminating || !m_window->Exists()) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::fprintf(stderr, "korvan: %s\n", text.c_str());
    return;
  }
  m_errorBoxOpen = true;
  m_window->ShowError(text);
  m_errorBoxOpen = false;
}

HRESULT CMainFrame::GetFolderOfPath(const std::string& path, std::string* folder) {
  if (!folder) return E_POINTER;
  *folder = shell::FolderOfPath(path);
  return S_OK;
}

HRESULT CMainFrame::GetFileNameOfPath(const std::string& path, std::string* name) {
  if (!name) return E_POINTER;
  *name = shell::FileNameOfPath(path);
  return S_OK;
}

void CMainFrame::OpenFromCommandLine(const std::vector<std::string>& args) {
  const std::string* setup = nullptr;
  const std::string* profile = nullptr;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string ext = shell::ExtensionOfPath(args[i]);
    if (!setup && ext == "kvs") setup = &args[i];
    if (!profile && ext == "kvprof") profile = &args[i];
  }
  if (setup) {
    if (!QuerySaveChanges(0)) return;
    OpenSetupFile(*setup, false);
  }
  // An end that came while the setting file's loading dialog waited (told to end, which cancels
  // the dialog and ends the program once back at the main loop, or a close accepted) ended it:
  // the profile is not asked about or opened any more.
  if (profile && m_window->Exists() && !m_app.IsEnding() && QuerySaveChanges(1)) OpenProfile(*profile, false);
}

// ---------------------------------------------------------------------------------------------
// Window events

bool CMainFrame::RefuseWhileLoading() {
  if (!LoadingStatusDialog::AnyRunning()) return false;
  // A window hidden in the tray comes up, and the dialog with it, so that the user sees what waits.
  if (m_window && m_window->Exists() && !m_window->IsShown()) m_window->BringToFront();
  return true;
}

bool CMainFrame::OnClose() {
  // The user's close (File > Exit, its key, the close button, the tray's Quit) does not reach the
  // window while a loading dialog waits, as no command does: the dialog's Cancel is the way out.
  if (RefuseWhileLoading()) return false;
  return Close(true);
}

bool CMainFrame::Close(bool byUser) {
  if (!QuerySaveChanges(0) || !QuerySaveChanges(1)) return false;
  StoreAndDestroy(byUser);
  return true;
}

void CMainFrame::OnTerminate() {
  if (!m_window || !m_window->Exists()) return;
  // A field still open ends with its text first.
  m_window->EndOpenEdit();
  SaveWithoutQuestions();
  // What the close would ask about has no one to answer now and stays unsaved, as does a save
  // that failed; and the settings, stored on the way out, when their file is read-only or could
  // not be written. One line says it all, once the settings were stored and before the window goes.
  const std::string unsaved = UnsavedFiles(false);
  StoreAndDestroy(false, [&] { m_app.SayEnd("told to end", unsaved, false); });
}

void CMainFrame::OnDisplayLost(const std::string& why) {
  if (!m_window || !m_window->Exists()) {
    // The window's close was accepted and has stored the settings; the program ends with this
    // line, without the shut-down that would have named a settings file that refused them.
    m_app.SayEnd(why, "", true);
    return;
  }
  m_window->DisplayLost();
  // What needs no file of the user's first: a file system that holds up a file's write keeps none
  // of it from being stored.
  StoreSettings(false);
  // A setting file's load that runs, from its first record on (its own questions come before its
  // loading dialog), or any loading dialog that waits: the set-up or the profile holds part of a
  // file, which is written over no file.
  const bool mayWrite = !m_setupLoading && !LoadingStatusDialog::AnyRunning();
  // One line, before the saves: what the close would ask about, and what may not be written, stays
  // unsaved. A save that fails says so itself.
  // The settings were stored above: a settings file that did not take them (read-only, or a write
  // that failed) is named too.
  const std::string unsaved = UnsavedFiles(mayWrite);
  m_app.SayEnd(why, unsaved, true);
  std::fflush(stderr);
  if (mayWrite) SaveWithoutQuestions();
}

void CMainFrame::SaveWithoutQuestions() {
  // The session end's saves, setting file first: "Always save file" saves the changes without a
  // question.
  const SGuiSettings options = Reg::ReadOptions();
  for (int which : {0, 1}) {
    if (CloseSaveOf(which, options) != ECloseSave::Save) continue;
    // A read-only file is not written; the end's one line names it with what was not saved.
    if (IsReadOnlyFileOf(which)) continue;
    m_terminating = true;
    SaveFileOf(which);
    m_terminating = false;
  }
}

std::string CMainFrame::UnsavedFiles(bool saving) {
  const SGuiSettings options = Reg::ReadOptions();
  std::string what;
  for (int which : {0, 1}) {
    const ECloseSave step = CloseSaveOf(which, options);
    const bool readOnly = step != ECloseSave::None && IsReadOnlyFileOf(which);
    if (step == ECloseSave::None || (step == ECloseSave::Save && saving && !readOnly)) continue;
    const std::string& path = which == 0 ? m_app.SetupPath() : m_app.ProfilePath();
    what += (what.empty() ? "" : " and ") + (which == 0     ? "the setting file " + shell::FileNameOfPath(path)
                                             : path.empty() ? std::string("the current profile")
                                                            : "the profile " + shell::FileNameOfPath(path));
    if (readOnly) what += " (read-only)";
  }
  return what;
}

bool CMainFrame::IsReadOnlyFileOf(int which) {
  const std::string& path = which == 0 ? m_app.SetupPath() : m_app.ProfilePath();
  return !path.empty() && KvFileIsReadOnly(path);
}

void CMainFrame::StoreAndDestroy(bool byUser, const std::function<void()>& stored) {
  // The window goes at the toolkit's next idle pass; a handed-over file opened before then would
  // load into a setting-file object that goes with it, under its own loading dialog.
  m_app.StopHandOvers();
  // No close comes here while a loading dialog waits: the user's is refused, and the session's end
  // and a signal's end have cancelled it before their questions and saves. One still running would
  // poll on from its loop into the setting-file object and the profile manager that the window's
  // end takes down: it would end here, as its Cancel ends it, while they still exist.
  LoadingStatusDialog::CancelRunning();
  if (m_linkTimer) KillTimer(nullptr, m_linkTimer);
  m_linkTimer = 0;
  StoreSettings(true);
  // The settings just stored may have been refused (a settings file that could no longer be
  // read): a user who closes is told while the window is still there; an end told by a signal or
  // the session waits for no box, and the store's line on stderr says it.
  if (byUser) m_app.TellSettingsNotSavedBeforeClose();
  if (stored) stored();
  m_window->Destroy();
}

void CMainFrame::StoreSettings(bool endEuCon) {
  // A write that failed earlier in the run is not the end's to tell. Each write below that fails
  // loses its value (the next one reads the file again, without it): the end's line names the
  // settings file with the first failure.
  KvRegTakeSaveFailure();
  const SPlacement placement = m_window->GetPlacement();
  WriteDword("WindowMax", placement.maximized ? 1 : 0);
  WriteDword("WindowLeft", static_cast<u32>(placement.left));
  WriteDword("WindowRight", static_cast<u32>(placement.right));
  WriteDword("WindowTop", static_cast<u32>(placement.top));
  WriteDword("WindowBottom", static_cast<u32>(placement.bottom));
  if (ILOParams* states = m_app.GetViewStates()) {
    for (const auto& s : kViewStates) {
      float value = 0;
      if (states->GetValue(s.index, &value, nullptr) == 0) WriteDword(s.name, static_cast<u32>(value + 0.5f));
    }
  }
  m_app.SaveDevicesAndPorts();
  const bool euCon = m_app.GetEuConMaster() != nullptr;
  if (euCon && endEuCon) m_app.EnableEuCon(false);
  WriteDword("EuCon", euCon ? 1 : 0);
  if (CMidiMaster* midi = m_app.GetMidiMaster()) {
    WriteDword("MidiInID", static_cast<u32>(midi->GetInputDevice(nullptr)));
    WriteDword("MidiOutID", static_cast<u32>(midi->GetOutputDevice(nullptr)));
    WriteDword("MidiMode", static_cast<u32>(midi->GetMode()));
  }
  m_app.SetSettingsNotWritten(KvRegTakeSaveFailure());
}

bool CMainFrame::OnQueryEndSession() {
  // While a loading dialog waits the session may not end, as the user may not close: the
  // questions would name the file open before the load, which the set-up no longer is, and
  // "Always save file" would write the set-up over it.
  if (RefuseWhileLoading()) return false;
  // Nor while a save question waits for its answer (the close's, an open's, an earlier query's):
  // the same question is not asked again over it.
  if (m_saveQuestionsOpen > 0) return false;
  return QuerySaveChanges(0) && QuerySaveChanges(1);
}

void CMainFrame::OnEndSession(bool ending) {
  // An end under way already (told by a signal, a close accepted, an end that waits for the modal
  // loops below to end) goes on alone.
  if (!ending || !m_window || !m_window->Exists() || m_app.IsEnding()) return;
  // The close runs from the main loop. An end that comes while a question, a dialog or a loading
  // dialog waits in its loop ends them first, from the innermost out, as their Cancel would: the
  // close would take the window from under them. A save question so ended reads as Cancel: what
  // asked it stops and saves nothing.
  if (!m_app.AtMainLoop()) {
    CKorvanApp& app = m_app;
    m_app.EndModalLoopsThen([&app] {
      if (CMainFrame* frame = app.GetMainFrame()) frame->OnEndSession(true);
    });
    return;
  }
  // The end itself is not refused. A loading dialog that waits is cancelled first, as its Cancel
  // would, and a setting file's load given up so names no file before the close asks or saves:
  // neither the file open before nor the one given up is written over.
  if (LoadingStatusDialog::AnyRunning()) {
    LoadingStatusDialog::CancelRunning();
    if (m_setupLoading) NameNoSetupFile();
  }
  Close(false);
}

void CMainFrame::OnDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  if (m_linkTimer) KillTimer(nullptr, m_linkTimer);
  m_linkTimer = 0;
  m_portMonitor.Stop();
  if (m_thunderbolt) ExitThunderbolt();
  m_thunderbolt = false;
  m_setup.reset();
  m_sessionHold.reset();
}

void CMainFrame::OnWindowDeleted() {
  OnDestroy();
  if (m_app.GetMidiMaster()) m_app.EnableMidi(false);
  m_app.ExitInstance();
}

LRESULT CMainFrame::OnCopyData(const std::vector<std::string>& args) {
  if (!m_window || !m_window->Exists()) return 1;
  m_window->BringToFront();
  OpenFromCommandLine(args);
  return 0;
}

void CMainFrame::OnLinkTimer() {
  CInventoryMaster* inventory = m_app.GetInventory();
  if (!inventory) return;
  const int count = inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* device = inventory->GetDevice(static_cast<unsigned>(i));
    if (device && device->connected && device->sockCont) device->sockCont->OnTimer();
  }
}

void CMainFrame::OnDeviceChange(int kind) {
  if (kind < 1 || kind > 3) return;
  if (CInventoryMaster* inventory = m_app.GetInventory()) inventory->UpdateSerialPorts(kind);
}

void CMainFrame::OnSize(bool minimized) {
  // Only a window that can be got back from a tray icon hides.
  IShellObject* tray = m_app.GetTrayMenu();
  if (minimized && Reg::ReadOptions().trayMode == 2 && tray && tray->ShowsIcon() && m_window)
    m_window->Hide();
}

void CMainFrame::OnDpiChanged(int dpi) {
  m_app.SetDpi(dpi);
}
