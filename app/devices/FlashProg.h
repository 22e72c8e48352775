#pragma once

// The "Firmware Update" dialog's rules: programs one network unit from one or more firmware files.
// Every selected file is read and checked whole before the first line goes out (a bad file can
// leave a unit that no longer starts); the user confirms once for the selection; the records of a
// file stream to the unit one per acknowledgement, in one stage or, for older units, in two stages
// around a restart; a watchdog ends a stalled stage; at the end the dialog offers the restart.
//
// The dialog keeps the unit's serial, never a pointer to its device: the unit restarts in the
// middle of an update, and its device, record and command face are looked up again at every use.
// The window (wx/WxFlashProg, or a stand-in in tests) shows the texts and the bar; boxes and the
// wait cursor go through IDialogUi. UI thread only: the acknowledgements arrive through the unit
// library on the UI thread, and boxes run the loop, so acknowledgements and watchdog ticks may
// arrive while one is open. A box that follows a unit's report opens only after the report's call
// has returned: the report comes from inside the read of the unit's link, and a box opened there
// would leave the link unread (the unit then looks silent and is reconnected) until it closed.
// The question whether to interrupt the update is answered before anything new happens: while it
// is open a stage being written goes on to its end, but nothing starts, restarts or opens; what
// would follow waits for the answer. No goes on with it; Yes ends the update where it stands and,
// where it went on under the question, says where that is. Only the dialog's own close closes it.
// A program that ends closes the dialog's boxes as their close buttons would and then the dialog
// itself; none of that is an answer: an ending program starts no stage, ends a stage that runs as
// a Yes to the interrupt question ends it (its end is sent), and restarts nothing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IFlProgCallback.h"
#include "app/devices/FlashFile.h"
#include "app/devices/SerialList.h"
#include "app/dialogs/HandlerGuard.h"
#include "platform/loop/KvLoop.h"

class CInventoryMaster;
class IGuiParams;
class IKvParams;
struct SDevInfo;
struct SUnitRecord;

// Control ids of the dialog (resource 181).
enum : int {
  IDC_FLASH_CANCEL = 2,
  IDC_FLASH_PROGRESS_TEXT = 1026,
  IDC_FLASH_PROGRESS = 1027,
  IDC_FLASH_FILE = 1064,
  IDC_FLASH_FILE_TEXT = 1079,
};

// The window of the firmware update, as its rules use it.
class IFlashProgWindow {
 public:
  virtual void SetItemText(int id, const std::wstring& text) = 0;
  // The progress bar, 0 to 100.
  virtual void SetProgress(int percent) = 0;
  virtual void EnableItem(int id, bool enable) = 0;
  // Ends the modal run with that result.
  virtual void EndDialog(int result) = 0;

 protected:
  ~IFlashProgWindow() = default;
};

// What the dialog reaches outside the inventory. Empty functions: no file dialog (nothing chosen),
// no working folder, file errors in the dialog's own box, files read from disk.
struct SFlashProgEnv {
  // The file-open dialog for firmware files (several may be chosen), starting in `folder`; false
  // when it was cancelled.
  std::function<bool(const std::string& folder, std::vector<std::string>* paths)> chooseFiles;
  // The application's working folder ("WorkDir") and its change.
  std::function<std::string()> readWorkDir;
  std::function<void(const std::string& folder)> writeWorkDir;
  // The main window's file error box: the message, the code shown with it and the system's reason
  // after the code (may be empty).
  std::function<void(const std::string& message, u32 code, const std::string& reason)> showFileError;
  // Reads a whole file: 0, or the errno of the failure.
  std::function<int(const std::string& path, std::string* bytes)> readFile;
  // Whether the program ends (told to by a signal or by the session): a box closed from then on
  // was closed by that end, not answered. Empty: the program does not end under the dialog.
  std::function<bool()> programEnding;
};

class CFlashProg : public CConversions, public IFlProgCallback, public IOpenFirmwareUpdate {
 public:
  static constexpr UINT kWatchdogMs = 2000;
  // Watchdog ticks without an acknowledgement after which a stage is ended.
  static constexpr unsigned kWatchdogLimit = 5;
  // The progress text changes after this many records.
  static constexpr unsigned kProgressEvery = 64;
  // Below these installed versions, a unit takes newer firmware in two stages.
  static constexpr u32 kTwoStageAppVersion = 2010000;
  static constexpr u32 kTwoStageRecoveryVersion = 1020100;
  static constexpr u32 kTwoStageFileVersion = 2020000;
  static constexpr u32 kVersionRow = 0x1000068;

  CFlashProg(CInventoryMaster* inventory, IDialogUi* ui, SFlashProgEnv env = {});
  virtual ~CFlashProg();
  CFlashProg(const CFlashProg&) = delete;
  CFlashProg& operator=(const CFlashProg&) = delete;

  // The unit to program; set by the opener before the dialog runs (only its serial is kept).
  void SetDevice(SDevInfo* device);

  // ---- the window's events ----
  // "0 of 0 records programmed", the bar's range, the watchdog, and the progress callback.
  bool OnInitDialog(IFlashProgWindow* window);
  // "File ...": choose files, check them all, ask, and program the first.
  void OnFileOpen();
  // Cancel or Escape: asks while a stage runs or the dialog waits for the unit between two
  // stages; ends the dialog.
  void OnCancel();
  // One tick of the watchdog (every kWatchdogMs while the dialog is open). While the dialog waits
  // for a sign that a unit it restarted went, or for a unit that went away since and is not back
  // yet, it looks for the unit, whatever firmware the unit was last known in; not while the restart
  // question is open.
  void OnWatchdog();
  // The program ends with the dialog open, and ended it without its Cancel (or is about to): a
  // stage that runs is ended with its end sent, nothing more starts or restarts, no box opens, and
  // the dialog closes (its window once its own boxes have returned). The unit keeps the stages it
  // has. Nothing once the dialog has closed.
  void EndWithProgram();
  // The program ends at once, without going back to any loop (its display has gone): every
  // dialog whose stage runs sends the unit that stage's end, as EndWithProgram would, and does
  // nothing else: no window, box, loop or timer is touched. The unit keeps the stages it has.
  static void EndRunningStagesAtOnce();

  // ---- the steps ----
  // Index 0 reads and checks every file of the selection (and asks once); then programs file
  // `index` from its first stage.
  void LoadFlashFile(unsigned index);
  // 0 start of a stage, 1 the next record, 2 end of the stage; E_FAIL without a file or a
  // reachable unit, 0x80000003 for a step above 2.
  HRESULT ProgramStep(int step);
  // The version of a firmware item in a unit's version text (the unit library's own function).
  static u32 ParseInstalledVersion(const std::wstring* text, std::wstring item);

  // ---- IFlProgCallback ----
  tKvResult OnFlashProgress(bool failed, int step) override;
  // ---- IOpenFirmwareUpdate ----
  std::wstring GetDeviceSerial() const override { return m_serial; }
  void OnUnitEvent(int state) override;

  // ---- state, for the window and tests ----
  void SetSelection(std::vector<std::string> paths);
  bool IsProgramming() const { return m_programming; }
  bool IsWaitingForRestart() const { return m_wait.waiting; }
  // While waiting: the unit went away since and is not back yet.
  bool IsUnitAway() const { return m_wait.waiting && m_wait.unitGone && !m_wait.unitBack; }
  bool IsInterfaceAvailable() const { return m_interfaceAvailable; }
  unsigned StageCount() const { return m_stageCount; }
  unsigned CurrentStage() const { return m_currentStage; }
  unsigned TotalRecords() const { return m_totalRecords; }
  unsigned Sent() const { return m_sent; }
  unsigned FileIndex() const { return m_fileIndex; }
  unsigned FileCount() const { return m_fileCount; }
  unsigned Watchdog() const { return m_watchdog; }

 private:
  struct SUnit {
    SDevInfo* device = nullptr;
    SUnitRecord* record = nullptr;
    IGuiParams* gui = nullptr;
    IKvParams* params = nullptr;
  };
  // The unit as it is now: device connected with a link and a unit record (gui and params may be
  // null). False when any of these is missing.
  bool FindUnit(SUnit* unit) const;
  bool ReadSelection();
  bool AskToProgram();
  void PrepareStages(unsigned index);
  u32 InstalledVersion(const SUnit& unit, bool application) const;
  void ShowProgress(bool endOfStage);
  void EndStage(bool aborted);
  void FinishRun();
  void AskRestart(bool fileDone);
  // Sends the unit the restart out of the firmware it runs, and tells whether that is its recovery
  // firmware; false when it could not be sent.
  bool RestartUnit(bool* fromRecovery);
  // The unit is to be restarted before the next stage: from now on its going away counts.
  void BeginWaitingForRestart();
  // The unit is back from its restart: the next stage starts.
  void StartNextStage();
  // Whether the program ends (SFlashProgEnv::programEnding).
  bool ProgramEnding() const;
  // When the program ends: ends the dialog with it (EndWithProgram) and true.
  bool EndedWithProgram();
  // After its own restart command the dialog waits for a sign that the unit went.
  bool AwaitsSignOfRestart() const;
  // The unit answered the dialog's last look for it.
  bool UnitAnsweredLook() const;
  // The question whether to interrupt the update: true for a Yes to it.
  bool AskToInterrupt();
  // Yes to it: the update ends where it stands.
  void Interrupt();
  // Where an interrupted update left the unit.
  std::wstring StandingText() const;
  // Closes the interrupt question when it is open.
  void CloseQuestion();
  // What follows an event of the update: a box that reports it, or a step that goes on with the
  // update (a stage, the restart question, the next file).
  enum class EFollow { Report, GoesOn };
  // While the interrupt question is open, keeps `next` until it has been answered, and true.
  bool HeldForQuestion(std::function<void()> next, EFollow kind);
  // Runs what was held while the interrupt question was open, in order; a step that would go on
  // with a run that has ended since is dropped.
  void ShowHeld();
  // While the dialog waits for the restart of a unit (away, or restarted by the dialog): one look
  // for it (a discovery broadcast).
  void LookForRestartedUnit();
  // Ends the run after a stage could not be started, and says so.
  void FailStart(HRESULT hr);
  // Runs `show` (a box and what follows its answer) at once, or, inside a unit's report, once
  // the report's call has returned; while the interrupt question is open, once it has been
  // answered (HeldForQuestion).
  void AfterReport(std::function<void()> show, EFollow kind);
  void ShowFileError(const std::string& message, u32 code, const std::string& reason = {});
  void Box(const std::wstring& text, EPromptIcon icon);
  void Close();
  // The dialogs that exist, for EndRunningStagesAtOnce (UI thread only).
  static std::vector<CFlashProg*>& Existing();

  CInventoryMaster* m_inventory;
  IDialogUi* m_ui;
  SFlashProgEnv m_env;
  IFlashProgWindow* m_window = nullptr;
  std::wstring m_serial;
  UINT_PTR m_timer = 0;

  // The selection: its paths and, once read, every file checked.
  std::vector<std::string> m_paths;
  std::vector<CFlashFile> m_files;
  bool m_fileOpen = false;
  unsigned m_fileCount = 0;
  unsigned m_fileIndex = 0;

  // The file in work (fileIndex moves on before its last stage's end is acknowledged).
  unsigned m_workFile = 0;
  std::vector<int> m_recordStage;
  unsigned m_stageCount = 1;
  unsigned m_currentStage = 0;
  unsigned m_lastRecord[2] = {0, 0};
  unsigned m_totalRecords = 0;
  unsigned m_sent = 0;

  bool m_programming = false;
  bool m_aborted = false;  // the stage was ended by a failure, the watchdog or Cancel
  // The end of the stage in work was sent and its acknowledgement not yet handled: only then does
  // an end of stage the unit reports move the run on.
  bool m_awaitingStageEnd = false;
  // From the end of a stage that leaves one to follow until the next starts, the dialog waits for
  // a restart of the unit. Only a unit that went away since was restarted: its link has reported it
  // away (a state other than "Unit ready" and "Recovery mode"), or, after the dialog's own restart
  // command, it gave a sign of its own (below). Only then does the dialog look for it as away, and
  // only its return starts the next stage. One reset sets it all (ResetWait).
  struct SRestartWait {
    bool waiting = false;
    // The unit went away (as above) and is not back yet.
    bool unitGone = false;
    // It went away and is back, while the restart or the interrupt question was open.
    bool unitBack = false;
    // The dialog's restart command went out (OK on the restart question), and whether out of the
    // unit's recovery firmware. The link closes itself after the command, so its reports until it
    // is up again say nothing of the unit: the unit counts as gone only on a sign of its own (a
    // look it did not answer, the link losing it once up again, its return in the other firmware).
    bool restartedHere = false;
    bool restartedFromRecovery = false;
    // Since that command: the link is up again; the dialog has looked for the unit.
    bool linkBack = false;
    bool looked = false;
    // The dialog has looked for the unit since its link is up again; the window says that no
    // restart has been seen (a unit that restarts faster than the looks and its link can be back
    // unseen, or one that took the command and ran on).
    bool lookedWithLinkBack = false;
    bool toldNotSeen = false;
    // Gone on a look while its link still held it up: the link's reports count once it has
    // reported the unit away.
    bool staleUntilLinkDown = false;
  };
  SRestartWait m_wait;
  void ResetWait(bool waiting);
  // The question whether to restart the unit now (between the stages, or at the end) is open.
  bool m_askingToRestart = false;
  bool m_interfaceAvailable = false;
  bool m_closed = false;
  unsigned m_watchdog = 0;
  // Set while a unit's report (an acknowledgement, a state) is being handled.
  bool m_inReport = false;
  // The question whether to interrupt the update is open; it was closed by the dialog; what waits
  // for it to return.
  bool m_askingToInterrupt = false;
  bool m_interruptQuestionClosed = false;
  // A step held for the answer keeps the run it follows (m_runsEnded when it was held): a step
  // that goes on with a run that has ended since (a failure) is of no run any more.
  struct SHeld {
    std::function<void()> run;
    EFollow kind;
    unsigned ofRun;
  };
  // How many runs have ended (FinishRun): what follows a run is shown only while it is the same.
  unsigned m_runsEnded = 0;
  // Whether a held step still follows the run it was held in.
  bool StillDue(const SHeld& held) const;
  std::vector<SHeld> m_held;
  // The dialog's own modal loops running (CModalScope), and a close that ends the window once
  // they have returned.
  class CModalScope;
  unsigned m_modalsOpen = 0;
  bool m_windowEndDue = false;
  // Gone with the dialog: work posted by AfterReport then does nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
