#pragma once

// The program's one application object. It starts everything in a fixed order, owns the
// long-lived objects (inventory, profile manager, the EuCon and MIDI masters, the message-support
// window, the interface watcher, the tray icon, the single-instance listener), holds the two
// modified flags behind the title and the save prompts, restores the wanted devices and ports at
// start and stores them at close, and switches the EuCon and MIDI bridges. UI thread only.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/inventory/LinkFactory.h"
#include "app/inventory/SetupApp.h"
#include "app/shell/core/FrameWindow.h"
#include "app/shell/core/ShellHooks.h"
#include "app/shell/core/SingleInstance.h"
#include "platform/session/ISessionInhibitor.h"

class CEuConMaster;
class CGuiMaster;
class CMainFrame;
class CMessageSupport;
class CMidiMaster;
class CProfileManager;
class ILOParams;
class NetworkInterfaceWatcher;
struct SGuiSettings;

// What the application is built from; the program passes the real libraries and window, tests
// doubles.
struct SAppParts {
  // The main frame's window.
  std::function<std::unique_ptr<IFrameWindow>(CMainFrame& frame)> makeWindow;
  // The library entries (null: that library is not there).
  CEuConMaster* (*makeEuCon)() = nullptr;
  CMidiMaster* (*makeMidi)() = nullptr;
  CGuiMaster* (*makeGui)() = nullptr;
  // The inventory's link factory; null: the program's own.
  std::function<std::unique_ptr<CLinkFactory>()> makeLinkFactory;
  // Watch the network interfaces (off in tests on the manual loop).
  bool watchInterfaces = true;
  // The single-instance socket; empty: no single-instance rule.
  std::string instancePath;
  // Whether SIGINT, SIGTERM and SIGHUP end a later start's wait for the running instance at once
  // (the program; tests leave the process's signals alone).
  bool signalsEndTheWait = false;
  // Whether the program runs straight from its main loop: the start is over and no modal loop (a
  // dialog's, a message box's, the loading dialog's) runs below. Files handed over by later starts
  // are opened only then. Null: always (tests on the manual loop).
  std::function<bool()> atMainLoop;
  // Ends the innermost modal loop that runs, as its Cancel or close button would (a dialog's, a
  // message box's, a popup menu's): one a call, so that called once a pass until atMainLoop holds
  // it ends a stack of them from the inside out. Null: none is ended.
  std::function<void()> endInnermostModal;
  // The log-out inhibitor of the desktop session (none: unsaved changes hold nothing).
  std::function<std::unique_ptr<ISessionInhibitor>()> makeSessionInhibitor;
  // Called once the main window has gone: the program ends then, whatever hidden window the
  // toolkit still holds (a tray icon's popup menu leaves one behind). Null: nothing more happens.
  std::function<void()> windowGone;
  SShellHooks hooks;
};

class CKorvanApp {
 public:
  // Client size and position of the first run's window.
  static constexpr int kDefaultClientWidth = 538;
  static constexpr int kDefaultClientHeight = 558;
  static constexpr int kDefaultLeft = 100;
  static constexpr int kDefaultTop = 100;
  // How often handed-over files that wait for a modal loop to end look again.
  static constexpr unsigned kHandOverRetryMs = 100;
  // How often an end that waits for the modal loops below to end ends the next one.
  static constexpr unsigned kEndModalPassMs = 50;

  explicit CKorvanApp(SAppParts parts);
  ~CKorvanApp();
  CKorvanApp(const CKorvanApp&) = delete;
  CKorvanApp& operator=(const CKorvanApp&) = delete;

  // The start-up sequence; false ends the program at once (a second instance handed over).
  // args: the program's arguments, the program path first; the file names among them are made
  // whole against the process's working folder before anything uses them.
  bool InitInstance(const std::vector<std::string>& args);
  // The program's exit status after InitInstance returned false: 0 when the running instance took
  // the hand-over, else 1 (the reason is on stderr).
  int EndStatus() const { return m_endStatus; }
  // Releases in order; runs twice (frame going, loop ended), its shut-down once.
  int ExitInstance();
  // The program ends: later starts are no longer served (they wait for this end and then become
  // the running instance), and argument lists handed over but not opened yet are dropped, named
  // on stderr.
  void StopHandOvers();
  // Whether the program ends (StopHandOvers ran): told to end, or its window's close accepted. It
  // opens no file from then on; nor while an end waits for the modal loops below to end
  // (EndModalLoopsThen).
  bool IsEnding() const { return m_ending || m_atMainLoopThen != nullptr; }
  // Handed-over argument lists waiting to be opened.
  std::size_t PendingHandOvers() const { return m_handed.size(); }
  // Whether the program runs straight from its main loop (SAppParts::atMainLoop).
  bool AtMainLoop() const { return !m_parts.atMainLoop || m_parts.atMainLoop(); }
  // Runs `then` from the main loop: at once when the program is there; otherwise the modal loops
  // that run below end first, one a pass from the innermost out, as their Cancel would
  // (SAppParts::endInnermostModal, and a loading dialog that waits is cancelled), and `then` runs
  // once the program is back at its main loop. A later call before that replaces `then`.
  void EndModalLoopsThen(std::function<void()> then);
  // The display has gone: the main frame's stores and saves without its window, with one line on
  // stderr that says `why` (CMainFrame::OnDisplayLost). The program is to end right after,
  // without going back to any loop.
  void OnDisplayLost(const std::string& why);
  // The one line on stderr of an end that no one is asked about (a signal, the display's loss):
  // "korvan: `why`", the files whose changes were not saved (`unsaved`, as "the setting file
  // A.kvs and the profile B.kvprof (read-only)", or empty) and a settings file that did not take
  // this run's settings (read-only, or the end's store could not write it). With nothing left
  // unsaved it is said only when `always`.
  void SayEnd(const std::string& why, const std::string& unsaved, bool always);
  // The end's store of the settings could not write their file: `err` is the errno of its first
  // failure (KvRegTakeSaveFailure), 0 when it could. The end's line names the file with it.
  void SetSettingsNotWritten(int err) { m_settingsNotWritten = err; }

  void RescanDevices();
  bool IsSetupModified() const { return m_setupModified; }
  void SetSetupModified(bool modified);
  bool IsProfileModified() const { return m_profileModified; }
  void SetProfileModified(bool modified);
  HRESULT EnableEuCon(bool on);
  HRESULT EnableMidi(bool on);
  int RestoreDevices();
  int RestorePorts();
  HRESULT SaveDevicesAndPorts();
  // Stores the options and applies the tray mode, the GUI reconnection and the log-out hold at
  // once: true. False when the settings file could not be written: nothing is stored or applied,
  // and *refusal gets the text of the box that says so (with the notice of an unreadable settings
  // file when that is still due, which then is not shown on its own).
  bool WriteOptions(const SGuiSettings& options, std::string* refusal = nullptr);

  // The application face the setting file works with.
  IKvSetupApp* GetSetupFace() { return &m_setupFace; }
  CInventoryMaster* GetInventory() { return m_inventory; }
  CMidiMaster* GetMidiMaster() { return m_midi; }
  ILOParams* GetViewStates() { return m_viewStates; }

  // ---- what the frame and the GUI host use ----
  CMainFrame* GetMainFrame() { return m_mainFrame; }
  CProfileManager* GetProfileManager() { return m_profiles; }
  const std::shared_ptr<CEuConMaster>& GetEuConMaster() const { return m_euCon; }
  void SetViewStates(ILOParams* states) { m_viewStates = states; }
  // The working folder the file dialogs start in. Read from the settings each time, since other
  // windows (the firmware dialog) change it there.
  std::string WorkFolder();
  void SetWorkFolder(const std::string& folder);
  std::string& SetupPath() { return m_setupPath; }
  std::string& ProfilePath() { return m_profilePath; }
  bool IsStartupComplete() const { return m_startupComplete; }
  double DisplayScale() const { return m_scale; }
  int Dpi() const { return m_dpi; }
  // Stores a new DPI (scale = DPI / 96) when it differs.
  void SetDpi(int dpi);
  const SAppParts& Parts() const { return m_parts; }
  IShellObject* GetTrayMenu() { return m_tray.get(); }
  // Creates, replaces or removes the tray icon for a tray mode.
  void SetTrayMode(int trayMode);
  bool IsShutDown() const { return m_shutDown; }
  // A close by the user, before the main window goes: the box saying that the settings of this
  // run are not saved, when the store refused a change and that box has not come yet. An end told
  // by a signal or the session shows none (the store's line on stderr says it).
  void TellSettingsNotSavedBeforeClose();

 private:
  class CSetupFace : public IKvSetupApp {
   public:
    explicit CSetupFace(CKorvanApp& app) : m_app(app) {}
    CInventoryMaster* GetInventory() override { return m_app.m_inventory; }
    bool HasEuConMaster() override { return m_app.m_euCon != nullptr; }
    void EnableEuCon(bool enable) override { m_app.EnableEuCon(enable); }
    CMidiMaster* GetMidiMaster() override { return m_app.m_midi; }
    ILOParams* GetViewStates() override { return m_app.m_viewStates; }
    void RescanDevices() override { m_app.RescanDevices(); }
    bool IsSetupModified() override { return m_app.m_setupModified; }
    void SetSetupModified(bool modified) override { m_app.SetSetupModified(modified); }
    EPromptAnswer AskAbortRetryIgnore(const std::wstring& text) override;
    void ShowWarning(const std::wstring& text) override;

   private:
    CKorvanApp& m_app;
  };

  void RestoreViewStates();
  void RestorePlacement();
  void ReadOrWrite(const char* name, u32 fallback, u32* value);
  void EnsureMessageSupport();
  // Queues a handed-over argument list and opens what is due.
  void TakeHandOver(std::vector<std::string> args);
  // Opens the oldest handed-over argument list when the program is at its main loop and no other
  // is being opened; otherwise tries again a little later.
  void OpenNextHandOver();
  // Brings the window to the front for a later start's hand-over.
  void ShowForHandOver();
  // Tells the user, in a box over the window they work in, that the settings of this run are not
  // saved (the store found its file unreadable); nothing once the main window or the program is
  // gone, and nothing once the close told it.
  void TellSettingsNotSaved();
  // The text of that box while it is still to be shown; it is then no longer due.
  std::optional<std::wstring> TakeSettingsNotSaved();
  // One pass of EndModalLoopsThen.
  void EndModalLoopsPass();

  SAppParts m_parts;
  CMainFrame* m_mainFrame = nullptr;
  std::unique_ptr<CMainFrame> m_frameObject;
  CInventoryMaster* m_inventory = nullptr;
  std::shared_ptr<CEuConMaster> m_euCon;
  CMidiMaster* m_midi = nullptr;
  CMessageSupport* m_messageSupport = nullptr;
  ILOParams* m_viewStates = nullptr;
  CProfileManager* m_profiles = nullptr;
  std::string m_workFolder;
  std::string m_setupPath;
  std::string m_profilePath;
  std::unique_ptr<NetworkInterfaceWatcher> m_watcher;
  bool m_setupModified = false;
  bool m_profileModified = false;
  bool m_startupComplete = false;
  std::unique_ptr<IShellObject> m_tray;
  double m_scale = 1.0;
  int m_dpi = 96;
  bool m_shutDown = false;
  // The end's line (SayEnd) has named the settings file (read-only, or not written): the shut-down
  // does not again.
  bool m_settingsNamed = false;
  // The errno of the end's store that could not write the settings file, until the end says it.
  int m_settingsNotWritten = 0;
  int m_endStatus = 1;
  shell::CInstanceServer m_instance;
  // Argument lists of later starts, oldest first: each is opened as File > Open opens a file, one
  // after another and never inside a modal loop, since an open there would nest inside another
  // file's load or under its message box.
  std::deque<std::vector<std::string>> m_handed;
  UINT_PTR m_handedTimer = 0;
  bool m_openingHandOver = false;
  bool m_ending = false;
  // What waits for the modal loops to end (EndModalLoopsThen), and the timer of its next pass.
  std::function<void()> m_atMainLoopThen;
  UINT_PTR m_endModalTimer = 0;
  CSetupFace m_setupFace{*this};
  // Held while the application exists: work it posted finds it gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // The store's refusal not yet told in a box: set on whichever thread the store refused a change,
  // taken by the box on the UI thread.
  struct SNotSavedDue {
    std::mutex mutex;
    std::optional<std::wstring> text;
  };
  std::shared_ptr<SNotSavedDue> m_notSavedDue = std::make_shared<SNotSavedDue>();
};
