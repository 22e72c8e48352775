// The network settings dialog's rules against stand-in units of a real inventory, through a
// recording window: what is read and shown, what typing does, what is checked, and what OK sends.

#include <gtest/gtest.h>

#include "app/devices/NetworkSettings.h"
#include "devices/DeviceDialogDoubles.h"
#include "devices/DeviceListDoubles.h"

namespace dev_test {
namespace {

// Drives CNetworkSettings with a recording window, prompt and unit, and compares what ends up in
// them. A test first sets the device with ConnectUnit or Discover, then calls OpenDialog, which
// hands that device over, so the order matters. User input is imitated in two steps: the test
// changes win, then calls the dialog's handler itself where one has to react. The outcome of OnOK
// is read from the unit's commands and writes, the recorded broadcasts, the prompts and the end
// codes of the window. The pure octet, mask and address rules are tested without a fixture.
std::string Text(const std::wstring& w) {
  return std::string(w.begin(), w.end());
}

class NetworkSettingsTest : public DeviceListTest {
 protected:
  // Sets both pointers, neither of them owned here. They end with the device: once a test makes
  // the inventory forget it, by a restart or directly, neither may be used again.
  DevUnit* ConnectUnit(std::vector<SDevRow> rows) {
    device = Discover(L"1234", L"198.51.100.20");
    return unit = Connect(device, std::move(rows));
  }
  // Needs `device` to be set already. The callback captures the fixture, so it reads
  // broadcastResult only when a broadcast is sent, and a test may still change that after the
  // dialog is open.
  void OpenDialog() {
    SNetworkSettingsEnv env;
    env.broadcastIpSettings = [this](const std::wstring& serial, bool automatic, const std::wstring& address,
                                     const std::wstring& mask, const std::wstring& gateway, bool flag) {
      broadcasts.push_back(Text(serial) + " " + std::to_string(automatic) + " " + Text(address) + " " +
                           Text(mask) + " " + Text(gateway) + " " + std::to_string(flag));
      return broadcastResult;
    };
    dialog = std::make_unique<CNetworkSettings>(inventory.get(), &ui, env);
    dialog->SetDevice(device);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(dialog->OnInitDialog(&win));
  }
  // Keeps only commands that begin with "network", in the order sent, so a "restart 0" after them
  // does not disturb the comparison.
  std::vector<std::string> NetworkCommands() const {
    std::vector<std::string> out;
    for (const auto& c : unit->commands)
      if (c.rfind("network", 0) == 0) out.push_back(c);
    return out;
  }
  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& b : ui.boxes) texts.push_back(b.text);
    return texts;
  }
  // The unit reports a row's new value or text.
  void Report(u32 id, u32 key, float value, const std::wstring& text = L"") {
    // The dialog is told a row index, not an id and key, so the index is looked up first. A row
    // the unit does not have stops the report here, before the dialog hears of it; tests must add
    // such rows beforehand.
    u32 index = 0;
    ASSERT_EQ(unit->FindParam(id, key, &index), KV_OK);
    // The row changes before the dialog is told, so the dialog sees the same value whether it
    // takes the argument or reads the row again.
    unit->rows[index].value = value;
    unit->rows[index].text = text;
    // An empty text is passed as null, the form for a purely numeric report. A change to an empty
    // text can therefore not be reported with this helper.
    EXPECT_EQ(dialog->OnParamChanged(0, index, value, text.empty() ? nullptr : &text), KV_OK);
  }

  FakeNetWindow win;
  SDevInfo* device = nullptr;
  DevUnit* unit = nullptr;
  std::vector<std::string> broadcasts;
  // What the broadcast callback returns; false plays a broadcast that could not be sent.
  bool broadcastResult = true;
  // Declared last and so destroyed first, while the window, the broadcast list and the base
  // fixture it was given still exist.
  std::unique_ptr<CNetworkSettings> dialog;
};

// ---- reading and showing ----

TEST_F(NetworkSettingsTest, ReadsEntriesWithTheirSlotsAndInterfaceKeys) {
  ConnectUnit(DanteRows());
  OpenDialog();
  ASSERT_EQ(dialog->EntryCount(), 2u);
  EXPECT_TRUE(dialog->HasDante());
  EXPECT_TRUE(dialog->SwitchModeSupported());
  EXPECT_EQ(dialog->Slot(1), 2u);
  EXPECT_EQ(dialog->DanteName(1), L"Card2");
  EXPECT_EQ(dialog->SwitchMode(1), 1);
  // Entry 1 is slot 2: its primary is key 5, its secondary key 6.
  EXPECT_EQ(dialog->Address(2), L"203.0.113.50");
  // Two numberings meet here. The dialog counts interfaces by entry: 2 * entry for the primary,
  // one more for the secondary, so entry 1 has 2 and 3. The unit's rows count by slot: 2 * slot +
  // 1 and 2 * slot + 2, so slot 2 has keys 5 and 6. Key 0 is the main CPU.
  EXPECT_EQ(dialog->Address(3), L"203.0.113.60");
  EXPECT_EQ(dialog->Address(0), L"203.0.113.10");
  EXPECT_TRUE(dialog->Automatic(1));
  EXPECT_EQ(dialog->Dns(0), L"203.0.113.2");
  // The entry list, the main CPU and the shown entry.
  ASSERT_EQ(win.lists[IDC_NET_DANTE_CARD].items.size(), 2u);
  EXPECT_EQ(win.lists[IDC_NET_DANTE_CARD].items[0], (std::pair<std::string, u64>{"Main", 0}));
  // The number stored with an item is the slot, not the position in the list: the second item
  // carries 2.
  EXPECT_EQ(win.lists[IDC_NET_DANTE_CARD].items[1], (std::pair<std::string, u64>{"Card 2", 2}));
  EXPECT_EQ(win.lists[IDC_NET_DANTE_CARD].selection, 0);
  EXPECT_EQ(win.ips[IDC_NET_MAIN_IP].octets, (TIpOctets{198, 51, 100, 20}));
  EXPECT_TRUE(win.checks[IDC_NET_MAIN_MANUAL]);
  EXPECT_EQ(win.texts[IDC_NET_DANTE_NAME], "MainDante");
  EXPECT_EQ(win.lists[IDC_NET_DANTE_SWITCH_MODE].items.size(), 2u);
  EXPECT_EQ(win.width, 0) << "a dialog with Dante entries keeps its width";
  EXPECT_TRUE(win.shown[IDC_NET_STATUS_TEXT]);
  EXPECT_EQ(win.texts[IDC_NET_STATUS_TEXT], "The Dante interface is not enrolled in a domain.");
}

TEST_F(NetworkSettingsTest, SwitchModeSupportCarriesOverToLaterEntries) {
  std::vector<SDevRow> rows = BaseRows(L"Varro", 3, L"", L"1234");
  AddInterface(rows, 0, true, L"", L"", L"");
  // Slot 0: no switch mode accepted before any entry had one: the entry stops after its primary.
  rows.push_back({kName, 0, 0, L"A", VT_STRING});
  AddSwitchMode(rows, 0, 1, KV_READ_ONLY);
  // This secondary row of slot 0 does exist, with an address. The empty Address(1) below thus
  // shows that reading stopped early, not that there was nothing to read.
  AddInterface(rows, 2, false, L"203.0.113.20", L"255.255.255.0", L"");
  // Slot 1 accepts one; slot 3 does not, but support is set already.
  rows.push_back({kName, 1, 0, L"B", VT_STRING});
  AddSwitchMode(rows, 1, 1);
  AddInterface(rows, 4, false, L"203.0.113.40", L"255.255.255.0", L"");
  rows.push_back({kName, 3, 0, L"C", VT_STRING});
  AddSwitchMode(rows, 3, 1, KV_READ_ONLY);
  AddInterface(rows, 8, false, L"203.0.113.80", L"255.255.255.0", L"");
  // Slot 4's name is not applicable: no entry.
  SDevRow skipped{kName, 4, 0, L"D", VT_STRING};
  skipped.check = KV_NOT_APPLICABLE;
  rows.push_back(skipped);
  ConnectUnit(rows);
  OpenDialog();
  // Slots 0, 1 and 3 become entries 0, 1 and 2; slots without an entry leave no gap in the entry
  // numbers.
  ASSERT_EQ(dialog->EntryCount(), 3u);
  EXPECT_EQ(dialog->SwitchMode(0), 0) << "no switch mode for the entry before support";
  EXPECT_EQ(dialog->Address(1), L"") << "no secondary for the entry before support";
  EXPECT_EQ(dialog->SwitchMode(1), 1);
  EXPECT_EQ(dialog->Address(3), L"203.0.113.40");
  EXPECT_EQ(dialog->SwitchMode(2), 1);
  // Entry 2 is slot 3: its secondary is dialog index 2 * 2 + 1 = 5 and comes from row key 2 * 3 +
  // 2 = 8.
  EXPECT_EQ(dialog->Address(5), L"203.0.113.80");
}

TEST_F(NetworkSettingsTest, UnitWithoutDanteNarrowsToTheMainGroup) {
  std::vector<SDevRow> rows = BaseRows(L"Varro", 3, L"", L"1234");
  AddInterface(rows, 0, true, L"198.51.100.20", L"255.255.255.0", L"198.51.100.1");
  ConnectUnit(rows);
  OpenDialog();
  EXPECT_FALSE(dialog->HasDante());
  // The group starts 11 pixels right of the dialog: the dialog ends 11 right of the group.
  EXPECT_EQ(win.width, (420 - 100) + (111 - 100));
  EXPECT_TRUE(win.checks[IDC_NET_MAIN_AUTO]);
  EXPECT_FALSE(win.enabled[IDC_NET_MAIN_IP]);
}

// The pin outranks everything else: the first case is enrolled, connected and has full access, yet
// is locked. Without a pin, only an enrolled interface with access 1 or 2 is locked here; access 0
// is unknown and does not lock. Connection and access show in the text only in the enrolled state,
// 3.
TEST_F(NetworkSettingsTest, StatusTexts) {
  struct Case {
    float pin, state, connection, access;
    const char* text;
    bool locked;
  } cases[] = {
      {1, 3, 3, 3, "The Dante interface is locked with a pin code.", true},
      {0, 2, 0, 0, "The Dante interface is not enrolled in a domain.", false},
      {0, 3, 3, 3,
       "The Dante interface is enrolled and connected to a domain manager. The local controller has full "
       "access.",
       false},
      {0, 3, 2, 2,
       "The Dante interface is enrolled but not connected to a domain manager. The local controller has read "
       "only "
       "access.",
       true},
      {0, 3, 1, 1,
       "The Dante interface is enrolled and is connecting to a domain manager. The local controller has no "
       "access.",
       true},
      {0, 3, 7, 0,
       "The Dante interface is enrolled with unknown connection status to a domain manager. The local "
       "controller "
       "has unknown access.",
       false},
      {0, 5, 0, 0, "The Dante interface is in an unknown enrollment state.", false},
  };
  std::vector<SDevRow> rows = DanteRows();
  // Report finds rows by id and key, so connection and access need rows for slot 0 before the
  // dialog opens.
  rows.push_back({kDomConn, 0, 0});
  rows.push_back({kDomAccess, 0, 0});
  ConnectUnit(rows);
  OpenDialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One dialog serves all cases, so each case reports all four values; otherwise a value of the
    // case before would still count. The text is compared only after the last report, since the
    // states in between are mixtures of two cases.
    Report(kPin, 0, c.pin);
    Report(kDomState, 0, c.state);
    Report(kDomConn, 0, c.connection);
    Report(kDomAccess, 0, c.access);
    EXPECT_EQ(win.texts[IDC_NET_STATUS_TEXT], c.text);
    EXPECT_EQ(dialog->Locked(0), c.locked);
    EXPECT_EQ(win.enabled[IDC_NET_DANTE_NAME], !c.locked);
  }
}

TEST_F(NetworkSettingsTest, ParameterReportsGoToTheEntryOfTheirSlot) {
  ConnectUnit(DanteRows());
  OpenDialog();
  // Rows of an interface are keyed by interface (5 and 6), those of a whole entry by slot (2). All
  // five reports must land in entry 1.
  Report(kIp, 5, 0, L"203.0.113.55");  // slot 2 primary
  Report(kIp, 6, 0, L"203.0.113.66");  // slot 2 secondary
  Report(kAuto, 6, 1);                 // slot 2 secondary automatic
  Report(kName, 2, 0, L"Renamed");
  Report(kMode, 2, 0);
  EXPECT_EQ(dialog->Address(2), L"203.0.113.55");
  EXPECT_EQ(dialog->Address(3), L"203.0.113.66");
  EXPECT_TRUE(dialog->Automatic(3));
  EXPECT_EQ(dialog->DanteName(1), L"Renamed");
  EXPECT_EQ(dialog->SwitchMode(1), 0);
  // The shown entry (slot 0) is refreshed from its own reports only.
  EXPECT_EQ(win.texts[IDC_NET_DANTE_NAME], "MainDante");
  // Key 1 is the primary of slot 0, the entry on display, so this report has to reach the window
  // as well as the stored value.
  Report(kIp, 1, 0, L"203.0.113.99");
  EXPECT_EQ(win.ips[IDC_NET_PRI_IP].octets, (TIpOctets{203, 0, 113, 99}));
  Report(kIp, 0, 0, L"198.51.100.77");
  EXPECT_EQ(win.ips[IDC_NET_MAIN_IP].octets, (TIpOctets{198, 51, 100, 77}));
  EXPECT_TRUE(win.shown[IDC_NET_STATUS_TEXT]) << "a main CPU report leaves the Dante status";
}

TEST_F(NetworkSettingsTest, ReportWithoutUnitIsRefused) {
  // Discovered but never connected: the device has no unit whose rows a report could refer to.
  device = Discover(L"1234", L"198.51.100.20");
  OpenDialog();
  EXPECT_EQ(dialog->OnParamChanged(0, 0, 0, nullptr), KV_BAD_ARG);
  EXPECT_FALSE(win.shown[IDC_NET_STATUS_TEXT]);
}

// ---- typing ----

TEST(NetworkSettingsRules, FirstOctetRule) {
  // Values outside 1 to 223 go to the nearer end: 0 becomes 1, and 224 and 250 become 223. 127
  // lies inside the range but is reserved, becomes 1 and has a message of its own. A value that is
  // kept must leave the message empty.
  struct Case {
    int typed, kept;
    const wchar_t* message;
  } cases[] = {
      {127, 1,
       L"IP addresses starting with 127 are reserved. Please specify another value between 1 and 223"},
      {250, 223, L"250 is not a valid entry. Please specify a value between 1 and 223"},
      {0, 1, L"0 is not a valid entry. Please specify a value between 1 and 223"},
      {224, 223, L"224 is not a valid entry. Please specify a value between 1 and 223"},
      {223, 223, L""},
      {1, 1, L""},
      {192, 192, L""},
  };
  for (const Case& c : cases) {
    std::wstring message;
    EXPECT_EQ(CNetworkSettings::CorrectFirstOctet(c.typed, &message), c.kept) << c.typed;
    EXPECT_EQ(message, c.message);
  }
}

TEST(NetworkSettingsRules, MaskSuggestion) {
  EXPECT_EQ(CNetworkSettings::SuggestMask(169), (TIpOctets{255, 255, 0, 0}));
  EXPECT_EQ(CNetworkSettings::SuggestMask(192), (TIpOctets{255, 255, 255, 0}));
  EXPECT_EQ(CNetworkSettings::SuggestMask(10), (TIpOctets{255, 0, 0, 0}));
  EXPECT_EQ(CNetworkSettings::SuggestMask(203), (TIpOctets{255, 0, 0, 0}));
}

// Parsing is all or nothing: one missing or too large part makes all four octets 0, and 1.2.3 is
// not kept in part. Callers therefore cannot tell a bad text from 0.0.0.0.
TEST(NetworkSettingsRules, AddressTexts) {
  EXPECT_EQ(CNetworkSettings::ParseIp(L"198.51.100.7"), (TIpOctets{198, 51, 100, 7}));
  EXPECT_EQ(CNetworkSettings::ParseIp(L""), (TIpOctets{0, 0, 0, 0}));
  EXPECT_EQ(CNetworkSettings::ParseIp(L"1.2.3"), (TIpOctets{0, 0, 0, 0}));
  EXPECT_EQ(CNetworkSettings::ParseIp(L"1.2.3.256"), (TIpOctets{0, 0, 0, 0}));
  EXPECT_EQ(CNetworkSettings::IpText({203, 0, 113, 9}), L"203.0.113.9");
}

TEST_F(NetworkSettingsTest, TypedFirstOctetIsCorrectedWithItsMessage) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.Type(IDC_NET_PRI_IP, {127, 0, 113, 10});
  // The handler gets the field, the part and the typed value. Only the first part is replaced, 127
  // by 1; the other three stay as typed.
  dialog->OnIpFieldChanged(IDC_NET_PRI_IP, 0, 127);
  EXPECT_EQ(win.ips[IDC_NET_PRI_IP].octets, (TIpOctets{1, 0, 113, 10}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Warning);
  // Other parts, other fields and a blank field are left alone.
  dialog->OnIpFieldChanged(IDC_NET_PRI_IP, 1, 0);
  dialog->OnIpFieldChanged(IDC_NET_PRI_MASK, 0, 0);
  // A blank field reports 0 for its first part, which the octet rule would turn into 1 with a
  // warning. Being blank has to take precedence, or clearing a field would bring up a message.
  win.Blank(IDC_NET_SEC_IP);
  dialog->OnIpFieldChanged(IDC_NET_SEC_IP, 0, 0);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(NetworkSettingsTest, MaskFieldSuggestsAMaskWhenEntered) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.Type(IDC_NET_PRI_IP, {169, 254, 3, 4});
  win.Blank(IDC_NET_PRI_MASK);
  // The mask comes from the address field beside it: 169 as first octet gives 255.255.0.0.
  dialog->OnMaskFocus(IDC_NET_PRI_MASK);
  EXPECT_EQ(win.ips[IDC_NET_PRI_MASK].octets, (TIpOctets{255, 255, 0, 0}));
  // A typed mask stays; a blank address suggests nothing.
  win.Type(IDC_NET_MAIN_MASK, {255, 255, 255, 128});
  dialog->OnMaskFocus(IDC_NET_MAIN_MASK);
  EXPECT_EQ(win.ips[IDC_NET_MAIN_MASK].octets, (TIpOctets{255, 255, 255, 128}));
  win.Blank(IDC_NET_SEC_IP);
  win.Blank(IDC_NET_SEC_MASK);
  dialog->OnMaskFocus(IDC_NET_SEC_MASK);
  EXPECT_TRUE(win.ips[IDC_NET_SEC_MASK].blank);
}

// ---- validation ----

TEST_F(NetworkSettingsTest, ValidateMainAddressAndMask) {
  ConnectUnit(DanteRows());
  OpenDialog();
  const std::wstring badMask = L"The entered subnet mask is invalid. Subnet masks must be contiguous.";
  const std::wstring badPair = L"The entered IP address and subnet mask combination is invalid.";
  struct Case {
    TIpOctets address, mask;
    std::wstring error;
    int focus;
  } cases[] = {
      {{192, 168, 1, 10}, {255, 255, 255, 255}, badMask, IDC_NET_MAIN_MASK},
      {{192, 168, 1, 10}, {0, 0, 0, 0}, badMask, IDC_NET_MAIN_MASK},
      {{192, 168, 1, 10}, {255, 255, 0, 255}, badMask, IDC_NET_MAIN_MASK},
      {{192, 168, 1, 0}, {255, 255, 255, 0}, badPair, IDC_NET_MAIN_IP},
      {{192, 168, 1, 255}, {255, 255, 255, 0}, badPair, IDC_NET_MAIN_IP},
      {{0, 0, 0, 10}, {255, 255, 255, 0}, badPair, IDC_NET_MAIN_IP},
      {{192, 168, 1, 10}, {255, 255, 255, 0}, L"", 0},
      {{198, 51, 100, 1}, {255, 255, 255, 252}, L"", 0},
      {{198, 51, 100, 1}, {255, 255, 255, 254}, badPair, IDC_NET_MAIN_IP},
  };
  for (const Case& c : cases) {
    win.Type(IDC_NET_MAIN_IP, c.address);
    win.Type(IDC_NET_MAIN_MASK, c.mask);
    // Cleared for each case, so that 0 afterwards means the focus was not moved, and no focus from
    // the case before can pass for this one's.
    win.focus = 0;
    std::wstring error;
    EXPECT_EQ(dialog->Validate(0, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(win.focus, c.focus);
  }
  // An automatic main CPU is not checked.
  win.Type(IDC_NET_MAIN_MASK, {0, 0, 0, 0});
  // The mask of zeros would fail a manual check, so passing shows that the radio button decides.
  // The error pointer may be null.
  win.checks[IDC_NET_MAIN_AUTO] = true;
  EXPECT_TRUE(dialog->Validate(0, nullptr));
}

TEST_F(NetworkSettingsTest, ValidateDanteNames) {
  ConnectUnit(DanteRows());
  OpenDialog();
  const std::wstring letter = L"Dante names must start with a letter.";
  const std::wstring invalid =
      L"Invalid character entered in the Dante name.\r\nOnly letters (a, b..z, A, B..Z), numbers (0, 1..9) "
      L"and "
      L"hyphens (-) are allowed.";
  const std::wstring tooLong =
      L"The Dante name entered is too long. Dante names are limited to 30 charaters.";
  // The limit is inclusive: 30 characters pass, 31 do not. An empty name is valid.
  struct Case {
    std::string name;
    std::wstring error;
  } cases[] = {
      {"1stFloor", letter},        {"Stage_Box", invalid},
      {"Stage Box", invalid},      {std::string(31, 'a'), tooLong},
      {std::string(30, 'a'), L""}, {"", L""},
      {"Stage-Box-2", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.texts[IDC_NET_DANTE_NAME] = c.name;
    std::wstring error;
    EXPECT_EQ(dialog->Validate(1, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    // The focus is not reset between these cases, so it says something only after a failure.
    if (!c.error.empty()) {
      EXPECT_EQ(win.focus, IDC_NET_DANTE_NAME);
    }
  }
  // With the primary interface automatic no name is checked.
  win.texts[IDC_NET_DANTE_NAME] = "9_bad";
  win.checks[IDC_NET_PRI_AUTO] = true;
  EXPECT_TRUE(dialog->Validate(1, nullptr));
}

TEST_F(NetworkSettingsTest, SecondaryIsCheckedOnlyInSwitchModeOne) {
  ConnectUnit(DanteRows());
  OpenDialog();
  // A mask with a gap, in the secondary fields only, so that the result of Validate depends on
  // whether these are checked at all.
  win.Type(IDC_NET_SEC_MASK, {255, 0, 255, 0});
  win.checks[IDC_NET_SEC_AUTO] = false;
  win.SetListSelection(IDC_NET_DANTE_SWITCH_MODE, 0);
  // Choosing a list item in the test window does not count as an event, so the enabling is brought
  // up to date by hand.
  dialog->UpdateEnables();
  EXPECT_FALSE(win.enabled[IDC_NET_SEC_IP]);
  EXPECT_TRUE(dialog->Validate(0, nullptr));
  win.SetListSelection(IDC_NET_DANTE_SWITCH_MODE, 1);
  dialog->UpdateEnables();
  EXPECT_TRUE(win.enabled[IDC_NET_SEC_IP]);
  std::wstring error;
  EXPECT_FALSE(dialog->Validate(0, &error));
  EXPECT_EQ(win.focus, IDC_NET_SEC_MASK);
}

// ---- entries ----

TEST_F(NetworkSettingsTest, AnotherEntryWithAnInvalidNameKeepsTheShownEntry) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.texts[IDC_NET_DANTE_NAME] = "2nd";
  // The selection has already moved when the handler runs, as with a real list, so refusing the
  // change also means setting the selection back to 0.
  win.SetListSelection(IDC_NET_DANTE_CARD, 1);
  dialog->OnDanteCardChanged();
  EXPECT_EQ(dialog->ShownEntry(), 0u);
  EXPECT_EQ(win.lists[IDC_NET_DANTE_CARD].selection, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Dante names must start with a letter."});
}

TEST_F(NetworkSettingsTest, TypedValuesOfEveryEntryAreKeptAndSentOnOk) {
  ConnectUnit(DanteRows());
  OpenDialog();
  // Entry 0: new name and primary address.
  win.texts[IDC_NET_DANTE_NAME] = "Stage";
  win.Type(IDC_NET_PRI_IP, {203, 0, 113, 12});
  win.SetListSelection(IDC_NET_DANTE_CARD, 1);
  // Leaving an entry checks its fields and stores them before the fields are filled from the next
  // one; otherwise "Stage" and the new address would be lost here.
  dialog->OnDanteCardChanged();
  ASSERT_EQ(dialog->ShownEntry(), 1u);
  EXPECT_EQ(win.texts[IDC_NET_DANTE_NAME], "Card2");
  EXPECT_EQ(win.ips[IDC_NET_SEC_IP].octets, (TIpOctets{203, 0, 113, 60}));
  EXPECT_TRUE(win.enabled[IDC_NET_SEC_IP]) << "switch mode 1 offers the secondary";
  // Entry 1: new secondary address; then back to entry 0, which kept what was typed.
  win.Type(IDC_NET_SEC_IP, {203, 0, 113, 61});
  win.SetListSelection(IDC_NET_DANTE_CARD, 0);
  dialog->OnDanteCardChanged();
  EXPECT_EQ(win.texts[IDC_NET_DANTE_NAME], "Stage");
  EXPECT_EQ(win.ips[IDC_NET_PRI_IP].octets, (TIpOctets{203, 0, 113, 12}));
  dialog->OnOK();
  // The fields are interface key, automatic, address, mask, gateway and DNS. Only changed
  // interfaces are sent: key 1 is the primary of slot 0, key 6 the secondary of slot 2.
  EXPECT_EQ(NetworkCommands(), (std::vector<std::string>{
                                   "network 1 0 203.0.113.12 255.255.255.0 203.0.113.1 203.0.113.2",
                                   "network 6 0 203.0.113.61 255.255.255.0 203.0.113.1 203.0.113.2",
                               }));
  ASSERT_EQ(unit->writes.size(), 1u);
  EXPECT_EQ(unit->writes[0], (std::pair<u32, std::wstring>{kName, L"Stage"}));
  // The Dante interfaces changed: the restart question; the main CPU did not: the device stays.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].buttons, EPromptButtons::YesNo);
  // The restart has to come after all settings, because it ends the connection to the unit.
  EXPECT_EQ(unit->commands.back(), "restart 0");
  EXPECT_NE(inventory->FindDevice(L"1234"), nullptr);
  EXPECT_EQ(win.ends, std::vector<int>{IDC_NET_OK});
}

// ---- saving ----

TEST_F(NetworkSettingsTest, NameChangeAloneWritesTheRowAndAsksNothing) {
  ConnectUnit(DanteRows());
  OpenDialog();
  // No handler is called between typing and OK: OnOK itself must take over what the fields of the
  // shown entry hold.
  win.texts[IDC_NET_DANTE_NAME] = "Booth";
  dialog->OnOK();
  EXPECT_TRUE(NetworkCommands().empty());
  EXPECT_EQ(unit->writes, (std::vector<std::pair<u32, std::wstring>>{{kName, L"Booth"}}));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(win.ends, std::vector<int>{IDC_NET_OK});
}

TEST_F(NetworkSettingsTest, MainChangeAsksRestartsAndForgetsTheDevice) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.Type(IDC_NET_MAIN_IP, {198, 51, 100, 21});
  // No answer is queued, yet the restart goes ahead, so the prompt double says yes by default.
  // After this call `unit` must not be touched.
  dialog->OnOK();
  // The restart ended the unit (its model is gone with the device).
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(
      ui.boxes[0].text,
      L"The unit has to be restarted for the changes in the network settings to take effect.\r\nDo you want "
      L"to restart now?");
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Warning);
  EXPECT_EQ(inventory->FindDevice(L"1234"), nullptr) << "found again under its new address";
  EXPECT_EQ(win.ends, std::vector<int>{IDC_NET_OK});
}

TEST_F(NetworkSettingsTest, RestartDeclinedOrFailedKeepsTheDevice) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.Type(IDC_NET_MAIN_IP, {198, 51, 100, 21});
  // Fails the restart command only; the settings before it still go through. Two prompts follow,
  // the question and then the advice, which is why the last one is compared.
  unit->results["restart"] = E_FAIL;
  dialog->OnOK();
  EXPECT_EQ(
      BoxTexts().back(),
      L"Please power the unit off and on again for the changes in the network settings to take effect.");
  EXPECT_NE(inventory->FindDevice(L"1234"), nullptr);
}

TEST_F(NetworkSettingsTest, RestartAnsweredNoSendsOnlyTheSettings) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.Type(IDC_NET_MAIN_IP, {198, 51, 100, 21});
  ui.answers.push_back(EPromptResult::No);
  // DNS is the last part of the command and empty for the main CPU, so the expected text ends in a
  // space.
  dialog->OnOK();
  // The main CPU goes as kind 0 with no DNS.
  EXPECT_EQ(NetworkCommands(),
            std::vector<std::string>{"network 0 0 198.51.100.21 255.255.255.0 198.51.100.1 "});
  EXPECT_EQ(unit->commands.back().rfind("network", 0), 0u) << "no restart";
  EXPECT_NE(inventory->FindDevice(L"1234"), nullptr);
}

TEST_F(NetworkSettingsTest, UnconnectedDeviceGetsTheBroadcastAndIsForgotten) {
  // Without Connect there is no unit to send commands to, which leaves the broadcast as the way to
  // reach the device.
  device = Discover(L"1234", L"198.51.100.20");
  OpenDialog();
  EXPECT_FALSE(win.shown[IDC_NET_STATUS_GROUP]);
  EXPECT_GT(win.width, 0) << "only the main CPU is offered";
  EXPECT_FALSE(win.checks[IDC_NET_MAIN_AUTO]) << "no radio button checked";
  EXPECT_FALSE(win.checks[IDC_NET_MAIN_MANUAL]);
  EXPECT_TRUE(win.ips.empty()) << "empty fields";
  EXPECT_EQ(win.enabled.count(IDC_NET_MAIN_IP), 0u) << "the fields are left as the window made them";
  win.TypeMain({198, 51, 100, 30}, {255, 255, 255, 0}, {198, 51, 100, 1});
  dialog->OnOK();
  EXPECT_EQ(broadcasts, std::vector<std::string>{"1234 0 198.51.100.30 255.255.255.0 198.51.100.1 1"});
  // Forgotten as after a restart: the entry still holds the old address, and the device has to be
  // found anew.
  EXPECT_EQ(inventory->FindDevice(L"1234"), nullptr);
  EXPECT_EQ(win.ends, std::vector<int>{IDC_NET_OK});
}

TEST_F(NetworkSettingsTest, RefusedBroadcastIsShownAndForgetsNothing) {
  device = Discover(L"1234", L"198.51.100.20");
  OpenDialog();
  win.Type(IDC_NET_MAIN_IP, {198, 51, 100, 30});
  win.Type(IDC_NET_MAIN_MASK, {255, 255, 255, 0});
  // Takes effect although the dialog is already open, since the callback reads it at the time of
  // sending.
  broadcastResult = false;
  dialog->OnOK();
  EXPECT_EQ(broadcasts.size(), 1u);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find(L"could not be sent"), std::wstring::npos);
  EXPECT_NE(inventory->FindDevice(L"1234"), nullptr);
  EXPECT_TRUE(win.ends.empty()) << "the dialog stays for another try or Cancel";
}

TEST_F(NetworkSettingsTest, DeviceGoneMeanwhileCountsAsNotConnected) {
  ConnectUnit(DanteRows());
  OpenDialog();
  // `device` and `unit` are gone from here on. The broadcast below still names 1234, so the serial
  // has to outlive the inventory's entry.
  inventory->ForgetDevice(device);
  win.checks[IDC_NET_MAIN_AUTO] = true;
  dialog->OnOK();
  EXPECT_EQ(broadcasts.size(), 1u);
  // The first seven characters are the serial and the automatic flag. The addresses after them are
  // not compared, as they do not matter for an automatic setting.
  EXPECT_EQ(broadcasts[0].substr(0, 7), "1234 1 ");
}

TEST_F(NetworkSettingsTest, LockedEntriesAreSkippedAndDanteKindsFollowTheSlot) {
  std::vector<SDevRow> rows = DanteRows();
  // Pin rows are keyed by slot, so key 2 locks entry 1 and leaves entry 0 open.
  rows.push_back({kPin, 2, 1});  // slot 2 locked by pin
  ConnectUnit(rows);
  OpenDialog();
  win.SetListSelection(IDC_NET_DANTE_CARD, 1);
  dialog->OnDanteCardChanged();
  EXPECT_TRUE(dialog->Locked(1));
  EXPECT_FALSE(win.enabled[IDC_NET_PRI_IP]);
  EXPECT_FALSE(win.enabled[IDC_NET_DANTE_NAME]);
  // The test window accepts text even in disabled fields. That way the test shows that the lock
  // itself keeps these values from being sent, not just the disabled fields.
  win.Type(IDC_NET_PRI_IP, {203, 0, 113, 77});
  win.texts[IDC_NET_DANTE_NAME] = "Other";
  win.SetListSelection(IDC_NET_DANTE_CARD, 0);
  dialog->OnDanteCardChanged();
  win.Type(IDC_NET_PRI_GATEWAY, {203, 0, 113, 254});
  dialog->OnOK();
  // One changed part sends the whole interface: the gateway is new, while address, mask and DNS
  // are repeated as they were. Nothing for slot 2 may appear.
  EXPECT_EQ(NetworkCommands(),
            std::vector<std::string>{"network 1 0 203.0.113.10 255.255.255.0 203.0.113.254 203.0.113.2"});
  EXPECT_TRUE(unit->writes.empty());
}

TEST_F(NetworkSettingsTest, SwitchModeChangeIsWrittenAndAsksRestart) {
  ConnectUnit(DanteRows());
  OpenDialog();
  win.SetListSelection(IDC_NET_DANTE_SWITCH_MODE, 1);
  dialog->OnOK();
  // Must stop the test when it fails, as the lines below read the first element. `writes` gives
  // the row id and `writtenValues` the number of the same write.
  ASSERT_EQ(unit->writtenValues.size(), 1u);
  EXPECT_EQ(unit->writes[0].first, kMode);
  EXPECT_EQ(unit->writtenValues[0], 1.0f);
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(NetworkSettingsTest, StateChangeOfTheUnitEndsTheDialogAsCancel) {
  ConnectUnit(DanteRows());
  // Runs inside OnContextMenu below, in place of the real dialog call, so the unit changes state
  // while the list is still waiting for the dialog.
  networkHook = [this](CSerialList& owner, SDevInfo* d) {
    device = d;
    OpenDialog();
    // Tells the list which dialog is open; through this the status change on the next line can
    // reach and end it.
    owner.SetOpenNetworkSettings(dialog.get());
    unit->SetStatus(US_READY | US_NOT_RESPONDING);
    EXPECT_EQ(win.ends, std::vector<int>{IDC_NET_CANCEL});
    // A later OK does nothing more.
    dialog->OnOK();
    EXPECT_EQ(win.ends.size(), 1u);
  };
  Open();
  const int row = IpRowOf(L"1234");
  ASSERT_GE(row, 0);
  // Chooses the menu entry in advance, since the menu is opened and answered within OnContextMenu.
  ui.pick = "Network settings...";
  list->OnContextMenu(row, IDC_DEVLIST_IP);
  // Also proves that the hook ran at all: had the menu not led to it, its checks would have been
  // skipped silently and this count would be 0.
  EXPECT_EQ(win.ends.size(), 1u);
}

}  // namespace
}  // namespace dev_test
