#include "app/shell/core/KorvanApp.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "EuConMaster.h"
#include "GuiSettings.h"
#include "ILOParams.h"
#include "MidiMaster.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/MessageSupport.h"
#include "app/inventory/PortRefusal.h"
#include "app/profile/ProfileManager.h"
#include "app/shell/LoadingStatusDialog.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/ShellText.h"
#include "app/shell/core/StopSignals.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/net/NetworkInterfaceWatcher.h"
#include "platform/registry/Registry.h"
#include "platform/serial/Win32Error.h"
#include "shared/Conversions.h"

namespace {

using Reg = CRegistrySettings;

void WriteDword(const std::string& subkey, const char* name, u32 value) {
  Reg::WriteRegistryValue(HKEY_CURRENT_USER, subkey, name, REG_DWORD, &value, "");
}
void WriteString(const std::string& subkey, const char* name, const std::string& text) {
  Reg::WriteRegistryValue(HKEY_CURRENT_USER, subkey, name, REG_SZ, nullptr, text);
}
bool ReadString(const std::string& subkey, const char* name, std::string* text) {
  u32 type = REG_NONE;
  std::string t;
  if (Reg::ReadRegistryValue(HKEY_CURRENT_USER, subkey, name, &type, nullptr, &t) != S_OK || type != REG_SZ)
    return false;
  *text = t;
  return true;
}

// The view-state values and their editor indices, in the order they are read and written.
struct SViewState {
  const char* name;
  unsigned index;
};
constexpr SViewState kViewStates[] = {{"AdViewState", 0},  {"DaViewState", 2},  {"MonViewState", 5},
                                      {"GenViewState", 4}, {"MatViewState", 3}, {"RoutPreViewState", 6}};

// The process's working folder as the system has it (its real folders, no symbolic link); empty
// when it has none (removed) or it cannot be read.
std::string WorkingFolder() {
  char* folder = getcwd(nullptr, 0);
  std::string text = folder ? folder : "";
  std::free(folder);
  return text;
}

// What the end says of a settings file that did not take this run's settings: one marked
// read-only, or one whose write failed with `err` (an errno); empty when neither.
std::string SettingsNotSavedText(bool readOnly, int err) {
  if (!readOnly && !err) return "";
  std::string text = "the settings file " + KvRegFilePath();
  if (readOnly) text += " is read-only";
  if (readOnly && err) text += " and";
  if (err) text += std::string(" could not be written (") + std::strerror(err) + ")";
  return text + "; the settings of this run were not saved";
}

const char* SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}

}  // namespace

EPromptAnswer CKorvanApp::CSetupFace::AskAbortRetryIgnore(const std::wstring& text) {
  IFrameWindow* window = m_app.m_mainFrame ? m_app.m_mainFrame->Window() : nullptr;
  return window ? window->AskAbortRetryIgnore(text) : EPromptAnswer::Abort;
}

void CKorvanApp::CSetupFace::ShowWarning(const std::wstring& text) {
  if (IFrameWindow* window = m_app.m_mainFrame ? m_app.m_mainFrame->Window() : nullptr)
    window->ShowWarning(text);
}

CKorvanApp::CKorvanApp(SAppParts parts) : m_parts(std::move(parts)) {
  CreateMainThreadWindow();
  // A run whose settings file could not be read saves nothing to it. The store says so at the
  // first change it refuses, on whichever thread made it and in the middle of whatever work: the
  // box waits for the loop, unless a close by the user comes first and tells it before the window
  // goes.
  KvRegSetNotSavedNotice([this, alive = std::weak_ptr<bool>(m_alive), due = m_notSavedDue](
                             const std::string& path, const std::string& reason) {
    {
      std::lock_guard lock(due->mutex);
      due->text = CConversions::Utf8ToWideLenient(shell::SettingsNotSavedMessage(path, reason));
    }
    PostToMainThread([this, alive] {
      if (!alive.expired()) TellSettingsNotSaved();
    });
  });
}

CKorvanApp::~CKorvanApp() {
  KvRegSetNotSavedNotice(nullptr);
  if (m_endModalTimer) KillTimer(nullptr, m_endModalTimer);
  m_endModalTimer = 0;
  // Normally the frame's end has switched MIDI off and run the exit already.
  EnableMidi(false);
  EnableEuCon(false);
  ExitInstance();
  m_tray.reset();
  m_watcher.reset();
  StopHandOvers();
  m_frameObject.reset();
  m_euCon.reset();
}

void CKorvanApp::ReadOrWrite(const char* name, u32 fallback, u32* value) {
  if (!Reg::ReadSetting(name, value)) {
    *value = fallback;
    WriteDword("Settings", name, fallback);
  }
}

bool CKorvanApp::InitInstance(const std::vector<std::string>& given) {
  // The files named are made whole here, in the process whose working folder they are relative to,
  // before anything uses them: the running instance that takes them over works in another folder,
  // and the last file and the recent list are read by runs started elsewhere. A name that cannot be
  // made whole (the working folder was removed) stays relative, and no open takes it
  // (CMainFrame::OpenSetupFile).
  const std::vector<std::string> args = shell::WholeFileArguments(given, WorkingFolder());
  // One instance: a later start hands its arguments to the running one and ends, with 0 when
  // the running one took them. Finding it and taking its place are one step, before any setting
  // is read: the first start listens from here on and holds the place until it is gone, so a
  // start while it ends waits for that end (see CInstanceServer::Start).
  if (!m_parts.instancePath.empty() && !shell::HasMultiInstanceSwitch(args)) {
    // That wait may last long, and a user who ends it (Ctrl+C, the terminal closed) or a session
    // that ends it (SIGTERM) is heeded at once.
    std::optional<CStopSignals> stop;
    if (m_parts.signalsEndTheWait) stop.emplace();
    const shell::SHandOver handOver = m_instance.Start(
        m_parts.instancePath, args,
        [this](const std::vector<std::string>& forwarded) { TakeHandOver(forwarded); },
        shell::kHandOverTimeoutMs, shell::kEndingWaitMs, stop ? stop->Fd() : -1);
    if (handOver.found) {
      m_endStatus = handOver.taken ? 0 : 1;
      if (handOver.stopped)
        std::fprintf(stderr,
                     "korvan: told to end (%s) while waiting for the running instance; this start's files "
                     "were not handed over\n",
                     SignalName(stop->Take()));
      else if (!handOver.taken)
        std::fprintf(stderr, "korvan: the command line could not be handed to the running instance: %s\n",
                     handOver.failure.c_str());
      return false;
    }
    if (!handOver.failure.empty())
      std::fprintf(stderr, "korvan: later starts cannot hand their files to this one: %s\n",
                   handOver.failure.c_str());
  }
  MigrateRegistrySettings();
  m_inventory = new CInventoryMaster([this] { RescanDevices(); }, [this](bool m) { SetSetupModified(m); },
                                     m_parts.makeLinkFactory ? m_parts.makeLinkFactory() : nullptr);
  // Another program (another user's Korvan, or one started with -m) holds the units' answer port:
  // this one runs without it, and says so here and in the Device List.
  if (const std::string problem = m_inventory->DiscoveryProblem(); !problem.empty())
    std::fprintf(stderr, "korvan: %s\n", problem.c_str());
  m_frameObject = std::make_unique<CMainFrame>(*this);
  m_mainFrame = m_frameObject.get();
  m_profiles = new CProfileManager(
      m_inventory, [this] { RescanDevices(); }, [this](bool m) { SetProfileModified(m); });
  if (m_parts.watchInterfaces) {
    m_watcher = std::make_unique<NetworkInterfaceWatcher>(
        [this] {
          if (m_inventory) m_inventory->BroadcastDiscovery();
        },
        5);
  }
  // The window: its class, icon, setting-file object, the links' one-second tick, DPI, client view,
  // GUI host.
  if (!m_mainFrame->Create()) return false;
  m_mainFrame->UpdateTitle();
  RestoreViewStates();
  RestorePlacement();
  // The tray icon, when the options ask for one; the second tray mode starts minimised, into the
  // tray once its icon is there, and shown where the desktop has no notification area.
  const SGuiSettings options = Reg::ReadOptions();
  if (options.trayMode == 1 || options.trayMode == 2) SetTrayMode(options.trayMode);
  if (options.trayMode == 2 && m_tray && m_tray->HasTray()) m_mainFrame->Window()->Minimize();
  // The file dialogs' working folder: the stored one, else the current folder, stored.
  std::string work;
  if (Reg::ReadSetting("WorkDir", &work)) {
    m_workFolder = work;
  } else {
    char buffer[260];
    m_workFolder = getcwd(buffer, sizeof buffer) ? buffer : "";
    WriteString("Settings", "WorkDir", m_workFolder);
  }
  const int devices = RestoreDevices();
  // The search once the window is on the screen: the answers of the wanted units start their
  // connects, which would otherwise run before the window's first picture.
  m_mainFrame->Window()->WhenDrawn([this] {
    if (m_inventory) m_inventory->RescanDevices();
  });
  const int ports = RestorePorts();
  // The files named on the command line, else the last ones when the options say so. A setting
  // file whose load the user gave up counts as named: the last one does not open after it.
  m_mainFrame->OpenFromCommandLine(args);
  if (m_setupPath.empty() && !m_mainFrame->SetupLoadGivenUp() && options.openLastFile) {
    std::string last;
    if (Reg::ReadSetting("LastFile", &last) && !last.empty())
      m_mainFrame->OpenSetupFile(last, false);
    else
      m_setupPath.clear();
  }
  // As for a setting file, a profile whose load the user gave up counts as named.
  if (m_profilePath.empty() && !m_mainFrame->ProfileLoadGivenUp() && options.openLastProfile) {
    std::string last;
    if (Reg::ReadSetting("LastProfile", &last) && !last.empty())
      m_mainFrame->OpenProfile(last, false);
    else
      m_profilePath.clear();
  }
  const bool nothingRestored = m_setupPath.empty() && m_profilePath.empty() &&
                               !m_mainFrame->ProfileLoadGivenUp() && devices == 0 && ports == 0;
  u32 euCon = 0;
  ReadOrWrite("EuCon", 0, &euCon);
  EnableEuCon(euCon != 0);
  EnableMidi(true);
  // The MIDI ports and mode as stored.
  u32 in = 0, out = 0, mode = 0;
  ReadOrWrite("MidiInID", static_cast<u32>(-1), &in);
  ReadOrWrite("MidiOutID", static_cast<u32>(-1), &out);
  ReadOrWrite("MidiMode", 0, &mode);
  if (m_midi) {
    m_midi->OpenInput(static_cast<int>(in), false);
    m_midi->OpenOutput(static_cast<int>(out), false);
    m_midi->SetMode(static_cast<int>(mode));
  }
  // Nothing restored or opened (a first run): the device list, where it is built, once the window
  // is on the screen. A window manager stacks a dialog that comes up with its main window, before
  // that is on the screen, below it: the user would see a main window that takes no input. It
  // opens from the loop, after the rest of the work the first picture starts, and not once the
  // window's close was accepted meanwhile (the command opens nothing then).
  if (nothingRestored && m_parts.hooks.deviceList)
    m_mainFrame->Window()->WhenDrawn([this, alive = std::weak_ptr<bool>(m_alive)] {
      PostToMainThread([this, alive] {
        if (!alive.expired() && m_mainFrame && !m_shutDown) m_mainFrame->OnCommand(ID_DEVICE_LIST);
      });
    });
  m_startupComplete = true;
  // A later start that handed over while this one was starting is shown now.
  if (!m_handed.empty()) ShowForHandOver();
  return true;
}

void CKorvanApp::RestoreViewStates() {
  if (!m_viewStates) return;
  for (const SViewState& s : kViewStates) {
    u32 value = 0;
    if (Reg::ReadSetting(s.name, &value))
      m_viewStates->SetValue(s.index, static_cast<float>(value), nullptr, 0);
  }
}

void CKorvanApp::RestorePlacement() {
  IFrameWindow* window = m_mainFrame->Window();
  SPlacement placement = window->GetPlacement();
  u32 max = 0;
  ReadOrWrite("WindowMax", 0, &max);
  placement.maximized = max != 0;
  u32 l = 0, r = 0, t = 0, b = 0;
  if (Reg::ReadSetting("WindowLeft", &l) && Reg::ReadSetting("WindowRight", &r) &&
      Reg::ReadSetting("WindowTop", &t) && Reg::ReadSetting("WindowBottom", &b)) {
    placement.left = static_cast<int>(l);
    placement.right = static_cast<int>(r);
    placement.top = static_cast<int>(t);
    placement.bottom = static_cast<int>(b);
  } else {
    const SPlacement fresh =
        window->PlacementForClient(kDefaultLeft, kDefaultTop, kDefaultClientWidth, kDefaultClientHeight);
    placement.left = fresh.left;
    placement.top = fresh.top;
    placement.right = fresh.right;
    placement.bottom = fresh.bottom;
    WriteDword("Settings", "WindowLeft", static_cast<u32>(placement.left));
    WriteDword("Settings", "WindowRight", static_cast<u32>(placement.right));
    WriteDword("Settings", "WindowTop", static_cast<u32>(placement.top));
    WriteDword("Settings", "WindowBottom", static_cast<u32>(placement.bottom));
  }
  window->ApplyPlacement(placement);
}

int CKorvanApp::ExitInstance() {
  if (m_shutDown && !m_mainFrame && !m_inventory) return 0;
  // Whatever the toolkit still holds (a tray icon's popup menu leaves a hidden window), the main
  // loop ends once the window has gone (SAppParts::windowGone).
  const bool windowGone = m_mainFrame != nullptr;
  StopHandOvers();
  // The icon has nothing left to show or hide.
  m_tray.reset();
  if (m_messageSupport) {
    if (m_inventory) m_inventory->SetMessageSupport(nullptr);
    delete m_messageSupport;
    m_messageSupport = nullptr;
  }
  m_mainFrame = nullptr;
  delete m_profiles;
  m_profiles = nullptr;
  if (m_inventory) {
    m_inventory->Shutdown();
    delete m_inventory;
    m_inventory = nullptr;
  }
  m_viewStates = nullptr;
  m_shutDown = true;
  // A settings file marked read-only was left as it is, or the end's store could not write it:
  // said once, at the end, on one line (the line of an end told by a signal or the display's loss,
  // when that named it already).
  const bool readOnly = KvRegTakeReadOnlyRefusal();
  const std::string settings = SettingsNotSavedText(readOnly, std::exchange(m_settingsNotWritten, 0));
  if (!settings.empty() && !m_settingsNamed) std::fprintf(stderr, "korvan: %s\n", settings.c_str());
  if (windowGone && m_parts.windowGone) m_parts.windowGone();
  return 0;
}

void CKorvanApp::TellSettingsNotSaved() {
  IFrameWindow* window = m_mainFrame && !m_shutDown ? m_mainFrame->Window() : nullptr;
  if (!window || !window->Exists()) return;
  // The box comes once the window is on the screen, after the first run's device list has opened,
  // and over it; never after the window has gone (an end waits for no box).
  window->WhenDrawn([this, alive = std::weak_ptr<bool>(m_alive)] {
    PostToMainThread([this, alive] {
      if (alive.expired() || m_shutDown || !m_mainFrame) return;
      IFrameWindow* shown = m_mainFrame->Window();
      if (!shown || !shown->Exists()) return;
      if (std::optional<std::wstring> text = TakeSettingsNotSaved()) shown->ShowWarningOnTop(*text);
    });
  });
}

void CKorvanApp::TellSettingsNotSavedBeforeClose() {
  IFrameWindow* window = m_mainFrame && !m_shutDown ? m_mainFrame->Window() : nullptr;
  if (!window || !window->Exists()) return;
  if (std::optional<std::wstring> text = TakeSettingsNotSaved()) window->ShowWarning(*text);
}

std::optional<std::wstring> CKorvanApp::TakeSettingsNotSaved() {
  std::lock_guard lock(m_notSavedDue->mutex);
  return std::exchange(m_notSavedDue->text, std::nullopt);
}

void CKorvanApp::StopHandOvers() {
  // A start from now on waits for this end and becomes the running instance, instead of handing
  // over to one that ends. What was answered but has not reached the queue yet goes with the rest.
  m_ending = true;
  for (std::vector<std::string>& args : m_instance.Close()) m_handed.push_back(std::move(args));
  if (m_handedTimer) KillTimer(nullptr, m_handedTimer);
  m_handedTimer = 0;
  if (m_handed.empty()) return;
  std::string names;
  for (const std::vector<std::string>& args : m_handed)
    for (std::size_t i = 1; i < args.size(); ++i) names += (names.empty() ? "" : ", ") + args[i];
  m_handed.clear();
  std::fprintf(stderr, "korvan: ending before opening what later starts handed over: %s\n", names.c_str());
}

void CKorvanApp::EndModalLoopsThen(std::function<void()> then) {
  m_atMainLoopThen = std::move(then);
  // A pass that is due ends the next loop: one a pass, since a loop ended before the one opened
  // inside it would end that one's loop instead.
  if (!m_endModalTimer) EndModalLoopsPass();
}

void CKorvanApp::OnDisplayLost(const std::string& why) {
  if (m_mainFrame && !m_shutDown)
    m_mainFrame->OnDisplayLost(why);
  else
    SayEnd(why, "", true);
}

void CKorvanApp::SayEnd(const std::string& why, const std::string& unsaved, bool always) {
  std::string line = why;
  if (!unsaved.empty()) line += "; the changes to " + unsaved + " were not saved";
  const bool readOnly = KvRegTakeReadOnlyRefusal();
  if (const std::string settings = SettingsNotSavedText(readOnly, std::exchange(m_settingsNotWritten, 0));
      !settings.empty()) {
    m_settingsNamed = true;
    line += "; " + settings;
  }
  if (always || line != why) std::fprintf(stderr, "korvan: %s\n", line.c_str());
}

void CKorvanApp::EndModalLoopsPass() {
  if (AtMainLoop()) {
    if (m_endModalTimer) KillTimer(nullptr, m_endModalTimer);
    m_endModalTimer = 0;
    if (std::function<void()> then = std::exchange(m_atMainLoopThen, nullptr)) then();
    return;
  }
  // The passes go on until the program is back at its main loop, whatever happens in between: the
  // next one is due before this one ends anything, so a loop that this end runs in turn is ended
  // by it too, and a pass that finds nothing to end (a dialog ended by its own code, whose loop has
  // not returned yet) leaves the next one due.
  if (!m_endModalTimer) m_endModalTimer = KvSetTimer(0, kEndModalPassMs, [this] { EndModalLoopsPass(); });
  if (m_parts.endInnermostModal) m_parts.endInnermostModal();
  LoadingStatusDialog::CancelRunning();
}

void CKorvanApp::TakeHandOver(std::vector<std::string> args) {
  // The window comes to the front at once, with whatever dialog is open over it: only the
  // opening of the files waits for the main loop (OpenNextHandOver). A start that names nothing
  // to open has had all it asks for once the window shows.
  ShowForHandOver();
  if (args.size() <= 1 && m_startupComplete && m_handed.empty()) return;
  m_handed.push_back(std::move(args));
  OpenNextHandOver();
}

void CKorvanApp::ShowForHandOver() {
  if (!m_startupComplete || !m_mainFrame || IsEnding()) return;
  IFrameWindow* window = m_mainFrame->Window();
  if (window && window->Exists()) window->BringToFront();
}

void CKorvanApp::OpenNextHandOver() {
  if (m_handed.empty()) {
    if (m_handedTimer) KillTimer(nullptr, m_handedTimer);
    m_handedTimer = 0;
    return;
  }
  // Inside a modal loop an open would run within whatever holds it (another file's load, a
  // message box, a dialog), so the list waits until the program is back at its main loop, and
  // after an end that waits for those loops to end.
  if (m_openingHandOver || !m_startupComplete || !m_mainFrame || !AtMainLoop() || m_atMainLoopThen) {
    if (!m_handedTimer) m_handedTimer = KvSetTimer(0, kHandOverRetryMs, [this] { OpenNextHandOver(); });
    return;
  }
  if (m_handedTimer) KillTimer(nullptr, m_handedTimer);
  m_handedTimer = 0;
  const std::vector<std::string> args = std::move(m_handed.front());
  m_handed.pop_front();
  m_openingHandOver = true;
  m_mainFrame->OnCopyData(args);
  m_openingHandOver = false;
  // The next one from a later turn of the main loop, once what this open left behind has run.
  if (!m_handed.empty() && m_mainFrame && !m_handedTimer)
    m_handedTimer = KvSetTimer(0, kHandOverRetryMs, [this] { OpenNextHandOver(); });
}

void CKorvanApp::RescanDevices() {
  // The inventory's rescan is the broadcast plus the 2000 ms sweep (the frame's timer 1).
  if (m_inventory) m_inventory->RescanDevices();
}

void CKorvanApp::SetSetupModified(bool modified) {
  if (m_setupModified == modified) return;
  m_setupModified = modified;
  if (m_mainFrame) m_mainFrame->UpdateTitle();
}

void CKorvanApp::SetProfileModified(bool modified) {
  if (m_profileModified == modified) return;
  m_profileModified = modified;
  if (m_mainFrame) m_mainFrame->UpdateTitle();
}

void CKorvanApp::EnsureMessageSupport() {
  if (m_messageSupport) return;
  m_messageSupport = new CMessageSupport();
  if (m_inventory) m_inventory->SetMessageSupport(m_messageSupport);
}

HRESULT CKorvanApp::EnableEuCon(bool on) {
  if (on) {
    if (m_euCon) return S_OK;
    if (!m_parts.makeEuCon) return E_FAIL;
    CEuConMaster* raw = m_parts.makeEuCon();
    if (!raw) return E_FAIL;
    std::shared_ptr<CEuConMaster> master(raw, [](CEuConMaster* m) { delete m; });
    EnsureMessageSupport();
    if (!master->Init(m_inventory, m_profiles, m_messageSupport->GetHandle())) {
      master->Exit();
      return E_FAIL;
    }
    m_euCon = master;
    if (m_profiles) m_profiles->SetEuConMaster(m_euCon);
    return S_OK;
  }
  if (m_euCon) {
    if (m_profiles) m_profiles->SetEuConMaster(nullptr);
    m_euCon->Exit();
    m_euCon.reset();
  }
  return S_OK;
}

HRESULT CKorvanApp::EnableMidi(bool on) {
  if (on) {
    if (m_midi) return S_OK;
    if (!m_parts.makeMidi) return E_FAIL;
    m_midi = m_parts.makeMidi();
    if (!m_midi) return E_FAIL;
    EnsureMessageSupport();
    if (!m_midi->Init(m_inventory, m_messageSupport->GetHandle())) {
      m_midi->Exit();
      delete m_midi;
      m_midi = nullptr;
      return E_FAIL;
    }
    return S_OK;
  }
  if (m_midi) {
    m_midi->Exit();
    delete m_midi;
    m_midi = nullptr;
  }
  return S_OK;
}

int CKorvanApp::RestoreDevices() {
  HKEY key = nullptr;
  if (KvRegOpenKey(HKEY_CURRENT_USER, std::string(kProgramKey) + "\\Settings\\Devices", &key) != 0) return 0;
  int count = 0;
  std::string name;
  for (u32 i = 0; KvRegEnumKey(key, i, &name) == 0; ++i) {
    ++count;
    if (name.size() >= 260) continue;
    std::string serial;
    if (ReadString("Settings\\Devices\\" + name, "DevSN", &serial) && m_inventory)
      m_inventory->AddWantedDevice(CConversions::Utf8ToWideLenient(serial));
  }
  KvRegCloseKey(key);
  return count;
}

int CKorvanApp::RestorePorts() {
  if (!m_inventory) return 0;
  const unsigned portCount = m_inventory->GetPortCount();
  int count = 0;
  for (unsigned n = 0; n < 16; ++n) {
    const std::string subkey = "Settings\\Ports\\Port" + std::to_string(n);
    std::string desc, name;
    if (!ReadString(subkey, "PortDesc", &desc) || !ReadString(subkey, "PortName", &name)) break;
    const std::wstring wdesc = CConversions::Utf8ToWideLenient(desc);
    const std::wstring wname = CConversions::Utf8ToWideLenient(name);
    // A port that does not open now (another program holds it, the user is not yet in its group)
    // is said here and in its Device List row; one not listed at all (its converter unplugged) is
    // said here. The stored choice stays for the next start until the user acts on the port.
    HRESULT hr = HRESULT_FROM_WIN32(win32::ERROR_FILE_NOT_FOUND);
    std::wstring path;
    for (unsigned i = 0; i < portCount; ++i) {
      SSerialInfo* port = m_inventory->GetPort(i);
      if (port && port->portName == wname && port->description == wdesc) {
        hr = m_inventory->AddUnit(port, nullptr);
        path = port->devicePath;
        ++count;
        break;
      }
    }
    if (FAILED(hr)) {
      std::wstring why = PortRefusalReason(hr, path);
      if (why.empty()) why = CConversions::Utf8ToWideLenient(PortRefusalText(hr));
      std::fprintf(stderr, "korvan: cannot open serial port %s (%s): %s\n", name.c_str(), desc.c_str(),
                   CConversions::WideToUtf8Lenient(why).c_str());
      m_inventory->KeepStoredPort(wname, wdesc);
    }
  }
  return count;
}

HRESULT CKorvanApp::SaveDevicesAndPorts() {
  if (!m_inventory) return E_POINTER;
  const std::string settings = std::string(kProgramKey) + "\\Settings";
  DeleteRegistryTree(HKEY_CURRENT_USER, settings + "\\Devices");
  DeleteRegistryTree(HKEY_CURRENT_USER, settings + "\\Ports");
  HRESULT result = S_OK;
  unsigned n = 0;
  for (const std::wstring& serial : m_inventory->GetWantedDevices()) {
    const std::string subkey = "Settings\\Devices\\Device" + std::to_string(n++);
    SDevInfo* device = m_inventory->FindDevice(serial);
    result = Reg::WriteRegistryValue(HKEY_CURRENT_USER, subkey, "DevIP", REG_SZ, nullptr,
                                     device ? CConversions::WideToUtf8Lenient(device->ip) : "");
    result = Reg::WriteRegistryValue(HKEY_CURRENT_USER, subkey, "DevSN", REG_SZ, nullptr,
                                     CConversions::WideToUtf8Lenient(serial));
  }
  unsigned m = 0;
  std::vector<std::pair<std::wstring, std::wstring>> written;
  const auto writePort = [&](const std::wstring& name, const std::wstring& description) {
    const std::string subkey = "Settings\\Ports\\Port" + std::to_string(m++);
    result = Reg::WriteRegistryValue(HKEY_CURRENT_USER, subkey, "PortName", REG_SZ, nullptr,
                                     CConversions::WideToUtf8Lenient(name));
    result = Reg::WriteRegistryValue(HKEY_CURRENT_USER, subkey, "PortDesc", REG_SZ, nullptr,
                                     CConversions::WideToUtf8Lenient(description));
    written.emplace_back(name, description);
  };
  for (unsigned i = 0; i < m_inventory->GetPortCount(); ++i) {
    SSerialInfo* port = m_inventory->GetPort(i);
    // An open port, or one the stored settings wanted that could not be opened at the start.
    if (!port || (!port->dataCom && !m_inventory->IsRefusedPortKept(port->portName))) continue;
    writePort(port->portName, port->description);
  }
  // The stored ones that did not open at the start and are not listed (their converters unplugged).
  for (const auto& [name, description] : m_inventory->KeptStoredPorts())
    if (std::find(written.begin(), written.end(), std::make_pair(name, description)) == written.end())
      writePort(name, description);
  return result;
}

bool CKorvanApp::WriteOptions(const SGuiSettings& options, std::string* refusal) {
  Reg::SEffects effects;
  effects.setTrayMode = [this](int mode) { SetTrayMode(mode); };
  effects.reconnectGui = [this] {
    if (m_mainFrame && m_mainFrame->Window()) m_mainFrame->Window()->ReconnectGui();
  };
  int err = 0;
  if (const u32 failure = Reg::WriteOptions(options, effects, &err)) {
    std::string text = shell::OptionsNotSavedMessage(KvRegFilePath(), failure, err);
    // The store's notice of a file it could not read comes with the first change it refuses,
    // which may be this one: said here, it is not said again in a box of its own.
    if (std::optional<std::wstring> notice = TakeSettingsNotSaved())
      text += "\n\n" + CConversions::WideToUtf8Lenient(*notice);
    if (refusal) *refusal = std::move(text);
    return false;
  }
  // What the close does with changed files may have changed, and the log-out hold with it.
  if (m_mainFrame) m_mainFrame->UpdateSessionHold();
  return true;
}

void CKorvanApp::SetTrayMode(int trayMode) {
  m_tray.reset();
  if ((trayMode == 1 || trayMode == 2) && m_parts.hooks.makeTrayMenu)
    m_tray = m_parts.hooks.makeTrayMenu(*this, trayMode);
}

std::string CKorvanApp::WorkFolder() {
  std::string stored;
  if (Reg::ReadSetting("WorkDir", &stored)) m_workFolder = stored;
  return m_workFolder;
}

void CKorvanApp::SetWorkFolder(const std::string& folder) {
  m_workFolder = folder;
  WriteString("Settings", "WorkDir", folder);
}

void CKorvanApp::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == m_dpi) return;
  m_dpi = dpi;
  m_scale = dpi / 96.0;
}
