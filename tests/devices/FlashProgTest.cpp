// The firmware update's rules: reading and checking .flash files, the version numbers and which
// firmware fits which unit, and the dialog programming a recording unit that acknowledges as the
// test tells it, in one stage or two around a restart, with its progress, failures, time-out and
// Cancel.

#include <gtest/gtest.h>

#include "app/devices/FlashProg.h"
#include "devices/DeviceListDoubles.h"
#include "devices/FlashTestFiles.h"
#include "shared/UnitTables.h"
#include "support/HostileFiles.h"

namespace dev_test {
namespace {

using flash_test::Addresses;
using flash_test::FlashText;
using flash_test::S3;

// The text with one hex digit of the line `line` (at `offset` in it) changed to another.
std::string Corrupt(std::string text, const std::string& line, std::size_t offset) {
  char& c = text[text.find(line) + offset];
  c = c == '0' ? '1' : '0';
  return text;
}

// ---- the file ----

TEST(FlashFileTest, VersionNumbersOfReleases) {
  const struct {
    const char* release;
    u32 number;
  } cases[] = {
      {"2.3.0.1", 2030001},
      {"1.2.1", 1020100},
      {"2", 2000000},
      {"2.4.4.3", 2040403},
      {"", 0},
      {"x.1", 0},
      {"1.x.3.4", 1000000},
      {"10.20.30.40", 10203040},
  };
  for (const auto& c : cases) EXPECT_EQ(CFlashFile::VersionNumber(c.release), c.number) << c.release;
}

TEST(FlashFileTest, WhichFirmwareFitsWhichUnit) {
  // Rows of the unit-type table: 0 Varro, 1 Mesko, 2 Rinta, ... by name.
  auto name = [](int row) { return CConversions::WideToUtf8Lenient(UnitTypeNames[row]); };
  const struct {
    int file;
    std::vector<int> fits;
  } cases[] = {
      {0, {0}},   {1, {1}}, {2, {0, 1, 2, 3, 4, 7}},      {3, {3}},   {4, {4}},   {5, {5, 6}}, {6, {6}},
      {7, {7}},   {8, {8}}, {9, {9, 10, 11, 12, 13, 14}}, {10, {10}}, {11, {11}}, {12, {12}},  {13, {13}},
      {14, {14}},
  };
  ASSERT_EQ(std::size(cases), std::size(UnitTypeNames)) << "a row for the firmware of every type";
  for (const auto& c : cases)
    for (int unit = 0; unit < 15; ++unit) {
      const bool expected = std::find(c.fits.begin(), c.fits.end(), unit) != c.fits.end();
      EXPECT_EQ(CFlashFile::TypeFits(name(c.file), name(unit)), expected) << c.file << " into " << unit;
    }
  EXPECT_FALSE(CFlashFile::TypeFits("Nobody", "Nobody"));
  EXPECT_FALSE(CFlashFile::TypeFits(name(0), ""));
  EXPECT_FALSE(CFlashFile::TypeFits("varro", name(0))) << "names compare exactly";
  EXPECT_FALSE(CFlashFile::TypeFits(name(0) + "\xFF", name(0)))
      << "a byte that is no UTF-8 is no part of a name";
  EXPECT_FALSE(CFlashFile::TypeFits(name(5), name(6) + '\0')) << "nor is an embedded zero";
}

TEST(FlashFileTest, ChecksEveryRecordLine) {
  const std::string good = S3(0x1000000);
  std::string badSum = good;
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  std::string badCount = good;
  badCount[3] = badCount[3] == '0' ? '1' : '0';
  const struct {
    std::string line;
    bool ok;
  } cases[] = {
      {good, true},
      {S3(0x17FFFF0, 0), true},
      {badSum, false},
      {badCount, false},
      {good.substr(0, good.size() - 1), false},  // odd count of digits
      {good.substr(0, good.size() - 2), false},  // a byte short of its count
      {good + "00", false},                      // a byte beyond its count
      {"S3" + good.substr(2, 10) + "G" + good.substr(13), false},
      {"S3 " + good.substr(2), false},
      {"S30400000000FB", false},  // no room for a whole address
      {"S3", false},
      {S3(0, 150), true},
      {S3(0, 160), false},  // longer than a unit takes in one step
  };
  for (const auto& c : cases) {
    u32 address = 0xFFFFFFFF;
    const std::string reason = CFlashFile::CheckRecord(c.line, &address);
    EXPECT_EQ(reason.empty(), c.ok) << c.line << ": " << reason;
  }
  u32 address = 0;
  EXPECT_EQ(CFlashFile::CheckRecord(S3(0x12345678), &address), "");
  EXPECT_EQ(address, 0x12345678u);
}

TEST(FlashFileTest, ReadsHeaderAndRecordsAndNamesTheBadLine) {
  CFlashFile file;
  CFlashFile::SError error;
  ASSERT_TRUE(file.Read(FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 3)), &error)) << error.reason;
  EXPECT_TRUE(file.HasHeader());
  EXPECT_EQ(file.Type(), "Varro");
  EXPECT_EQ(file.Release(), "2.3.0.0");
  ASSERT_EQ(file.Records().size(), 3u);
  EXPECT_EQ(file.Records()[1].line, S3(0x1000010)) << "lines are kept as they stood";
  EXPECT_EQ(file.Records()[1].address, 0x1000010u);

  // Later ';' lines, other record types and blank lines are not records; the first ';' line is
  // the header only when it has the header's form.
  ASSERT_TRUE(
      file.Read(";comment\r\n;Type:Varro,Release:1.0.0.0\r\n\r\nS1130000\r\n" + S3(0) + "\n", &error));
  EXPECT_FALSE(file.HasHeader());
  EXPECT_EQ(file.Records().size(), 1u);
  for (const char* header :
       {";Type:,Release:1.2.3.4", ";Type:Varro", ";Type:Varro,Release:", ";Release:1.0"}) {
    ASSERT_TRUE(file.Read(std::string(header) + "\r\n" + S3(0), &error));
    EXPECT_FALSE(file.HasHeader()) << header;
  }
  ASSERT_TRUE(file.Read(";Type:Varro,Release:2.1.0.0 built today\r\n" + S3(0), &error));
  EXPECT_EQ(file.Release(), "2.1.0.0");

  const std::string bad = Corrupt(FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 4)), S3(0x1000020), 20);
  EXPECT_FALSE(file.Read(bad, &error));
  EXPECT_EQ(error.lineNumber, 5u);
  EXPECT_TRUE(file.Records().empty());

  EXPECT_FALSE(file.Read(FlashText("Varro", "2.3.0.0", {}), &error));
  EXPECT_EQ(error.lineNumber, 0u);
  EXPECT_FALSE(file.Read("", &error));
}

// ---- the dialog ----

class FakeFlashWindow final : public IFlashProgWindow {
 public:
  std::map<int, std::wstring> texts;
  std::vector<std::wstring> progressTexts;  // every text 1026 showed, in order
  std::vector<int> bars;
  std::map<int, bool> enabled;
  int ended = -1;
  const dialog_test::FakeDialogUi* ui = nullptr;
  std::size_t boxesOpenAtEnd = 0;  // the dialog's boxes still running when it ended
  void SetItemText(int id, const std::wstring& text) override {
    texts[id] = text;
    if (id == IDC_FLASH_PROGRESS_TEXT) progressTexts.push_back(text);
  }
  void SetProgress(int percent) override { bars.push_back(percent); }
  void EnableItem(int id, bool enable) override { enabled[id] = enable; }
  void EndDialog(int result) override {
    ended = result;
    if (ui) boxesOpenAtEnd = ui->Open().size();
  }
};

constexpr const wchar_t* kContinueText = L"Update will continue after restart - please wait.";
constexpr const wchar_t* kCompleteText =
    L"Firmware update complete.\n\r\n\rDo you want to restart the unit now?";
constexpr const wchar_t* kNotCompleteText =
    L"Firmware update is not complete. The update will continue after a restart of the unit.\n\r\n\rDo you "
    L"want to restart the unit now?";

class FlashProgTest : public DeviceListTest {
 protected:
  void TearDown() override {
    prog.reset();
    DeviceListTest::TearDown();
  }
  // A connected unit with that type, firmware and version text.
  void MakeUnit(const std::wstring& type = L"Varro", int appMode = 1,
                const std::wstring& version = L"cpufw: 2.0.9.9, recovery: 1.2.0.0, fpga: 2.1.0.0",
                const std::wstring& serial = L"A-20001") {
    device = Discover(serial, L"198.51.100.30", appMode);
    device->typeName = type;
    auto rows = BaseRows(type, 1, L"Room", serial);
    rows.push_back({0x1000068, 0, 0, version, VT_STRING});
    unit = Connect(device, rows);
  }
  void OpenDialog() {
    env.chooseFiles = [this](const std::string& folder, std::vector<std::string>* paths) {
      startFolder = folder;
      *paths = chosen;
      return !chosen.empty();
    };
    env.readWorkDir = [this] { return workDir; };
    env.writeWorkDir = [this](const std::string& folder) { workDir = folder; };
    env.showFileError = [this](const std::string& message, u32 code, const std::string& reason) {
      fileErrors.push_back({message, code, reason});
    };
    prog = std::make_unique<CFlashProg>(inventory.get(), &ui, env);
    prog->SetDevice(device);
    prog->OnInitDialog(&flashWindow);
  }
  // A fresh dialog for the next case of a table: the last one gone with its boxes.
  void NextCase() {
    if (list) list->SetOpenFirmwareUpdate(nullptr);
    prog.reset();
    ui.boxes.clear();
  }
  void Choose(std::vector<std::string> paths) {
    chosen = std::move(paths);
    prog->OnFileOpen();
  }
  // Acknowledges the steps the unit got, in order, until it got nothing new; the loop runs
  // between the acknowledgements, as it does between the unit's answers.
  void AckAll(std::size_t limit = 1000000) {
    for (std::size_t n = 0; n < limit && acked < unit->programmed.size(); ++n) {
      const int step = unit->programmed[acked++][0] - '0';
      ASSERT_NE(unit->progress, nullptr);
      unit->progress->OnFlashProgress(false, step);
      loop.RunPending();
    }
  }
  // Acknowledges everything before the stage's end.
  void AckUpToTheEnd() {
    while (acked < unit->programmed.size() && unit->programmed[acked] != "2") AckAll(1);
  }
  // The record lines the unit got, in order.
  std::vector<std::string> RecordsSent() const {
    std::vector<std::string> out;
    for (const auto& p : unit->programmed)
      if (p[0] == '1') out.push_back(p.substr(2));
    return out;
  }
  std::vector<std::string> Lines(const std::vector<unsigned>& addresses) {
    std::vector<std::string> out;
    for (unsigned a : addresses) out.push_back(S3(a));
    return out;
  }
  bool Asked(const std::wstring& text) const {
    for (const auto& b : ui.boxes)
      if (b.text == text) return true;
    return false;
  }
  bool AskedContaining(const std::wstring& part) const {
    for (const auto& b : ui.boxes)
      if (b.text.find(part) != std::wstring::npos) return true;
    return false;
  }

  flash_test::TempFolder folder;
  SDevInfo* device = nullptr;
  DevUnit* unit = nullptr;
  SFlashProgEnv env;
  FakeFlashWindow flashWindow;
  std::unique_ptr<CFlashProg> prog;
  std::vector<std::string> chosen;
  std::string startFolder, workDir = "/work/firmware";
  struct SFileError {
    std::string message;
    u32 code;
    std::string reason;
  };
  std::vector<SFileError> fileErrors;
  std::size_t acked = 0;
};

TEST_F(FlashProgTest, OpensWithNoRecordsAndTheCallbackRegistered) {
  MakeUnit();
  OpenDialog();
  EXPECT_EQ(flashWindow.texts[IDC_FLASH_PROGRESS_TEXT], L"0 of 0 records programmed");
  EXPECT_EQ(unit->progress, prog.get());
  EXPECT_TRUE(prog->IsInterfaceAvailable());
  prog->OnCancel();
  EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL);
  EXPECT_EQ(unit->progress, nullptr) << "closing clears the progress callback";
  EXPECT_TRUE(ui.boxes.empty()) << "nothing running: Cancel does not ask";
}

TEST_F(FlashProgTest, WithoutTheCallbackNothingCanBeProgrammed) {
  MakeUnit();
  unit->refuseProgress = true;
  OpenDialog();
  const std::string path = folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 4)));
  Choose({path});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, L"Programming interface not available.");
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Warning);
  EXPECT_TRUE(unit->programmed.empty());
}

TEST_F(FlashProgTest, OldUnitTakesNewFirmwareInTwoStagesAroundARestart) {
  MakeUnit();  // cpufw 2.0.9.9
  Open();      // the device list routes the unit's states to the open dialog
  OpenDialog();
  list->SetOpenFirmwareUpdate(prog.get());
  std::vector<unsigned> low = Addresses(0x16FFF00, 16), high = Addresses(0x1700000, 8);
  std::vector<unsigned> all = low;
  all.insert(all.begin() + 5, high.begin(), high.begin() + 4);  // stages interleaved in the file
  all.insert(all.end(), high.begin() + 4, high.end());
  const std::string path = folder.Write("unit.flash", FlashText("Varro", "2.3.0.0", all));
  Choose({path});
  EXPECT_EQ(workDir, folder.path.string()) << "the folder of the file becomes the working folder";
  EXPECT_EQ(startFolder, "/work/firmware");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find(L"After update the unit will have firmware version: 2.3.0.0"),
            std::wstring::npos);
  EXPECT_EQ(ui.boxes[0].text.find(L"WARNING"), std::wstring::npos);
  EXPECT_EQ(prog->StageCount(), 2u);
  EXPECT_EQ(prog->TotalRecords(), 24u);
  EXPECT_EQ(flashWindow.texts[IDC_FLASH_FILE_TEXT], L"Programming file 1 of 1:\n\runit.flash");
  EXPECT_FALSE(flashWindow.enabled[IDC_FLASH_FILE]);

  AckAll();
  EXPECT_EQ(RecordsSent(), Lines(low)) << "the first stage: the records below the split, in file order";
  EXPECT_EQ(flashWindow.progressTexts.back(), kContinueText);
  ASSERT_TRUE(Asked(kNotCompleteText));
  EXPECT_EQ(unit->commands.back(), "restart 0");
  EXPECT_TRUE(prog->IsWaitingForRestart());

  // The unit goes away (a look it does not answer) and comes back ready: the second stage starts.
  list->OnUnitStateChanged(L"A-20001", USTATE_RESTARTING);
  loop.Advance(2 * CFlashProg::kWatchdogMs);
  list->OnUnitStateChanged(L"A-20001", USTATE_NOT_RESPONDING);
  EXPECT_EQ(RecordsSent().size(), low.size());
  list->OnUnitStateChanged(L"A-20001", USTATE_READY);
  EXPECT_FALSE(prog->IsWaitingForRestart());
  AckAll();
  std::vector<std::string> expected = Lines(low);
  for (unsigned a : high) expected.push_back(S3(a));
  EXPECT_EQ(RecordsSent(), expected);
  EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), 2);
  EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "2"), 2)
      << "each stage ended once: the end's acknowledgement sends nothing more";
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_EQ(flashWindow.bars.back(), 100);
  EXPECT_EQ(flashWindow.progressTexts.back(), L"24 of 24 records programmed");
  EXPECT_EQ(std::count(unit->commands.begin(), unit->commands.end(), "restart 0"), 2);
  EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL) << "OK on the final question closes the dialog";
  EXPECT_EQ(unit->progress, nullptr);

  // A later ready report of the unit starts nothing.
  list->OnUnitStateChanged(L"A-20001", USTATE_READY);
  EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), 2);
}

TEST_F(FlashProgTest, StagesFollowTheInstalledFirmware) {
  const struct {
    std::wstring type;
    int appMode;
    std::wstring version;
    std::string release;
    unsigned stages;
  } cases[] = {
      {L"Varro", 1, L"cpufw: 2.1.0.0", "2.3.0.0", 1},  // new enough
      {L"Varro", 1, L"cpufw: 2.0.9.9", "2.2.0.0", 1},  // the file is not new
      {L"Varro", 1, L"cpufw: 2.0.9.9", "2.2.0.1", 2},
      {L"Varro", 1, L"", "2.3.0.0", 2},  // unknown: the careful way
      {L"Radori", 1, L"cpufw: 1.0.0.0", "2.3.0.0", 2},
      {UnitTypeNames[7], 1, L"cpufw: 1.0.0.0", "2.3.0.0", 2},
      {UnitTypeNames[5], 1, L"cpufw: 1.0.0.0", "2.3.0.0", 1},  // other types in one
      {L"Varro", 0, L"recovery: 1.2.0.99", "2.3.0.0", 2},      // recovery below 1.2.1
      {L"Varro", 0, L"recovery: 1.2.1.0, cpufw: 1.0.0.0", "2.3.0.0", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(CConversions::WideToUtf8Lenient(c.type + L" " + c.version) + " " + c.release);
    prog.reset();
    MakeUnit(c.type, c.appMode, c.version, L"A-3000" + std::to_wstring(++n));
    OpenDialog();
    ui.answers = {EPromptResult::No};
    Choose({folder.Write(
        "a.flash", FlashText(CConversions::WideToUtf8Lenient(c.type), c.release, {0x1000000, 0x1700000}))});
    EXPECT_EQ(prog->StageCount(), c.stages);
    EXPECT_TRUE(unit->programmed.empty()) << "No to the question programs nothing";
  }
}

TEST_F(FlashProgTest, RecoveryFirmwareUsesItsThresholdAndRestartsIntoTheApplication) {
  MakeUnit(L"Varro", 0, L"recovery: 1.2.0.0");
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("Varro", "1.0.0.0", {0x1000000, 0x1700000}))});
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes[0].text.find(L"WARNING"), std::wstring::npos) << "no version warning in recovery";
  EXPECT_EQ(prog->StageCount(), 1u) << "the file is not newer than 2.2";
  AckAll();
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_EQ(unit->commands.back(), "bootmode 0");
}

// A restarted unit may come back in another firmware, on that firmware's port, which only its
// discovery answer tells: the waiting dialog looks for it at every tick, whatever firmware it was
// last known in, also once it answered, until it is back; then it looks no more.
TEST_F(FlashProgTest, TheDialogLooksForARestartedUnitUntilItIsBack) {
  const struct {
    int appMode;
    std::wstring version;
    std::string restart;  // the command the restart question's OK sent
    int back;             // the state the unit comes back in
  } cases[] = {
      {1, L"cpufw: 2.0.9.9", "restart 0", USTATE_READY},
      {1, L"cpufw: 2.0.9.9", "restart 0", USTATE_RECOVERY},
      {0, L"recovery: 1.2.0.0", "bootmode 0", USTATE_READY},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restart + (c.back == USTATE_READY ? ", back ready" : ", back in recovery"));
    prog.reset();
    acked = 0;
    MakeUnit(L"Varro", c.appMode, c.version, L"A-4000" + std::to_wstring(++n));
    OpenDialog();
    Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", {0x1000000, 0x1700000}))});
    AckAll();  // the first stage, and OK to the restart question
    ASSERT_TRUE(prog->IsWaitingForRestart());
    EXPECT_EQ(unit->commands.back(), c.restart);
    int before = script->broadcasts;
    loop.Advance(3 * CFlashProg::kWatchdogMs);
    EXPECT_EQ(script->broadcasts - before, 3);

    // The unit answers, in the firmware it comes back in (an answer in its recovery firmware
    // connects it anew): the dialog looks on until its link reports it back.
    const std::wstring serial = device->serial;
    Discover(serial, L"198.51.100.30", c.back == USTATE_READY ? 1 : 0);
    before = script->broadcasts;
    loop.Advance(3 * CFlashProg::kWatchdogMs);
    EXPECT_EQ(script->broadcasts - before, 3);
    EXPECT_TRUE(prog->IsWaitingForRestart());
    prog->OnUnitEvent(USTATE_NOT_RESPONDING);
    prog->OnUnitEvent(c.back);
    EXPECT_FALSE(prog->IsWaitingForRestart()) << "back: the second stage starts";
    before = script->broadcasts;
    loop.Advance(3 * CFlashProg::kWatchdogMs);
    EXPECT_EQ(script->broadcasts, before);
  }
}

TEST_F(FlashProgTest, VersionWarningsAndTheUnverifiedNote) {
  const struct {
    std::string text;
    std::wstring expected;
  } cases[] = {
      {FlashText("Varro", "2.0.9.9", {0}), L"WARNING: This firmware is already installed.\n\r\n\r"},
      {FlashText("Varro", "2.0.9.8", {0}),
       L"WARNING: The selected firmware is older than the installed one."},
      {FlashText("", "", {0}),
       L"\n\rWARNING: It is not possible to verify that the selected flash file is valid for the "
       L"unit.\n\r\n\r"},
  };
  MakeUnit();
  for (const auto& c : cases) {
    prog.reset();
    ui.boxes.clear();
    OpenDialog();
    ui.answers = {EPromptResult::No};
    Choose({folder.Write("a.flash", c.text)});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find(c.expected), std::wstring::npos)
        << CConversions::WideToUtf8Lenient(ui.boxes[0].text);
    EXPECT_EQ(ui.boxes[0].buttons, EPromptButtons::YesNo);
    EXPECT_TRUE(unit->programmed.empty());
  }
  // Without a header the file is still programmed once the user agrees.
  prog.reset();
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("", "", {0, 16}))});
  AckAll();
  EXPECT_EQ(RecordsSent().size(), 2u);
}

TEST_F(FlashProgTest, ProgressEverySixtyFourRecordsAndAtTheEnd) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  OpenDialog();
  Choose({folder.Write("big.flash", FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 150)))});
  EXPECT_EQ(flashWindow.progressTexts,
            (std::vector<std::wstring>{L"0 of 0 records programmed", L"", L"0 of 150 records programmed"}));
  AckAll();
  EXPECT_EQ(flashWindow.progressTexts,
            (std::vector<std::wstring>{L"0 of 0 records programmed", L"", L"0 of 150 records programmed",
                                       L"64 of 150 records programmed", L"128 of 150 records programmed",
                                       L"150 of 150 records programmed"}));
  EXPECT_EQ(flashWindow.bars, (std::vector<int>{0, 0, 42, 85, 100}));
  EXPECT_EQ(RecordsSent().size(), 150u);
}

TEST_F(FlashProgTest, ThreeFilesAreCheckedFirstAndFollowEachOther) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  OpenDialog();
  const std::vector<std::string> paths = {
      folder.Write("one.flash", FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 3))),
      folder.Write("two.flash", FlashText("Rinta", "2.3.0.0", Addresses(0x1100000, 2))),
      folder.Write("three.flash", FlashText("Varro", "2.3.0.0", Addresses(0x1200000, 4)))};
  Choose(paths);
  ASSERT_EQ(ui.boxes.size(), 1u) << "one question for the selection";
  AckAll();
  std::vector<std::string> expected = Lines(Addresses(0x1000000, 3));
  for (auto& l : Lines(Addresses(0x1100000, 2))) expected.push_back(l);
  for (auto& l : Lines(Addresses(0x1200000, 4))) expected.push_back(l);
  EXPECT_EQ(RecordsSent(), expected);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, kCompleteText) << "the final question only after the last file";
  EXPECT_EQ(std::count(unit->commands.begin(), unit->commands.end(), "restart 0"), 1)
      << "no restart between the files";
  EXPECT_EQ(workDir, folder.path.string());
}

TEST_F(FlashProgTest, ABadFileAnywhereInTheSelectionSendsNothing) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  const std::string bad = Corrupt(FlashText("Varro", "2.3.0.0", Addresses(0x1100000, 3)), S3(0x1100010), 30);
  const std::string good = FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 3));
  const struct {
    std::string second;
    std::wstring message;
  } cases[] = {
      {bad, L"The firmware file \"two.flash\" cannot be used:\n\rline 4: checksum does not match."},
      {FlashText("Varro", "2.3.0.0", {}),
       L"The firmware file \"two.flash\" cannot be used:\n\rthe file holds no "},
      {FlashText(CConversions::WideToUtf8Lenient(UnitTypeNames[9]), "2.3.0.0", {0}),
       L"The flash file is not valid for this unit\n\rtwo.flash"},
  };
  for (const auto& c : cases) {
    prog.reset();
    ui.boxes.clear();
    OpenDialog();
    Choose({folder.Write("one.flash", good), folder.Write("two.flash", c.second),
            folder.Write("three.flash", good)});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text.substr(0, c.message.size()), c.message);
    EXPECT_TRUE(unit->programmed.empty());
    EXPECT_FALSE(prog->IsProgramming());
  }
  // A file that cannot be read goes to the file error box with its cause.
  prog.reset();
  ui.boxes.clear();
  OpenDialog();
  Choose({folder.Write("one.flash", good), (folder.path / "missing.flash").string()});
  ASSERT_EQ(fileErrors.size(), 1u);
  EXPECT_EQ(fileErrors[0].message, "The file could not be opened.\nFile not found.");
  EXPECT_EQ(fileErrors[0].code, 2u);
  EXPECT_TRUE(unit->programmed.empty());
}

// What is no firmware file to read (a pipe, a socket, a device, a folder, a file larger than a
// firmware file can be) goes to the file error box at once with its reason; nothing is programmed.
TEST_F(FlashProgTest, OnlyARegularFileOfAFirmwareFilesSizeIsRead) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  hostile::CFiles files;
  for (const hostile::SCase& c : hostile::kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = files.Make(c.kind, "flash", CFlashFile::kMaxFileBytes,
                                        FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 3)));
    ASSERT_FALSE(path.empty());
    prog.reset();
    ui.boxes.clear();
    fileErrors.clear();
    OpenDialog();
    Choose({path});
    if (c.err == 0) {
      EXPECT_TRUE(fileErrors.empty());
      ASSERT_EQ(ui.boxes.size(), 1u) << "the question before programming";
      continue;
    }
    EXPECT_EQ(fileErrors.size(), 1u);
    if (fileErrors.size() != 1u) continue;
    EXPECT_EQ(fileErrors[0].message, "The file could not be opened.");
    EXPECT_EQ(fileErrors[0].code, c.code);
    EXPECT_EQ(fileErrors[0].reason, c.reason);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(unit->programmed.empty());
  }
}

TEST_F(FlashProgTest, ATwoStageFileWithAnEmptyFirstStageIsRefused) {
  MakeUnit();  // 2.0.9.9: two stages for 2.3
  OpenDialog();
  Choose({folder.Write("high.flash", FlashText("Varro", "2.3.0.0", Addresses(0x1700000, 3)))});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find(L"no record for the unit's first update stage"), std::wstring::npos);
  EXPECT_TRUE(unit->programmed.empty());

  // Nothing at or above the split: one stage, no restart in between.
  prog.reset();
  ui.boxes.clear();
  OpenDialog();
  Choose({folder.Write("low.flash", FlashText("Varro", "2.3.0.0", Addresses(0x1000000, 3)))});
  EXPECT_EQ(prog->StageCount(), 1u);
  AckAll();
  EXPECT_EQ(ui.boxes.back().text, kCompleteText);
}

TEST_F(FlashProgTest, AFailedAcknowledgementEndsTheStage) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 10)))});
  AckAll(4);  // start and three records acknowledged
  ASSERT_EQ(unit->programmed.back().substr(0, 1), "1");
  unit->progress->OnFlashProgress(true, 1);
  loop.RunPending();
  EXPECT_EQ(unit->programmed.back(), "2");
  EXPECT_EQ(ui.boxes.back().text, L"Programming failed.");
  EXPECT_EQ(ui.boxes.back().icon, EPromptIcon::Error);
  EXPECT_FALSE(prog->IsProgramming());
  EXPECT_TRUE(flashWindow.enabled[IDC_FLASH_FILE]);
  // The end's acknowledgement neither goes on nor offers a restart.
  const std::size_t boxes = ui.boxes.size(), sent = unit->programmed.size();
  unit->progress->OnFlashProgress(false, 2);
  loop.RunPending();
  EXPECT_EQ(ui.boxes.size(), boxes);
  EXPECT_EQ(unit->programmed.size(), sent);
  EXPECT_TRUE(unit->commands.empty() || unit->commands.back().rfind("restart", 0) != 0);
}

// A unit's report arrives from inside the read of its link, which has to go on while the user reads
// a box: the boxes that follow a report open once the report's call has returned, and OK then
// restarts the unit, or says that it could not and leaves the dialog open, as Cancel does. A stage's end
// counts once, while it is awaited: the unit's repeat of the first stage's end, before its question opens or
// while it is open, neither completes the update nor closes the dialog.
TEST_F(FlashProgTest, BoxesThatFollowAUnitsReportOpenAfterIt) {
  const std::wstring kNoRestart = L"Error restarting unit";
  const std::wstring kOld = L"cpufw: 2.0.9.9", kNew = L"cpufw: 2.2.0.0";  // two stages, one
  const std::vector<unsigned> kTwoStages = {0x1000000, 0x1700000};
  // When the unit reports a stage's end a second time: never, before the box that follows the first
  // opens, or while it is open.
  enum ERepeat { kNoRepeat, kBeforeBox, kUnderBox };
  const struct {
    const char* name;
    std::wstring version;  // installed
    std::vector<unsigned> addresses;
    bool failed;  // the unit reports a failed record instead of the stage's end
    HRESULT restart;
    std::vector<std::wstring> boxes;
    int restarts;  // restart requests sent
    bool closes;   // the dialog ends
    ERepeat repeat = kNoRepeat;
  } cases[] = {
      {"final question", kNew, Addresses(0, 3), false, S_OK, {kCompleteText}, 1, true},
      {"first of two stages", kOld, kTwoStages, false, S_OK, {kNotCompleteText}, 1, false},
      {"no restart", kNew, Addresses(0, 3), false, E_FAIL, {kCompleteText, kNoRestart}, 1, false},
      {"failed record", kNew, Addresses(0, 3), true, S_OK, {L"Programming failed."}, 0, false},
      {"first end again", kOld, kTwoStages, false, S_OK, {kNotCompleteText}, 1, false, kBeforeBox},
      {"first end again, box open", kOld, kTwoStages, false, S_OK, {kNotCompleteText}, 1, false, kUnderBox},
      {"last end again, box open", kNew, Addresses(0, 3), false, S_OK, {kCompleteText}, 1, true, kUnderBox},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prog.reset();
    ui.boxes.clear();
    ui.whileOpen = nullptr;
    flashWindow.ended = -1;
    acked = 0;
    MakeUnit(L"Varro", 1, c.version, L"A-4000" + std::to_wstring(++n));
    unit->results["restart"] = c.restart;
    OpenDialog();
    Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", c.addresses))});
    ui.boxes.clear();
    if (c.failed) {
      AckAll(2);
      unit->progress->OnFlashProgress(true, 1);
    } else {
      AckUpToTheEnd();
      ASSERT_EQ(acked + 1, unit->programmed.size());
      unit->progress->OnFlashProgress(false, 2);
      if (c.repeat == kBeforeBox) unit->progress->OnFlashProgress(false, 2);
      if (c.repeat == kUnderBox) {
        ui.whileOpen = [&](const FakeDialogUi::SBox&) {
          ui.whileOpen = nullptr;
          unit->progress->OnFlashProgress(false, 2);
          loop.RunPending();
        };
      }
    }
    EXPECT_TRUE(ui.boxes.empty()) << "no box inside the report";
    loop.RunPending();
    std::vector<std::wstring> boxes;
    for (const auto& b : ui.boxes) boxes.push_back(b.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(std::count(unit->commands.begin(), unit->commands.end(), "restart 0"), c.restarts);
    EXPECT_EQ(flashWindow.ended == IDC_FLASH_CANCEL, c.closes);
    EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "2"), 1) << "the stage ended once";
    if (c.closes || c.failed || c.restart != S_OK) continue;
    EXPECT_TRUE(prog->IsWaitingForRestart()) << "the second stage waits for the unit";
    EXPECT_EQ(prog->CurrentStage(), 1u);
  }
  ui.whileOpen = nullptr;

  // A box still to open when the dialog goes away opens no more.
  prog.reset();
  ui.boxes.clear();
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0", L"A-40009");
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 2)))});
  ui.boxes.clear();
  acked = 0;
  AckUpToTheEnd();
  unit->progress->OnFlashProgress(false, 2);
  prog.reset();
  loop.RunPending();
  EXPECT_TRUE(ui.boxes.empty());

  // The second stage that cannot start when the unit is back is reported after the state report.
  MakeUnit(L"Varro", 1, L"cpufw: 2.0.9.9", L"A-40010");
  Open();
  OpenDialog();
  list->SetOpenFirmwareUpdate(prog.get());
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", {0x1000000, 0x1700000}))});
  acked = 0;
  AckAll();
  ASSERT_TRUE(prog->IsWaitingForRestart());
  loop.Advance(2 * CFlashProg::kWatchdogMs);  // a look the unit does not answer: it went
  unit->results["program"] = E_ACCESSDENIED;
  list->OnUnitStateChanged(L"A-40010", USTATE_READY);
  EXPECT_TRUE(fileErrors.empty()) << "no box inside the report";
  loop.RunPending();
  ASSERT_EQ(fileErrors.size(), 1u);
  EXPECT_EQ(fileErrors[0].message, "Programming failed.");
  EXPECT_FALSE(prog->IsProgramming());
}

TEST_F(FlashProgTest, TheSixthSilentTickTimesOut) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 10)))});
  AckAll(2);
  loop.Advance(5 * CFlashProg::kWatchdogMs);
  EXPECT_EQ(prog->Watchdog(), 5u);
  unit->progress->OnFlashProgress(false, 1);  // an acknowledgement starts the count again
  acked = unit->programmed.size();
  EXPECT_EQ(prog->Watchdog(), 0u);
  loop.Advance(5 * CFlashProg::kWatchdogMs);
  EXPECT_TRUE(prog->IsProgramming());
  EXPECT_FALSE(AskedContaining(L"timed out"));
  loop.Advance(CFlashProg::kWatchdogMs);
  EXPECT_EQ(ui.boxes.back().text,
            L"Programming timed out.\n\rPlease check connections and power to the unit.");
  EXPECT_EQ(unit->programmed.back(), "2");
  EXPECT_FALSE(prog->IsProgramming());
  const std::size_t boxes = ui.boxes.size();
  loop.Advance(10 * CFlashProg::kWatchdogMs);
  EXPECT_EQ(ui.boxes.size(), boxes) << "one time-out message";
}

TEST_F(FlashProgTest, ANotRespondingBlipDuringATransferRestartsNothing) {
  MakeUnit();
  Open();
  OpenDialog();
  list->SetOpenFirmwareUpdate(prog.get());
  Choose(
      {folder.Write("a.flash", FlashText("Varro", "2.3.0.0", {0x1000000, 0x1000010, 0x1700000, 0x1700010}))});
  AckAll();  // first stage, restart question answered OK
  ASSERT_TRUE(prog->IsWaitingForRestart());
  loop.Advance(2 * CFlashProg::kWatchdogMs);  // a look the unit does not answer: it went
  list->OnUnitStateChanged(L"A-20001", USTATE_READY);
  AckAll(2);  // start and the first record of the second stage
  ASSERT_TRUE(prog->IsProgramming());
  const std::size_t starts = std::count(unit->programmed.begin(), unit->programmed.end(), "0");
  list->OnUnitStateChanged(L"A-20001", USTATE_NOT_RESPONDING);
  list->OnUnitStateChanged(L"A-20001", USTATE_READY);
  EXPECT_EQ(static_cast<std::size_t>(std::count(unit->programmed.begin(), unit->programmed.end(), "0")),
            starts);
  AckAll();
  EXPECT_EQ(RecordsSent(), Lines({0x1000000, 0x1000010, 0x1700000, 0x1700010}));
}

TEST_F(FlashProgTest, CancelWhileProgrammingAsksAndEndsTheStage) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 10)))});
  AckAll(3);
  ui.answers = {EPromptResult::No};
  prog->OnCancel();
  EXPECT_EQ(ui.boxes.back().icon, EPromptIcon::Warning);
  EXPECT_TRUE(ui.boxes.back().defaultNo);
  EXPECT_EQ(flashWindow.ended, -1);
  EXPECT_TRUE(prog->IsProgramming());

  // While the question is open the unit keeps acknowledging.
  ui.whileOpen = [this](const dialog_test::FakeDialogUi::SBox&) {
    ui.whileOpen = nullptr;
    AckAll(2);
  };
  const std::size_t before = RecordsSent().size();
  prog->OnCancel();
  EXPECT_EQ(RecordsSent().size(), before + 2);
  EXPECT_EQ(unit->programmed.back(), "2");
  EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL);
  EXPECT_EQ(unit->progress, nullptr);
  EXPECT_GE(unit->progressCleared, 1);
}

constexpr const wchar_t* kInterruptText =
    L"You are about to interrupt the firmware update process.\n\rThis can leave the unit in a non-functional "
    L"state.\n\r\n\rAre you sure you want to continue?";

// The restart question between two stages and the unit's restart. Cancel leaves the dialog open,
// and its "please wait" true: the update goes on after a restart of the unit by any means, as it
// does after OK. A restart counts from the end of the first stage on, whenever it happens, also
// while the question is still open; a unit that never went away was not restarted. The unit may
// come back in either firmware, whichever it left in, and gets its next stage in the one it runs.
// After OK the link's own close says nothing: the unit counts as gone on a look it did not answer,
// or on its return in the other firmware than it left. While it is away, or no sign has come yet
// after OK, it is looked for.
TEST_F(FlashProgTest, CancelOnTheRestartQuestionWaitsForARestartByOtherMeans) {
  constexpr int kAway = USTATE_NOT_RESPONDING, kReady = USTATE_READY, kRecovery = USTATE_RECOVERY,
                kRestarting = USTATE_RESTARTING;
  const struct {
    const char* name;
    int appMode;
    EPromptResult restart;     // the answer to the restart question
    std::vector<int> whileAsked;  // the unit's reports while the question is open
    std::vector<int> after;       // and after it: the next stage starts on the last one
    int looks;                    // discovery broadcasts in three ticks after the first of those
  } cases[] = {
      {"application, restarted after Cancel", 1, EPromptResult::Cancel, {}, {kAway, kReady}, 3},
      {"application, restarted after Cancel, back in recovery", 1, EPromptResult::Cancel, {}, {kAway, kRecovery}, 3},
      {"recovery, restarted after Cancel, back in recovery", 0, EPromptResult::Cancel, {}, {kAway, kRecovery}, 3},
      {"recovery, restarted after Cancel, back in application", 0, EPromptResult::Cancel, {}, {kAway, kReady}, 3},
      {"application, restarted while asked", 1, EPromptResult::Cancel, {kAway, kReady}, {}, 0},
      {"application, restarted while asked, back in recovery", 1, EPromptResult::Cancel, {kAway, kRecovery}, {}, 0},
      {"recovery, restarted while asked", 0, EPromptResult::Cancel, {kAway, kRecovery}, {}, 0},
      {"recovery, away while asked, back after Cancel", 0, EPromptResult::Cancel, {kAway}, {kRecovery}, 0},
      {"application, back while asked, then OK", 1, EPromptResult::Ok, {kAway, kReady}, {kAway, kReady}, 3},
      {"application, OK, back in recovery", 1, EPromptResult::Ok, {}, {kAway, kRecovery}, 3},
      {"application, OK, recovery at once: not the firmware it left", 1, EPromptResult::Ok, {}, {kRecovery}, 0},
      {"recovery, OK, back in recovery", 0, EPromptResult::Ok, {}, {kAway, kRecovery}, 3},
      {"recovery, OK: recovery before it went away is not its return", 0, EPromptResult::Ok, {},
       {kRecovery, kAway, kReady}, 3},
      {"recovery, OK, restarting, back in recovery", 0, EPromptResult::Ok, {}, {kRestarting, kRecovery}, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    acked = 0;
    flashWindow.ended = -1;
    MakeUnit(L"Varro", c.appMode, c.appMode ? L"cpufw: 2.0.9.9" : L"recovery: 1.2.0.0",
             L"A-5000" + std::to_wstring(++n));
    Open();
    OpenDialog();
    list->SetOpenFirmwareUpdate(prog.get());
    const std::string path = folder.Write("a.flash", FlashText("Varro", "2.3.0.0", {0x1000000, 0x1700000}));
    ui.answers = {EPromptResult::Yes, c.restart};  // program; now or not
    ui.whileOpen = [&](const FakeDialogUi::SBox& box) {
      if (box.text != kNotCompleteText) return;
      for (int state : c.whileAsked) list->OnUnitStateChanged(device->serial, state);
      EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), 1)
          << "nothing starts under the question";
    };
    Choose({path});
    AckAll();
    ui.whileOpen = nullptr;
    ASSERT_TRUE(Asked(kNotCompleteText));
    const auto restarts = std::count_if(unit->commands.begin(), unit->commands.end(), [](const std::string& cmd) {
      return cmd.rfind("restart", 0) == 0 || cmd.rfind("bootmode", 0) == 0;
    });
    if (c.after.empty()) {
      // Restarted and back before Cancel: the second stage followed at once, and the final
      // question's OK is the only restart.
      EXPECT_EQ(restarts, 1);
      EXPECT_FALSE(prog->IsWaitingForRestart());
    } else {
      EXPECT_EQ(restarts, c.restart == EPromptResult::Ok ? 1 : 0) << "only OK restarts the unit";
      EXPECT_EQ(flashWindow.ended, -1) << "the dialog stays open";
      EXPECT_EQ(flashWindow.progressTexts.back(), kContinueText);
      EXPECT_TRUE(prog->IsWaitingForRestart());
      const int before = script->broadcasts;
      if (c.whileAsked.empty() && c.restart == EPromptResult::Cancel) {
        // The unit is still there: the dialog neither looks for it nor takes its reports as a
        // restart.
        loop.Advance(3 * CFlashProg::kWatchdogMs);
        EXPECT_EQ(script->broadcasts, before);
        list->OnUnitStateChanged(device->serial, c.appMode ? kReady : kRecovery);
        list->OnUnitStateChanged(device->serial, kReady);
        EXPECT_TRUE(prog->IsWaitingForRestart()) << "never went away";
      }
      for (std::size_t i = 0; i < c.after.size(); ++i) {
        EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), 1);
        EXPECT_TRUE(prog->IsWaitingForRestart());
        list->OnUnitStateChanged(device->serial, c.after[i]);
        if (i == 0) {
          loop.Advance(3 * CFlashProg::kWatchdogMs);
          EXPECT_EQ(script->broadcasts - before, c.looks) << "looks for the unit while it is away";
        }
      }
      EXPECT_FALSE(prog->IsWaitingForRestart());
    }
    AckAll();
    EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), 2);
    EXPECT_EQ(RecordsSent(), Lines({0x1000000, 0x1700000}));
    EXPECT_EQ(ui.boxes.back().text, kCompleteText);
    EXPECT_EQ(flashWindow.bars.back(), 100);
    EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL);
  }
}

// Cancel while the dialog waits between the stages (after OK or after Cancel on the restart
// question) asks as it does during a stage: No keeps waiting, Yes ends the dialog with the unit
// holding its first stage. Where nothing runs, or the update is complete, Cancel closes at once.
TEST_F(FlashProgTest, CancelWhileWaitingBetweenTheStagesAsksFirst) {
  const struct {
    const char* name;
    EPromptResult restart;  // the answer to the restart question
    EPromptResult interrupt;
  } cases[] = {
      {"after OK, No", EPromptResult::Ok, EPromptResult::No},
      {"after OK, Yes", EPromptResult::Ok, EPromptResult::Yes},
      {"after Cancel, No", EPromptResult::Cancel, EPromptResult::No},
      {"after Cancel, Yes", EPromptResult::Cancel, EPromptResult::Yes},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    acked = 0;
    flashWindow.ended = -1;
    MakeUnit(L"Varro", 1, L"cpufw: 2.0.9.9", L"A-6000" + std::to_wstring(++n));
    Open();
    OpenDialog();
    list->SetOpenFirmwareUpdate(prog.get());
    ui.answers = {EPromptResult::Yes, c.restart};
    Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", {0x1000000, 0x1700000}))});
    AckAll();
    ASSERT_TRUE(prog->IsWaitingForRestart());
    const std::size_t boxes = ui.boxes.size();

    ui.answers = {c.interrupt};
    prog->OnCancel();
    ASSERT_EQ(ui.boxes.size(), boxes + 1);
    EXPECT_EQ(ui.boxes.back().text, kInterruptText);
    EXPECT_EQ(ui.boxes.back().buttons, EPromptButtons::YesNo);
    EXPECT_EQ(ui.boxes.back().icon, EPromptIcon::Warning);
    EXPECT_TRUE(ui.boxes.back().defaultNo);
    if (c.interrupt == EPromptResult::No) {
      EXPECT_EQ(flashWindow.ended, -1);
      EXPECT_TRUE(prog->IsWaitingForRestart());
      EXPECT_EQ(unit->progress, prog.get());
      loop.Advance(2 * CFlashProg::kWatchdogMs);  // after OK: a look the unit does not answer
      list->OnUnitStateChanged(device->serial, USTATE_NOT_RESPONDING);
      list->OnUnitStateChanged(device->serial, USTATE_READY);
      AckAll();
      EXPECT_EQ(RecordsSent(), Lines({0x1000000, 0x1700000})) << "the update goes on";
      EXPECT_EQ(ui.boxes.back().text, kCompleteText);
      continue;
    }
    EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL);
    EXPECT_EQ(unit->progress, nullptr);
    EXPECT_FALSE(prog->IsWaitingForRestart());
    const int broadcasts = script->broadcasts;
    loop.Advance(3 * CFlashProg::kWatchdogMs);
    EXPECT_EQ(script->broadcasts, broadcasts) << "the watchdog is gone";
    list->OnUnitStateChanged(device->serial, USTATE_NOT_RESPONDING);
    list->OnUnitStateChanged(device->serial, USTATE_READY);
    EXPECT_EQ(RecordsSent(), Lines({0x1000000})) << "the unit keeps its first stage only";
    EXPECT_EQ(ui.boxes.size(), boxes + 1);
  }

  // The complete update: Cancel on the final question leaves the dialog open; Cancel then closes it.
  NextCase();
  acked = 0;
  flashWindow.ended = -1;
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0", L"A-60009");
  OpenDialog();
  ui.answers = {EPromptResult::Yes, EPromptResult::Cancel};
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 3)))});
  AckAll();
  ASSERT_EQ(ui.boxes.back().text, kCompleteText);
  EXPECT_EQ(flashWindow.ended, -1);
  prog->OnCancel();
  EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL);
  EXPECT_EQ(ui.boxes.back().text, kCompleteText) << "nothing asked";
}

// The program ends with the dialog open: it closes the box that is open as its close button would,
// then the dialog, and none of that is an answer. Nothing starts, restarts or opens from then on,
// whatever the unit reports; a stage that runs is ended with its end sent, as a Yes to the
// interrupt question ends it, and the unit keeps the stages it has.
TEST_F(FlashProgTest, AnEndingProgramStartsNoStage) {
  constexpr int kAway = USTATE_NOT_RESPONDING, kReady = USTATE_READY;
  enum EWhen {
    kRestartQuestion,    // the restart question between the stages is open
    kInterruptQuestion,  // the interrupt question is open (Cancel pressed)
    kCompleteQuestion,   // "Firmware update complete..." is open
    kNoBox,              // nothing is open: the dialog is ended from outside
  };
  const struct {
    const char* name;
    EWhen when;
    bool waiting;               // the dialog waits between the stages (Cancel on the restart question)
    std::vector<int> beforeEnd;  // the unit's reports before the end comes
    std::vector<int> afterEnd;   // and after it, before the dialog has gone
    bool ackAfterEnd;           // the unit acknowledges a record after the end came
    int starts;                 // stage starts the unit got in all
    bool stageEnded;            // the last thing the unit got is a stage's end
  } cases[] = {
      {"restart question, the unit restarted and back under it", kRestartQuestion, false, {kAway, kReady}, {}, false,
       1, true},
      {"restart question, the unit back after the end came", kRestartQuestion, false, {kAway}, {kReady}, false, 1,
       true},
      {"interrupt question during the first stage", kInterruptQuestion, false, {}, {}, false, 1, true},
      {"interrupt question during the first stage, acknowledged after the end", kInterruptQuestion, false, {}, {},
       true, 1, true},
      {"interrupt question while waiting, the unit back after the end came", kInterruptQuestion, true, {kAway},
       {kReady}, false, 1, true},
      {"interrupt question while waiting, the unit back before the end", kInterruptQuestion, true,
       {kAway, kReady}, {}, false, 1, true},
      {"the final question", kCompleteQuestion, false, {}, {}, false, 2, true},
      {"no box, a stage runs", kNoBox, false, {}, {}, false, 1, true},
      {"no box, a stage runs and is acknowledged after the end", kNoBox, false, {}, {}, true, 1, true},
      {"no box, waiting, the unit back after the end came", kNoBox, true, {kAway}, {kReady}, false, 1, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    ui.whileOpen = nullptr;
    acked = 0;
    flashWindow.ended = -1;
    bool ending = false;
    env.programEnding = [&ending] { return ending; };
    flashWindow.ui = &ui;
    flashWindow.boxesOpenAtEnd = 0;
    MakeUnit(L"Varro", 1, L"cpufw: 2.0.9.9", L"A-8000" + std::to_wstring(++n));
    Open();
    OpenDialog();
    list->SetOpenFirmwareUpdate(prog.get());
    const std::vector<unsigned> addresses = {0x1000000, 0x1000010, 0x1000020, 0x1700000, 0x1700010};
    const std::string path = folder.Write("a.flash", FlashText("Varro", "2.3.0.0", addresses));
    auto report = [&](const std::vector<int>& states) {
      for (int state : states) list->OnUnitStateChanged(device->serial, state);
    };
    // The end as the program's end brings it: the box open is closed as its close button would.
    std::size_t boxesAtEnd = 0;
    auto end = [&] {
      report(c.beforeEnd);
      ending = true;
      boxesAtEnd = ui.boxes.size();
      report(c.afterEnd);
      if (c.ackAfterEnd) AckAll(1);
      ui.CloseMessageBox();
    };
    const wchar_t* question = c.when == kRestartQuestion    ? kNotCompleteText
                              : c.when == kInterruptQuestion ? kInterruptText
                              : c.when == kCompleteQuestion  ? kCompleteText
                                                             : L"";
    ui.whileOpen = [&](const FakeDialogUi::SBox& box) {
      if (box.text == question) end();
    };
    if (c.when == kCompleteQuestion) {
      ui.answers = {EPromptResult::Yes, EPromptResult::Cancel};
      Choose({path});
      AckAll();
      report({kAway, kReady});
      AckAll();
    } else if (c.waiting) {
      ui.answers = {EPromptResult::Yes, EPromptResult::Cancel};
      Choose({path});
      AckAll();
      ASSERT_TRUE(prog->IsWaitingForRestart());
    } else {
      ui.answers = {EPromptResult::Yes};
      Choose({path});
      if (c.when == kRestartQuestion)
        AckAll();
      else
        AckAll(2);  // the start and the first record
    }
    if (c.when == kInterruptQuestion) prog->OnCancel();
    if (c.when == kNoBox) {
      // The end reaches the dialog itself, and then the program ends it without its Cancel.
      end();
      prog->EndWithProgram();
    }
    loop.RunPending();
    ASSERT_TRUE(ending) << "the end came";
    EXPECT_EQ(flashWindow.ended, IDC_FLASH_CANCEL) << "the dialog is closed";
    EXPECT_EQ(flashWindow.boxesOpenAtEnd, 0u) << "ended under its own box";
    EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), c.starts);
    EXPECT_EQ(unit->programmed.back() == "2", c.stageEnded);
    EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "2"), c.starts) << "each stage ended once";
    const auto restarts = std::count_if(unit->commands.begin(), unit->commands.end(), [](const std::string& cmd) {
      return cmd.rfind("restart", 0) == 0 || cmd.rfind("bootmode", 0) == 0;
    });
    EXPECT_EQ(restarts, 0) << "nothing restarted";
    EXPECT_EQ(ui.boxes.size(), boxesAtEnd) << "a box opened after the end";
    EXPECT_EQ(unit->progress, nullptr);

    // The unit reports on, acknowledges and the watchdog ticks: nothing more goes out.
    const std::size_t sent = unit->programmed.size(), boxes = ui.boxes.size();
    report({kAway, kReady});
    loop.Advance(3 * CFlashProg::kWatchdogMs);
    prog->EndWithProgram();
    EXPECT_EQ(unit->programmed.size(), sent);
    EXPECT_EQ(ui.boxes.size(), boxes);
  }
}

// The interrupt question is answered before anything goes on: while it is open the stage being
// written goes on to its end (or fails, or times out), and the unit may come back from its restart,
// but nothing starts, restarts or opens on it. No then goes on with what waited (the restart
// question, the next stage, the next file, the failure's box); Yes ends the update where it stands,
// tells what went wrong meanwhile, and where the update went on unseen, where the unit stands.
TEST_F(FlashProgTest, TheInterruptQuestionIsAnsweredBeforeAnythingGoesOn) {
  constexpr int kAway = USTATE_NOT_RESPONDING, kReady = USTATE_READY;
  // kFinishedThenFailed: the stage finishes, and then the unit reports a failure of the run.
  enum EUnder { kFinished, kFailed, kTimedOut, kBack, kFinishedThenFailed };
  const std::wstring kOld = L"cpufw: 2.0.9.9", kNew = L"cpufw: 2.2.0.0";  // two stages, one
  const std::vector<unsigned> kTwo = {0x1000000, 0x1000010, 0x1700000}, kOne = Addresses(0, 6);
  const std::wstring kInterrupted = L"The firmware update has been interrupted.\n\r\n\rThe unit holds ";
  const struct {
    const char* name;
    std::wstring version;
    std::vector<std::vector<unsigned>> files;
    EUnder under;  // what happens while the question is open
    EPromptResult answer;
    std::vector<std::wstring> after;  // the boxes after the question (their beginnings)
    bool ends;                        // the dialog ends
    int starts;                       // stage starts the unit got in all
    int restarts;
  } cases[] = {
      {"last stage finished, No", kNew, {kOne}, kFinished, EPromptResult::No, {kCompleteText}, true, 1, 1},
      {"last stage finished, Yes",
       kNew,
       {kOne},
       kFinished,
       EPromptResult::Yes,
       {kInterrupted + L"the whole update, but has not been restarted."},
       true,
       1,
       0},
      {"first of two finished, No",
       kOld,
       {kTwo},
       kFinished,
       EPromptResult::No,
       {kNotCompleteText},
       false,
       1,
       1},
      {"first of two finished, Yes",
       kOld,
       {kTwo},
       kFinished,
       EPromptResult::Yes,
       {kInterrupted + L"the first of the two update stages. The update is not complete."},
       true,
       1,
       0},
      {"first of two files finished, No",
       kNew,
       {kOne, Addresses(0x1100000, 2)},
       kFinished,
       EPromptResult::No,
       {},
       false,
       2,
       0},
      {"first of two files finished, Yes",
       kNew,
       {kOne, Addresses(0x1100000, 2)},
       kFinished,
       EPromptResult::Yes,
       {kInterrupted + L"1 of the 2 files. The update is not complete."},
       true,
       1,
       0},
      {"failed, No", kNew, {kOne}, kFailed, EPromptResult::No, {L"Programming failed."}, false, 1, 0},
      {"failed, Yes", kNew, {kOne}, kFailed, EPromptResult::Yes, {L"Programming failed."}, true, 1, 0},
      {"timed out, Yes",
       kNew,
       {kOne},
       kTimedOut,
       EPromptResult::Yes,
       {L"Programming timed out."},
       true,
       1,
       0},
      // The failure ends the run: the restart question or the next file that waited for the answer
      // is of a run that is over, and neither is shown nor started; the failure is told.
      {"first of two finished, then failed, No",
       kOld,
       {kTwo},
       kFinishedThenFailed,
       EPromptResult::No,
       {L"Programming failed."},
       false,
       1,
       0},
      {"first of two finished, then failed, Yes",
       kOld,
       {kTwo},
       kFinishedThenFailed,
       EPromptResult::Yes,
       {L"Programming failed."},
       true,
       1,
       0},
      {"last stage finished, then failed, No",
       kNew,
       {kOne},
       kFinishedThenFailed,
       EPromptResult::No,
       {L"Programming failed."},
       false,
       1,
       0},
      {"first of two files finished, then failed, No",
       kNew,
       {kOne, Addresses(0x1100000, 2)},
       kFinishedThenFailed,
       EPromptResult::No,
       {L"Programming failed."},
       false,
       1,
       0},
      {"back while waiting, No", kOld, {kTwo}, kBack, EPromptResult::No, {}, false, 2, 0},
      {"back while waiting, Yes",
       kOld,
       {kTwo},
       kBack,
       EPromptResult::Yes,
       {kInterrupted + L"the first of the two update stages. The update is not complete."},
       true,
       1,
       0},
  };
  auto count = [&](const std::string& what) {
    return static_cast<int>(std::count(unit->programmed.begin(), unit->programmed.end(), what));
  };
  auto restarts = [&] {
    return static_cast<int>(
        std::count_if(unit->commands.begin(), unit->commands.end(), [](const std::string& cmd) {
          return cmd.rfind("restart", 0) == 0 || cmd.rfind("bootmode", 0) == 0;
        }));
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    ui.whileOpen = nullptr;
    acked = 0;
    flashWindow.ended = -1;
    MakeUnit(L"Varro", 1, c.version, L"A-7000" + std::to_wstring(++n));
    Open();
    OpenDialog();
    list->SetOpenFirmwareUpdate(prog.get());
    std::vector<std::string> paths;
    for (const auto& addresses : c.files)
      paths.push_back(folder.Write("f" + std::to_string(paths.size()) + ".flash",
                                   FlashText("Varro", "2.3.0.0", addresses)));
    if (c.under == kBack) {
      ui.answers = {EPromptResult::Yes, EPromptResult::Cancel};  // program; no restart now
      Choose(paths);
      AckAll();
      ASSERT_TRUE(prog->IsWaitingForRestart());
    } else {
      Choose(paths);
      AckAll(2);  // the start and the first record
      ASSERT_TRUE(prog->IsProgramming());
    }
    const std::size_t question = ui.boxes.size();
    const int startsBefore = count("0"), restartsBefore = restarts();
    bool openedOnIt = true, closedUnder = true, startedUnder = true, stageEnded = false;
    ui.answers = {c.answer};
    ui.whileOpen = [&](const FakeDialogUi::SBox& box) {
      if (box.text != kInterruptText) return;
      if (c.under == kFinished || c.under == kFinishedThenFailed) AckAll();
      if (c.under == kFailed || c.under == kFinishedThenFailed) unit->progress->OnFlashProgress(true, 1);
      if (c.under == kTimedOut) loop.Advance((CFlashProg::kWatchdogLimit + 1) * CFlashProg::kWatchdogMs);
      if (c.under == kBack)
        for (int state : {kAway, kReady}) list->OnUnitStateChanged(device->serial, state);
      loop.RunPending();
      loop.Advance(2 * CFlashProg::kWatchdogMs);
      openedOnIt = ui.boxes.size() != question + 1;
      closedUnder = ui.InnermostClosed();
      startedUnder = count("0") != startsBefore || restarts() != restartsBefore;
      stageEnded = unit->programmed.back() == "2";
    };
    prog->OnCancel();
    ui.whileOpen = nullptr;
    loop.RunPending();
    ASSERT_GT(ui.boxes.size(), question);
    EXPECT_EQ(ui.boxes[question].text, kInterruptText);
    EXPECT_FALSE(openedOnIt) << "a box opened on the question";
    EXPECT_FALSE(closedUnder) << "the question was closed before its answer";
    EXPECT_FALSE(startedUnder) << "a stage started or the unit was restarted under the question";
    if (c.under != kBack) EXPECT_TRUE(stageEnded) << "the stage under way got its end";
    std::vector<std::wstring> after;
    for (std::size_t i = question + 1; i < ui.boxes.size(); ++i) {
      const auto& b = ui.boxes[i];
      EXPECT_EQ(b.under, 0u) << "opened on another box";
      const auto expected = std::find_if(c.after.begin(), c.after.end(),
                                         [&](const std::wstring& e) { return b.text.rfind(e, 0) == 0; });
      after.push_back(expected != c.after.end() ? *expected : b.text);
    }
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(flashWindow.ended == IDC_FLASH_CANCEL, c.ends);
    EXPECT_EQ(count("0"), c.starts);
    EXPECT_EQ(restarts(), c.restarts);
    EXPECT_EQ(count("2"), c.starts - (prog->IsProgramming() ? 1 : 0)) << "each stage ended once";
  }
}

// A failure the unit reports after a stage's end ends the run. The restart question of that run is
// then of a run that is over: one that waits to open (behind the report that ended the stage) does
// not open, and one open when the failure comes restarts nothing on its OK. The failure is told,
// and the dialog stays open for another selection.
TEST_F(FlashProgTest, AFailureAfterAStageEndedLeavesItsRestartQuestionWithoutEffect) {
  enum EWhen {
    kBehindTheReport,  // before the question, which follows the stage's end, has opened
    kQuestionOpen,     // while the question is open
  };
  const std::wstring kOld = L"cpufw: 2.0.9.9", kNew = L"cpufw: 2.2.0.0";  // two stages, one
  const struct {
    const char* name;
    std::wstring version;
    std::vector<unsigned> addresses;
    EWhen when;
    std::vector<std::wstring> boxes;  // every box after the Yes to programming
  } cases[] = {
      {"first of two, behind the report", kOld, {0x1000000, 0x1000010, 0x1700000}, kBehindTheReport,
       {L"Programming failed."}},
      {"first of two, question open", kOld, {0x1000000, 0x1000010, 0x1700000}, kQuestionOpen,
       {kNotCompleteText, L"Programming failed."}},
      {"last stage, behind the report", kNew, Addresses(0, 4), kBehindTheReport, {L"Programming failed."}},
      {"last stage, question open", kNew, Addresses(0, 4), kQuestionOpen, {kCompleteText, L"Programming failed."}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    ui.whileOpen = nullptr;
    acked = 0;
    flashWindow.ended = -1;
    MakeUnit(L"Varro", 1, c.version, L"A-7100" + std::to_wstring(++n));
    OpenDialog();
    Choose({folder.Write("f.flash", FlashText("Varro", "2.3.0.0", c.addresses))});
    ASSERT_EQ(ui.boxes.size(), 1u);
    AckUpToTheEnd();
    ASSERT_FALSE(prog->IsProgramming());
    ui.whileOpen = [&](const FakeDialogUi::SBox& box) {
      if (c.when != kQuestionOpen || (box.text != kNotCompleteText && box.text != kCompleteText)) return;
      unit->progress->OnFlashProgress(true, 2);
      loop.RunPending();
    };
    ui.answers = {EPromptResult::Ok};
    // The stage's end acknowledged: the question follows once the report has returned.
    unit->progress->OnFlashProgress(false, 2);
    if (c.when == kBehindTheReport) unit->progress->OnFlashProgress(true, 2);
    loop.RunPending();
    ui.whileOpen = nullptr;
    std::vector<std::wstring> after;
    for (std::size_t i = 1; i < ui.boxes.size(); ++i) after.push_back(ui.boxes[i].text);
    EXPECT_EQ(after, c.boxes);
    EXPECT_EQ(std::count_if(unit->commands.begin(), unit->commands.end(),
                            [](const std::string& cmd) {
                              return cmd.rfind("restart", 0) == 0 || cmd.rfind("bootmode", 0) == 0;
                            }),
              0)
        << "the unit of the failed run was restarted";
    EXPECT_EQ(flashWindow.ended, -1) << "the dialog stays open";
    EXPECT_FALSE(prog->IsWaitingForRestart());
    EXPECT_TRUE(flashWindow.enabled[IDC_FLASH_FILE]) << "another selection can be made";
  }
}

// After OK on the restart question between the stages the unit's link closes itself, and then finds
// the unit silent and takes it up again: none of that says the unit went. Only a sign of the unit's
// own counts it as restarted: a look for it that it did not answer, its link losing it once up
// again, or its return in the other firmware than it left. A restart command that could not be
// sent is told in the box, and the dialog waits as after Cancel, for a restart by other means.
TEST_F(FlashProgTest, AfterOkOnlyASignOfTheUnitCountsItAsRestarted) {
  // Steps: a state the unit's link reports, or a tick of the dialog's watchdog, the unit having
  // answered the dialog's last look (it looks once at OK, then at every tick) or not.
  constexpr int kAnswered = -1, kSilent = -2;
  constexpr int kAway = USTATE_NOT_RESPONDING, kRestarting = USTATE_RESTARTING, kReady = USTATE_READY,
                kRecovery = USTATE_RECOVERY, kIdentity = USTATE_INITIALIZING;
  const struct {
    const char* name;
    int appMode;
    HRESULT restart;         // what the restart command gives
    std::vector<int> steps;  // after OK
    bool started;            // the second stage started
  } cases[] = {
      {"application, the link's own close and back",
       1,
       S_OK,
       {kRestarting, kAnswered, kAnswered, kAway, kAnswered, kIdentity, kReady, kAnswered},
       false},
      {"recovery, the link's own close and back",
       0,
       S_OK,
       {kRestarting, kAnswered, kAnswered, kAway, kAnswered, kRecovery, kAnswered},
       false},
      {"application, a look it did not answer",
       1,
       S_OK,
       {kRestarting, kSilent, kSilent, kAway, kReady},
       true},
      {"recovery, a look it did not answer",
       0,
       S_OK,
       {kRestarting, kAnswered, kSilent, kSilent, kRecovery},
       true},
      {"application, gone on a look while its link was up: that link's ready is from before",
       1,
       S_OK,
       {kRestarting, kAnswered, kIdentity, kReady, kSilent, kSilent, kReady},
       false},
      {"application, gone on a look while its link was up, then the link notices",
       1,
       S_OK,
       {kRestarting, kAnswered, kIdentity, kReady, kSilent, kSilent, kReady, kAway, kIdentity, kReady},
       true},
      {"application, the link loses it once up again",
       1,
       S_OK,
       {kRestarting, kAnswered, kAway, kAnswered, kReady, kAnswered, kAway, kReady},
       true},
      {"recovery, back in its application",
       0,
       S_OK,
       {kRestarting, kAnswered, kAway, kIdentity, kReady},
       true},
      {"application, the command fails", 1, E_FAIL, {kAnswered, kSilent, kSilent, kReady, kAnswered}, false},
      {"application, the command fails, then a restart by hand", 1, E_FAIL, {kAnswered, kAway, kReady}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    acked = 0;
    flashWindow.ended = -1;
    MakeUnit(L"Varro", c.appMode, c.appMode ? L"cpufw: 2.0.9.9" : L"recovery: 1.2.0.0",
             L"A-9000" + std::to_wstring(++n));
    unit->results[c.appMode ? "restart" : "bootmode"] = c.restart;
    Open();
    OpenDialog();
    list->SetOpenFirmwareUpdate(prog.get());
    ui.answers = {EPromptResult::Yes, EPromptResult::Ok};  // program; restart now
    Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", {0x1000000, 0x1700000}))});
    AckAll();
    ASSERT_TRUE(Asked(kNotCompleteText));
    ASSERT_EQ(unit->commands.back(), c.appMode ? "restart 0" : "bootmode 0");
    ASSERT_TRUE(prog->IsWaitingForRestart());
    EXPECT_EQ(flashWindow.ended, -1);
    if (c.restart != S_OK) {
      EXPECT_EQ(ui.boxes.back().text, L"Error restarting unit");
      EXPECT_EQ(flashWindow.progressTexts.back(),
                L"Unit not restarted - update will continue after restart.");
    } else {
      EXPECT_EQ(ui.boxes.back().text, kNotCompleteText);
      EXPECT_EQ(flashWindow.progressTexts.back(), kContinueText);
    }
    for (int step : c.steps) {
      if (step >= 0) {
        list->OnUnitStateChanged(device->serial, step);
        continue;
      }
      if (step == kAnswered) Discover(device->serial, L"198.51.100.30", c.appMode);
      loop.Advance(CFlashProg::kWatchdogMs);
    }
    EXPECT_EQ(std::count(unit->programmed.begin(), unit->programmed.end(), "0"), c.started ? 2 : 1);
    EXPECT_EQ(prog->IsWaitingForRestart(), !c.started);
    EXPECT_EQ(
        std::count(unit->commands.begin(), unit->commands.end(), c.appMode ? "restart 0" : "bootmode 0"), 1)
        << "one restart command";
  }
}

TEST_F(FlashProgTest, AFailedStartIsReported) {
  MakeUnit(L"Varro", 1, L"cpufw: 2.2.0.0");
  unit->results["program"] = E_ACCESSDENIED;
  OpenDialog();
  Choose({folder.Write("a.flash", FlashText("Varro", "2.3.0.0", Addresses(0, 2)))});
  ASSERT_EQ(fileErrors.size(), 1u);
  EXPECT_EQ(fileErrors[0].message, "Programming failed.");
  EXPECT_EQ(fileErrors[0].code, static_cast<u32>(E_ACCESSDENIED));
  EXPECT_FALSE(prog->IsProgramming());
  EXPECT_TRUE(flashWindow.enabled[IDC_FLASH_FILE]);
}

TEST_F(FlashProgTest, InstalledVersionIsTheUnitLibrarysReading) {
  const std::wstring text = L"boot: 1.0.0.0, cpufw: 2.3.1.5, recovery: 1.2.0.0";
  EXPECT_EQ(CFlashProg::ParseInstalledVersion(&text, L"cpufw"), 2030105u);
  EXPECT_EQ(CFlashProg::ParseInstalledVersion(&text, L"recovery"), 1020000u);
  EXPECT_EQ(CFlashProg::ParseInstalledVersion(&text, L"fpga"), 0u);
  EXPECT_EQ(CFlashProg::ParseInstalledVersion(nullptr, L"cpufw"), 0u);
}

TEST_F(FlashProgTest, TheDeviceListOpensTheDialogForTheUnit) {
  MakeUnit();
  std::wstring opened;
  firmwareHook = [&](CSerialList& owner, SDevInfo* d) {
    opened = d->serial;
    CFlashProg dialog(inventory.get(), &ui, env);
    dialog.SetDevice(d);
    owner.SetOpenFirmwareUpdate(&dialog);
    owner.OnUnitStateChanged(L"A-20001", USTATE_READY);
  };
  Open();
  const int row = IpRowOf(L"A-20001");
  ASSERT_GE(row, 0);
  ui.pick = "Firmware Update...";
  list->OnContextMenu(row, IDC_DEVLIST_IP);
  EXPECT_EQ(opened, L"A-20001");
}

}  // namespace
}  // namespace dev_test
