// The firmware update: checking the selection, the stages, streaming the records on the unit's
// acknowledgements, the watchdog and the restart.

#include "app/devices/FlashProg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "DevInfo.h"
#include "IGuiParams.h"
#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "app/shell/core/ShellText.h"
#include "platform/registry/RegularFile.h"
#include "shared/ParseInstalledVersion.h"

namespace {

constexpr HRESULT kBadStep = static_cast<HRESULT>(0x80000003u);

constexpr const wchar_t* kRestartNotSeenText = L"Restart not seen - update will continue after restart.";

std::wstring Format(const wchar_t* format, unsigned a, unsigned b) {
  wchar_t text[128];
  std::swprintf(text, 128, format, a, b);
  return text;
}

// Reads a whole file, refusing one larger than a firmware file can be.
int ReadWholeFile(const std::string& path, std::string* bytes) {
  return KvReadRegularFile(path, CFlashFile::kMaxFileBytes, bytes);
}

// Unit types whose older firmware takes newer firmware in two stages.
bool TakesTwoStages(int typeRow) {
  return (typeRow >= 0 && typeRow <= 4) || typeRow == 7;
}

// Marks a unit's report as being handled for the length of a scope.
class CReportScope {
 public:
  explicit CReportScope(bool* flag) : m_flag(flag), m_was(*flag) { *flag = true; }
  ~CReportScope() { *m_flag = m_was; }
  CReportScope(const CReportScope&) = delete;
  CReportScope& operator=(const CReportScope&) = delete;

 private:
  bool* m_flag;
  bool m_was;
};

}  // namespace

// One of the dialog's own modal loops (a box, the file chooser) for the length of a scope. While
// one runs the dialog's window is not ended: a loop ended under another one would end that one
// instead. A close meanwhile ends the window once they have all returned.
class CFlashProg::CModalScope {
 public:
  explicit CModalScope(CFlashProg* dialog) : m_dialog(dialog) { ++m_dialog->m_modalsOpen; }
  ~CModalScope() {
    if (--m_dialog->m_modalsOpen == 0 && std::exchange(m_dialog->m_windowEndDue, false) && m_dialog->m_window)
      m_dialog->m_window->EndDialog(IDC_FLASH_CANCEL);
  }
  CModalScope(const CModalScope&) = delete;
  CModalScope& operator=(const CModalScope&) = delete;

 private:
  CFlashProg* m_dialog;
};

CFlashProg::CFlashProg(CInventoryMaster* inventory, IDialogUi* ui, SFlashProgEnv env)
    : m_inventory(inventory), m_ui(ui), m_env(std::move(env)) {
  if (!m_env.readFile) m_env.readFile = ReadWholeFile;
  Existing().push_back(this);
}

CFlashProg::~CFlashProg() {
  std::vector<CFlashProg*>& existing = Existing();
  existing.erase(std::remove(existing.begin(), existing.end(), this), existing.end());
  GuardHandler([&] {
    if (m_timer) KillTimer(nullptr, m_timer);
    m_timer = 0;
    SUnit unit;
    if (m_interfaceAvailable && FindUnit(&unit) && unit.gui) unit.gui->ClearProgCallback();
  });
}

std::vector<CFlashProg*>& CFlashProg::Existing() {
  static std::vector<CFlashProg*> existing;
  return existing;
}

void CFlashProg::EndRunningStagesAtOnce() {
  for (CFlashProg* dialog : Existing()) {
    if (dialog->m_closed || !dialog->m_programming) continue;
    // As an interrupt's end, without the progress shown (ProgramStep) or the run finished: the
    // program goes on no further.
    dialog->m_programming = false;
    dialog->m_aborted = true;
    dialog->m_fileIndex = dialog->m_fileCount;
    SUnit unit;
    if (dialog->FindUnit(&unit) && unit.gui) unit.gui->ProgramFirmware(2, nullptr);
  }
}

void CFlashProg::SetDevice(SDevInfo* device) {
  m_serial = device ? device->serial : std::wstring();
}

u32 CFlashProg::ParseInstalledVersion(const std::wstring* text, std::wstring item) {
  return ::ParseInstalledVersion(text, std::move(item));
}

bool CFlashProg::FindUnit(SUnit* unit) const {
  *unit = SUnit();
  if (!m_inventory || m_serial.empty()) return false;
  SDevInfo* device = m_inventory->FindDevice(m_serial);
  if (!device || !device->connected || !device->sockCont) return false;
  SUnitRecord* record = UnitRecordOfDevice(device);
  if (!record) return false;
  unit->device = device;
  unit->record = record;
  unit->gui = record->guiParams;
  unit->params = record->params;
  return true;
}

bool CFlashProg::OnInitDialog(IFlashProgWindow* window) {
  m_window = window;
  GuardHandler([&] {
    if (m_window) {
      m_window->SetItemText(IDC_FLASH_PROGRESS_TEXT, L"0 of 0 records programmed");
      m_window->SetProgress(0);
    }
    m_timer = KvSetTimer(0, kWatchdogMs, [this] { OnWatchdog(); });
    m_interfaceAvailable = false;
    SUnit unit;
    if (FindUnit(&unit) && unit.gui && unit.gui->SetProgCallback(this)) m_interfaceAvailable = true;
  });
  return true;
}

void CFlashProg::Box(const std::wstring& text, EPromptIcon icon) {
  const CModalScope modal(this);
  if (m_ui) m_ui->MessageBox(text, EPromptButtons::Ok, icon);
}

void CFlashProg::ShowFileError(const std::string& message, u32 code, const std::string& reason) {
  if (m_env.showFileError) {
    const CModalScope modal(this);
    return m_env.showFileError(message, code, reason);
  }
  Box(Utf8ToWideLenient(shell::ErrorBoxText(message, code, reason)), EPromptIcon::Error);
}

void CFlashProg::SetSelection(std::vector<std::string> paths) {
  m_paths = std::move(paths);
  m_files.clear();
  m_fileCount = static_cast<unsigned>(m_paths.size());
  m_fileIndex = 0;
}

void CFlashProg::OnFileOpen() {
  GuardHandler([&] {
    if (m_closed || m_programming) return;
    if (!m_interfaceAvailable) {
      Box(L"Programming interface not available.", EPromptIcon::Warning);
      return;
    }
    std::vector<std::string> paths;
    const std::string folder = m_env.readWorkDir ? m_env.readWorkDir() : std::string();
    bool chosen = false;
    if (m_env.chooseFiles) {
      const CModalScope modal(this);
      chosen = m_env.chooseFiles(folder, &paths);
    }
    if (!chosen || m_closed) return;
    SetSelection(std::move(paths));
    if (m_fileCount == 0) return;
    if (m_env.writeWorkDir) m_env.writeWorkDir(shell::FolderOfPath(m_paths.back()));
    LoadFlashFile(0);
  });
}

// Every file of the selection is read and checked before anything is sent: one that cannot be
// read, holds a bad record, does not fit the unit, or would leave its first stage empty refuses
// the whole selection.
bool CFlashProg::ReadSelection() {
  m_files.assign(m_paths.size(), CFlashFile());
  SUnit unit;
  const bool found = FindUnit(&unit);
  const std::string unitType = found ? WideToUtf8Lenient(unit.device->typeName) : std::string();
  for (std::size_t i = 0; i < m_paths.size(); ++i) {
    const std::wstring name = Utf8ToWideLenient(shell::FileNameOfPath(m_paths[i]));
    std::string bytes;
    const int err = m_env.readFile(m_paths[i], &bytes);
    if (err != 0) {
      ShowFileError(shell::FileErrorMessage("The file could not be opened.", err), shell::FileErrorCode(err),
                    shell::FileErrorReason(err));
      return false;
    }
    CFlashFile& file = m_files[i];
    CFlashFile::SError error;
    if (!file.Read(bytes, &error)) {
      std::wstring text = L"The firmware file \"" + name + L"\" cannot be used:\n\r";
      if (error.lineNumber) text += L"line " + std::to_wstring(error.lineNumber) + L": ";
      text += Utf8ToWideLenient(error.reason) + L".\n\r\n\rNothing has been programmed.";
      Box(text, EPromptIcon::Warning);
      return false;
    }
    if (!unitType.empty() && file.HasHeader() && !CFlashFile::TypeFits(file.Type(), unitType)) {
      std::wstring text = L"The flash file is not valid for this unit";
      if (m_paths.size() > 1) text += L"\n\r" + name;
      Box(text, EPromptIcon::Warning);
      return false;
    }
    PrepareStages(static_cast<unsigned>(i));
    if (m_stageCount == 2 && m_lastRecord[0] == 0 && m_recordStage[0] != 0) {
      Box(L"The firmware file \"" + name +
              L"\" cannot be used:\n\rit holds no record for the unit's first update stage.\n\r\n\rNothing "
              L"has been programmed.",
          EPromptIcon::Warning);
      return false;
    }
  }
  return true;
}

u32 CFlashProg::InstalledVersion(const SUnit& unit, bool application) const {
  if (!unit.params) return 0;
  u32 index = 0;
  if (unit.params->FindParam(kVersionRow, 0, &index) != KV_OK) return 0;
  std::wstring text;
  float value = 0.0f;
  if (unit.params->GetValue(index, &value, &text) != KV_OK) return 0;
  return ParseInstalledVersion(&text, application ? L"cpufw" : L"recovery");
}

bool CFlashProg::AskToProgram() {
  SUnit unit;
  const bool found = FindUnit(&unit);
  const CFlashFile& first = m_files.front();
  bool verified = found && !unit.device->typeName.empty();
  for (const CFlashFile& file : m_files) verified = verified && file.HasHeader();
  std::wstring note;
  if (verified)
    note = L"After update the unit will have firmware version: " + Utf8ToWideLenient(first.Release()) +
           L"\n\r\n\r";
  else
    note =
        L"\n\rWARNING: It is not possible to verify that the selected flash file is valid for the "
        L"unit.\n\r\n\r";

  // A unit in its recovery firmware reports the recovery's version, which says nothing about the
  // firmware being replaced: no version warning then.
  std::wstring warning;
  if (found && unit.device->appMode != 0) {
    const u32 installed = InstalledVersion(unit, true);
    const u32 version = CFlashFile::VersionNumber(first.Release());
    if (installed != 0 && version != 0) {
      if (installed == version)
        warning = L"WARNING: This firmware is already installed.\n\r\n\r";
      else if (version < installed)
        warning = L"WARNING: The selected firmware is older than the installed one.\n\r\n\r";
    }
  }
  const std::wstring question =
      L"You are about to change the firmware of the unit.\n\r\n\rThis may reset settings on the unit. It is "
      L"strongly advised to save a backup of the unit settings before proceeding.\n\r" +
      note + warning +
      L"Do not turn power off or disconnect the unit during firmware programming.\n\r\n\rAre you sure you "
      L"want to continue?";
  const CModalScope modal(this);
  return m_ui &&
         m_ui->MessageBox(question, EPromptButtons::YesNo, EPromptIcon::Question) == EPromptResult::Yes;
}

void CFlashProg::PrepareStages(unsigned index) {
  const CFlashFile& file = m_files[index];
  m_recordStage.clear();
  m_stageCount = 1;
  m_currentStage = 0;
  m_lastRecord[0] = m_lastRecord[1] = 0;
  m_sent = 0;

  u32 split = 0;
  SUnit unit;
  if (FindUnit(&unit) && TakesTwoStages(CFlashFile::TypeRow(WideToUtf8Lenient(unit.device->typeName)))) {
    const bool application = unit.device->appMode != 0;
    const u32 threshold = application ? kTwoStageAppVersion : kTwoStageRecoveryVersion;
    const u32 installed = InstalledVersion(unit, application);
    if (installed < threshold && CFlashFile::VersionNumber(file.Release()) > kTwoStageFileVersion)
      split = CFlashFile::kSplitAddress;
  }
  bool secondStage = false;
  const auto& records = file.Records();
  for (unsigned i = 0; i < records.size(); ++i) {
    const int stage = split != 0 && records[i].address >= split ? 1 : 0;
    m_lastRecord[stage] = i;
    secondStage = secondStage || stage == 1;
    m_recordStage.push_back(stage);
  }
  // Without a record at or above the split there is nothing to wait for a restart for.
  if (secondStage) m_stageCount = 2;
  m_totalRecords = std::max(m_lastRecord[0], m_stageCount == 2 ? m_lastRecord[1] : 0u) + 1;
}

void CFlashProg::LoadFlashFile(unsigned index) {
  if (m_paths.empty() || index >= m_fileCount) return;
  {
    std::unique_ptr<CWaitCursor> wait;
    if (m_ui) wait = std::make_unique<CWaitCursor>(*m_ui);
    if (index == 0 && !ReadSelection()) {
      SetSelection({});
      return;
    }
  }
  if (index == 0 && !AskToProgram()) {
    SetSelection({});
    return;
  }
  if (m_closed) return;
  PrepareStages(index);
  m_fileIndex = index;
  m_workFile = index;
  m_fileOpen = true;
  m_aborted = false;
  if (m_window) {
    wchar_t head[64];
    std::swprintf(head, 64, L"Programming file %u of %u:\n\r", index + 1, m_fileCount);
    m_window->SetItemText(IDC_FLASH_FILE_TEXT,
                          head + Utf8ToWideLenient(shell::FileNameOfPath(m_paths[index])));
  }
  const HRESULT hr = ProgramStep(0);
  if (hr != S_OK) FailStart(hr);
}

void CFlashProg::FailStart(HRESULT hr) {
  FinishRun();
  AfterReport([this, hr] { ShowFileError("Programming failed.", static_cast<u32>(hr)); }, EFollow::Report);
}

bool CFlashProg::HeldForQuestion(std::function<void()> next, EFollow kind) {
  if (!m_askingToInterrupt) return false;
  m_held.push_back({std::move(next), kind, m_runsEnded});
  return true;
}

void CFlashProg::AfterReport(std::function<void()> show, EFollow kind) {
  // Under the open interrupt question nothing else opens or starts: a box there would take the
  // question's place under the user's click, and a Yes is to find the update where it stood.
  if (HeldForQuestion(show, kind)) return;
  if (m_inReport) {
    const std::weak_ptr<bool> alive = m_alive;
    if (KvPostToLoop([this, alive, show, kind] {
          if (alive.expired()) return;
          GuardHandler([&] {
            // The program began to end meanwhile: the box is not for it to close.
            if (!m_closed && !EndedWithProgram()) AfterReport(show, kind);
          });
        }))
      return;
  }
  show();
}

void CFlashProg::CloseQuestion() {
  if (!m_askingToInterrupt || m_interruptQuestionClosed) return;
  m_interruptQuestionClosed = true;
  if (m_ui) m_ui->CloseMessageBox();
}

void CFlashProg::ShowHeld() {
  std::vector<SHeld> held;
  held.swap(m_held);
  for (const SHeld& next : held) {
    if (m_closed) return;
    if (StillDue(next)) next.run();
  }
}

bool CFlashProg::StillDue(const SHeld& held) const {
  // What reports an event is told whatever followed it; what goes on with a run goes only with it.
  return held.kind == EFollow::Report || held.ofRun == m_runsEnded;
}

void CFlashProg::ShowProgress(bool endOfStage) {
  if (!m_window) return;
  if (endOfStage && !m_aborted && m_currentStage + 1 < m_stageCount)
    m_window->SetItemText(IDC_FLASH_PROGRESS_TEXT, L"Update will continue after restart - please wait.");
  else
    m_window->SetItemText(IDC_FLASH_PROGRESS_TEXT,
                          Format(L"%u of %u records programmed", m_sent, m_totalRecords));
  const u64 percent = m_totalRecords ? static_cast<u64>(m_sent) * 100u / m_totalRecords : 0;
  m_window->SetProgress(static_cast<int>(std::min<u64>(percent, 100)));
}

HRESULT CFlashProg::ProgramStep(int step) {
  if (step < 0 || step > 2) return kBadStep;
  if (!m_fileOpen || m_workFile >= m_files.size()) return E_FAIL;
  SUnit unit;
  if (!FindUnit(&unit) || !unit.gui) return E_FAIL;
  const CFlashFile& file = m_files[m_workFile];
  const char* record = nullptr;

  if (step == 0) {
    m_sent = 0;
    if (m_window) {
      m_window->SetItemText(IDC_FLASH_PROGRESS_TEXT, L"");
      m_window->EnableItem(IDC_FLASH_FILE, false);
    }
    m_programming = true;
    m_aborted = false;
    m_awaitingStageEnd = false;
    m_watchdog = 0;
    // A unit that came back from a restart may be a new model: it gets the callback again (a
    // model that still holds it keeps it).
    unit.gui->SetProgCallback(this);
  } else if (step == 1) {
    const auto& records = file.Records();
    while (m_sent < records.size()) {
      const unsigned index = m_sent++;
      if (static_cast<unsigned>(m_recordStage[index]) == m_currentStage) {
        record = records[index].line.c_str();
        break;
      }
    }
    // Never an empty record: a pass that found none ends the stage.
    if (!record) step = 2;
  }
  if (step == 2) {
    if (m_currentStage + 1 >= m_stageCount) m_fileOpen = false;
    m_programming = false;
    m_awaitingStageEnd = !m_aborted;
  }
  if (step == 2 || m_sent % kProgressEvery == 0) ShowProgress(step == 2);
  return unit.gui->ProgramFirmware(step, record);
}

void CFlashProg::EndStage(bool aborted) {
  m_aborted = aborted;
  if (aborted) m_fileIndex = m_fileCount;
  ProgramStep(2);
  // An ended run leaves nothing to continue: its acknowledgement is not waited for.
  if (aborted) FinishRun();
}

void CFlashProg::FinishRun() {
  ++m_runsEnded;
  m_programming = false;
  m_fileOpen = false;
  ResetWait(false);
  m_awaitingStageEnd = false;
  m_fileIndex = m_fileCount;
  if (m_window && !m_closed) m_window->EnableItem(IDC_FLASH_FILE, true);
}

tKvResult CFlashProg::OnFlashProgress(bool failed, int step) {
  GuardHandler([&] {
    const CReportScope report(&m_inReport);
    m_watchdog = 0;
    // The unit answers on while the program ends: what it answered is not taken on.
    if (m_closed || EndedWithProgram()) return;
    if (failed) {
      if (m_programming) {
        EndStage(true);
      } else {
        FinishRun();
      }
      AfterReport([this] { Box(L"Programming failed.", EPromptIcon::Error); }, EFollow::Report);
      return;
    }
    if (step == 2) {
      // The end of a stage that a failure, the watchdog or Cancel ended: the run is over already.
      if (m_aborted) {
        m_aborted = false;
        return;
      }
      // Only the end of the stage just transferred moves on, once; a repeated or late one, also
      // while the restart question of the first stage is open, sends nothing.
      if (!m_awaitingStageEnd || m_programming || m_paths.empty() || m_fileIndex >= m_fileCount) return;
      if (m_currentStage >= m_stageCount) return;
      m_awaitingStageEnd = false;
      ++m_currentStage;
      const bool fileDone = m_currentStage >= m_stageCount;
      if (fileDone) ++m_fileIndex;
      // From the end of the first stage on, a restart of the unit counts, whenever it happens:
      // also one while the restart question is still open.
      if (!fileDone) BeginWaitingForRestart();
      if (m_fileIndex < m_fileCount) {
        if (!fileDone)
          AskRestart(false);
        else if (!HeldForQuestion([this] { LoadFlashFile(m_fileIndex); }, EFollow::GoesOn))
          LoadFlashFile(m_fileIndex);
      } else if (m_fileIndex == m_fileCount) {
        if (fileDone && m_window) m_window->EnableItem(IDC_FLASH_FILE, true);
        AskRestart(fileDone);
      }
      return;
    }
    if (!m_programming) return;
    const bool complete = m_currentStage >= m_stageCount || m_sent > m_lastRecord[m_currentStage];
    ProgramStep(complete ? 2 : 1);
  });
  return KV_OK;
}

void CFlashProg::AskRestart(bool fileDone) {
  // The question is of this run: a failure reported before it opens, or while it is open, ends the
  // run, and the question then neither opens nor restarts the unit on its OK.
  const unsigned run = m_runsEnded;
  AfterReport(
      [this, fileDone, run] {
        if (m_runsEnded != run) return;
        const wchar_t* text =
            fileDone ? L"Firmware update complete.\n\r\n\rDo you want to restart the unit now?"
                     : L"Firmware update is not complete. The update will continue after a restart of the "
                       L"unit.\n\r\n\rDo you want to restart the unit now?";
        bool ok = false;
        {
          const CModalScope modal(this);
          m_askingToRestart = true;
          ok = m_ui &&
               m_ui->MessageBox(text, EPromptButtons::OkCancel, EPromptIcon::Question) == EPromptResult::Ok;
          m_askingToRestart = false;
        }
        // Closed by the program's end: no answer, so nothing restarts and nothing starts.
        if (m_closed || EndedWithProgram() || m_programming || m_runsEnded != run) return;
        const bool stageLeft = m_fileOpen && m_currentStage < m_stageCount && m_wait.waiting;
        bool fromRecovery = false;
        // What the restart command reports as it goes out (the link closing) is no sign of the
        // unit: a command that failed leaves the wait as it was. The unit may have gone while the
        // question was open: the user is told.
        const SRestartWait before = m_wait;
        const bool restarted = ok && RestartUnit(&fromRecovery);
        if (ok && !restarted) {
          m_wait = before;
          Box(L"Error restarting unit", EPromptIcon::Warning);
          if (m_closed || EndedWithProgram() || m_programming) return;
        }
        if (!stageLeft) {
          if (restarted) Close();
          return;
        }
        if (restarted) {
          // Restarted by the dialog: from now on only what the unit shows counts (AwaitsSignOfRestart).
          m_wait.unitGone = false;
          m_wait.unitBack = false;
          m_wait.restartedHere = true;
          m_wait.restartedFromRecovery = fromRecovery;
          m_wait.linkBack = false;
          // A first look at once: a unit that restarts quickly may be back before the next tick.
          LookForRestartedUnit();
          m_wait.looked = true;
          return;
        }
        if (ok && m_window && m_wait.waiting)
          m_window->SetItemText(IDC_FLASH_PROGRESS_TEXT,
                                L"Unit not restarted - update will continue after restart.");
        // Cancel, or a restart that failed, leaves the dialog open, and the update goes on after a
        // restart of the unit by any means (its power, its front panel), as it does after OK; a unit
        // that has been away and is back already, restarted while the question was open, gets its
        // next stage now.
        if (m_wait.unitBack) StartNextStage();
      },
      EFollow::GoesOn);
}

void CFlashProg::ResetWait(bool waiting) {
  m_wait = SRestartWait();
  m_wait.waiting = waiting;
}

void CFlashProg::BeginWaitingForRestart() {
  ResetWait(true);
}

void CFlashProg::StartNextStage() {
  ResetWait(false);
  const HRESULT hr = ProgramStep(0);
  if (hr != S_OK) FailStart(hr);
}

bool CFlashProg::ProgramEnding() const {
  return m_env.programEnding && m_env.programEnding();
}

bool CFlashProg::EndedWithProgram() {
  if (!ProgramEnding()) return false;
  EndWithProgram();
  return true;
}

bool CFlashProg::AwaitsSignOfRestart() const {
  return m_wait.waiting && m_wait.restartedHere && !m_wait.unitGone;
}

bool CFlashProg::RestartUnit(bool* fromRecovery) {
  SUnit unit;
  if (!FindUnit(&unit) || !unit.gui) return false;
  *fromRecovery = unit.device->appMode == 0;
  return (*fromRecovery ? unit.gui->SetBootMode(false) : unit.gui->Restart(false)) == S_OK;
}

void CFlashProg::OnUnitEvent(int state) {
  GuardHandler([&] {
    const CReportScope report(&m_inReport);
    // A unit that looks away for a moment while it takes records is not restarted on; nor does a
    // unit back while the program ends get anything.
    if (m_closed || m_programming || !m_wait.waiting || ProgramEnding()) return;
    const bool up = state == USTATE_READY || state == USTATE_RECOVERY;
    if (AwaitsSignOfRestart()) {
      // After the dialog's own restart command the link closes itself and then finds the unit
      // silent: that is no sign that the unit went. Once the link is up again, its losing the unit
      // is. A unit up in the other firmware than it left has restarted; up in the same one it is
      // the unit as it was (a recovery firmware that runs again after a restart whose application
      // did not start is told by the unit having gone first).
      const bool linkDown =
          state == USTATE_NOT_RESPONDING || state == USTATE_RESTARTING || state == USTATE_NO_UNIT;
      if (linkDown) {
        if (m_wait.linkBack) m_wait.unitGone = true;
        return;
      }
      m_wait.linkBack = true;
      if (!up || (state == USTATE_RECOVERY) == m_wait.restartedFromRecovery) return;
      m_wait.unitGone = true;
    } else if (!up) {
      // Up in its recovery firmware the unit is there too. Restarted by other means it may come
      // back in either firmware, and takes its next stage in the one it runs, as it took the first.
      m_wait.unitGone = true;
      m_wait.unitBack = false;
      m_wait.staleUntilLinkDown = false;
      return;
    } else if (m_wait.staleUntilLinkDown) {
      return;
    }
    if (!m_wait.unitGone) return;
    // While a question is open its answer decides: OK on the restart question restarts the unit
    // once more, Cancel takes it as back; No to the interrupt question goes on with it.
    if (m_askingToRestart || m_askingToInterrupt) {
      if (!m_wait.unitBack)
        HeldForQuestion(
            [this] {
              if (m_wait.waiting && m_wait.unitBack && !m_programming) StartNextStage();
            },
            EFollow::GoesOn);
      m_wait.unitBack = true;
      return;
    }
    StartNextStage();
  });
}

void CFlashProg::OnWatchdog() {
  GuardHandler([&] {
    if (m_closed || EndedWithProgram()) return;
    // While the restart question is open nothing is looked for: the question's answer decides
    // what is waited for. After the dialog's own restart, a look the unit did not answer is the
    // sign that it went.
    if (m_wait.waiting && !m_askingToRestart) {
      if (AwaitsSignOfRestart() && m_wait.looked && !UnitAnsweredLook()) {
        m_wait.unitGone = true;
        // Its link, up again since the command, has not noticed yet: what it reports of the unit
        // until it has is from before the unit went.
        m_wait.staleUntilLinkDown = m_wait.linkBack;
      }
      // Up again in the firmware it left, its link back and answering the looks: no sign of a
      // restart may come from that unit. The update still goes on after one that is seen, and the
      // window says so, rather than to wait.
      if (AwaitsSignOfRestart() && m_wait.lookedWithLinkBack && UnitAnsweredLook() && !m_wait.toldNotSeen) {
        m_wait.toldNotSeen = true;
        if (m_window) m_window->SetItemText(IDC_FLASH_PROGRESS_TEXT, kRestartNotSeenText);
      }
      if (AwaitsSignOfRestart() || (m_wait.unitGone && !m_wait.unitBack)) {
        LookForRestartedUnit();
        m_wait.looked = true;
        m_wait.lookedWithLinkBack = m_wait.linkBack;
      }
    }
    if (!m_programming) return;
    if (m_watchdog < kWatchdogLimit) {
      ++m_watchdog;
      return;
    }
    if (m_watchdog > kWatchdogLimit) return;
    m_watchdog = kWatchdogLimit + 1;
    EndStage(true);
    AfterReport(
        [this] {
          Box(L"Programming timed out.\n\rPlease check connections and power to the unit.",
              EPromptIcon::Error);
        },
        EFollow::Report);
  });
}

bool CFlashProg::UnitAnsweredLook() const {
  const SDevInfo* device = m_inventory ? m_inventory->FindDevice(m_serial) : nullptr;
  return device && !device->stale;
}

// A unit restarted comes back in the firmware it runs then, on that firmware's port; its link
// knows it in the firmware it left in and keeps trying that one's port. Only the unit's discovery
// answer tells the new firmware (the link then reconnects on its own, or the inventory connects it
// anew), and nothing else looks while the update waits behind its modal dialog: the dialog looks
// until the unit is back. The answer alone is wanted, so there is no sweep.
void CFlashProg::LookForRestartedUnit() {
  if (m_inventory && m_inventory->FindDevice(m_serial)) m_inventory->BroadcastDiscovery();
}

void CFlashProg::OnCancel() {
  GuardHandler([&] {
    if (m_closed || m_askingToInterrupt) return;
    // The update is not over while the unit waits for its second stage either.
    if (m_programming || m_wait.waiting) {
      if (!AskToInterrupt()) return;
      Interrupt();
      if (m_closed) return;
    }
    Close();
  });
}

bool CFlashProg::AskToInterrupt() {
  if (!m_ui) return false;
  EPromptResult answer = EPromptResult::No;
  {
    const CModalScope modal(this);
    m_askingToInterrupt = true;
    m_interruptQuestionClosed = false;
    answer = m_ui->MessageBox(
        L"You are about to interrupt the firmware update process.\n\rThis can leave the unit in a "
        L"non-functional state.\n\r\n\rAre you sure you want to continue?",
        EPromptButtons::YesNo, EPromptIcon::Warning, true);
    m_askingToInterrupt = false;
  }
  // Closed by the dialog's own close: nothing is left to ask about.
  const bool closed = std::exchange(m_interruptQuestionClosed, false);
  // Closed by the program's end: no answer. What waited for the question opens no more.
  if (EndedWithProgram() || closed || m_closed) return false;
  if (answer == EPromptResult::Yes) return true;
  // No: the update goes on with what waited for the answer, in order.
  ShowHeld();
  return false;
}

void CFlashProg::Interrupt() {
  std::vector<SHeld> held;
  held.swap(m_held);
  // Where the update went on under the question to a point the user did not see, the user is told
  // where it stands.
  const bool wentOn = std::any_of(held.begin(), held.end(),
                                  [this](const SHeld& h) { return h.kind == EFollow::GoesOn && StillDue(h); });
  const std::wstring standing = wentOn ? StandingText() : std::wstring();
  m_fileIndex = m_fileCount;
  if (m_programming)
    EndStage(true);
  else
    FinishRun();  // the unit keeps the stages it has
  // What went wrong meanwhile is still told.
  for (const SHeld& next : held) {
    if (m_closed) return;
    if (next.kind == EFollow::Report) next.run();
  }
  if (!standing.empty() && !m_closed) Box(standing, EPromptIcon::Warning);
}

std::wstring CFlashProg::StandingText() const {
  std::wstring text = L"The firmware update has been interrupted.\n\r\n\r";
  if (m_fileIndex >= m_fileCount)
    return text + L"The unit holds the whole update, but has not been restarted.";
  if (m_currentStage > 0 && m_currentStage < m_stageCount) {
    text += L"The unit holds the first of the two update stages";
    if (m_fileCount > 1) text += Format(L" of file %u of %u", m_fileIndex + 1, m_fileCount);
    return text + L". The update is not complete.";
  }
  return text +
         Format(L"The unit holds %u of the %u files. The update is not complete.", m_fileIndex, m_fileCount);
}

void CFlashProg::EndWithProgram() {
  GuardHandler([&] {
    if (m_closed) return;
    m_held.clear();
    m_fileIndex = m_fileCount;
    if (m_programming)
      EndStage(true);
    else
      FinishRun();
    Close();
  });
}

void CFlashProg::Close() {
  if (m_closed) return;
  m_closed = true;
  CloseQuestion();
  SetSelection({});
  SUnit unit;
  if (m_interfaceAvailable && FindUnit(&unit) && unit.gui) unit.gui->ClearProgCallback();
  m_interfaceAvailable = false;
  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
  if (m_modalsOpen > 0) {
    m_windowEndDue = true;
    return;
  }
  if (m_window) m_window->EndDialog(IDC_FLASH_CANCEL);
}
