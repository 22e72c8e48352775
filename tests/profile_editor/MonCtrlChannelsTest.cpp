// The groups page's channel list on a real profile over a stand-in unit whose channels sit on
// interfaces: columns, channel texts, edits and the channel menu.

#include <map>
#include <set>

#include "EditorTestSupport.h"

using namespace editor_test;

namespace {

constexpr int kStereo = 0x20, k51 = 0x50, kMulti = 0x80;

class ChannelListTest : public EditorFixture {
 protected:
  // The profile lets the unit go before the unit ends (a desk's profile unit is also its remote).
  ~ChannelListTest() override {
    sheet.reset();
    profile.reset();
  }
  // A router: output channels 0-3 on "Analog", 4-7 on "AES" with a name on channel 0 and labels;
  // input channels 0-3 on "Analog".
  void OpenOnRouter(const std::wstring& type = L"Mesko") {
    unit = std::make_unique<ChannelUnit>(L"RT01", type);
    const std::vector<std::wstring> ifaces{L"Analog", L"AES", L"MADI", L"Dante"};
    unit->limits[0x180000] = {0, 3, ifaces};
    unit->limits[0x180008] = {0, 3, ifaces};
    unit->Set(0x180000, 0, 0);
    unit->Set(0x180008, 0, 0);
    for (u32 c = 0; c < 8; ++c) {
      unit->Set(0x180020, c, c < 4 ? 0.0f : 1.0f);
      unit->Set(0x180030, c, 0, c == 2 ? L"Sub" : L"");
      unit->Set(0x180010, c, 0);
    }
    unit->Set(0x180031, 0, 0, L"Main L");
    for (u32 c = 0; c < 4; ++c) {
      unit->Set(0x180018, c, 0);
      unit->Set(0x180028, c, 0);
    }
    SDevInfo* dev = inv.Discover(L"RT01", type, 4);
    dev->name = L"Router";
    inv.Connect(dev, unit.get());
    ASSERT_EQ(profile->SetProfileUnit(L"RT01", false, -1), S_OK);
    OpenSheet();
    Command(0, ID_GROUP_ADD_MONITOR);
    outputs = GroupNamed(L"Monitor", GT_OUTPUTS)->id;
  }
  // A set of that format under the monitor's Outputs part (or its Sources for an input set),
  // selected in the tree.
  int Select(const std::wstring& name, u32 type, int format) {
    const int set = profile->AddGroup(name, type, format, 0, 0, -1, false);
    if (type == GT_OUTPUT_SET) AddRef(outputs, set);
    if (type == GT_INPUT_SET) AddRef(GroupNamed(L"Sources", GT_SOURCES)->id, set);
    const TreeItem item = Tree().Find(CConversions::WideToUtf8Lenient(name));
    EXPECT_NE(item, 0u);
    Tree().SelectItem(item);
    return set;
  }
  void Assign(int set, int row, u32 channel) {
    SElement e;
    e.kind = EK_CHANNEL;
    e.ref = channel + 1;
    e.unit = 4;
    profile->SetElement(static_cast<unsigned>(set), static_cast<unsigned>(row), &e, false);
  }
  FakeReportList& List() { return Groups().list; }
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (const auto& c : List().columns) out.push_back(c.title);
    return out;
  }
  void Commit(int row, int column, const std::string& text) {
    Page().OnEditListClick(SEditListClick{IDC_GROUPS_CHANNELS, row, column});
    ASSERT_TRUE(Page().ChannelList().IsEditing()) << row << "," << column;
    List().UserType(text);
    Page().ChannelList().EndEdit(true);
  }
  std::string ChannelMenu(int row, std::vector<unsigned>* collected = nullptr) {
    List().Select(row);
    std::vector<unsigned> ignored;
    return Page().BuildChannelMenu(collected ? collected : &ignored).Describe();
  }

  std::unique_ptr<ChannelUnit> unit;
  int outputs = -1;
};

TEST_F(ChannelListTest, ColumnsFollowTheSetsFormat) {
  OpenOnRouter();
  const std::vector<std::string> plain{"Role", "Channel", "Label", "Trim (dB)"};
  Select(L"Stereo", GT_OUTPUT_SET, kStereo);
  EXPECT_EQ(Titles(), plain);
  EXPECT_EQ(List().Column(0), (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(List().Column(1), (std::vector<std::string>{"<assign channel>", "<assign channel>"}));

  Select(L"Surround", GT_OUTPUT_SET, k51);
  std::vector<std::string> filters = plain;
  for (const char* t : {"HP Type", "HP Freq (Hz)", "HP Slope", "LP Type", "LP Freq (Hz)", "LP Slope"})
    filters.push_back(t);
  std::vector<std::string> one = filters;
  one.push_back("Level sub (dB)");
  EXPECT_EQ(Titles(), one);

  const int two[] = {0x100, 0x200, 0x600, 0x601};
  const int twoSubs = profile->AddFormat(4, L"2.2", two);
  ASSERT_GT(twoSubs, 0);
  Select(L"Two subs", GT_OUTPUT_SET, twoSubs);
  std::vector<std::string> both = filters;
  both.push_back("Level sub 1 (dB)");
  both.push_back("Level sub 2 (dB)");
  EXPECT_EQ(Titles(), both);

  const int eight[] = {0x600, 0x601, 0x602, 0x603, 0x604, 0x605, 0x606, 0x607};
  const int eightSubs = profile->AddFormat(8, L"Subs", eight);
  ASSERT_GT(eightSubs, 0);
  Select(L"Sub array", GT_OUTPUT_SET, eightSubs);
  ASSERT_EQ(List().GetColumnCount(), 18);
  for (int c = 10; c < 18; ++c) EXPECT_EQ(Titles()[static_cast<std::size_t>(c)], "Level sub (dB)");

  Select(L"Player", GT_INPUT_SET, k51);
  EXPECT_EQ(Titles(), plain) << "an input set has no filter view";
}

TEST_F(ChannelListTest, ChannelTextsNameInterfaceNumberAndName) {
  OpenOnRouter();
  const int set = Select(L"Mains", GT_OUTPUT_SET, kMulti);
  Assign(set, 0, 0);
  Assign(set, 1, 5);
  Assign(set, 2, 2);
  EXPECT_EQ(List().Column(1), (std::vector<std::string>{"Analog, ch. 1 (Main L)", "AES, ch. 2",
                                                        "Analog, ch. 3", "<add channel>"}));
  EXPECT_EQ(List().Column(0), (std::vector<std::string>{"Ch. 1", "Ch. 2", "Ch. 3", ""}));
  EXPECT_EQ(List().GetItemText(2, 2), "Sub") << "the channel's label on the unit";
  EXPECT_EQ(List().GetItemText(0, 3), "0.00");
  unit->inapplicable.insert(unit->Row(0x180020, 5));
  Page().FillChannelList();
  EXPECT_EQ(List().GetItemText(1, 1), "< invalid >");
}

TEST_F(ChannelListTest, InterfaceThreeOfTheFirstFamilyCountsItsUpperHalfFirst) {
  OpenOnRouter(L"Varro");
  for (u32 c : {0u, 512u, 513u}) unit->Set(0x180020, c, 3);
  EXPECT_EQ(Page().ChannelLabel(512, 1), "Dante, ch. 1");
  EXPECT_EQ(Page().ChannelLabel(513, 1), "Dante, ch. 2");
  EXPECT_EQ(Page().ChannelLabel(0, 1), "Dante, ch. 17 (Main L)");
}

// Which unit types count interface 3's upper half first: the first generation only. The compact
// converters and names the unit table does not hold are no profile unit and show no channel text.
// A row for every unit type and one for an unknown name.
enum class tNumbering { None, UpperHalfFirst, InOrder };

struct SInterfaceThreeCase {
  const wchar_t* type;
  tNumbering numbering;
};

class InterfaceThreeOfEveryType : public ChannelListTest,
                                  public ::testing::WithParamInterface<SInterfaceThreeCase> {};

TEST_P(InterfaceThreeOfEveryType, CountsTheUpperHalfFirstOnlyOnTheFirstGeneration) {
  OpenOnRouter(GetParam().type);
  for (u32 c : {0u, 512u, 513u}) unit->Set(0x180020, c, 3);
  const std::vector<std::string> labels{Page().ChannelLabel(512, 1), Page().ChannelLabel(513, 1),
                                        Page().ChannelLabel(0, 1)};
  switch (GetParam().numbering) {
    case tNumbering::None:
      EXPECT_EQ(labels, (std::vector<std::string>{"", "", ""}));
      break;
    case tNumbering::UpperHalfFirst:
      EXPECT_EQ(labels, (std::vector<std::string>{"Dante, ch. 1", "Dante, ch. 2", "Dante, ch. 17 (Main L)"}));
      break;
    case tNumbering::InOrder:
      EXPECT_EQ(labels, (std::vector<std::string>{"Dante, ch. 2", "Dante, ch. 3", "Dante, ch. 1 (Main L)"}));
      break;
  }
}

constexpr tNumbering kNone = tNumbering::None, kSplit = tNumbering::UpperHalfFirst,
                     kInOrder = tNumbering::InOrder;

INSTANTIATE_TEST_SUITE_P(
    Types, InterfaceThreeOfEveryType,
    ::testing::Values(SInterfaceThreeCase{L"Varro", kSplit}, SInterfaceThreeCase{L"Mesko", kSplit},
                      SInterfaceThreeCase{L"Rinta", kSplit}, SInterfaceThreeCase{L"Rinto", kSplit},
                      SInterfaceThreeCase{L"Radori", kSplit}, SInterfaceThreeCase{L"Ralda", kNone},
                      SInterfaceThreeCase{L"Raldyn", kNone}, SInterfaceThreeCase{L"Brana", kSplit},
                      SInterfaceThreeCase{L"Selva", kInOrder}, SInterfaceThreeCase{L"Vesko", kInOrder},
                      SInterfaceThreeCase{L"Pirel", kInOrder}, SInterfaceThreeCase{L"Tessin", kInOrder},
                      SInterfaceThreeCase{L"Halde", kInOrder}, SInterfaceThreeCase{L"Rudal", kInOrder},
                      SInterfaceThreeCase{L"Lumet", kInOrder}, SInterfaceThreeCase{L"Nonesuch", kNone}),
    [](const auto& info) { return CConversions::WideToUtf8Lenient(info.param.type); });

TEST_F(ChannelListTest, EditsWriteWhatTheirColumnHolds) {
  OpenOnRouter();
  const int set = Select(L"Surround", GT_OUTPUT_SET, k51);
  for (int row = 0; row < 6; ++row) Assign(set, row, static_cast<u32>(row));
  ASSERT_EQ(List().GetItemCount(), 6);

  // The label goes to the unit's output label row.
  Commit(1, 2, "Right main");
  ASSERT_FALSE(unit->textWrites.empty());
  EXPECT_EQ(unit->textWrites.back(), std::make_pair(unit->Row(0x180030, 1), std::wstring(L"Right main")));

  // A trim that does not parse sets 0 dB; a cancelled trim edit writes nothing.
  Commit(0, 3, "-4.5");
  EXPECT_EQ(List().GetItemText(0, 3), "-4.50");
  Commit(0, 3, "loud");
  EXPECT_EQ(List().GetItemText(0, 3), "0.00");
  Commit(0, 3, "-2");
  Page().OnEditListClick(SEditListClick{IDC_GROUPS_CHANNELS, 0, 3});
  List().UserType("-9");
  Page().ChannelList().EndEdit(false);
  EXPECT_EQ(List().GetItemText(0, 3), "-2.00");

  // The HP frequency waits for the high-pass filter.
  Page().OnEditListClick(SEditListClick{IDC_GROUPS_CHANNELS, 0, 5});
  EXPECT_FALSE(Page().ChannelList().IsEditing());
  ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), 0, 0), 0);
  ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), 0, 1), 1);
  Write(0x3022000, static_cast<u32>(set) << 16 | 1 << 10, 0);
  Page().OnEditListClick(SEditListClick{IDC_GROUPS_CHANNELS, 0, 5});
  EXPECT_FALSE(Page().ChannelList().IsEditing());
  Write(0x3022000, static_cast<u32>(set) << 16 | 1 << 10, 1);
  Commit(0, 5, "100");
  EXPECT_EQ(Read(0x3022010, static_cast<u32>(set) << 16 | 1 << 10), 100.0f);
  EXPECT_EQ(List().GetItemText(0, 5), "100");

  // A sub level: a number switches the mix on, clamped; an empty cell switches it off.
  const u32 mixKey = static_cast<u32>(set) << 16 | 0;
  Commit(0, 10, "3");
  EXPECT_EQ(Read(0x3022038, mixKey), 3.0f);
  EXPECT_GT(Read(0x3022030, mixKey), 0.5f);
  EXPECT_EQ(List().GetItemText(0, 10), "3.00");
  Commit(0, 10, "40");
  EXPECT_EQ(Read(0x3022038, mixKey), 12.0f) << "clamped to the soft maximum";
  Commit(0, 10, "");
  EXPECT_LT(Read(0x3022030, mixKey), 0.5f);
  EXPECT_EQ(List().GetItemText(0, 10), "");
}

// An edit begun from the channel menu while another is open: the open one ends first with its
// text, in its own cell, and the new one starts.
TEST_F(ChannelListTest, AnEditBegunFromTheMenuEndsTheOpenOneWithItsText) {
  OpenOnRouter();
  const int set = Select(L"Surround", GT_OUTPUT_SET, k51);
  for (int row = 0; row < 2; ++row) Assign(set, row, static_cast<u32>(row));
  Page().OnEditListClick(SEditListClick{IDC_GROUPS_CHANNELS, 0, 3});
  ASSERT_TRUE(Page().ChannelList().IsEditing());
  List().UserType("-4");
  List().Select(1);
  Groups().ui.pick = "Trim level";
  Page().OnChannelMenu();
  Groups().ui.pick.clear();
  EXPECT_EQ(List().GetItemText(0, 3), "-4.00");
  ASSERT_TRUE(Page().ChannelList().IsEditing());
  EXPECT_EQ(Page().ChannelList().GetResult().row, 1);
  List().UserType("2");
  Page().ChannelList().EndEdit(true);
  EXPECT_EQ(List().GetItemText(1, 3), "2.00");
  EXPECT_EQ(List().GetItemText(0, 3), "-4.00");
}

TEST_F(ChannelListTest, TheMenuOffersTheNextChannelsAfterTheRowAbove) {
  OpenOnRouter();
  const int set = Select(L"Surround", GT_OUTPUT_SET, k51);
  std::string menu = ChannelMenu(0);
  EXPECT_EQ(menu.rfind("Analog\n", 0), 0u) << "no channel above: no shortcut\n" << menu;
  Assign(set, 0, 1);
  std::vector<unsigned> collected;
  menu = ChannelMenu(1, &collected);
  // The channel after the row above's, and those after it that can still be taken.
  EXPECT_EQ(menu.rfind("Analog, ch. 3 - 'Sub'\nAdd next 2 available Analog channels\n-\n", 0), 0u) << menu;
  EXPECT_EQ(collected, (std::vector<unsigned>{2, 3}));
  EXPECT_NE(menu.find("  Analog, ch. 2 [x] (gray)\n"), std::string::npos) << "taken by the row above";
  EXPECT_NE(menu.find("  Analog, ch. 3 - 'Sub'\n"), std::string::npos);

  Groups().ui.pickId = 4;
  Page().OnChannelMenu();
  EXPECT_EQ(List().Column(1),
            (std::vector<std::string>{"Analog, ch. 2", "Analog, ch. 3", "Analog, ch. 4", "<assign channel>",
                                      "<assign channel>", "<assign channel>"}));
  // The last channel of its interface above: one channel follows, no "Add next".
  Assign(set, 4, 6);
  menu = ChannelMenu(5);
  EXPECT_EQ(menu.rfind("AES, ch. 4\n-\n", 0), 0u) << menu;
}

// The unit lists MADI and Dante without channels on them, and AES while all its channels are
// unavailable (as a channel count of 0 leaves them): no empty box opens for them.
TEST_F(ChannelListTest, InterfacesWithoutAnAvailableChannelGetNoSubmenu) {
  OpenOnRouter();
  Select(L"Feeds", GT_OUTPUT_SET, kMulti);
  for (u32 c = 4; c < 8; ++c) unit->inapplicable.insert(unit->Row(0x180020, c));
  std::string menu = ChannelMenu(0);
  EXPECT_EQ(menu.rfind("Analog\n  Analog, ch. 1 (Main L)\n", 0), 0u) << menu;
  for (const char* iface : {"AES", "MADI", "Dante"}) EXPECT_EQ(menu.find(iface), std::string::npos) << menu;

  unit->inapplicable.clear();
  menu = ChannelMenu(0);
  EXPECT_NE(menu.find("\nAES\n  AES, ch. 1\n"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("MADI"), std::string::npos) << menu;
}

TEST_F(ChannelListTest, RemoveDeletesARowOnlyOnAMultiSet) {
  OpenOnRouter();
  const int multi = Select(L"Feeds", GT_OUTPUT_SET, kMulti);
  Assign(multi, 0, 4);
  Assign(multi, 1, 5);
  List().Select(0);
  Groups().ui.pickId = 2;
  Page().OnChannelMenu();
  EXPECT_EQ(List().Column(1), (std::vector<std::string>{"AES, ch. 2", "<add channel>"}));

  const int stereo = Select(L"Pair", GT_OUTPUT_SET, kStereo);
  Assign(stereo, 0, 0);
  List().Select(0);
  Page().OnChannelMenu();
  EXPECT_EQ(List().Column(1), (std::vector<std::string>{"<assign channel>", "<assign channel>"}));
  Groups().ui.pickId = 0;
}

TEST_F(ChannelListTest, FilterEntriesLeaveTheHighPassOffTheSubwoofer) {
  OpenOnRouter();
  const int set = Select(L"Surround", GT_OUTPUT_SET, k51);
  for (int row = 0; row < 6; ++row) {
    Assign(set, row, static_cast<u32>(row));
    ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), static_cast<unsigned>(row), 0), 0);
    ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), static_cast<unsigned>(row), 1), 1);
  }
  int lfe = -1;
  int formats = 0;
  const SGroupFormat* list = profile->GetFormatList(&formats);
  for (int f = 0; f < formats; ++f)
    if (list[f].id == k51)
      for (int c = 0; c < list[f].channelCount; ++c)
        if ((list[f].layout[c].code >> 8) == 6) lfe = c;
  ASSERT_GE(lfe, 0);
  const std::string front = ChannelMenu(0);
  EXPECT_NE(front.find("HP filter type\n  No filter\n"), std::string::npos) << front;
  EXPECT_NE(front.find("HP filter slope\n  12 dB/oct [x]\n  24 dB/oct\n"), std::string::npos) << front;
  EXPECT_NE(front.find("\nSub mix level\n"), std::string::npos) << front;
  const std::string sub = ChannelMenu(lfe);
  EXPECT_EQ(sub.find("HP filter"), std::string::npos) << sub;
  EXPECT_NE(sub.find("LP filter type"), std::string::npos) << sub;
}

TEST_F(ChannelListTest, UnitChangesRefreshCellsAndRefill) {
  OpenOnRouter();
  const int set = Select(L"Surround", GT_OUTPUT_SET, kStereo);
  Assign(set, 0, 1);
  // The interface of a channel changes: the list is filled anew.
  unit->Set(0x180020, 1, 1);
  const u32 ifaceRow = unit->Row(0x180020, 1);
  for (IKvInventParamCB* cb : inv.paramCallbacks)
    if (cb) cb->OnUnitParChanged(nullptr, inv.devices[0].get(), PE_REREAD, ifaceRow, 1, nullptr);
  EXPECT_EQ(List().GetItemText(0, 1), "AES, ch. 1");
  // The source row of the channel goes to another owner: its cell is refreshed.
  unit->Set(0x180020, 1, 0);
  const u32 source = unit->Row(0x180010, 1);
  unit->lockOwners[source] = 99;
  for (IKvInventParamCB* cb : inv.paramCallbacks)
    if (cb) cb->OnUnitParChanged(nullptr, inv.devices[0].get(), PE_LOCK, source, 0, nullptr);
  EXPECT_EQ(List().GetItemText(0, 1), "Analog, ch. 2");
}

}  // namespace
