// The Options record, the tray click rule and the About and unit-report texts.

#include <gtest/gtest.h>

#include <map>

#include "DevInfo.h"
#include "IKvParams.h"
#include "app/inventory/SockCont.h"
#include "app/shell/core/AboutText.h"
#include "app/shell/core/OptionsRecord.h"

using namespace shell;

// Checks the lists item by item, as a selection is stored by its position: the third tray mode is
// position 2, and the fourth matrix size stands for the value 256. An id with no list gives an
// empty one.
TEST(OptionsRecord, ListsHoldTheirItemsAndValuesInOrder) {
  EXPECT_EQ(OptionItems(IDC_TRAY_MODE).size(), 3u);
  EXPECT_STREQ(OptionItems(IDC_TRAY_MODE)[2].text, "System tray only");
  EXPECT_STREQ(OptionItems(IDC_COLOUR_SCHEME)[0].text, "Dark grey");
  EXPECT_STREQ(OptionItems(IDC_SAVE_PROFILE)[2].text, "Don't save file");
  EXPECT_EQ(OptionItems(IDC_MATRIX_SIZE)[3].value, 256);
  EXPECT_STREQ(OptionItems(IDC_MATRIX_SIZE)[1].text, "64 x 64");
  EXPECT_TRUE(OptionItems(1040).empty());
}

TEST(OptionsRecord, ControlsRoundTripTheRecord) {
  struct Case {
    SGuiSettings record;
  };
  const Case cases[] = {
      {SGuiSettings{}},
      {SGuiSettings{1, 2, 1, 1, 0, 256, 2}},
      {SGuiSettings{0, 1, 1, 2, 2, 64, 1}},
      {SGuiSettings{1, 0, 0, 0, 1, 128, 0}},
  };
  for (const Case& c : cases) {
    // The base is a default record, not the case's own, so a field lost on the way through the
    // controls comes back as its default and differs from the non-default cases.
    const SGuiSettings back = OptionsRecordFrom(SGuiSettings{}, OptionsControlsFrom(c.record));
    EXPECT_EQ(back.openLastFile, c.record.openLastFile);
    EXPECT_EQ(back.saveSettings, c.record.saveSettings);
    EXPECT_EQ(back.openLastProfile, c.record.openLastProfile);
    EXPECT_EQ(back.saveProfile, c.record.saveProfile);
    EXPECT_EQ(back.theme, c.record.theme);
    EXPECT_EQ(back.maxMatrixSize, c.record.maxMatrixSize);
    EXPECT_EQ(back.trayMode, c.record.trayMode);
  }
}

TEST(OptionsRecord, AListWithoutSelectionLeavesItsField) {
  const SGuiSettings current{1, 2, 1, 1, 0, 128, 1};
  SOptionsControls none;  // every list without selection, boxes off
  // The tray list has three items, positions 0 to 2, so 3 is the first one past its end and must
  // count as no selection: trayMode stays 1.
  none.trayMode = 3;      // a position outside the modes
  const SGuiSettings r = OptionsRecordFrom(current, none);
  EXPECT_EQ(r.theme, 0);
  EXPECT_EQ(r.maxMatrixSize, 128);
  EXPECT_EQ(r.saveSettings, 2);
  EXPECT_EQ(r.saveProfile, 1);
  EXPECT_EQ(r.trayMode, 1);
  // A box has no state for "nothing selected", so off overwrites the stored 1 with 0, where a list
  // would have kept it.
  EXPECT_EQ(r.openLastFile, 0) << "the boxes always count";
  EXPECT_EQ(r.openLastProfile, 0);
  EXPECT_EQ(OptionPosition(IDC_COLOUR_SCHEME, 7), -1) << "a value outside its list selects nothing";
}

TEST(TrayMenu, LeftClickHidesOnlyTheFrontmostWindow) {
  struct Case {
    bool shown, active, iconized, hides;
  };
  // The first row meets all three conditions: shown, active and not iconized. The others each
  // break at least one, and the click must then not hide the window.
  const Case cases[] = {{true, true, false, true},
                        {true, false, false, false},
                        {true, true, true, false},
                        {false, false, false, false}};
  for (const Case& c : cases) EXPECT_EQ(TrayClickHides(c.shown, c.active, c.iconized), c.hides);
}

TEST(AboutText, UptimeVersionsAndHeaders) {
  struct Case {
    u64 ms;
    const wchar_t* text;
  };
  // Whole minutes count and the rest is dropped, so 59999 ms is still 00:00. The day part appears
  // from 86400000 ms on, with its own singular; 3 days and 61 minutes leave 01:01 after the days.
  const Case cases[] = {{(5 * 60 + 7) * 60000ull, L"Uptime: 05:07\n"},
                        {86400000ull, L"Uptime: 1 day, 00:00\n"},
                        {3 * 86400000ull + 61 * 60000ull, L"Uptime: 3 days, 01:01\n"},
                        {59999ull, L"Uptime: 00:00\n"}};
  for (const Case& c : cases) EXPECT_EQ(BuildUptimeText(c.ms), c.text);

  // The driver version is empty here, and the exact comparison below shows that its line and the
  // blank line before it are then left out.
  SLibraryVersions v{"5.8.1.6", "5.8.1.6", "5.8.1.6", "5.8.1.6", L""};
  EXPECT_EQ(BuildVersionText(v),
            L"5.8.1.6 f8e70b17 (Pipeline ID 534)\n\nKvGui: 5.8.1.6\nKvUnit: 5.8.1.6\nKvMidi: 5.8.1.6\n"
            L"KvEuCon: 5.8.1.6\n");
  v.thunderboltDriver = L"1.2.3";
  const std::wstring withDriver = BuildVersionText(v);
  const std::wstring driverLine = L"KvEuCon: 5.8.1.6\n\nThunderbolt3 Driver: 1.2.3\n";
  // Must stop the test on failure: the sizes are unsigned, so a shorter text would wrap the
  // subtraction below and make substr throw.
  ASSERT_GE(withDriver.size(), driverLine.size());
  EXPECT_EQ(withDriver.substr(withDriver.size() - driverLine.size()), driverLine);
  std::wstring text;
  AppendSectionHeader(text, L"System");
  EXPECT_EQ(text, L"------------\nSystem\n------------\n");
  // With both texts empty a dash takes the version's place and the kernel part goes. The "Windows"
  // label stays whatever system is named.
  EXPECT_EQ(BuildWindowsVersionText("", ""), L"Windows: Version -\n");
  EXPECT_EQ(BuildWindowsVersionText("Debian GNU/Linux 12 (bookworm)", "Linux 6.1 (x86_64)"),
            L"Windows: Version Debian GNU/Linux 12 (bookworm), kernel Linux 6.1 (x86_64)\n");
  const std::wstring copied = BuildCopyInformation(v, nullptr);
  // rfind from position 0 matches only at the start, so this is a prefix test. It ends before the
  // version, which depends on the machine running the test.
  EXPECT_EQ(copied.rfind(L"------------\nSystem\n------------\nWindows: Version ", 0), 0u);
  EXPECT_NE(copied.find(L"------------\nSoftware\n------------\n"), std::wstring::npos);
  EXPECT_NE(copied.find(L"------------\nDevices\n------------\n"), std::wstring::npos);
}

TEST(UnitReport, StateTexts) {
  // Codes 4 to 10 have texts of their own; others, negative ones included, show their number.
  const std::map<int, const wchar_t*> texts{
      {4, L"Unit initializing"}, {5, L"Initialization error"}, {6, L"Unit not responding"},
      {7, L"Unit restarting"},   {8, L"Unit ready"},           {9, L"Invalid unit/config."},
      {10, L"Recovery mode"},    {2, L"Unknown status : 2"},   {-3, L"Unknown status : -3"}};
  for (const auto& [state, text] : texts) EXPECT_EQ(ReportStateText(state), text);
}

namespace {

// A unit's parameter rows as the report reads them: (id, key) -> value, text, list texts.
class ReportParams : public IKvParams {
 public:
  struct Row {
    u32 id, key;
    float value;
    std::wstring text;
    // Not owned: the array must outlive the row. A non-null pointer also makes the row a list
    // parameter in GetParamDesc.
    const std::wstring* options = nullptr;
    float max = 0;
    // What CheckValue returns for this row whatever value is asked about; 0 lets the row count.
    tKvResult check = 0;
  };
  std::vector<Row> rows;
  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  // The first row matching both id and key wins. Without a match *index is left untouched and only
  // the non-zero result tells the caller.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    for (u32 i = 0; i < rows.size(); ++i)
      if (rows[i].id == id && rows[i].key == key) {
        *index = i;
        return 0;
      }
    return 12;
  }
  // No range check: i must come from FindParam or lie below GetParamCount.
  tKvResult GetParamDesc(u32 i, SParamDesc* d) override {
    d->paramId = rows[i].id;
    d->valueType = rows[i].options ? VT_LIST : VT_STRING;
    d->max = rows[i].max;
    d->optionTexts = rows[i].options;
    return 0;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return 0; }
  tKvResult GetValue(u32 i, float* v, std::wstring* t) override {
    *v = rows[i].value;
    if (t) *t = rows[i].text;
    return 0;
  }
  tKvResult SetValue(u32, float, std::wstring*, u32, bool, u8, int, bool, bool) override { return 7; }
  tKvResult CheckValue(u32 i, float, int) override { return rows[i].check; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return 0; }
  unsigned RegisterParCallback(IKvParCallback*) override { return 0; }
  bool UnregisterParCallback(u32) override { return false; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }
};

}  // namespace

TEST(UnitReport, DeviceSections) {
  SDevInfo d;
  d.serial = L"VR0001";
  d.name = L"Room A";
  d.unitId = 3;
  d.typeName = L"Varro";
  d.ip = L"198.51.100.10";
  // Without a connection, state or parameters both status lines show a dash, while the stored
  // name, id, type and address are still printed.
  EXPECT_EQ(BuildDeviceReport(d, -1, nullptr, nullptr),
            L"VR0001: not connected\n  Status: -\n  HW Status: -\n  Name: Room A\n  ID: 3\n  Type: Varro\n"
            L"  IP: 198.51.100.10\n  TB: \n");
  d.connected = true;
  const int two = 2;
  // 67 characters are exactly the three lines expected here. HW Status stays a dash because there
  // are still no parameters, even though the unit is connected.
  EXPECT_EQ(BuildDeviceReport(d, CSockCont::LINK_TCP, &two, nullptr).substr(0, 67),
            L"VR0001: connected (IP)\n  Status: Unknown status : 2\n  HW Status: -\n");

  static const std::wstring states[] = {L"Empty", L"OK", L"Fault"};
  ReportParams p;
  // Keys count from 0 and the report from 1, so key 1 of the first id is fan 2; a non-zero value
  // is a failure. The third row has one too, but its check result of 10 keeps it out.
  p.rows = {{0x800f0, 0, 0, L""},
            {0x800f0, 1, 1, L""},
            {0x800f0, 2, 1, L"", nullptr, 0, 10},  // fan 3 not fitted
            {0x800e8, 0, 0, L""},
            {0x1000048, 9, 1, L"", states, 2},
            {0x1000050, 9, 0, L"AD Mic Card 8ch xx"},  // 18 characters: pushes the line right
            {0x1000058, 9, 0, L"AD8 v2"},
            {0x1000060, 9, 0, L"SN123"},
            {0x1000068, 9, 0, L"1.0.4"},
            {0x1000048, 3, 0, L""}};  // an empty slot
  const int ready = 8;
  const std::wstring section = BuildDeviceReport(d, CSockCont::LINK_THUNDERBOLT, &ready, &p);
  EXPECT_NE(section.find(L"VR0001: connected (TB)\n"), std::wstring::npos);
  EXPECT_NE(section.find(L"\n  HW Status: Fan 2 Fail\n"), std::wstring::npos) << "fan 3 is not fitted";
  const std::wstring line =
      L"    AD Mic Card 8ch xx3   OK              AD8 v2              SN123               1.0.4\n";
  // The module line must follow the heading directly, so a line for the empty slot in between
  // would fail. Columns are padded but never cut: the 18-character name runs straight into the 3.
  EXPECT_NE(section.find(L"\n\n  Modules:\n" + line), std::wstring::npos)
      << std::string(section.begin(), section.end());
  // Clears fan 2. The result is OK although the row for fan 3 still holds 1, as that row does not
  // count.
  p.rows[1].value = 0;
  EXPECT_NE(BuildDeviceReport(d, CSockCont::LINK_TCP, &ready, &p).find(L"HW Status: OK\n"),
            std::wstring::npos);
  p.rows[1].value = 1;
  // Row 3 is the power supply, found by its place in the list above, so inserting rows there
  // shifts these indexes. Several failures are joined by commas, fans first.
  p.rows[3].value = 1;
  EXPECT_NE(
      BuildDeviceReport(d, CSockCont::LINK_TCP, &ready, &p).find(L"HW Status: Fan 2 Fail, PSU 1 Fail\n"),
      std::wstring::npos);
}
