// The clone dialog's rules against stand-in units of a real inventory, a recording setup object and
// a recording window: which units are offered, what the keyed lists keep across refills, and what
// is read from the source and applied to the target.

#include <gtest/gtest.h>

#include "app/devices/CloneDialog.h"
#include "app/inventory/SockCont.h"
#include "devices/DeviceDialogDoubles.h"
#include "devices/DeviceListDoubles.h"

namespace dev_test {
namespace {

// Each pair is asked in both orders, so a rule that only works one way round fails even though the
// table lists one direction. Equal names alone do not make a match: Ralda with Ralda and two empty
// names are expected to be refused, because neither can be cloned at all.
TEST(CloneRules, Families) {
  struct Case {
    const wchar_t *a, *b;
    bool compatible;
  } cases[] = {
      {L"Varro", L"Brana", true},    {L"Varro", L"Varro", true},  {L"Mesko", L"Radori", true},
      {L"Varro", L"Vesko", false},   {L"Selva", L"Selva", true},  {L"Selva", L"Varro", false},
      {L"Vesko", L"Lumet", true},    {L"Pirel", L"Selva", false}, {L"Ralda", L"Ralda", false},
      {L"Raldyn", L"Raldyn", false}, {L"Ralda", L"Varro", false}, {L"", L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CloneDialog::AreTypesCompatible(c.a, c.b), c.compatible) << std::string(c.a, c.a + wcslen(c.a));
    EXPECT_EQ(CloneDialog::AreTypesCompatible(c.b, c.a), c.compatible);
  }
  for (const wchar_t* name : {L"Varro", L"Brana", L"Selva", L"Vesko", L"Lumet"})
    EXPECT_TRUE(CloneDialog::IsCloneableType(name));
  // The lower-case "varro" pins the name match as case-sensitive, and the empty name stands for a
  // unit whose type is not known.
  for (const wchar_t* name : {L"Ralda", L"Raldyn", L"varro", L""})
    EXPECT_FALSE(CloneDialog::IsCloneableType(name));
}

// Every pair of unit types (and a name the unit table does not hold): a unit takes the settings of
// its own line only; the compact converters and unknown names clone nothing.
TEST(CloneRules, EveryPairOfTypes) {
  // The line numbers only group the types. Varro (1) and Brana (1) match, Varro (1) and Selva (2)
  // do not, and Ralda with Raldyn (both 0) must fail although their numbers are equal, hence the
  // extra test for non-zero below.
  const struct {
    const wchar_t* type;
    int line;  // 0: not cloneable
  } types[] = {
      {L"Varro", 1},  {L"Mesko", 1}, {L"Rinta", 1}, {L"Rinto", 1},    {L"Radori", 1}, {L"Ralda", 0},
      {L"Raldyn", 0}, {L"Brana", 1}, {L"Selva", 2}, {L"Vesko", 3},    {L"Pirel", 3},  {L"Tessin", 3},
      {L"Halde", 3},  {L"Rudal", 3}, {L"Lumet", 3}, {L"Nonesuch", 0},
  };
  for (const auto& a : types) {
    EXPECT_EQ(CloneDialog::IsCloneableType(a.type), a.line != 0)
        << std::string(a.type, a.type + wcslen(a.type));
    // The inner loop runs over the whole table again, so all 256 ordered pairs of the 16 names are
    // checked, each type with itself included.
    for (const auto& b : types)
      EXPECT_EQ(CloneDialog::AreTypesCompatible(a.type, b.type), a.line != 0 && a.line == b.line)
          << std::string(a.type, a.type + wcslen(a.type)) << " and "
          << std::string(b.type, b.type + wcslen(b.type));
  }
}

// An empty name drops its separator too; the text then starts at "ID:" with no leading comma.
TEST(CloneRules, UnitTexts) {
  EXPECT_EQ(CloneDialog::FormatUnitText(L"Studio A", 3, L"1234"), L"Studio A, ID: 3, SN: 1234");
  EXPECT_EQ(CloneDialog::FormatUnitText(L"", 5, L"2001"), L"ID: 5, SN: 2001");
}

TEST(CloneRules, KeyedListSelectsByKeyOrFallsBackToTheFirstSortedItem) {
  FakeSortedCombo combo;
  KeyedComboBox keyed(&combo);
  keyed.Add(L"Zeta", L"z");
  keyed.Add(L"Alpha", L"a");
  keyed.Add(L"Mid", L"m");
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
  EXPECT_EQ(keyed.GetSelectedKey(), L"");
  // Zeta was added first but sits at sorted index 2, so the key has to be found through the item's
  // number and not through its position in the list.
  keyed.SelectByKey(L"z");
  EXPECT_EQ(combo.Selected(), "Zeta");
  EXPECT_EQ(keyed.GetSelectedKey(), L"z");
  // No item of that key: a selection stays; without one the first sorted item is taken.
  keyed.SelectByKey(L"gone");
  EXPECT_EQ(combo.Selected(), "Zeta");
  keyed.Clear();
  EXPECT_TRUE(keyed.Keys().empty());
  // Clear also dropped the selection, so the unknown key below falls back to index 0. That is Beta
  // by sorting, although Zeta was added before it.
  keyed.Add(L"Zeta", L"z");
  keyed.Add(L"Beta", L"b");
  keyed.SelectByKey(L"gone");
  EXPECT_EQ(combo.Selected(), "Beta");
  // An item whose number is not a key has none.
  combo.items[0].second = 99;
  // Item 0 is Beta, now carrying 99 while only two keys were added since Clear. The lookup has to
  // answer with an empty key instead of reading past its keys.
  combo.SetCurSel(0);
  EXPECT_EQ(keyed.GetSelectedKey(), L"");
}

class CloneDialogTest : public DeviceListTest {
 protected:
  // Takes a unit through discovery and connection with the same serial, type, name and ID in both,
  // so the device entry and the parameter rows agree. The flags are the status it reports right
  // after connecting; leaving out US_READY gives a unit that the dialog must not offer.
  DevUnit* AddUnit(const std::wstring& serial, const std::wstring& type, const std::wstring& name, int id,
                   u32 flags = US_READY) {
    if (!inventory) MakeInventory();
    SDevInfo reply;
    reply.serial = serial;
    reply.ip = L"198.51.100." + std::to_wstring(20 + inventory->GetDeviceCount());
    reply.appMode = 1;
    reply.typeName = type;
    reply.name = name;
    reply.unitId = id;
    // The reply must be handled before FindDevice, which looks up the entry by serial; Connect
    // then needs that entry.
    inventory->OnUnitDiscovered(&reply);
    SDevInfo* device = inventory->FindDevice(serial);
    DevUnit* unit = Connect(device, BaseRows(type, static_cast<float>(id), name, serial), flags);
    // The dump text names the serial, so the bytes that reach the target show which unit they were
    // read from.
    setup.dumps[RecordOf(serial)] = "dump of " + std::string(serial.begin(), serial.end());
    return unit;
  }
  SUnitRecord* RecordOf(const std::wstring& serial) {
    return UnitRecordOfDevice(inventory->FindDevice(serial));
  }
  void OpenDialog() {
    // The callback takes the place of choosing a file: it counts the call and swaps nextFile in as
    // the stored records. A test sets nextFile before it calls OnOpenFile.
    dialog = std::make_unique<CloneDialog>(inventory.get(), &setup, &ui, [this] {
      ++openFiles;
      setup.records = nextFile;
    });
    ASSERT_TRUE(dialog->OnInitDialog(&win));
  }
  void TearDown() override {
    // The dialog holds a pointer to the inventory, which the base TearDown destroys, so it has to
    // go first.
    dialog.reset();
    DeviceListTest::TearDown();
  }

  FakeCloneSetup setup;
  FakeCloneWindow win;
  std::vector<FakeCloneSetup::SRecord> nextFile;
  int openFiles = 0;
  std::unique_ptr<CloneDialog> dialog;
};

// Ralda is left out because its type cannot be cloned, and the unit named Busy because it is not
// ready. Byte order puts "Booth" before "ID: 5" before "Studio A", so the unnamed unit sorts under
// its "ID:" text.
TEST_F(CloneDialogTest, OffersReadyUnitsOfTheTargetsFamilyButNotTheTargetItself) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  AddUnit(L"2001", L"Brana", L"", 5);
  AddUnit(L"3000", L"Vesko", L"Booth", 7);
  AddUnit(L"4000", L"Ralda", L"Desk", 9);
  AddUnit(L"5000", L"Varro", L"Busy", 11, US_IDENTITY);
  OpenDialog();
  EXPECT_NE(dialog->Handler().Handle(), 0u);
  EXPECT_EQ(win.targets.Texts(), (std::vector<std::string>{"Booth, ID: 7, SN: 3000", "ID: 5, SN: 2001",
                                                           "Studio A, ID: 3, SN: 1234"}));
  EXPECT_EQ(win.targets.Selected(), "Booth, ID: 7, SN: 3000");
  EXPECT_TRUE(win.sources.Texts().empty()) << "the only unit of its family";
  win.targets.Pick("Studio A, ID: 3, SN: 1234");
  dialog->OnTargetChanged();
  EXPECT_EQ(win.sources.Texts(), std::vector<std::string>{"ID: 5, SN: 2001"});
  EXPECT_EQ(win.sources.Selected(), "ID: 5, SN: 2001");
  // The window starts with no radio button set, so this choice comes from the dialog itself. The
  // file button stays disabled while units are the source.
  EXPECT_TRUE(win.checks[IDC_CLONE_FROM_UNIT]);
  EXPECT_FALSE(win.enabled[IDC_CLONE_OPEN_FILE]);
}

TEST_F(CloneDialogTest, CopiesTheSourcesDumpBehindItsLengthWordOntoTheTarget) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  AddUnit(L"2001", L"Brana", L"", 5);
  OpenDialog();
  win.targets.Pick("Studio A, ID: 3, SN: 1234");
  dialog->OnTargetChanged();
  dialog->OnOK();
  ASSERT_EQ(setup.applies.size(), 1u);
  EXPECT_EQ(setup.applies[0].unit, RecordOf(L"1234"));
  EXPECT_EQ(setup.applies[0].position, 0u) << "applied from the start";
  const std::string dump = "dump of 2001";
  // The length word counts itself: "dump of 2001" has 12 characters, so the word is 16, stored low
  // byte first as 16, 0, 0, 0. The single cast is enough because the total stays below 256.
  std::vector<u8> expected{static_cast<u8>(dump.size() + 4), 0, 0, 0};
  expected.insert(expected.end(), dump.begin(), dump.end());
  EXPECT_EQ(setup.applies[0].bytes, expected);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(win.ends, std::vector<int>{IDC_CLONE_OK});
}

// One unit has a type that cannot be cloned and the other lacks US_READY, so both lists stay
// empty. OK must still close the dialog, without a message and without an apply.
TEST_F(CloneDialogTest, WithoutTargetOrSourceOkDoesNothing) {
  AddUnit(L"4000", L"Ralda", L"Desk", 9);
  AddUnit(L"1234", L"Varro", L"Studio A", 3, US_IDENTITY | US_CONFIGURATION);
  OpenDialog();
  EXPECT_TRUE(win.targets.Texts().empty());
  EXPECT_TRUE(win.sources.Texts().empty());
  dialog->OnOK();
  EXPECT_TRUE(setup.applies.empty());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(win.ends, std::vector<int>{IDC_CLONE_OK});
}

TEST_F(CloneDialogTest, RefillsKeepSelectionsByKey) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  AddUnit(L"2001", L"Brana", L"", 5);
  // It connects without US_READY, so it is missing from both lists until the status change below.
  DevUnit* third = AddUnit(L"2500", L"Mesko", L"Annex", 6, US_IDENTITY);
  OpenDialog();
  win.targets.Pick("Studio A, ID: 3, SN: 1234");
  dialog->OnTargetChanged();
  // Another unit becomes ready: both lists are refilled, the picks stay.
  third->SetStatus(US_READY);
  EXPECT_EQ(win.targets.Texts().size(), 3u);
  EXPECT_EQ(win.targets.Selected(), "Studio A, ID: 3, SN: 1234");
  // Three targets but two sources: the selected target is never offered as its own source.
  EXPECT_EQ(win.sources.Texts(), (std::vector<std::string>{"Annex, ID: 6, SN: 2500", "ID: 5, SN: 2001"}));
  // This is the second item, so a refill that simply took the first one would show Annex and fail
  // the check below.
  win.sources.Pick("ID: 5, SN: 2001");
  third->SetStatus(US_READY);
  EXPECT_EQ(win.sources.Selected(), "ID: 5, SN: 2001");
  // The selected target stops responding: it leaves both lists and the first item is taken.
  script->units[0]->SetStatus(US_READY | US_NOT_RESPONDING);
  // US_READY is still set in that status, so the not-responding flag alone has to remove the unit.
  // Annex becomes the target by fallback, and the source list must be rebuilt for it, which leaves
  // only 2001.
  EXPECT_EQ(win.targets.Texts(), (std::vector<std::string>{"Annex, ID: 6, SN: 2500", "ID: 5, SN: 2001"}));
  EXPECT_EQ(win.targets.Selected(), "Annex, ID: 6, SN: 2500");
  EXPECT_EQ(win.sources.Texts(), std::vector<std::string>{"ID: 5, SN: 2001"});
}

TEST_F(CloneDialogTest, RadioPairSwitchesTheSourceKind) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  AddUnit(L"2001", L"Brana", L"", 5);
  // The Selva record belongs to another line than the Varro target and must not be offered. The
  // first record has the target's own serial, which is allowed here because stored settings may be
  // put back on the same unit.
  setup.records = {{3, L"1234", L"Varro", L"Studio A", FakeCloneSetup::Dump("own")},
                   {8, L"7777", L"Rinta", L"Old", FakeCloneSetup::Dump("old")},
                   {9, L"8888", L"Selva", L"Other", FakeCloneSetup::Dump("x")}};
  OpenDialog();
  win.targets.Pick("Studio A, ID: 3, SN: 1234");
  dialog->OnTargetChanged();
  win.ClickRadio(IDC_CLONE_FROM_FILE);
  dialog->OnSourceKindChanged();
  EXPECT_TRUE(win.enabled[IDC_CLONE_OPEN_FILE]);
  // The file's records of the target's family, the target's own record included.
  EXPECT_EQ(win.sources.Texts(),
            (std::vector<std::string>{"Old, ID: 8, SN: 7777", "Studio A, ID: 3, SN: 1234"}));
  // "Open File..." reads another file and refills.
  nextFile = {{4, L"9999", L"Radori", L"New", FakeCloneSetup::Dump("new")}};
  // The stored records are replaced inside the callback, so the list must be refilled after it
  // returns; neither of the earlier names may remain.
  dialog->OnOpenFile();
  EXPECT_EQ(openFiles, 1);
  EXPECT_EQ(win.sources.Texts(), std::vector<std::string>{"New, ID: 4, SN: 9999"});
  win.ClickRadio(IDC_CLONE_FROM_UNIT);
  dialog->OnSourceKindChanged();
  EXPECT_FALSE(win.enabled[IDC_CLONE_OPEN_FILE]);
  EXPECT_EQ(win.sources.Texts(), std::vector<std::string>{"ID: 5, SN: 2001"});
}

// Both records share ID, serial and type and differ only in name and dump. A key built from the
// serial would confuse them, so each record needs a key of its own.
TEST_F(CloneDialogTest, TheFileRecordPickedIsTheRecordApplied) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  setup.records = {{8, L"7777", L"Rinta", L"Take one", FakeCloneSetup::Dump("first")},
                   {8, L"7777", L"Rinta", L"Take two", FakeCloneSetup::Dump("second")}};
  OpenDialog();
  win.ClickRadio(IDC_CLONE_FROM_FILE);
  dialog->OnSourceKindChanged();
  EXPECT_EQ(win.sources.Texts(),
            (std::vector<std::string>{"Take one, ID: 8, SN: 7777", "Take two, ID: 8, SN: 7777"}));
  win.sources.Pick("Take two, ID: 8, SN: 7777");
  dialog->OnOK();
  ASSERT_EQ(setup.applies.size(), 1u);
  // The setup object hands the stream out at its end. Without a move back to 0 the apply would
  // record no bytes at all.
  EXPECT_EQ(setup.applies[0].position, 0u);
  // A stored record already begins with its length word, 10 for the six letters of "second", so no
  // further word may be put in front.
  EXPECT_EQ(setup.applies[0].bytes, FakeCloneSetup::Dump("second"));
  EXPECT_EQ(setup.applies[0].unit, RecordOf(L"1234"));
}

TEST_F(CloneDialogTest, FailuresAreShownWithTheirCode) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  AddUnit(L"2001", L"Brana", L"", 5);
  OpenDialog();
  win.targets.Pick("Studio A, ID: 3, SN: 1234");
  dialog->OnTargetChanged();

  setup.writeResult = E_FAIL;
  dialog->OnOK();
  EXPECT_TRUE(setup.applies.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, L"The settings of the source unit could not be read.\nError code: 0x80004005");

  setup.writeResult = KV_OK;
  setup.applyResult = E_ACCESSDENIED;
  dialog->OnOK();
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text,
            L"The settings could not be applied to the target unit; it may be partly changed.\nError code: "
            L"0x80070005");

  // A file record that is gone by the time OK is pressed.
  setup.applyResult = KV_OK;
  setup.records = {{8, L"7777", L"Rinta", L"Old", FakeCloneSetup::Dump("old")}};
  win.ClickRadio(IDC_CLONE_FROM_FILE);
  dialog->OnSourceKindChanged();
  // The list still shows the record when the store is emptied, so OK looks for an entry that no
  // longer exists and must report it.
  setup.records.clear();
  dialog->OnOK();
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[2].text,
            L"The chosen unit is no longer in the settings file that was read.\nError code: 0x80004005");
  // The one apply comes from the second case, where the setup object recorded the call before it
  // returned its error; the missing record added none.
  EXPECT_EQ(setup.applies.size(), 1u);
}

TEST_F(CloneDialogTest, ObserverLeavesTheInventoryWithTheDialog) {
  AddUnit(L"1234", L"Varro", L"Studio A", 3);
  OpenDialog();
  dialog.reset();
  // Further changes reach nothing that is gone (the sanitizer build would tell).
  script->units[0]->SetStatus(US_READY | US_NOT_RESPONDING);
  // The list was reset at least once, which shows that the dialog really had filled this window
  // before it was destroyed.
  EXPECT_TRUE(win.targets.resets > 0);
}

}  // namespace
}  // namespace dev_test
