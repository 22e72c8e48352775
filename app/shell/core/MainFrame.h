#pragma once

// The main frame's logic: its setting-file object, timer 2 (the links' one-second tick), the
// command table's handlers and menu states, the file commands with their prompts, error box,
// recent lists and title, the hand-over of a second instance, and the close with what it stores.
// The window it drives is an IFrameWindow (the wx frame in the program). UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/FrameWindow.h"
#include "platform/loop/KvLoop.h"
#include "platform/serial/SerialPortList.h"
#include "platform/session/ISessionInhibitor.h"

class CKorvanApp;
struct SGuiSettings;
class CKvSetup;

// The command ids of the menu and accelerator table.
enum ECommand : int {
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_MRU_FIRST = 32800,  // .. 32807
  ID_FILE_CLONE = 32831,
  ID_PROFILE_OPEN = 32825,
  ID_PROFILE_MRU_FIRST = 32832,  // .. 32839
  ID_PROFILE_IMPORT = 32830,
  ID_PROFILE_SAVE = 32826,
  ID_PROFILE_SAVE_AS = 32827,
  ID_PROFILE_CLOSE = 32828,
  ID_APP_EXIT = 57665,
  ID_DEVICE_LIST = 32808,
  ID_MONITOR_PROFILE = 32824,
  ID_ROUTING_PRESETS = 32840,
  ID_MIDI = 32796,
  ID_EUCON = 32795,
  ID_OPTIONS = 32792,
  ID_APP_ABOUT = 57664,
};

class CMainFrame {
 public:
  static constexpr unsigned kLinkTimerMs = 1000;
  static constexpr int kRecentSlots = 6;
  static constexpr const char* kBlockReason = "Changed files need to be saved.";

  explicit CMainFrame(CKorvanApp& app);
  ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Creates the window; then the setting-file object and timer 2 (the frame's creation).
  bool Create();
  IFrameWindow* Window() { return m_window.get(); }
  CKvSetup* GetSetup() { return m_setup.get(); }
  CKorvanApp& App() { return m_app; }

  // ---- commands ----
  void OnCommand(int id);
  bool IsCommandEnabled(int id);
  bool IsCommandChecked(int id);
  // The items of Open Recent (profiles false) or Open Recent Profile: the stored paths up to the
  // first slot that cannot be read; empty for the grayed "<empty>" item.
  std::vector<std::string> RecentItems(bool profiles);

  // ---- file operations ----
  // which 0: setting file, 1: profile. True when the caller may go on. A text field open in the
  // window ends with its typed text first, so that the question sees it.
  bool QuerySaveChanges(int which);
  void OpenSetupFile(const std::string& path, bool clone);
  // Whether the last open of a setting file was given up part way (its loading dialog cancelled,
  // an Abort at a port's question): no file is named as the document then.
  bool SetupLoadGivenUp() const { return m_setupLoadGivenUp; }
  // Whether the last profile load was given up (its wait cancelled): it named no profile.
  bool ProfileLoadGivenUp() const { return m_profileLoadGivenUp; }
  void OpenProfile(const std::string& path, bool import);
  void OpenFromCommandLine(const std::vector<std::string>& args);
  void AddRecentFile(const std::string& path);
  void AddRecentProfile(const std::string& path);
  void UpdateTitle();
  // Holds the session's log-out while a setting file or profile has changes the close would ask
  // about; gives it back when there are none (also after the options changed).
  void UpdateSessionHold();
  // The guarded error box; reason (the system's, when the message has no cause line) follows the
  // code.
  void ShowFileError(const std::string& message, u32 code, const std::string& reason = {});
  static HRESULT GetFolderOfPath(const std::string& path, std::string* folder);
  static HRESULT GetFileNameOfPath(const std::string& path, std::string* name);

  // ---- window events ----
  // The close: true when the window may be destroyed (it then is).
  bool OnClose();
  // The program was told to end (a signal): the close without questions. Under "Always save
  // file" the changed files are saved as the session's end saves them; changes the close would
  // ask about stay unsaved, as after a declined question, and one line on stderr says so.
  void OnTerminate();
  // The display has gone (its server ended, as at the end of the desktop session): what a close
  // stores, with the placement last known, then one line on stderr, `why` and what stays unsaved,
  // then the saves of OnTerminate, from what the program holds. Nothing of the window or the
  // toolkit is called any more (IFrameWindow::DisplayLost), nor what waits in a modal loop below;
  // the program then ends without returning there. While a file's load runs (a question of its
  // own, or its loading dialog), neither file is written: the set-up or the profile holds part of
  // a file.
  void OnDisplayLost(const std::string& why);
  // Whether the session may end now (the save prompts); the window keeps the block reason up
  // while this is false. Refused while a loading dialog waits, as the user's close is, and while
  // a save question waits for its answer.
  bool OnQueryEndSession();
  // The session ends: the close, with its questions, but no box about settings that could not be
  // stored. It runs from the main loop: what waits in a modal loop below (a question, a dialog, a
  // loading dialog) is ended first, from the innermost out, as its Cancel would end it. A loading
  // dialog that waits is cancelled first, and the close then sees the set-up as a given-up load
  // leaves it. Nothing more once the program ends otherwise (told to end, its close accepted).
  void OnEndSession(bool ending);
  // The window is being destroyed.
  void OnDestroy();
  // The window object is gone: MIDI off and the application's exit.
  void OnWindowDeleted();
  // A second instance's argument list (program path first).
  LRESULT OnCopyData(const std::vector<std::string>& args);
  // Timer 2: ticks the link of every connected network unit.
  void OnLinkTimer();
  // Serial-port arrival (2), removal (3) and device-set change (1).
  void OnDeviceChange(int kind);
  // The window was minimised or restored.
  void OnSize(bool minimized);
  void OnDpiChanged(int dpi);
  bool IsErrorBoxOpen() const { return m_errorBoxOpen; }
  bool SaveSucceeded() const { return m_saveSucceeded; }

 private:
  void OnFileOpen();
  void OnFileSave();
  void OnFileSaveAs();
  // Writes the setting file (the profile) to path; false after the error box when it could not be
  // written, the document then being left as it was.
  bool WriteSetupFile(const std::string& path);
  bool WriteProfileFile(const std::string& path);
  // After a file was written to path: the modified flag, the title and the stored paths.
  void SetupFileSaved(const std::string& path);
  void ProfileFileSaved(const std::string& path);
  // The save dialog, then the extension appended when the name lacks it exactly. The dialog only
  // asked about replacing the name as typed: when the completed name exists, the user is asked
  // again (No shows the dialog again). False when cancelled.
  bool ChooseSavePath(EFileDialog kind, const std::string& proposed, const std::string& extension,
                      std::string* path);
  // Save As of either file kind: the file is written under a name chosen through ChooseSavePath
  // (proposing the current file's name); only when that succeeded does the name become the
  // current path, saved run and the name go first in the recent list. A cancelled choice counts
  // as a failed save.
  void SaveAs(EFileDialog kind, std::string& current, const std::string& extension,
              bool (CMainFrame::*write)(const std::string&), void (CMainFrame::*saved)(const std::string&),
              void (CMainFrame::*addRecent)(const std::string&));
  // The save question before a command that drops unsaved changes: true for Yes (save first);
  // otherwise *proceed tells whether the command goes on without saving (No) or stops (Cancel).
  bool AskToSave(const std::string& question, bool* proceed);
  // The open dialog; false when cancelled, or after a box saying so when the chosen name lacks
  // the extension.
  bool ChooseOpenPath(EFileDialog kind, const std::string& extension, std::string* path);
  // The guarded error box with its text as given (on stderr when told to end).
  void ShowErrorBox(std::string text);
  void OnOpenRecent(int n);
  void OnOpenProfileCommand(bool import);
  void OnSaveProfile();
  void OnSaveProfileAs();
  void OnCloseProfile();
  void OnOpenRecentProfile(int n);
  void OnFileCloneSettings();
  void PickCloneSource();
  void AddRecent(const char* prefix, const std::string& path);
  bool ProfileHasMainUnit();
  // What the close does with the changes of one kind of file (0: setting file, 1: profile) under
  // its option: nothing (no changes to keep, or "Don't save file"), ask, or save without asking.
  enum class ECloseSave { None, Ask, Save };
  ECloseSave CloseSaveOf(int which, const SGuiSettings& options);
  // Save or Save Profile.
  void SaveFileOf(int which);
  // The saves of an end without questions (told to end, the display gone): under "Always save
  // file" the changed files, but for a read-only one.
  void SaveWithoutQuestions();
  // The changed files such an end leaves unsaved, named for its line on stderr ("" for none): what
  // the close would ask about, and, unless `saving`, what "Always save file" would save (after
  // the saves: the saves that failed); a read-only file always, marked " (read-only)".
  std::string UnsavedFiles(bool saving);
  // Whether the setting file (0) or the profile (1) is named and read-only (KvFileIsReadOnly).
  bool IsReadOnlyFileOf(int which);
  void WriteWorkDir(const std::string& path);
  LoadingStatusDialog MakeLoadingDialog();
  // The close; byUser false at the session's end (no box after the questions).
  bool Close(bool byUser);
  // True while a loading dialog waits: the user's close, or the session's question whether it may
  // end, is refused then, and a window hidden in the tray comes up with the dialog.
  bool RefuseWhileLoading();
  // After a setting file's load was given up part way: no file is named for the set-up.
  void NameNoSetupFile();
  // What a close stores (placement, view states, units, EuCon and MIDI); then the window goes.
  // byUser: a close by the user, who is told before the window goes when the settings were not
  // saved. `stored`, when given, runs once all is stored, before the window goes.
  void StoreAndDestroy(bool byUser, const std::function<void()>& stored = nullptr);
  // What a close stores; EuCon is switched off when `endEuCon`.
  void StoreSettings(bool endEuCon);

  CKorvanApp& m_app;
  std::unique_ptr<IFrameWindow> m_window;
  std::unique_ptr<CKvSetup> m_setup;
  std::unique_ptr<ISessionInhibitor> m_sessionHold;  // none where the program has no session
  UINT_PTR m_linkTimer = 0;
  // Serial ports plugged in or out reach OnDeviceChange (none where udev cannot be watched).
  CSerialPortMonitor m_portMonitor;
  bool m_thunderbolt = false;
  bool m_errorBoxOpen = false;
  bool m_saveSucceeded = false;
  bool m_destroyed = false;
  bool m_terminating = false;  // saving because the program was told to end: no boxes
  bool m_setupLoadGivenUp = false;
  bool m_profileLoadGivenUp = false;
  bool m_setupLoading = false;  // a setting file's load (not a clone's) runs its loading dialog
  int m_saveQuestionsOpen = 0;  // save questions waiting for their answers
};
