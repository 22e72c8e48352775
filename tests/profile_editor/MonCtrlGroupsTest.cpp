// The groups page on a real profile: unit combo, tree, group menu and notifications.

#include "EditorTestSupport.h"

using namespace editor_test;

namespace {

// Format ids as AddGroup takes them. The tree shows 0x20 as "Stereo" and 0x50 as "5.1". Of the
// two, only 5.1 has a subwoofer, so only its sets get the bass management entries in their menu.
constexpr int kStereo = 0x20, k51 = 0x50;

class GroupsPageTest : public EditorFixture {
 protected:
  // A ready profile unit and the sheet open on it.
  void OpenOnUnit() {
    Unit(L"VR01", L"Varro", US_READY, 5, L"Main rack");
    // The unit has to be in the profile before the sheet opens, because the tests that start here
    // expect a ready unit to be selected already.
    ASSERT_EQ(profile->SetProfileUnit(L"VR01", false, -1), S_OK);
    OpenSheet();
  }
  // Root 0 is the Talkback item, so monitor n sits at root n + 1. With one monitor there are two
  // roots: Head(0) returns roots[1], while Head(1) asks for index 2 and gets 0, the value for no
  // item.
  TreeItem Head(int n = 0) {
    const auto roots = Tree().Children(0);
    return static_cast<std::size_t>(n + 1) < roots.size() ? roots[static_cast<std::size_t>(n) + 1] : 0;
  }
  // Compares column 0 only, so the mode shown in column 1 plays no part. A part's label stays
  // fixed when its monitor is renamed, which lets this find "Outputs" under any head. Returns 0 if
  // no child matches.
  TreeItem Part(TreeItem head, const std::string& label) {
    for (TreeItem c : Tree().Children(head))
      if (Tree().GetItemText(c, 0) == label) return c;
    return 0;
  }
  // A monitor made from the menu on empty space.
  void AddMonitor() { Command(0, ID_GROUP_ADD_MONITOR); }
};

TEST_F(GroupsPageTest, TheComboListsConnectedProfileUnitsWithTheirReadiness) {
  Unit(L"VR01", L"Varro", US_READY, 5, L"Main rack");
  Unit(L"RD02", L"Ralda", US_READY, 6, L"Remote");
  // Identity and configuration without ready: the unit is listed with "Disabled" at its end. The
  // Ralda above is ready and is still left out, because of its type.
  Unit(L"BR03", L"Brana", US_IDENTITY | US_CONFIGURATION, 7, L"Booth");
  // Pirel is a type the combo lists, as the next test shows. This one is only discovered, not set
  // up through Unit, so its absence comes from the missing connection and not from its type.
  SDevInfo* gone = inv.Discover(L"PI04", L"Pirel", 8);
  gone->name = L"Shelf";
  ASSERT_EQ(profile->SetProfileUnit(L"VR01", false, -1), S_OK);
  OpenSheet();
  EXPECT_EQ(Groups().ComboTexts(),
            (std::vector<std::string>{"Booth, ID: 7, SN: BR03, Disabled", "Main rack, ID: 5, SN: VR01"}));
  // The selection follows the profile's unit and not the first entry: VR01 stands at index 1,
  // behind Booth.
  EXPECT_EQ(Groups().selection, 1);
  for (int id : {IDC_GROUPS_TREE, IDC_GROUPS_ENABLE_MONITOR, IDC_GROUPS_CHANNELS})
    EXPECT_TRUE(Groups().enabled[id]) << id;

  // A unit that is not ready is not taken.
  ASSERT_TRUE(Groups().Pick("Booth"));
  // Pick only moves the combo's selection, so the test calls the handler itself. This refusal is
  // silent: the profile keeps VR01 and no box opens, unlike the refusal of an incompatible unit.
  Page().OnUnitSelChange();
  EXPECT_EQ(profile->GetProfileUnitName(), L"VR01");
  EXPECT_TRUE(Groups().ui.boxes.empty());
}

// Every unit type the unit table holds can be a profile's main unit but the compact converters;
// a name the table does not hold cannot.
TEST_F(GroupsPageTest, TheComboListsEveryTypeButTheCompactConvertersAndUnknownNames) {
  const struct {
    const wchar_t* type;
    bool listed;
  } cases[] = {
      {L"Varro", true},  {L"Mesko", true},  {L"Rinta", true},   {L"Rinto", true},
      {L"Radori", true}, {L"Ralda", false}, {L"Raldyn", false}, {L"Brana", true},
      {L"Selva", true},  {L"Vesko", true},  {L"Pirel", true},   {L"Tessin", true},
      {L"Halde", true},  {L"Rudal", true},  {L"Lumet", true},   {L"Nonesuch", false},
  };
  std::set<std::string> listed;
  int id = 10;
  for (const auto& c : cases) {
    const std::wstring serial = L"U" + std::to_wstring(id);
    // The type doubles as the name, so the first case reads "Varro, ID: 10, SN: U10". Ids go on
    // rising for types that are not listed: Ralda becomes U15 and adds nothing to the expected
    // set.
    Unit(serial, c.type, US_READY, id, c.type);
    if (c.listed)
      listed.insert(CConversions::WideToUtf8Lenient(c.type) + ", ID: " + std::to_string(id) +
                    ", SN: " + CConversions::WideToUtf8Lenient(serial));
    ++id;
  }
  // U10 is the first row of the table. Putting another type there, or starting the ids elsewhere,
  // changes which unit this selects or leaves it without one.
  ASSERT_EQ(profile->SetProfileUnit(L"U10", false, -1), S_OK);
  OpenSheet();
  const std::vector<std::string> texts = Groups().ComboTexts();
  // Compared as sets because this test is about which types appear, not about their order.
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), listed);
}

TEST_F(GroupsPageTest, AnIncompatibleUnitIsRefusedWithAMessage) {
  Unit(L"VR01", L"Varro", US_READY, 5, L"Main rack");
  Unit(L"VR02", L"Varro", US_READY, 6, L"Other rack");
  ASSERT_EQ(profile->SetProfileUnit(L"VR01", false, -1), S_OK);
  // The refusal has to be forced through this field: VR02 is ready and of the same type as the
  // current unit, so nothing else sets it apart.
  profile->incompatibleSerial = L"VR02";
  OpenSheet();
  ASSERT_TRUE(Groups().Pick("Other"));
  Page().OnUnitSelChange();
  ASSERT_EQ(Groups().ui.boxes.size(), 1u);
  EXPECT_EQ(Groups().ui.boxes[0].text,
            L"Invalid unit selection\n\nThe selected unit is incompatible\nwith the current profile.\n\n"
            L"Returning to previous selection.");
  EXPECT_EQ(Groups().ui.boxes[0].buttons, EPromptButtons::Ok);
  // Reads the entry through the current selection, which proves that the page moved the combo back
  // from the picked unit to the one the profile still has.
  EXPECT_EQ(Groups().combo[static_cast<std::size_t>(Groups().selection)].text, "Main rack, ID: 5, SN: VR01");
}

TEST_F(GroupsPageTest, ControlsAreDisabledWhileTheProfileUnitIsMissingOrNotReady) {
  SDevInfo* dev = Unit(L"VR01", L"Varro", US_READY, 5, L"Main rack");
  ASSERT_EQ(profile->SetProfileUnit(L"VR01", false, -1), S_OK);
  OpenSheet();
  EXPECT_TRUE(Groups().enabled[IDC_GROUPS_TREE]);
  // Losing readiness keeps the unit in the combo, now marked "Disabled", and disables the
  // controls. The disconnection further down goes further and takes the entry out, which leaves
  // the combo empty.
  inv.Report(dev, US_IDENTITY);
  EXPECT_FALSE(Groups().enabled[IDC_GROUPS_TREE]);
  EXPECT_EQ(Groups().combo[0].text, "Main rack, ID: 5, SN: VR01, Disabled");
  inv.Disconnect(dev);
  EXPECT_TRUE(Groups().combo.empty());
  for (int id : {IDC_GROUPS_TREE, IDC_GROUPS_ENABLE_MONITOR, IDC_GROUPS_CHANNELS})
    EXPECT_FALSE(Groups().enabled[id]) << id;
  EXPECT_EQ(Page().OnProfileChanged(PC_UNITS, 0), E_FAIL) << "no unit selected";
}

TEST_F(GroupsPageTest, AnEmptyProfileShowsTalkbackAndAddMonitorBuildsItsGroups) {
  OpenOnUnit();
  EXPECT_EQ(Tree().Describe(), "Talkback\n");
  EXPECT_EQ(MenuOf(0), "Add monitor\n");
  AddMonitor();
  // The outputs group stands for the monitor itself: its name is the head's label, while the
  // "Outputs" part below the head shows the mode that belongs to the same group.
  const SGroup* monitor = GroupNamed(L"Monitor", GT_OUTPUTS);
  const SGroup* sources = GroupNamed(L"Sources", GT_SOURCES);
  const SGroup* meters = GroupNamed(L"Meters", GT_METERS);
  const SGroup* fold = GroupNamed(L"Fold down", GT_FOLD_DOWN);
  ASSERT_TRUE(monitor && sources && meters && fold);
  EXPECT_EQ(monitor->option, 32);
  EXPECT_EQ(sources->option, 16);
  EXPECT_EQ(meters->option, 40);
  EXPECT_EQ(fold->option, 16);
  // The shared number is what ties the four groups to one monitor, since each of them is a
  // separate group with its own type and option.
  for (const SGroup* g : {sources, meters, fold}) EXPECT_EQ(g->number, monitor->number);
  // Describe prints column 0 and then columns 1 and 2 in brackets, split by a bar. Items with both
  // columns empty, such as Talkback and Fold down, have no brackets.
  EXPECT_EQ(Tree().Describe(),
            "Talkback\n"
            "Monitor [Cue|Control Room]\n"
            "  Sources [Switched|]\n"
            "  Outputs [No TB|]\n"
            "  Fold down\n"
            "  Meters [Pre-fader|]\n");
}

TEST_F(GroupsPageTest, ANewMonitorTakesTheSmallestFreeEuConMode) {
  OpenOnUnit();
  std::vector<int> modes;
  for (int m = 0; m < 7; ++m) {
    AddMonitor();
    // Row m belongs to the monitor just made, as monitors are numbered from 0 in the order they
    // are added. The mode is read at once, before the next monitor looks for a free one. With 0 to
    // 5 in use the seventh gets 0 as well, so modes need not be unique.
    modes.push_back(static_cast<int>(Read(MP_EUCON_MODE, static_cast<u32>(m))));
  }
  // The first monitor's own row reads 0, so it gets 1; the sixth finds 1 to 5 taken and its own 0.
  EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 4, 5, 0, 0}));
}

TEST_F(GroupsPageTest, MembersShowUnderTheirPartsButNotOfTheWrongDirection) {
  OpenOnUnit();
  AddMonitor();
  const int in = profile->AddGroup(L"Player", GT_INPUT_SET, kStereo, 0, 0, -1, false);
  const int out = profile->AddGroup(L"Mains", GT_OUTPUT_SET, k51, 0, 0, -1, false);
  const int sources = GroupNamed(L"Sources", GT_SOURCES)->id;
  const int outputs = GroupNamed(L"Monitor", GT_OUTPUTS)->id;
  // Each part is given both sets. The profile holds all four references, but the tree shows only
  // the input set under Sources and only the output set under Outputs.
  AddRef(sources, in);
  AddRef(sources, out);
  AddRef(outputs, out);
  AddRef(outputs, in);
  const std::string expected =
      "Talkback\n"
      "Monitor [Cue|Control Room]\n"
      "  Sources [Switched|]\n"
      "    Player [Stereo|]\n"
      "  Outputs [No TB|]\n"
      "    Mains [5.1|]\n"
      "  Fold down\n"
      "  Meters [Pre-fader|]\n";
  EXPECT_EQ(Tree().Describe(), expected) << "as the notifications left it";
  // The tree can be reached in two ways, step by step from notifications and in one go from
  // BuildTree. Both must give the same text, so a change to one needs the same change in the
  // other.
  Page().BuildTree();
  EXPECT_EQ(Tree().Describe(), expected) << "built anew";
}

TEST_F(GroupsPageTest, MenusFollowTheItemKind) {
  OpenOnUnit();
  AddMonitor();
  const TreeItem head = Head();
  const std::string headMenu = MenuOf(head);
  EXPECT_EQ(headMenu.substr(0, headMenu.find("Set monitor mode")),
            "Add monitor\n-\nRename\nRemove monitor\n-\n");
  EXPECT_NE(headMenu.find("Set EuCon mode\n"), std::string::npos);
  const CPopupMenu menu = Page().BuildGroupMenu(head);
  for (u32 id = ID_GROUP_EUCON_MODE; id <= ID_GROUP_EUCON_MODE + 5; ++id) EXPECT_NE(menu.Find(id), nullptr);
  // The first monitor took EuCon mode 1 when it was made, so the entry at base + 1 carries the
  // check mark.
  EXPECT_TRUE(menu.Find(ID_GROUP_EUCON_MODE + 1)->flags & MENU_CHECKED);
  EXPECT_NE(menu.Find(ID_GROUP_MONITOR_MODE + 1), nullptr);

  // Both parts get a new set first, because the checks of a set's own menu further down need an
  // item under Outputs. Parts are looked up by label again for each use, while the head's handle
  // is kept.
  Command(Part(head, "Sources"), ID_GROUP_ADD_NEW);
  Command(Part(head, "Outputs"), ID_GROUP_ADD_NEW);
  // Sixteen characters are the 14 of "Add new source", the line break and the first letter of the
  // next entry.
  EXPECT_EQ(MenuOf(Part(head, "Sources")).substr(0, 16), "Add new source\nA");
  EXPECT_NE(MenuOf(Part(head, "Sources")).find("  Summed"), std::string::npos);
  EXPECT_NE(MenuOf(Part(head, "Outputs")).find("Set talk back mode"), std::string::npos);
  EXPECT_NE(MenuOf(Part(head, "Meters")).find("Set meter mode"), std::string::npos);
  // The blank before the line break belongs to the menu text, so trimming it would fail this
  // check.
  EXPECT_EQ(MenuOf(Part(head, "Fold down")), "Add fold down \n");
  EXPECT_EQ(MenuOf(Tree().Children(0)[0]), "") << "Talkback";

  const TreeItem set = Tree().Children(Part(head, "Outputs"))[0];
  const std::string setMenu = MenuOf(set);
  EXPECT_EQ(setMenu.substr(0, setMenu.find("Set group format")),
            "Rename\nRemove set\n-\nMove up\nMove down\nMove to top\nMove to bottom\n-\n");
  // A new output set starts as stereo, which is also why the bass management entries are missing.
  EXPECT_NE(setMenu.find("  Stereo [x]\n"), std::string::npos);
  EXPECT_EQ(setMenu.find("Bass management"), std::string::npos) << "stereo: no subwoofer";
  // The command id carries a position in the format list, not a format id. Base + 4 therefore
  // stores the id found at index 4 of GetFormatList, so the order of that list matters to the
  // menu.
  Command(set, ID_GROUP_FORMAT + 4);
  const SGroup* g = GroupNamed(L"New output set", GT_OUTPUT_SET);
  int formats = 0;
  EXPECT_EQ(g->inFormat, profile->GetFormatList(&formats)[4].id);
}

TEST_F(GroupsPageTest, AddExistingOffersTheSetsAndAddsTheChosenOne) {
  OpenOnUnit();
  AddMonitor();
  const int player = profile->AddGroup(L"Player", GT_INPUT_SET, kStereo, 0, 0, -1, false);
  // The menu numbers existing sets by their position in the profile's group list, not by group id.
  // GetGroup hands that position back through its second argument. Adding or removing groups
  // between building the menu and sending the command could make the same number mean another set.
  unsigned position = 0;
  profile->GetGroup(player, &position);
  const TreeItem sources = Part(Head(), "Sources");
  const CPopupMenu menu = Page().BuildGroupMenu(sources);
  const auto* entry = menu.Find(ID_GROUP_ADD_EXISTING + position);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text, "Player");
  Command(sources, ID_GROUP_ADD_EXISTING + position);
  // The part is looked up again because the command changes the tree, and the handle taken earlier
  // may no longer be the right one.
  const TreeItem again = Part(Head(), "Sources");
  ASSERT_EQ(Tree().Children(again).size(), 1u);
  EXPECT_EQ(Tree().GetItemText(Tree().Children(again)[0], 0), "Player");
  EXPECT_TRUE(Tree().nodes[again].expanded);
  const SGroup* s = GroupNamed(L"Sources", GT_SOURCES);
  ASSERT_EQ(s->count, 1u);
  EXPECT_EQ(s->elements[0].unit, 5) << "the selected unit's id";
}

TEST_F(GroupsPageTest, MovesPassThePositionTheyComputeAndKeepTheSelection) {
  OpenOnUnit();
  AddMonitor();
  const int outputs = GroupNamed(L"Monitor", GT_OUTPUTS)->id;
  const int a = profile->AddGroup(L"A", GT_OUTPUT_SET, kStereo, 0, 0, -1, false);
  const int b = profile->AddGroup(L"B", GT_OUTPUT_SET, kStereo, 0, 0, -1, false);
  const int c = profile->AddGroup(L"C", GT_OUTPUT_SET, kStereo, 0, 0, -1, false);
  for (int set : {a, b, c}) AddRef(outputs, set);
  // The cases run in sequence, each on the order the last one left. A up and C down are already at
  // the ends, so they stay at 0 and 2. B to the top gives B A C, to the bottom A C B, and up from
  // 2 to 1 gives A B C again.
  struct {
    const char* item;
    u32 id;
    int position;
  } const cases[] = {
      {"A", ID_GROUP_MOVE_UP, 0},     {"C", ID_GROUP_MOVE_DOWN, 2}, {"B", ID_GROUP_MOVE_TOP, 0},
      {"B", ID_GROUP_MOVE_BOTTOM, 2}, {"B", ID_GROUP_MOVE_UP, 1},
  };
  for (const auto& k : cases) {
    // Emptied for each case so that the one call recorded is the move itself. A move that leads
    // nowhere, such as A up, is still passed on to the profile.
    profile->calls.clear();
    const TreeItem item = Tree().Find(k.item, Part(Head(), "Outputs"));
    // Widens the one-letter name; a longer item name in the table would be cut to its first letter
    // here.
    const int ref = GroupNamed(std::wstring(k.item, k.item + 1), GT_OUTPUT_SET)->id;
    Command(item, k.id);
    ASSERT_EQ(profile->calls.size(), 1u) << k.item << " " << k.id;
    EXPECT_EQ(profile->calls[0], "MoveElement(" + std::to_string(outputs) + "," + std::to_string(ref) + "," +
                                     std::to_string(k.position) + ")");
    EXPECT_EQ(Tree().GetItemText(Tree().selected, 0), k.item);
  }
  // A head never moves: 405 to 408 are its EuCon modes.
  profile->calls.clear();
  Command(Head(), ID_GROUP_MOVE_UP);
  EXPECT_TRUE(profile->calls.empty());
  EXPECT_EQ(Read(MP_EUCON_MODE, 0), 1.0f);
  // The mode is the command id minus the base, so base + 5 writes 5 to the row of monitor 0.
  Command(Head(), ID_GROUP_EUCON_MODE + 5);
  EXPECT_EQ(Read(MP_EUCON_MODE, 0), 5.0f);
}

// A set removed from the menu takes the selection with it; its part gets it, as a tree gives a
// deleted item's selection to its parent once its siblings are gone too.
TEST_F(GroupsPageTest, ARemovedSetLeavesTheSelectionOnItsPart) {
  OpenOnUnit();
  AddMonitor();
  const int outputs = GroupNamed(L"Monitor", GT_OUTPUTS)->id;
  // Two sets are needed: B stays behind as a neighbour that could have taken the selection, yet
  // the part gets it.
  for (const wchar_t* name : {L"A", L"B"})
    AddRef(outputs, profile->AddGroup(name, GT_OUTPUT_SET, kStereo, 0, 0, -1, false));
  Command(Tree().Find("A", Part(Head(), "Outputs")), ID_GROUP_REMOVE_ELEMENT);
  const TreeItem part = Part(Head(), "Outputs");
  ASSERT_EQ(Tree().Children(part).size(), 1u);
  EXPECT_EQ(Tree().GetItemText(Tree().Children(part)[0], 0), "B");
  EXPECT_EQ(Tree().selected, part);
}

TEST_F(GroupsPageTest, RemoveBassManagementLeavesTheUserBands) {
  OpenOnUnit();
  AddMonitor();
  const int outputs = GroupNamed(L"Monitor", GT_OUTPUTS)->id;
  const int set = profile->AddGroup(L"Surround", GT_OUTPUT_SET, k51, 0, 0, -1, false);
  AddRef(outputs, set);
  const SGroup* g = profile->GetGroup(set, nullptr);
  for (u32 i = 0; i < g->count; ++i) {
    // The result is the number of the band. 0 and 1 are the bass management bands and are asked
    // for by number; -1 takes the next free user band, here 2 and then 3.
    ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), i, 0), 0);
    ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), i, 1), 1);
    ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), i, -1), 2);
    ASSERT_EQ(profile->AddEqBand(static_cast<unsigned>(set), i, -1), 3);
  }
  const TreeItem item = Tree().Find("Surround", Part(Head(), "Outputs"));
  EXPECT_NE(MenuOf(item).find("-\nBass management preset...\nRemove bass management\n"), std::string::npos);
  Command(item, ID_GROUP_BASS_PRESET);
  EXPECT_EQ(presets, std::vector<int>{set});
  profile->calls.clear();
  Command(item, ID_GROUP_REMOVE_BASS);
  // Six channels with two bands each make 12 calls. The log was emptied before the command so that
  // calls[0] is the first removal.
  ASSERT_EQ(profile->calls.size(), 12u);
  // Band 1 goes before band 0 in each channel.
  EXPECT_EQ(profile->calls[0], "RemoveEqBand(" + std::to_string(set) + ",0,1)");
  EXPECT_EQ(profile->calls[1], "RemoveEqBand(" + std::to_string(set) + ",0,0)");
  for (u32 i = 0; i < g->count; ++i) {
    bool band0 = false, band1 = false;
    // Bands 2 and 3 are left in every channel, and both flags for the bass management bands are
    // down. The full list read below has the same two, so nothing else remains.
    EXPECT_EQ(profile->GetEqBandCount(static_cast<unsigned>(set), i, &band0, &band1), 2u);
    EXPECT_FALSE(band0 || band1);
    unsigned count = 0;
    profile->GetEqBands(static_cast<unsigned>(set), i, &count);
    EXPECT_EQ(count, 2u);
  }
}

TEST_F(GroupsPageTest, NotificationsRelabelRebuildAndRefresh) {
  OpenOnUnit();
  AddMonitor();
  const int outputs = GroupNamed(L"Monitor", GT_OUTPUTS)->id;
  profile->SetGroupName(static_cast<unsigned>(outputs), L"Near field", false);
  EXPECT_EQ(Tree().GetItemText(Head(), 0), "Near field");
  // The renamed group is the one behind this part too, but only the head takes its name from the
  // group.
  EXPECT_EQ(Tree().GetItemText(Part(Head(), "Outputs"), 0), "Outputs");

  const int set = profile->AddGroup(L"Mains", GT_OUTPUT_SET, kStereo, 0, 0, -1, false);
  AddRef(outputs, set);
  EXPECT_EQ(Tree().Children(Part(Head(), "Outputs")).size(), 1u);
  profile->SetGroupFormats(static_cast<unsigned>(set), k51, 0, false);
  EXPECT_EQ(Tree().GetItemText(Tree().Find("Mains"), 1), "5.1");
  // The option decides the text: Sources starts with 16, shown as "Switched", and 48 turns it into
  // "Summed".
  profile->SetGroupOption(static_cast<unsigned>(GroupNamed(L"Sources", GT_SOURCES)->id), 48, false);
  EXPECT_EQ(Tree().GetItemText(Part(Head(), "Sources"), 1), "Summed");

  // These rows belong to monitor 0. Each mode appears on a different item: monitor mode on the
  // head, talkback mode on Outputs and meter mode on Meters.
  Write(MP_MONITOR_MODE, 0, 1);
  Write(MP_TALKBACK_MODE, 0, 2);
  Write(MP_METER_MODE, 0, 0);
  EXPECT_EQ(Tree().GetItemText(Head(), 1), "Master");
  EXPECT_EQ(Tree().GetItemText(Part(Head(), "Outputs"), 1), "No TB, Cut");
  EXPECT_EQ(Tree().GetItemText(Part(Head(), "Meters"), 1), "Pre-fader");

  profile->RemoveGroup(static_cast<unsigned>(set), false);
  EXPECT_EQ(Tree().Find("Mains"), 0u);
}

TEST_F(GroupsPageTest, RenamingTakesSevenBitTextAndOnlyOnRenamableItems) {
  OpenOnUnit();
  AddMonitor();
  Command(Head(), ID_GROUP_RENAME);
  ASSERT_TRUE(Tree().IsEditingLabel());
  EXPECT_TRUE(Tree().filtered);
  EXPECT_EQ(Tree().editText, "Monitor");
  Tree().UserType("Main");
  // 0x80 is the first code beyond seven bits, so it tests the limit itself. All three codes are
  // dropped, while '!' is accepted and ends up in the name.
  for (unsigned code : {0xE9u, 0x80u, 0x20ACu}) Tree().UserTypeCode(code);
  Tree().UserTypeCode('!');
  // The first flag is Enter, the second Escape. The page reports a key as used only while a label
  // is being edited; the last check shows Enter passing through with no edit open.
  EXPECT_TRUE(Page().PreTranslateKey(true, false));
  EXPECT_EQ(GroupNamed(L"Main!", GT_OUTPUTS) != nullptr, true);
  EXPECT_EQ(Tree().GetItemText(Head(), 0), "Main!");

  for (const char* fixed : {"Talkback", "Sources", "Outputs", "Fold down", "Meters"}) {
    Tree().EditLabel(Tree().Find(fixed));
    EXPECT_FALSE(Tree().IsEditingLabel()) << fixed;
  }
  // Escape cancels: nothing is renamed.
  Tree().EditLabel(Head());
  Tree().UserType("Other");
  EXPECT_TRUE(Page().PreTranslateKey(false, true));
  EXPECT_EQ(Tree().GetItemText(Head(), 0), "Main!");
  EXPECT_FALSE(Page().PreTranslateKey(true, false)) << "no edit open";
}

TEST_F(GroupsPageTest, TheButtonsReachTheModelAndTheShell) {
  OpenOnUnit();
  // No monitor refers to this set, which is what makes it unused.
  profile->AddGroup(L"Spare", GT_INPUT_SET, kStereo, 0, 0, -1, false);
  Page().OnRemoveUnusedGroups();
  EXPECT_EQ(GroupNamed(L"Spare", GT_INPUT_SET), nullptr);
  EXPECT_TRUE(Groups().ui.boxes.empty()) << "no question";
  Page().OnOpenDeviceList();
  EXPECT_EQ(deviceLists, 1);
  // The box is set by hand before the handler runs, as no real window does it here.
  Groups().checks[IDC_GROUPS_ENABLE_MONITOR] = true;
  Page().OnEnableMonitor();
  EXPECT_EQ(Groups().ui.waits, 1);
  // A depth of 0 means that the one wait begun by the handler was also ended.
  EXPECT_EQ(Groups().ui.waitDepth, 0);
}

}  // namespace

namespace {

TEST_F(GroupsPageTest, AListedUnitThatBecomesReadyCanBeChosen) {
  Unit(L"VR01", L"Varro", US_READY, 5, L"Main rack");
  SDevInfo* booth = Unit(L"BR03", L"Brana", US_IDENTITY, 7, L"Booth");
  ASSERT_EQ(profile->SetProfileUnit(L"VR01", false, -1), S_OK);
  OpenSheet();
  EXPECT_EQ(Groups().combo[0].text, "Booth, ID: 7, SN: BR03, Disabled");
  // The report alone changes the entry's text, without reopening the sheet. The same Pick that was
  // ignored for a unit not ready now changes the profile's unit.
  inv.Report(booth, US_READY);
  EXPECT_EQ(Groups().combo[0].text, "Booth, ID: 7, SN: BR03");
  ASSERT_TRUE(Groups().Pick("Booth"));
  Page().OnUnitSelChange();
  EXPECT_EQ(profile->GetProfileUnitName(), L"BR03");
}

}  // namespace
