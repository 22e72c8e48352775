// The group-formats page and the format generator on the real profile model: the tree, the channel
// list and its note, copy, create, rename and delete with the question, the role menu, the move
// buttons' auto-repeat on the loop's timer, and the refresh of the fold-down page.

#include <gtest/gtest.h>

#include "PageFakes.h"
#include "platform/loop/ManualLoop.h"

namespace editor_test {
namespace {

// Exercises the page that manages channel formats and the dialog that generates them, both on a
// real profile model. The page fixture connects the fake tree's selection and label-edit callbacks
// to the page, so a selection made in a test runs the page's handler. Menu choices and mouse
// presses go through the page into the model, and tests read the result back as a format's list of
// channel codes, which is empty for an unknown id. The generator fixture works without a page and
// owns the id and name that a successful OK fills in.
std::vector<int> Codes(IKvGroups& groups, int id) {
  int count = 0;
  SGroupFormat* formats = groups.GetFormatList(&count);
  for (int i = 0; i < count; ++i)
    if (formats[i].id == id) {
      std::vector<int> codes;
      for (int c = 0; c < formats[i].channelCount; ++c) codes.push_back(formats[i].layout[c].code);
      return codes;
    }
  return {};
}

class GroupFormatsPage : public ::testing::Test {
 protected:
  // The tree callbacks are connected before the dialog is initialised, so they are already in
  // place while the page fills the tree.
  GroupFormatsPage() : profile(MakeProfile(inventory)), page(&sheet, profile.get(), profile.get()) {
    window.tree.selectionChanged = [this] { page.OnTreeSelectionChanged(); };
    window.tree.beginEdit = [this](TreeItem item) { return page.OnBeginLabelEdit(item); };
    page.OnInitDialog(&window, &ui);
  }
  // Closes the page while window and ui, which are declared after it and so destroyed first, still
  // exist.
  ~GroupFormatsPage() override { page.OnDestroyWindow(); }

  // The item of a format id.
  TreeItem Item(int id) {
    // The preset root carries data 0, so a search for id 0 could return a root; the test on id
    // rules that out. A result of 0 means no such item.
    for (TreeItem i : window.tree.order)
      if (window.tree.items[i].data == static_cast<u64>(id) && id != 0) return i;
    return 0;
  }
  // The page asks ui for the choice during the call, so the pick is set first and cleared
  // afterwards. A pick of 0 records the menu and chooses nothing.
  void Menu(TreeItem item, u32 pick) {
    ui.pickId = pick;
    page.OnContextMenu(item);
    ui.pickId = 0;
  }
  int LastFormat() {
    int count = 0;
    // New formats are appended, so the last entry is the newest.
    return profile->GetFormatList(&count)[count - 1].id;
  }
  int Custom(std::vector<int> codes, const std::wstring& name = L"Custom") {
    const int id = profile->AddFormat(static_cast<unsigned>(codes.size()), name, codes.data());
    // The format went straight into the model, without the page taking part. Item finds it only
    // once the tree has been refilled.
    page.FillTree();
    return id;
  }

  // The move buttons' repeat timer runs on this loop, so it is declared first and outlives the
  // page. Time passes only when a test calls Advance.
  CManualLoop loop;
  profiletest::FakeInventory inventory;
  std::unique_ptr<CProfileManager> profile;
  RecordingSheet sheet;
  CMonCtrlGroupFormats page;
  FakeFormatsWindow window;
  dialog_test::FakeDialogUi ui;
};

TEST_F(GroupFormatsPage, TheTreeHoldsPresetsAndCustomFormatsWithoutMulti) {
  Custom({0x100, 0x200}, L"Mine");
  EXPECT_EQ(page.Title(), "Group formats");
  FakeTreeCtrl& t = window.tree;
  EXPECT_EQ(t.ChildTexts(0), (std::vector<std::string>{"Preset formats", "Custom formats"}));
  EXPECT_EQ(t.ChildTexts(page.PresetRoot()),
            (std::vector<std::string>{"Mono", "Stereo", "2.1", "LCR", "LCRS", "5.1", "5.1.2", "5.1.4", "7.1",
                                      "7.1.2", "7.1.4", "7.1.6", "9.1", "9.1.2", "9.1.4", "9.1.6"}));
  EXPECT_EQ(t.ChildTexts(page.CustomRoot()), std::vector<std::string>{"Mine"});
  EXPECT_EQ(t.GetItemData(page.PresetRoot()), 0u);
  EXPECT_EQ(t.GetSelectedItem(), 0u);
  EXPECT_EQ(window.channels.columns.size(), 2u);
  // Nothing is selected yet, so there is no channel to move.
  EXPECT_FALSE(window.enabled[IDC_FORMATS_MOVE_UP]);
  EXPECT_EQ(window.note, "");
}

TEST_F(GroupFormatsPage, SelectingAFormatListsItsChannelsWithTheirCodes) {
  window.tree.UserSelect(Item(0x50));
  EXPECT_EQ(window.channels.Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(window.channels.Column(1), (std::vector<std::string>{"Left", "Center", "Right", "Left side",
                                                                 "Right side", "Low freq. effect"}));
  // Each row carries its channel code as item data; row 3 is "Left side", code 0x800.
  EXPECT_EQ(window.channels.GetItemData(3), 0x800u);
  EXPECT_FALSE(window.enabled[IDC_FORMATS_MOVE_DOWN]) << "presets do not move";
  // A root has no format behind it, and the channels of the format shown before must not stay in
  // the list.
  window.tree.UserSelect(page.CustomRoot());
  EXPECT_EQ(window.channels.GetItemCount(), 0);
}

TEST_F(GroupFormatsPage, TheMenusOfferWhatTheItemAllows) {
  const int custom = Custom({0x100});
  Menu(page.PresetRoot(), 0);
  Menu(Item(0x20), 0);
  Menu(Item(custom), 0);
  ASSERT_EQ(ui.menus.size(), 3u);
  // The root allows only creating, a preset can also be copied, and only a custom format can be
  // renamed or deleted.
  EXPECT_EQ(ui.menus[0], "Create new format...\n");
  EXPECT_EQ(ui.menus[1], "Create new format...\nCopy format\n");
  EXPECT_EQ(ui.menus[2], "Create new format...\nCopy format\nRename format\nDelete format\n");
}

TEST_F(GroupFormatsPage, ACopyOfAPresetIsACustomFormatAndTheFoldDownPageLearnsOfIt) {
  // The fold-down page of the same sheet, whose combos must list the copy.
  CMonCtrlFoldDown foldDown(profile.get(), profile.get());
  FakeFoldDownWindow foldWindow;
  dialog_test::FakeDialogUi foldUi;
  foldDown.OnInitDialog(&foldWindow, &foldUi);
  // Registered before the group is added, so that the event puts the matrix into the list and row
  // 0 exists to be selected.
  profile->RegisterGrpCallback(&foldDown);
  profile->AddGroup(L"Down", GT_MATRIX, 0x50, 0x20, 0, -1, false);
  foldWindow.list.Select(0);
  // The formats page is given the sheet, not the fold-down page, so its request for a refresh is
  // passed on through this hook.
  sheet.refresh = [&] { foldDown.RefreshMatrix(); };

  Menu(Item(0x50), CMonCtrlGroupFormats::ID_COPY_FORMAT);
  const int copy = LastFormat();
  // Ids of custom formats lie above 0x10000 and those of presets such as 0x50 far below, which is
  // how the two kinds are told apart.
  ASSERT_GT(copy, 0x10000);
  // In hex these are 0x100, 0x300, 0x200, 0x800, 0x900 and 0x600: left, center, right, the two
  // sides and the low frequency channel, in the preset's order.
  EXPECT_EQ(Codes(*profile, copy), (std::vector<int>{256, 768, 512, 2048, 2304, 1536}));
  EXPECT_EQ(window.tree.ChildTexts(page.CustomRoot()), std::vector<std::string>{"5.1 Copy"});
  EXPECT_EQ(sheet.foldDownRefreshes, 1);
  EXPECT_EQ(foldWindow.input.Texts().back(), "5.1 Copy");
  // foldWindow and foldUi are destroyed before foldDown, so the page is closed by hand while they
  // exist.
  foldDown.OnDestroyWindow();
}

TEST_F(GroupFormatsPage, TheDeleteQuestionNamesTheUsesAndOnlyYesDeletes) {
  const int used = Custom({0x100, 0x200}, L"Used");
  const int unused = Custom({0x300}, L"Unused");
  profile->AddGroup(L"A", GT_INPUT_SET, used, 0, 0, 0, false);
  profile->AddGroup(L"B", GT_OUTPUT_SET, used, 0, 0, 0, false);
  // The format is the output of this matrix and 0x50 its input, so a count that looked only at
  // input formats would miss this use.
  profile->AddGroup(L"M", GT_MATRIX, 0x50, used, 0, -1, false);

  Menu(Item(unused), CMonCtrlGroupFormats::ID_DELETE_FORMAT);
  EXPECT_TRUE(ui.boxes.empty()) << "an unused format goes without a question";
  EXPECT_TRUE(Codes(*profile, unused).empty());
  EXPECT_EQ(Item(unused), 0u);
  EXPECT_EQ(sheet.foldDownRefreshes, 1);

  // Answers are used up in order. The first question gets this No; at the second the queue is
  // empty and the fake's default lets the deletion go ahead.
  ui.answers.push_back(EPromptResult::No);
  Menu(Item(used), CMonCtrlGroupFormats::ID_DELETE_FORMAT);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            L"Deleting a group format will also delete all source/output sets and fold downs using the "
            L"selected group format.\n\nThe selected format is currently used in 2 source/output set(s) and "
            L"1 fold down(s).\n\nAre you sure you want to continue?");
  EXPECT_EQ(ui.boxes[0].buttons, EPromptButtons::YesNo);
  EXPECT_EQ(ui.boxes[0].icon, EPromptIcon::Question);
  EXPECT_FALSE(Codes(*profile, used).empty()) << "No keeps the format";
  Menu(Item(used), CMonCtrlGroupFormats::ID_DELETE_FORMAT);
  EXPECT_TRUE(Codes(*profile, used).empty());
  int count = 0;
  profile->GetGroupList(&count);
  EXPECT_EQ(count, 1) << "the model removed the groups that used it; the talkback input stays";
  // The refused deletion asked for no refresh: the count went from 1, after the unused format,
  // straight to 2.
  EXPECT_EQ(sheet.foldDownRefreshes, 2);
  // The text is built by a static function from two counts, sets first and fold-downs second, so
  // it can be checked without a page.
  EXPECT_NE(CMonCtrlGroupFormats::DeleteQuestion(0, 3).find(L"used in 3 fold down(s).\n"),
            std::wstring::npos);
}

TEST_F(GroupFormatsPage, ARenameReachesTheModelAsANameOnly) {
  const int id = Custom({0x100, 0x200}, L"Old");
  Menu(Item(0x20), 0);
  EXPECT_FALSE(page.OnBeginLabelEdit(Item(0x20))) << "presets keep their names";
  Menu(Item(id), CMonCtrlGroupFormats::ID_RENAME_FORMAT);
  EXPECT_EQ(window.tree.editing, Item(id));
  // The last argument marks a cancelled edit. The result tells the tree whether to take the new
  // text, so a cancel answers false.
  EXPECT_FALSE(page.OnEndLabelEdit(Item(id), "", true));
  EXPECT_TRUE(page.OnEndLabelEdit(Item(id), "Wide", false));
  // The handler was called directly and not by the tree, so the page itself has put the new text
  // into the item.
  EXPECT_EQ(window.tree.GetItemText(Item(id)), "Wide");
  int count = 0;
  EXPECT_EQ(profile->GetFormatList(&count)[count - 1].name, L"Wide");
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x100, 0x200})) << "count 0: the layout stays";
}

TEST_F(GroupFormatsPage, TheRoleMenuChecksTheChannelsCodeAndGraysTheUsedOnes) {
  // The low byte numbers the channels of a role from 0, so 0x802 is the third "Left side". The
  // code 0 means unassigned and may occur more than once.
  const int id = Custom({0x100, 0x802, 0, 0x200, 0});
  window.tree.UserSelect(Item(id));
  EXPECT_EQ(window.note, "NOTE: Unassigned channels are not connected");
  window.channels.Select(1);
  ui.pickId = 0;
  page.OnChannelContextMenu();
  ASSERT_EQ(ui.menus.size(), 1u);
  const std::string& m = ui.menus[0];
  // Left and Right are gray because rows 0 and 3 hold them. None stays available although two
  // channels already have it.
  EXPECT_EQ(m.substr(0, m.find("Center")), "None\nLeft (gray)\nRight (gray)\n");
  // The selected row has code 0x802, shown as 3 because the menu counts from 1. Its own entry is
  // checked, not gray.
  EXPECT_NE(
      m.find("Left side\n  1\n  2\n  3 [x]\n  4\n  5\n  6\n  7\n  8\n  9\n  10\n  11\n  12\nRight side"),
      std::string::npos);
  EXPECT_NE(m.find("Low freq. effect\n  1\n"), std::string::npos);
  const CPopupMenu* unused = nullptr;
  (void)unused;

  // Choosing "Right side" 3 gives the channel code 0x902; the row shows it in place.
  ui.pickId = 0x900 + 3;
  page.OnChannelContextMenu();
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x100, 0x902, 0, 0x200, 0}));
  EXPECT_EQ(window.channels.GetItemText(1, 1), "Right side 3");
  // Changing the role must leave the row selected, so that the next change or move applies to the
  // same channel.
  EXPECT_EQ(window.channels.GetNextSelected(-1), 1);

  // Nothing for a preset.
  window.tree.UserSelect(Item(0x20));
  window.channels.Select(0);
  page.OnChannelContextMenu();
  // The count is still 2 from the calls above, so no menu was opened for the preset.
  EXPECT_EQ(ui.menus.size(), 2u);
}

TEST_F(GroupFormatsPage, HoldingMoveDownMovesAtOnceThenRepeatsUntilTheLastRow) {
  // Five channels allow four moves from the top: one at the press and three by the timer.
  const int id = Custom({0x100, 0x200, 0x300, 0x600, 0x700});
  window.tree.UserSelect(Item(id));
  EXPECT_TRUE(window.enabled[IDC_FORMATS_MOVE_DOWN]);
  window.channels.Select(0);
  // The first move happens inside this call, before the loop has run at all.
  page.PreTranslateMouse(CMonCtrlGroupFormats::EMouse::LeftDown, IDC_FORMATS_MOVE_DOWN);
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x200, 0x100, 0x300, 0x600, 0x700}));
  EXPECT_EQ(window.channels.GetNextSelected(-1), 1);
  EXPECT_TRUE(page.IsRepeating());
  // The timer ticks every 100 ms. The first five ticks form the delay before repeating, the sixth
  // at 600 ms moves the row, and so does each tick after it.
  loop.Advance(500);
  EXPECT_EQ(window.channels.GetNextSelected(-1), 1) << "five ticks only count";
  loop.Advance(100);
  EXPECT_EQ(window.channels.GetNextSelected(-1), 2) << "600 ms after the press";
  loop.Advance(100);
  EXPECT_EQ(window.channels.GetNextSelected(-1), 3);
  loop.Advance(100);
  EXPECT_EQ(window.channels.GetNextSelected(-1), 4);
  EXPECT_FALSE(page.IsRepeating()) << "the last row stops the timer";
  // The channel 0x100 was carried from first to last, and the other four each moved up one place.
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x200, 0x300, 0x600, 0x700, 0x100}));
  // The button was never released, so this shows that the timer stopped by itself at the last row.
  loop.Advance(1000);
  EXPECT_EQ(window.channels.GetNextSelected(-1), 4);
}

TEST_F(GroupFormatsPage, ReleaseStopsTheRepeatAndMoveUpStopsAtTheTop) {
  const int id = Custom({0x100, 0x200, 0x300});
  window.tree.UserSelect(Item(id));
  window.channels.Select(2);
  page.PreTranslateMouse(CMonCtrlGroupFormats::EMouse::LeftDown, IDC_FORMATS_MOVE_UP);
  // 200 ms is still within the delay, so the only move so far is the one made at the press.
  loop.Advance(200);
  page.PreTranslateMouse(CMonCtrlGroupFormats::EMouse::LeftUp, IDC_FORMATS_MOVE_UP);
  EXPECT_FALSE(page.IsRepeating());
  // Long enough for several repeats if the release had left the timer running.
  loop.Advance(1000);
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x100, 0x300, 0x200}));
  // A double click moves once and does not repeat; the first row cannot move up.
  page.PreTranslateMouse(CMonCtrlGroupFormats::EMouse::LeftDoubleClick, IDC_FORMATS_MOVE_UP);
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x300, 0x100, 0x200}));
  EXPECT_FALSE(page.IsRepeating());
  // The argument true means up. With the selection on row 0 the move is refused, and the result
  // says so.
  EXPECT_FALSE(page.MoveChannel(true));
  // A press elsewhere moves nothing.
  page.PreTranslateMouse(CMonCtrlGroupFormats::EMouse::LeftDown, IDC_FORMATS_TREE);
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{0x300, 0x100, 0x200}));
}

// --- the generator ----------------------------------------------------------------------------------

class FormatGenerator : public ::testing::Test {
 protected:
  // The generator keeps the addresses of id and name and writes to them on OK. Both are declared
  // before it, so they outlive it.
  FormatGenerator() : profile(MakeProfile(inventory)), generator(profile.get(), &id, &name) {
    generator.OnInitDialog(&window);
  }
  // Setting the box alone does nothing; the total is worked out again by the call, as after a
  // click.
  void Tick(int box, bool on = true) {
    window.checks[box] = on;
    generator.UpdateTotal();
  }
  // Plays a finished edit: the text is parsed, limited and written back. Text still being typed
  // takes another path, OnCountTyped.
  void Type(int edit, const std::string& text) {
    window.texts[edit] = text;
    generator.CommitEdit(edit);
  }

  profiletest::FakeInventory inventory;
  std::unique_ptr<CProfileManager> profile;
  int id = -1;
  std::wstring name;
  FakeGeneratorWindow window;
  CGrpFrmtGen generator;
};

TEST_F(FormatGenerator, LeftRightTwoSidePairsAndASubMakeSevenChannelsInOrder) {
  EXPECT_FALSE(window.okEnabled);
  Tick(IDC_GEN_LEFT);
  Tick(IDC_GEN_RIGHT);
  EXPECT_TRUE(window.okEnabled);
  Type(IDC_GEN_SIDE_PAIRS, "2");
  Type(IDC_GEN_SUBWOOFERS, "1");
  // 2 front channels + 2 side pairs x 2 + 1 subwoofer = 7.
  EXPECT_EQ(generator.CountChannels(), 7u);
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "7");
  // Pairs stay together, left before right: 0x800 and 0x900 form the first side pair, 0x801 and
  // 0x901 the second. The subwoofer comes last.
  EXPECT_EQ(generator.ChannelCodes(), (std::vector<int>{256, 512, 2048, 2304, 2049, 2305, 1536}));
  ASSERT_TRUE(generator.OnOK());
  EXPECT_GT(id, 0x10000);
  // No name was typed, so the default one is returned.
  EXPECT_EQ(name, L"New Group Format");
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{256, 512, 2048, 2304, 2049, 2305, 1536}));
}

TEST_F(FormatGenerator, ALargerTotalAppendsUnassignedChannelsWhichThePageNotes) {
  Tick(IDC_GEN_LEFT);
  Tick(IDC_GEN_RIGHT);
  Type(IDC_GEN_SIDE_PAIRS, "2");
  Type(IDC_GEN_SUBWOOFERS, "1");
  Type(IDC_GEN_TOTAL, "9");
  window.texts[IDC_GEN_NAME] = "Room 9";
  // The selection makes 7 channels, so a total of 9 adds two with code 0 at the end.
  EXPECT_EQ(generator.ChannelCodes(), (std::vector<int>{256, 512, 2048, 2304, 2049, 2305, 1536, 0, 0}));

  // The same through the page's menu.
  RecordingSheet sheet;
  CMonCtrlGroupFormats page(&sheet, profile.get(), profile.get());
  FakeFormatsWindow formats;
  dialog_test::FakeDialogUi ui;
  // The hook plays the user inside the generator that the page itself opens, so the generator of
  // the fixture is not involved.
  formats.generatorUser = [](CGrpFrmtGen& g, FakeGeneratorWindow& w) {
    w.checks[IDC_GEN_LEFT] = w.checks[IDC_GEN_RIGHT] = true;
    g.UpdateTotal();
    w.texts[IDC_GEN_SIDE_PAIRS] = "2";
    g.CommitEdit(IDC_GEN_SIDE_PAIRS);
    w.texts[IDC_GEN_SUBWOOFERS] = "1";
    g.CommitEdit(IDC_GEN_SUBWOOFERS);
    // The total has to come last, since committing a count works the total out again and would
    // drop the 9.
    w.texts[IDC_GEN_TOTAL] = "9";
    g.CommitEdit(IDC_GEN_TOTAL);
    w.texts[IDC_GEN_NAME] = "Room 9";
  };
  formats.tree.selectionChanged = [&page] { page.OnTreeSelectionChanged(); };
  page.OnInitDialog(&formats, &ui);
  ui.pickId = CMonCtrlGroupFormats::ID_CREATE_FORMAT;
  // Item 0 is no item at all; creating a format is offered even then.
  page.OnContextMenu(0);
  ASSERT_EQ(formats.tree.ChildTexts(page.CustomRoot()), std::vector<std::string>{"Room 9"});
  EXPECT_EQ(sheet.foldDownRefreshes, 1);
  formats.tree.UserSelect(formats.tree.GetChildren(page.CustomRoot())[0]);
  EXPECT_EQ(formats.channels.GetItemCount(), 9);
  EXPECT_EQ(formats.note, "NOTE: Unassigned channels are not connected");
  page.OnDestroyWindow();
}

// A count counts as it is typed, before its edit is committed (also in an edit that never had the
// focus, where text was dropped); Escape takes the typed count back; OK makes what is typed.
TEST_F(FormatGenerator, ACountCountsAsItIsTypedAndEscapeTakesItBack) {
  Tick(IDC_GEN_LEFT);
  Tick(IDC_GEN_RIGHT);
  // Plays the keystrokes without the commit, so the text is counted but not rewritten.
  const auto typeOnly = [this](int edit, const std::string& text) {
    window.texts[edit] = text;
    generator.OnCountTyped(edit);
  };
  typeOnly(IDC_GEN_SIDE_PAIRS, "1");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "4");
  typeOnly(IDC_GEN_SIDE_PAIRS, "");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "2") << "no number: the value from before";
  // Side pairs stop at 12, so the total is 2 + 12 x 2 = 26.
  typeOnly(IDC_GEN_SIDE_PAIRS, "20");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "26") << "the limit";
  EXPECT_EQ(window.texts[IDC_GEN_SIDE_PAIRS], "20") << "the text stays as typed until committed";
  generator.RestoreEdit(IDC_GEN_SIDE_PAIRS);
  // The typed counts were never committed, so the value restored is 0, which is shown as an empty
  // edit.
  EXPECT_EQ(window.texts[IDC_GEN_SIDE_PAIRS], "");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "2");
  typeOnly(IDC_GEN_SUBWOOFERS, "1");
  typeOnly(IDC_GEN_SIDE_PAIRS, "2");
  // 2 + 1 + 2 x 2 = 7, although neither count has been committed.
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "7");
  typeOnly(IDC_GEN_TOTAL, "9");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "9") << "the total is taken when committed only";
  ASSERT_TRUE(generator.OnOK());
  // OK takes the typed counts but not the typed total, so there are seven codes and no unassigned
  // channels to make up 9.
  EXPECT_EQ(Codes(*profile, id), (std::vector<int>{256, 512, 2048, 2304, 2049, 2305, 1536}));
}

struct SEditCase {
  int edit;
  const char* typed;
  const char* shown;
};

TEST_F(FormatGenerator, NumberEditsAreClampedAndTruncated) {
  // The cases share one generator and their order matters: "x" and "1e2" are no numbers and show
  // the 3 of the case before. Side and top pairs stop at 12, rear pairs and subwoofers at 8.
  // Fractions are cut, so 2.9 gives 2, and -1 is raised to 0, which shows as empty.
  const SEditCase cases[] = {
      {IDC_GEN_SIDE_PAIRS, "20", "12"}, {IDC_GEN_SIDE_PAIRS, "2.9", "2"}, {IDC_GEN_SIDE_PAIRS, "-1", ""},
      {IDC_GEN_TOP_PAIRS, "13", "12"},  {IDC_GEN_REAR_PAIRS, "9", "8"},   {IDC_GEN_SUBWOOFERS, "100", "8"},
      {IDC_GEN_REAR_PAIRS, "3", "3"},   {IDC_GEN_REAR_PAIRS, "x", "3"},   {IDC_GEN_REAR_PAIRS, "1e2", "3"},
  };
  for (const SEditCase& c : cases) {
    Type(c.edit, c.typed);
    EXPECT_EQ(window.texts[c.edit], c.shown) << c.edit << " " << c.typed;
  }
}

TEST_F(FormatGenerator, TheTotalStaysBetweenTheSelectionAndTheLimit) {
  Tick(IDC_GEN_CENTER);
  Type(IDC_GEN_SIDE_PAIRS, "1");
  Type(IDC_GEN_TOTAL, "2");
  // One center and one side pair make 3 channels, and a total cannot leave out channels that are
  // selected.
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "3") << "below the selection: the selection";
  Type(IDC_GEN_TOTAL, "500");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "128");
  Type(IDC_GEN_SUBWOOFERS, "1");
  // 1 + 2 + 1 = 4: the total of 128 typed before is not kept as extra unassigned channels.
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "4") << "a count edit recounts";
  // Escape shows the value again, unparsed.
  window.texts[IDC_GEN_SUBWOOFERS] = "7";
  generator.RestoreEdit(IDC_GEN_SUBWOOFERS);
  EXPECT_EQ(window.texts[IDC_GEN_SUBWOOFERS], "1");
  // Clearing everything leaves a total of 0: OK is off and does nothing.
  Tick(IDC_GEN_CENTER, false);
  Type(IDC_GEN_SIDE_PAIRS, "0");
  Type(IDC_GEN_SUBWOOFERS, "");
  Type(IDC_GEN_SUBWOOFERS, "0");
  EXPECT_EQ(window.texts[IDC_GEN_TOTAL], "");
  EXPECT_FALSE(window.okEnabled);
  EXPECT_FALSE(generator.OnOK());
  // A refused OK leaves the caller's id untouched, so the start value of -1 still says that
  // nothing was created.
  EXPECT_EQ(id, -1);
}

}  // namespace
}  // namespace editor_test
