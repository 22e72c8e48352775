// The firmware update programs a simulated unit over the studio link: an old unit takes a
// generated two-stage file (every record in order, the restart between the stages, the final
// question), whether it runs its application firmware or its recovery firmware (which the restart
// between the stages leaves for the application firmware) when the update starts; the dialog's
// Cancels between and during the stages; the unit's link is kept while the final question waits
// for the user, and a selection holding a damaged file sends the unit nothing at all. The unit's
// states reach the dialog through the device list, as in the program. A unit that takes the
// restart command but keeps running gets no second stage, and the dialog says the restart was not
// seen.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "IGuiParams.h"
#include "IKvInventCallback.h"
#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/devices/FlashProg.h"
#include "app/devices/SerialList.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "devices/FlashTestFiles.h"
#include "dialogs/DialogFakes.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"
#include "unit/ip/VarroAdapt.h"

namespace {

using flash_test::Addresses;
using flash_test::FlashText;
using flash_test::S3;
using flash_test::S3Of;

constexpr const wchar_t* kCompleteText =
    L"Firmware update complete.\n\r\n\rDo you want to restart the unit now?";
constexpr const wchar_t* kNotCompleteText =
    L"Firmware update is not complete. The update will continue after a restart of the unit.\n\r\n\rDo you "
    L"want to restart the unit now?";
constexpr const wchar_t* kInterruptText =
    L"You are about to interrupt the firmware update process.\n\rThis can leave the unit in a non-functional "
    L"state.\n\r\n\rAre you sure you want to continue?";

class Window final : public IFlashProgWindow {
 public:
  std::map<int, std::wstring> texts;
  int bar = -1;
  int ended = -1;
  const dialog_test::FakeDialogUi* ui = nullptr;
  std::size_t boxesOpenAtEnd = 0;  // the dialog's boxes still open when it ended
  int calls = 0;                   // of any of the window's functions
  void SetItemText(int id, const std::wstring& text) override {
    ++calls;
    texts[id] = text;
  }
  void SetProgress(int percent) override {
    ++calls;
    bar = percent;
  }
  void EnableItem(int, bool) override { ++calls; }
  void EndDialog(int result) override {
    ++calls;
    ended = result;
    if (ui) boxesOpenAtEnd = ui->Open().size();
  }
};

// The unit's states, in order, as the device list sees them: its state changes, and at each change
// of the unit list the state it is listed with (a unit connected anew reports no change of state).
class StateLog final : public IKvInventCallback {
 public:
  std::wstring serial;
  CInventoryMaster* inventory = nullptr;
  std::vector<int> states;
  HRESULT OnUnitStateChanged(std::wstring name, int state) override {
    if (name == serial) states.push_back(state);
    return S_OK;
  }
  HRESULT OnUnitListChanged(unsigned, const SUnitEntry*) override {
    int state = 0;
    if (inventory && inventory->GetUnitState(serial, &state) == S_OK) states.push_back(state);
    return S_OK;
  }
};

// The device list's window: its three lists.
class ListWindow final : public IDeviceListWindow {
 public:
  dialog_test::FakeReportList serial{IDC_DEVLIST_SERIAL}, ip{IDC_DEVLIST_IP}, cards{IDC_DEVLIST_CARDS};
  IReportList* GetList(int id) override {
    return id == IDC_DEVLIST_SERIAL  ? &serial
           : id == IDC_DEVLIST_IP    ? &ip
           : id == IDC_DEVLIST_CARDS ? &cards
                                     : nullptr;
  }
  SListRect MapDialogRect(const SListRect& units) override { return units; }
  void MoveControl(int, const SListRect&) override {}
  void SetCheckBox(int, bool) override {}
  void SetStatusText(const std::string&) override {}
};

class FirmwareStudio : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateMainThreadWindow();
    ASSERT_TRUE(AddStudioLink({"198.51.100.10"}));
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "VR0043";
    c.name = "Booth";
    c.address = "198.51.100.10";
    c.cpuVersion = "2.0.9.9";      // takes 2.3 in two stages
    c.recovery = startInRecovery;  // its recovery firmware (1.2.0.0) takes 2.3 in two stages too
    c.rebootMs = rebootMs;
    c.restartAfterMs = restartAfterMs;
    unit = &sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start());
    window.ui = &ui;
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {});
    router.serial = L"VR0043";
    router.inventory = inventory.get();
    routerHandle = inventory->RegisterInventCallback(&router);
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
      // A restart keeps the unit away until the dialog has seen it go (or has ended): a look for
      // it goes unanswered, as it does for a unit that takes longer to restart than between looks.
      if (rebootMs == 0 && endRebootWhenSeen && (!dialog || window.ended >= 0 || dialog->IsUnitAway()))
        unit->EndReboot();
      ++ticks;
    });
  }
  void TearDown() override {
    if (list) list->SetOpenFirmwareUpdate(nullptr);
    dialog.reset();
    list.reset();
    if (tick) KillTimer(nullptr, tick);
    if (dialogTick) KillTimer(nullptr, dialogTick);
    if (inventory) {
      inventory->UnregisterInventCallback(routerHandle);
      inventory->Shutdown();
    }
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }
  int State() {
    int state = -1;
    inventory->GetUnitState(L"VR0043", &state);
    return state;
  }
  bool Ready() {
    SDevInfo* device = inventory->FindDevice(L"VR0043");
    SUnitRecord* record = device && device->connected ? UnitRecordOfDevice(device) : nullptr;
    return record && record->statusFlags == US_READY;
  }
  // The unit's version text as the link holds it.
  std::wstring Version() {
    SDevInfo* device = inventory->FindDevice(L"VR0043");
    SUnitRecord* record = device && device->connected ? UnitRecordOfDevice(device) : nullptr;
    u32 row = 0;
    std::wstring text;
    float value = 0;
    if (record && record->params && record->params->FindParam(CFlashProg::kVersionRow, 0, &row) == KV_OK)
      record->params->GetValue(row, &value, &text);
    return text;
  }
  bool Runs(const std::wstring& release) {
    return Ready() && Version().find(L"cpufw: " + release) != std::wstring::npos;
  }
  // Finds and connects the unit, and opens the dialog for it once it is ready (in its recovery
  // firmware: once it is listed in recovery mode).
  void ConnectAndOpen(std::vector<std::string> paths) {
    inventory->RescanDevices();
    ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(L"VR0043") != nullptr; }));
    ASSERT_EQ(inventory->AddUnit(nullptr, inventory->FindDevice(L"VR0043")), S_OK);
    if (startInRecovery)
      ASSERT_TRUE(RunUntil([&] { return State() == USTATE_RECOVERY; })) << State();
    else
      ASSERT_TRUE(RunUntil([&] { return Ready(); }));
    SFlashProgEnv env;
    env.chooseFiles = [paths](const std::string&, std::vector<std::string>* out) {
      *out = paths;
      return true;
    };
    env.programEnding = [this] { return ending; };
    dialog = std::make_unique<CFlashProg>(inventory.get(), &ui, env);
    dialog->SetDevice(inventory->FindDevice(L"VR0043"));
    // The device list hands the unit's states on to the open firmware update.
    list = std::make_unique<CSerialList>(inventory.get(), &listUi);
    ASSERT_TRUE(list->OnInitDialog(&listWindow));
    list->SetOpenFirmwareUpdate(dialog.get());
    dialog->OnInitDialog(&window);
    // Made beside the dialog's watchdog, with its period: it ticks with the dialog's looks.
    dialogTick = KvSetTimer(0, CFlashProg::kWatchdogMs, [this] { ++dialogTicks; });
    ASSERT_TRUE(dialog->IsInterfaceAvailable());
  }

  // A two-stage file of 2.3.0.0 for the unit: 70 records below the split, 29 above it and one
  // naming the release (the image's last). The stages' record lines, as the unit should see them.
  std::string WriteTwoStageFile(std::vector<std::string> stages[2]) {
    const std::vector<unsigned> low = Addresses(0x16FF000, 70), high = Addresses(0x1700000, 29);
    std::vector<unsigned> all = low;
    all.insert(all.end(), high.begin(), high.end());
    const std::string named = S3Of(0x1700000 + 16 * 29, "Release:2.3.0.0;");
    std::string text = FlashText("Varro", "2.3.0.0", all);
    text.insert(text.find("S7"), named + "\r\n");
    for (unsigned a : low) stages[0].push_back(S3(a));
    for (unsigned a : high) stages[1].push_back(S3(a));
    stages[1].push_back(named);
    return folder.Write("varro-2.3.0.0.flash", text);
  }
  // The unit's firmware log: the events ("start", "end", "restart", ...) and the records of the
  // first two stages.
  void ReadFirmwareLog(std::vector<std::string>* events, std::vector<std::string> stages[2]) {
    int n = -1;
    for (const std::string& entry : unit->FirmwareLog()) {
      if (entry.rfind("S3", 0) == 0 && n >= 0 && n < 2)
        stages[n].push_back(entry);
      else
        events->push_back(entry);
      if (entry == "start") ++n;
    }
  }
  // A request the unit counts, sent on its link after everything before it: once the unit has
  // it, it has read every line sent before it.
  void UnitReadAll() {
    SDevInfo* device = inventory->FindDevice(L"VR0043");
    SUnitRecord* record = device && device->connected ? UnitRecordOfDevice(device) : nullptr;
    ASSERT_TRUE(record && record->guiParams);
    const int before = unit->IdentifyCount();
    ASSERT_EQ(record->guiParams->Identify(1), S_OK);
    ASSERT_TRUE(RunUntil([&] { return unit->IdentifyCount() > before; }));
  }
  std::size_t BoxIndex(const std::wstring& text) const {
    for (std::size_t i = 0; i < ui.boxes.size(); ++i)
      if (ui.boxes[i].text == text) return i;
    return ui.boxes.size();
  }

  bool startInRecovery = false;  // the unit runs its recovery firmware when the test starts
  bool ending = false;           // the program ends
  int rebootMs = 0;              // how long a restart keeps the unit away (0: until EndReboot)
  int restartAfterMs = 0;        // how long it runs on after a restart command
  bool endRebootWhenSeen = true;  // a restart of 0 ms ends once the dialog has seen the unit away
  CGLibLoop loop;
  unitsim::CUnitSim sim;
  unitsim::CNetUnit* unit = nullptr;
  std::unique_ptr<CInventoryMaster> inventory;
  StateLog router;
  unsigned routerHandle = 0;
  dialog_test::FakeDialogUi listUi;
  ListWindow listWindow;
  std::unique_ptr<CSerialList> list;
  UINT_PTR tick = 0;
  int ticks = 0;  // one-second ticks of the links
  UINT_PTR dialogTick = 0;
  int dialogTicks = 0;  // ticks at the dialog's watchdog's
  dialog_test::FakeDialogUi ui;
  Window window;
  std::unique_ptr<CFlashProg> dialog;
  flash_test::TempFolder folder;
};

struct SStartMode {
  const char* name;
  bool recovery;  // the unit runs its recovery firmware when the update starts
};

void PrintTo(const SStartMode& mode, std::ostream* out) {
  *out << mode.name;
}

class FirmwareStudioModes : public FirmwareStudio, public testing::WithParamInterface<SStartMode> {
 protected:
  FirmwareStudioModes() { startInRecovery = GetParam().recovery; }
};

// Started in the recovery firmware, the restart between the stages takes the unit to its
// application firmware: it is found there again, and the second stage follows as it does for a
// unit that ran its application firmware all along.
TEST_P(FirmwareStudioModes, AnOldUnitIsUpdatedInTwoStagesAroundARestart) {
  const std::vector<unsigned> low = Addresses(0x16FF000, 70), high = Addresses(0x1700000, 29);
  std::vector<unsigned> all = low;
  all.insert(all.end(), high.begin(), high.end());
  // The image names its release in its last record, as a firmware build does.
  const std::string named = S3Of(0x1700000 + 16 * 29, "Release:2.3.0.0;");
  std::string text = FlashText("Varro", "2.3.0.0", all);
  text.insert(text.find("S7"), named + "\r\n");
  const std::string path = folder.Write("varro-2.3.0.0.flash", text);
  ConnectAndOpen({path});
  dialog->OnFileOpen();
  ASSERT_EQ(dialog->StageCount(), 2u);
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; }))
      << "the dialog reads \"" << CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT])
      << "\", the unit's state is " << State();
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == 2; })) << "the restart after the final question";

  // What the unit saw: the stages around the restarts, and the records of each stage in order.
  std::vector<std::string> events, stage[2];
  int n = -1;
  for (const std::string& entry : unit->FirmwareLog()) {
    if (entry.rfind("S3", 0) == 0 && n >= 0 && n < 2)
      stage[n].push_back(entry);
    else
      events.push_back(entry);
    if (entry == "start") ++n;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart", "start", "end", "restart"}));
  std::vector<std::string> lowLines, highLines;
  for (unsigned a : low) lowLines.push_back(S3(a));
  for (unsigned a : high) highLines.push_back(S3(a));
  highLines.push_back(named);
  EXPECT_EQ(stage[0], lowLines);
  EXPECT_EQ(stage[1], highLines);
  ASSERT_GE(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_EQ(window.bar, 100);
  EXPECT_EQ(window.texts[IDC_FLASH_PROGRESS_TEXT], L"100 of 100 records programmed");

  // Back from the restart, the unit runs the new release, in its application firmware, and says so.
  EXPECT_TRUE(RunUntil([&] { return Runs(L"2.3.0.0"); })) << CConversions::WideToUtf8Lenient(Version());
  EXPECT_FALSE(unit->InRecovery());
}

// Cancel on the question whether to restart the unit between the stages: the dialog stays open and
// waits; the unit restarted by other means (its power, here the simulator's own restart into its
// application firmware) gets the second stage once it is back, as after OK.
TEST_P(FirmwareStudioModes, AfterCancelOnTheRestartQuestionARestartByOtherMeansContinues) {
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  ui.answers = {EPromptResult::Yes, EPromptResult::Cancel};  // program; do not restart now
  dialog->OnFileOpen();
  ASSERT_TRUE(RunUntil([&] { return BoxIndex(kNotCompleteText) < ui.boxes.size(); }));
  ASSERT_TRUE(dialog->IsWaitingForRestart()) << "the dialog waits for the unit's restart";
  EXPECT_EQ(window.texts[IDC_FLASH_PROGRESS_TEXT], L"Update will continue after restart - please wait.");
  EXPECT_EQ(window.ended, -1);
  EXPECT_EQ(unit->RestartCount(), 0) << "Cancel restarts nothing";

  unit->Reboot(rebootMs, false);
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; }))
      << "the dialog reads \"" << CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT])
      << "\", the unit's state is " << State();
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == 2; })) << "OK on the final question";
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart", "start", "end", "restart"}));
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_EQ(stages[1], expected[1]);
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_EQ(window.bar, 100);
  EXPECT_TRUE(RunUntil([&] { return Runs(L"2.3.0.0"); })) << CConversions::WideToUtf8Lenient(Version());
}

// The unit restarted between the stages comes back in the firmware it ran or in the other one:
// restarted by other means (its power) while the restart question is still open or after Cancel on
// it, or by the dialog (OK) with an application that does not start. The update goes on with the
// second stage in the firmware the unit runs then (the dialog looks for a unit that is away,
// whatever firmware it was last known in), and OK on the final question brings the unit up in its
// application firmware with the new release. After the second stage in the recovery firmware the
// unit is listed "Unit restarting" until it is looked for again (Refresh).
struct SRestartCase {
  const char* name;
  bool recovery;        // the unit runs its recovery firmware when the update starts
  bool whileAsked;      // restarted while the restart question is open, else after the answer
  bool backInRecovery;  // it comes back in its recovery firmware
  bool ok;              // OK on the restart question: the dialog restarts the unit
};

void PrintTo(const SRestartCase& c, std::ostream* out) {
  *out << c.name;
}

class FirmwareStudioRestarts : public FirmwareStudio, public testing::WithParamInterface<SRestartCase> {
 protected:
  FirmwareStudioRestarts() { startInRecovery = GetParam().recovery; }
};

TEST_P(FirmwareStudioRestarts, ARestartInEitherFirmwareContinues) {
  const SRestartCase& c = GetParam();
  const int back = c.backInRecovery ? USTATE_RECOVERY : USTATE_READY;
  auto awayAndBack = [&](std::size_t from) {
    bool away = false;
    for (std::size_t i = from; i < router.states.size(); ++i) {
      away = away || (router.states[i] != USTATE_READY && router.states[i] != USTATE_RECOVERY);
      if (away && router.states[i] == back) return true;
    }
    return false;
  };
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  if (c.ok && c.backInRecovery) {
    // The first stage leaves an application that does not start; the second mends it.
    unitsim::SFaults faults;
    faults.applicationWontStart = true;
    unit->SetFaults(faults);
  }
  ui.answers = {EPromptResult::Yes, c.ok ? EPromptResult::Ok : EPromptResult::Cancel};
  std::size_t asked = 0;
  ui.whileOpen = [&](const dialog_test::FakeDialogUi::SBox& box) {
    if (box.text == kCompleteText) unit->SetFaults({});
    if (box.text != kNotCompleteText || !c.whileAsked) return;
    asked = router.states.size();
    unit->Reboot(rebootMs, c.backInRecovery);
    EXPECT_TRUE(RunUntil([&] { return awayAndBack(asked); })) << "the unit's link reported it away and back";
    EXPECT_EQ(unit->FirmwareLog().size(), expected[0].size() + 3) << "nothing starts under the question";
  };
  dialog->OnFileOpen();
  ASSERT_TRUE(RunUntil([&] { return BoxIndex(kNotCompleteText) < ui.boxes.size(); }));
  if (!c.whileAsked && !c.ok) {
    ASSERT_TRUE(dialog->IsWaitingForRestart());
    EXPECT_EQ(unit->RestartCount(), 0) << "Cancel restarts nothing";
    asked = router.states.size();
    unit->Reboot(rebootMs, c.backInRecovery);
  }
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; }))
      << "the dialog reads \"" << CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT])
      << "\", the unit's state is " << State() << ", its states were "
      << testing::PrintToString(router.states);
  ui.whileOpen = nullptr;
  EXPECT_TRUE(awayAndBack(asked));
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_EQ(window.bar, 100);
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == 2; })) << "OK on the final question";
  EXPECT_TRUE(RunUntil([&] { return !unit->InRecovery() && unit->ListenPort() != 0; }))
      << "the final restart brings up the application firmware";
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart", "start", "end", "restart"}));
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_EQ(stages[1], expected[1]);
  if (c.backInRecovery) {
    EXPECT_TRUE(RunUntil([&] { return State() == USTATE_RESTARTING; })) << State();
    inventory->BroadcastDiscovery();  // Refresh
  }
  EXPECT_TRUE(RunUntil([&] { return Runs(L"2.3.0.0"); })) << CConversions::WideToUtf8Lenient(Version());
}

INSTANTIATE_TEST_SUITE_P(
    Unit, FirmwareStudioRestarts,
    testing::Values(SRestartCase{"ApplicationRestartedWhileAsked", false, true, false, false},
                    SRestartCase{"RecoveryRestartedWhileAsked", true, true, true, false},
                    SRestartCase{"RecoveryRestartedAfterCancel", true, false, true, false},
                    SRestartCase{"ApplicationBackInRecoveryAfterCancel", false, false, true, false},
                    SRestartCase{"ApplicationRestartedHereBackInRecovery", false, false, true, true},
                    SRestartCase{"RecoveryRestartedHereBackInRecovery", true, false, true, true}),
    [](const testing::TestParamInfo<SRestartCase>& info) { return info.param.name; });

// A unit that stays away after the dialog restarted it between the stages: Cancel asks whether to
// interrupt the update; No keeps waiting, Yes ends the dialog, and the unit, back, holds the first
// stage only and is sent nothing more.
class FirmwareStudioAway : public FirmwareStudioModes {
 protected:
  FirmwareStudioAway() { endRebootWhenSeen = false; }
};

TEST_P(FirmwareStudioAway, CancelWhileWaitingForTheUnitAsksFirst) {
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  dialog->OnFileOpen();  // Yes, and OK to restart the unit after the first stage
  ASSERT_TRUE(RunUntil([&] { return dialog->IsWaitingForRestart() && unit->RestartCount() == 1; }));

  ui.answers = {EPromptResult::No};
  dialog->OnCancel();
  ASSERT_EQ(ui.boxes.back().text, kInterruptText);
  EXPECT_EQ(ui.boxes.back().icon, EPromptIcon::Warning);
  EXPECT_EQ(ui.boxes.back().buttons, EPromptButtons::YesNo);
  EXPECT_TRUE(ui.boxes.back().defaultNo);
  EXPECT_EQ(window.ended, -1);
  EXPECT_TRUE(dialog->IsWaitingForRestart()) << "No keeps waiting";

  ui.answers = {EPromptResult::Yes};
  dialog->OnCancel();
  EXPECT_EQ(ui.boxes.back().text, kInterruptText);
  EXPECT_EQ(window.ended, IDC_FLASH_CANCEL);

  // The unit comes back, and is found (Refresh).
  unit->EndReboot();
  ASSERT_TRUE(RunUntil([&] { return unit->ListenPort() != 0; }));
  inventory->BroadcastDiscovery();
  ASSERT_TRUE(RunUntil([&] { return Ready(); })) << State();
  UnitReadAll();
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart"}));
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_TRUE(Runs(L"2.0.9.9")) << CConversions::WideToUtf8Lenient(Version());
}

INSTANTIATE_TEST_SUITE_P(StartedIn, FirmwareStudioAway,
                         testing::Values(SStartMode{"ApplicationFirmware", false},
                                         SStartMode{"RecoveryFirmware", true}),
                         [](const testing::TestParamInfo<SStartMode>& info) { return info.param.name; });

// The interrupt question left open while the unit takes the rest of the stage: the stage gets its
// end, and nothing opens, starts or restarts until the user answers; No then goes on with the
// restart question, and the update completes.
TEST_P(FirmwareStudioModes, AnInterruptQuestionLeftOpenIsAnsweredBeforeTheUpdateGoesOn) {
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  dialog->OnFileOpen();
  ASSERT_TRUE(RunUntil([&] { return unit->FirmwareLines() >= 10; }));
  ASSERT_TRUE(dialog->IsProgramming());
  std::size_t question = 0, openedOnIt = 0;
  bool closedUnder = true;
  std::vector<std::string> unitSawUnder;
  ui.answers = {EPromptResult::No};
  ui.whileOpen = [&](const dialog_test::FakeDialogUi::SBox& box) {
    if (box.text != kInterruptText) return;
    question = ui.boxes.size() - 1;
    // The user reads on: the unit takes the rest of the stage and its end, and a few of the dialog's
    // ticks go by.
    EXPECT_TRUE(RunUntil([&] { return !dialog->IsProgramming(); }));
    const int from = ticks;
    EXPECT_TRUE(RunUntil([&] { return ticks >= from + 3; }));
    UnitReadAll();
    openedOnIt = ui.boxes.size() - question - 1;
    closedUnder = ui.InnermostClosed();
    unitSawUnder = unit->FirmwareLog();
  };
  dialog->OnCancel();
  ui.whileOpen = nullptr;
  EXPECT_EQ(openedOnIt, 0u) << "a box opened on the question";
  EXPECT_FALSE(closedUnder) << "the question was closed before its answer";
  ASSERT_GE(unitSawUnder.size(), 2u);
  EXPECT_EQ(unitSawUnder.back(), "end") << "the stage got its end, and nothing after it";
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; })) << State();
  EXPECT_EQ(window.boxesOpenAtEnd, 0u);
  const std::size_t next = BoxIndex(kNotCompleteText);
  ASSERT_LT(next, ui.boxes.size());
  EXPECT_EQ(next, question + 1);
  EXPECT_EQ(ui.boxes[next].under, 0u) << "the restart question opens once the question has gone";
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == 2; })) << "OK on the final question";
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart", "start", "end", "restart"}));
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_EQ(stages[1], expected[1]);
}

// A unit that answers the restart command but keeps running: the link, which closed itself after
// the command, finds it again in the firmware it ran, and it answers every look; the dialog sends it
// no second stage and waits. Restarted then by other means (its power), it gets the second stage.
TEST_P(FirmwareStudioModes, AUnitThatTakesTheRestartCommandButRunsOnGetsNoSecondStage) {
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  unitsim::SFaults faults;
  faults.ignoreRestart = true;
  unit->SetFaults(faults);
  dialog->OnFileOpen();  // Yes, and OK to restart the unit after the first stage
  ASSERT_TRUE(RunUntil([&] { return BoxIndex(kNotCompleteText) < ui.boxes.size(); }));
  ASSERT_TRUE(dialog->IsWaitingForRestart());
  const std::size_t asked = router.states.size();
  // The link closes itself after the command ("Unit restarting") and takes the unit up again.
  const int back = startInRecovery ? USTATE_RECOVERY : USTATE_READY;
  ASSERT_TRUE(RunUntil([&] {
    bool away = false;
    for (std::size_t i = asked; i < router.states.size(); ++i) {
      away = away || router.states[i] != back;
      if (away && router.states[i] == back) return true;
    }
    return false;
  })) << testing::PrintToString(router.states);
  const int from = ticks;
  ASSERT_TRUE(RunUntil([&] { return ticks >= from + 5; }));  // the dialog looks, and is answered
  // It says so: the unit it looked for answered from the firmware it ran, unrestarted.
  EXPECT_EQ(CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT]),
            "Restart not seen - update will continue after restart.");
  UnitReadAll();
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end"})) << "a second stage went to the unit";
  EXPECT_EQ(unit->RestartCount(), 0);
  EXPECT_TRUE(dialog->IsWaitingForRestart());
  EXPECT_EQ(window.ended, -1);

  // Its power: it goes and comes back, and the update goes on.
  unit->SetFaults({});
  unit->Reboot(rebootMs, false);
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; }))
      << "the dialog reads \"" << CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT])
      << "\", the unit's state is " << State();
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == 2; })) << "by hand, and OK on the final question";
  events.clear();
  stages[0].clear();
  stages[1].clear();
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart", "start", "end", "restart"}));
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_EQ(stages[1], expected[1]);
}

INSTANTIATE_TEST_SUITE_P(StartedIn, FirmwareStudioModes,
                         testing::Values(SStartMode{"ApplicationFirmware", false},
                                         SStartMode{"RecoveryFirmware", true}),
                         [](const testing::TestParamInfo<SStartMode>& info) { return info.param.name; });

// A restart of the unit's own timing after OK on the restart question between the stages (the
// fixture's units otherwise stay away until the dialog has seen them go). Three seconds: the
// dialog sees the unit go (a look it does not answer) and the update completes, also when the unit
// runs on a moment after the command. One second, the unit running on a moment after the command
// (it answers the look at OK), OK given just after one of the dialog's looks: the unit may be back
// before the next look and before its link is up again, and then nothing of it shows that it went.
// Whichever way it is met, what the dialog says is true: the update goes on, or the dialog says
// that no restart was seen and that the update continues after one; it does once the unit is
// restarted by its power.
struct SRestartTime {
  const char* name;
  int ms;          // how long the unit is away
  int runsOnMs;    // how long it runs on after the command
  bool mayGoUnseen;
};

void PrintTo(const SRestartTime& c, std::ostream* out) {
  *out << c.name;
}

class FirmwareStudioTimed : public FirmwareStudio, public testing::WithParamInterface<SRestartTime> {
 protected:
  FirmwareStudioTimed() {
    rebootMs = GetParam().ms;
    restartAfterMs = GetParam().runsOnMs;
  }
};

TEST_P(FirmwareStudioTimed, ARestartOfTheUnitsOwnTimingGoesOnOrIsSaidToBeUnseen) {
  const SRestartTime& c = GetParam();
  const std::wstring kNotSeen = L"Restart not seen - update will continue after restart.";
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  ui.whileOpen = [&](const dialog_test::FakeDialogUi::SBox& box) {
    if (box.text != kNotCompleteText) return;
    const int from = dialogTicks;
    EXPECT_TRUE(RunUntil([&] { return dialogTicks > from; }));
  };
  dialog->OnFileOpen();  // Yes, and OK to restart the unit after the first stage
  auto secondStage = [&] {
    const std::vector<std::string> log = unit->FirmwareLog();
    return std::count(log.begin(), log.end(), "start") == 2;
  };
  std::vector<std::wstring> said;
  ASSERT_TRUE(RunUntil([&] {
    const std::wstring now = window.texts[IDC_FLASH_PROGRESS_TEXT];
    if (said.empty() || said.back() != now) said.push_back(now);
    return secondStage() || now == kNotSeen;
  })) << "the dialog reads \"" << CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT])
      << "\", the unit's state is " << State() << ", it restarted " << unit->RestartCount() << " times";
  ui.whileOpen = nullptr;
  const bool seen = secondStage();
  std::printf("%s: the restart was %s\n", c.name, seen ? "seen" : "not seen");
  EXPECT_TRUE(seen || c.mayGoUnseen) << "a restart of this length went unseen";
  if (!seen) {
    EXPECT_EQ(unit->RestartCount(), 1);
    EXPECT_TRUE(dialog->IsWaitingForRestart());
    EXPECT_TRUE(Ready()) << "the unit is back, as the dialog tells";
    // Its power: the unit goes for the few seconds it takes to start, and the update goes on.
    unit->Reboot(3000, false);
  }
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; }))
      << "the dialog reads \"" << CConversions::WideToUtf8Lenient(window.texts[IDC_FLASH_PROGRESS_TEXT])
      << "\", the unit's state is " << State();
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == (seen ? 2 : 3); })) << "OK on the final question";
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  std::vector<std::string> order = {"start", "end", "restart", "start", "end", "restart"};
  if (!seen) order.insert(order.begin() + 3, "restart");
  EXPECT_EQ(events, order);
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_EQ(stages[1], expected[1]);
  EXPECT_TRUE(RunUntil([&] { return Runs(L"2.3.0.0"); })) << CConversions::WideToUtf8Lenient(Version());
}

INSTANTIATE_TEST_SUITE_P(RestartTaking, FirmwareStudioTimed,
                         testing::Values(SRestartTime{"ThreeSeconds", 3000, 0, false},
                                         SRestartTime{"ThreeSecondsAfterRunningOn", 3000, 100, false},
                                         SRestartTime{"OneSecondAfterRunningOn", 1000, 100, true}),
                         [](const testing::TestParamInfo<SRestartTime>& info) { return info.param.name; });

// The user reads the final question for longer than a silent unit is given: the unit's answers
// keep coming in meanwhile, so the unit stays ready, and OK restarts it into the new release.
TEST_F(FirmwareStudio, TheUnitStaysReadyWhileTheRestartQuestionIsOpen) {
  std::string text = FlashText("Varro", "2.1.0.0", Addresses(0x1000000, 20));  // one stage
  text.insert(text.find("S7"), S3Of(0x1000000 + 16 * 20, "Release:2.1.0.0;") + "\r\n");
  ConnectAndOpen({folder.Write("varro-2.1.0.0.flash", text)});
  bool lostWhileOpen = false;
  int ticksOpen = 0;
  ui.whileOpen = [&](const dialog_test::FakeDialogUi::SBox& box) {
    if (box.text != kCompleteText) return;
    const int from = ticks;
    EXPECT_TRUE(RunUntil([&] {
      lostWhileOpen = lostWhileOpen || !Ready();
      ticksOpen = ticks - from;
      return ticksOpen > static_cast<int>(CVarroAdapt::kSilentTickLimit) + 1;
    }));
  };
  dialog->OnFileOpen();
  ASSERT_EQ(dialog->StageCount(), 1u);
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; }));
  EXPECT_GT(ticksOpen, static_cast<int>(CVarroAdapt::kSilentTickLimit) + 1);
  EXPECT_FALSE(lostWhileOpen) << "the link went silent while the question was open";
  EXPECT_TRUE(RunUntil([&] { return unit->RestartCount() == 1; })) << "OK restarts the unit";
  EXPECT_TRUE(RunUntil([&] { return Runs(L"2.1.0.0"); })) << CConversions::WideToUtf8Lenient(Version());
  EXPECT_EQ(ui.boxes.back().text, kCompleteText) << "nothing after the question";
}

// The program ends while the restart question is open, the unit restarted by hand and back under
// it: the end closes the question, which answers nothing, and the unit gets no second stage.
TEST_F(FirmwareStudio, AnEndingProgramStartsNoStage) {
  std::vector<std::string> expected[2];
  ConnectAndOpen({WriteTwoStageFile(expected)});
  ui.whileOpen = [&](const dialog_test::FakeDialogUi::SBox& box) {
    if (box.text != kNotCompleteText) return;
    const std::size_t asked = router.states.size();
    unit->Reboot(rebootMs, false);
    EXPECT_TRUE(RunUntil([&] {
      for (std::size_t i = asked; i < router.states.size(); ++i)
        if (router.states[i] != USTATE_READY && Ready()) return true;
      return false;
    })) << "the unit's link reported it away and back";
    ending = true;
    ui.CloseMessageBox();
  };
  dialog->OnFileOpen();
  ASSERT_TRUE(RunUntil([&] { return window.ended >= 0; })) << State();
  ui.whileOpen = nullptr;
  ASSERT_TRUE(RunUntil([&] { return Ready(); })) << State();
  UnitReadAll();
  std::vector<std::string> events, stages[2];
  ReadFirmwareLog(&events, stages);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "end", "restart"}));
  EXPECT_EQ(stages[0], expected[0]);
  EXPECT_EQ(unit->RestartCount(), 1) << "restarted by hand only";
  EXPECT_EQ(ui.boxes.back().text, kNotCompleteText);
}

// The program ends while a long stage is being written, the dialog ended from outside: the stage
// gets its end, as Cancel and Yes give it, rather than being cut off.
TEST_F(FirmwareStudio, AStageUnderWayWhenTheProgramEndsGetsItsEnd) {
  const std::vector<unsigned> addresses = Addresses(0x1000000, 2000);
  std::string text = FlashText("Varro", "2.1.0.0", addresses);
  ConnectAndOpen({folder.Write("varro-2.1.0.0.flash", text)});
  dialog->OnFileOpen();
  ASSERT_EQ(dialog->StageCount(), 1u);
  ASSERT_TRUE(RunUntil([&] { return unit->FirmwareLines() >= 100; }));
  ASSERT_TRUE(dialog->IsProgramming());
  ending = true;
  dialog->EndWithProgram();
  EXPECT_EQ(window.ended, IDC_FLASH_CANCEL);
  UnitReadAll();
  const std::vector<std::string> log = unit->FirmwareLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "start");
  EXPECT_EQ(log.back(), "end") << "the stage was cut off";
  EXPECT_LT(log.size(), addresses.size() + 2) << "the whole stage went out";
  EXPECT_EQ(std::count(log.begin(), log.end(), "end"), 1);
  EXPECT_EQ(unit->RestartCount(), 0);
}

// The program ends at once, its display gone, while a long stage is being written: the stage gets
// its end all the same, and nothing else happens (no window, box or further step: none could be
// shown).
TEST_F(FirmwareStudio, AStageUnderWayWhenTheProgramEndsAtOnceGetsItsEndAndNothingElse) {
  const std::vector<unsigned> addresses = Addresses(0x1000000, 2000);
  ConnectAndOpen({folder.Write("varro-2.1.0.0.flash", FlashText("Varro", "2.1.0.0", addresses))});
  dialog->OnFileOpen();
  ASSERT_TRUE(RunUntil([&] { return unit->FirmwareLines() >= 100; }));
  ASSERT_TRUE(dialog->IsProgramming());
  const int calls = window.calls;
  const std::size_t boxes = ui.boxes.size();
  CFlashProg::EndRunningStagesAtOnce();
  EXPECT_EQ(window.calls, calls) << "the window was touched";
  EXPECT_EQ(ui.boxes.size(), boxes);
  EXPECT_FALSE(dialog->IsProgramming());
  UnitReadAll();
  const std::vector<std::string> log = unit->FirmwareLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "start");
  EXPECT_EQ(log.back(), "end") << "the stage was cut off";
  EXPECT_LT(log.size(), addresses.size() + 2) << "the whole stage went out";
  EXPECT_EQ(std::count(log.begin(), log.end(), "end"), 1);
  EXPECT_EQ(unit->RestartCount(), 0);
}

TEST_F(FirmwareStudio, ADamagedFileSendsNoLine) {
  std::string damaged = FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 40));
  const std::size_t at = damaged.find(S3(0x1000000 + 16 * 39)) + 12;
  damaged[at] = damaged[at] == '0' ? '1' : '0';
  const std::string good = folder.Write("good.flash", FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 4)));
  ConnectAndOpen({good, folder.Write("damaged.flash", damaged)});
  dialog->OnFileOpen();
  // Whatever the dialog sent went out before a later request on the same link.
  UnitReadAll();
  EXPECT_TRUE(unit->FirmwareLog().empty());
  EXPECT_EQ(unit->FirmwareLines(), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find(L"\"damaged.flash\" cannot be used:\n\rline 42: checksum"),
            std::wstring::npos);
  EXPECT_FALSE(dialog->IsProgramming());
}

}  // namespace
