// The fold-down page on the real profile model and monitor set: the list of matrices, the preset
// menu, the grid's geometry and cell texts, cell edits, the format combos, renames and removals.

#include <gtest/gtest.h>

#include <cmath>

#include "IKvParams.h"
#include "PageFakes.h"
#include "platform/loop/ManualLoop.h"

namespace editor_test {
namespace {

// Drives the fold-down page with fake window and dialog objects on a real profile model. The
// fixture registers the page for the model's group events before opening it, so a change in the
// model reaches the fake controls by the same path as in the program. A test sets a menu choice, a
// cell text or a combo pick, calls the page's handler, then reads both the controls and the model.
// Parameters are found by id plus a key that holds the group id in its upper 16 bits and the cross
// point's element below.
constexpr u32 kActive = 0x3021000, kLevel = 0x3021010;
// Preset commands follow the menu's order from the base: 0 is LCR>St, 1 LCRS>St, 2 LCRS>LCR, so 3
// is 5.1>St.
constexpr u32 kPreset51ToStereo = CMonCtrlFoldDown::ID_PRESET_BASE + 3;

class FoldDownPage : public ::testing::Test {
 protected:
  FoldDownPage() : profile(MakeProfile(inventory)), page(profile.get(), profile.get()) {
    profile->RegisterGrpCallback(&page);  // the sheet's fan-out, one page
    page.OnInitDialog(&window, &ui);
  }
  // Members are destroyed in reverse order, ui and window before page. Closing in the destructor
  // body lets the page finish while both still exist.
  ~FoldDownPage() override { page.OnDestroyWindow(); }

  IKvParams& Params() { return *profile->GetMonitorParams(0); }
  // The key for element 5 of group 21 is 21 << 16 | 5 = 0x150005. The start value of -999 lies
  // outside the -100 to 12 that cell edits produce, so a value that was not filled in stands out.
  float Value(u32 id, int group, unsigned element) {
    u32 row = 0;
    EXPECT_EQ(Params().FindParam(id, static_cast<u32>(group) << 16 | element, &row), KV_OK);
    float v = -999.0f;
    Params().GetValue(row, &v, nullptr);
    return v;
  }
  // Relies on the model appending new groups, so the last one in the list is the one just added.
  // The pick goes back to 0 so that a later menu opens without choosing anything.
  int AddPreset(u32 menuId) {
    ui.pickId = menuId;
    page.OnContextMenu();
    ui.pickId = 0;
    int count = 0;
    SGroup* groups = profile->GetGroupList(&count);
    return groups[count - 1].id;
  }
  void SelectRow(int row) { window.list.Select(row); }
  // The user types into a cell and ends the edit.
  void Type(int row, int column, const std::string& text) {
    // The handler receives only the position and takes the text from the grid, so the text has to
    // be there before the call.
    window.grid.texts[{row, column}] = text;
    page.OnCellEditDone(row, column);
  }

  // The order of the members matters: the loop outlives all the others, MakeProfile needs the
  // inventory, and the page holds pointers to the profile.
  CManualLoop loop;
  profiletest::FakeInventory inventory;
  std::unique_ptr<CProfileManager> profile;
  CMonCtrlFoldDown page;
  FakeFoldDownWindow window;
  dialog_test::FakeDialogUi ui;
};

TEST_F(FoldDownPage, WithoutMatricesEverythingIsEmptyAndTheMenuOffersOnlyTheAdds) {
  ASSERT_NE(page.MonitorParams(), nullptr);
  EXPECT_EQ(page.Title(), "Fold down");
  EXPECT_EQ(window.list.GetItemCount(), 0);
  ASSERT_EQ(window.list.columns.size(), 1u);
  EXPECT_EQ(window.list.columns[0].title, "Fold down");
  EXPECT_EQ(window.grid.rows, 0);
  EXPECT_EQ(window.input.GetCount(), 0);
  EXPECT_EQ(window.output.GetCount(), 0);
  page.OnContextMenu();
  ASSERT_EQ(ui.menus.size(), 1u);
  // Submenu entries are indented by two spaces. With no matrix selected the menu ends after the
  // presets, without remove and rename.
  EXPECT_EQ(ui.menus[0],
            "Add new matrix\nAdd preset matrix\n  LCR>St\n  LCRS>St\n  LCRS>LCR\n  5.1>St\n  5.1>LCR\n"
            "  5.1>LCRS\n  7.1>St\n  7.1>LCR\n  7.1>LCRS\n  7.1>5.1\n  9.1>St\n  9.1>LCR\n  9.1>LCRS\n"
            "  9.1>5.1\n  9.1>7.1\n");
}

TEST_F(FoldDownPage, APresetMatrixShowsItsChannelsAndTheModelsDefaultLevels) {
  const int id = AddPreset(kPreset51ToStereo);
  ASSERT_EQ(window.list.Column(0), std::vector<std::string>{"5.1>St"});
  EXPECT_EQ(window.list.GetNextSelected(-1), -1) << "a new matrix is listed, not selected";
  SelectRow(0);
  FakeGridCtrl& g = window.grid;
  // Six input channels and two outputs, plus one header row and one header column.
  ASSERT_EQ(g.rows, 7);
  ASSERT_EQ(g.columns, 3);
  EXPECT_EQ(g.fixedRows, 1);
  EXPECT_EQ(g.fixedColumns, 1);
  EXPECT_EQ(g.Row(0), (std::vector<std::string>{"", "L", "R"}));
  EXPECT_EQ(g.Column(0), (std::vector<std::string>{"", "L", "C", "R", "Ls", "Rs", "Lfe"}));
  // Every cell shows the element's level when it is on, nothing when it is off.
  int on = 0;
  for (int r = 1; r < 7; ++r) {
    for (int c = 1; c < 3; ++c) {
      const unsigned e = static_cast<unsigned>((r - 1) * 2 + (c - 1));
      // The on/off state is stored as a float parameter, so the halfway point decides.
      const bool active = Value(kActive, id, e) > 0.5f;
      char want[32] = "";
      if (active) std::snprintf(want, sizeof want, "%.2f", static_cast<double>(Value(kLevel, id, e)));
      EXPECT_EQ(g.GetItemText(r, c), want) << r << "," << c;
      on += active;
      EXPECT_TRUE((g.centred[{r, c}]));
    }
  }
  EXPECT_GT(on, 0) << "the preset's defaults switch cross points on";
  EXPECT_EQ(g.GetItemText(1, 1), "0.00") << "L to L passes at unity";
  EXPECT_EQ(g.GetItemText(1, 2), "") << "L does not reach R";
  for (int c = 0; c < 3; ++c) EXPECT_EQ(g.widths[c], 7 * 7) << "\" XXXXX \" in the cell font";
  EXPECT_EQ(window.input.GetLBText(window.input.GetCurSel()), "5.1");
  EXPECT_EQ(window.output.GetLBText(window.output.GetCurSel()), "Stereo");
}

struct SCellCase {
  const char* typed;
  const char* shown;
  float active;
  float level;
};

TEST_F(FoldDownPage, ACellEditWritesTheCrossPointAsTheTextAllows) {
  const int id = AddPreset(kPreset51ToStereo);
  SelectRow(0);
  // Numbers are limited to -100 to 12. Text that is not a plain decimal switches the cross point
  // off: "1e3" is not read as 1 or as 1000.
  const SCellCase cases[] = {
      {"-3", "-3.00", 1, -3.0f},   {"20", "12.00", 1, 12.0f}, {"-150", "-100.00", 1, -100.0f},
      {"-6.5", "-6.50", 1, -6.5f}, {"", "", 0, 0.0f},         {"abc", "", 0, 0.0f},
      {"1e3", "", 0, 0.0f},        {"+2", "2.00", 1, 2.0f},
  };
  for (const SCellCase& c : cases) {
    // Without this reset a case that expects "off" could pass on the state left by the case before
    // it.
    Type(3, 2, "-1");  // on at -1 dB before each case
    Type(3, 2, c.typed);
    EXPECT_EQ(window.grid.GetItemText(3, 2), c.shown) << c.typed;
    // Cell (3, 2) is element (2 - 1) + (3 - 1) x 2 = 5: R to R.
    EXPECT_EQ(Value(kActive, id, 5), c.active) << c.typed;
    // Switching off also puts the level back to 0; the -1 typed before does not remain under the
    // empty cell.
    EXPECT_FLOAT_EQ(Value(kLevel, id, 5), c.level) << c.typed;
  }
}

// C to L tells the two possible orders apart: counted row by row it is element 2, column by column
// it would be 1. Lfe to R is the last cell, the top of the range 0 to 11.
TEST_F(FoldDownPage, TheCellsElementIsItsColumnPlusItsRowTimesTheOutputs) {
  const int id = AddPreset(kPreset51ToStereo);
  SelectRow(0);
  Type(2, 1, "-7");  // C to L: element 0 + 2 x 1 = 2
  EXPECT_FLOAT_EQ(Value(kLevel, id, 2), -7.0f);
  Type(6, 2, "-9");  // Lfe to R: element 1 + 2 x 5 = 11
  EXPECT_FLOAT_EQ(Value(kLevel, id, 11), -9.0f);
  EXPECT_EQ(Value(kActive, id, 11), 1.0f);
}

TEST_F(FoldDownPage, HeaderCellsAndEditsWithoutSelectionWriteNothing) {
  const int id = AddPreset(kPreset51ToStereo);
  SelectRow(0);
  std::vector<float> before;
  for (unsigned e = 0; e < 12; ++e)
    before.push_back(Value(kLevel, id, e)), before.push_back(Value(kActive, id, e));
  // Taken as cross points, these header cells would give elements -2, -1 and -3, so they must be
  // turned away before a key is made from them.
  Type(0, 1, "-3");
  Type(1, 0, "-3");
  Type(0, 0, "-3");
  EXPECT_EQ(window.grid.GetItemText(1, 0), "-3") << "the header cell keeps what the grid put there";
  std::vector<float> after;
  for (unsigned e = 0; e < 12; ++e)
    after.push_back(Value(kLevel, id, e)), after.push_back(Value(kActive, id, e));
  EXPECT_EQ(after, before);
}

TEST_F(FoldDownPage, TheCombosListEveryFormatButMultiWithCustomOnesLastAndChangeTheMatrix) {
  const int codes[4] = {0x100, 0x200, 0x800, 0x900};
  // Added before the matrix is selected, so that the combos are filled with it.
  const int quad = profile->AddFormat(4, L"Quad", codes);
  ASSERT_GT(quad, 0);
  const int id = AddPreset(kPreset51ToStereo);
  SelectRow(0);
  const std::vector<std::string> want = {"Mono",  "Stereo", "2.1",   "LCR",   "LCRS",  "5.1",
                                         "5.1.2", "5.1.4",  "7.1",   "7.1.2", "7.1.4", "7.1.6",
                                         "9.1",   "9.1.2",  "9.1.4", "9.1.6", "Quad"};
  EXPECT_EQ(window.input.Texts(), want);
  EXPECT_EQ(window.output.Texts(), want);
  // The item data carries the format id, which is how a picked row leads back to a format. Index
  // 16 follows the sixteen listed presets.
  EXPECT_EQ(window.output.GetItemData(16), static_cast<u64>(quad));

  ASSERT_TRUE(window.output.Pick("Quad"));
  // Pick changes only the combo; this call is what makes the page write the format to the model.
  page.OnFormatChanged(IDC_FOLDDOWN_OUTPUT);
  EXPECT_EQ(profile->GetGroup(id, nullptr)->outFormat, quad);
  EXPECT_EQ(window.grid.columns, 5) << "the model's event redrew the grid";
  // The codes 0x800 and 0x900 head the rows of the 5.1 preset as "Ls" and "Rs", but are numbered
  // in this custom format.
  EXPECT_EQ(window.grid.Row(0), (std::vector<std::string>{"", "L", "R", "Ls1", "Rs1"}));
  ASSERT_TRUE(window.input.Pick("LCR"));
  page.OnFormatChanged(IDC_FOLDDOWN_INPUT);
  EXPECT_EQ(profile->GetGroup(id, nullptr)->inFormat, 0x30);
  EXPECT_EQ(window.grid.rows, 4);
}

TEST_F(FoldDownPage, RemovingTheSelectedMatrixEmptiesTheGrid) {
  AddPreset(kPreset51ToStereo);
  ui.pickId = CMonCtrlFoldDown::ID_ADD_MATRIX;
  page.OnContextMenu();
  ASSERT_EQ(window.list.Column(0), (std::vector<std::string>{"5.1>St", "New fold down"}));
  int count = 0;
  // The reference points into the model's own list, so it is read before the removal below changes
  // that list.
  const SGroup& added = profile->GetGroupList(&count)[count - 1];
  // A matrix added without a preset starts as Stereo to Stereo.
  EXPECT_EQ(added.inFormat, 0x20);
  EXPECT_EQ(added.outFormat, 0x20);
  SelectRow(0);
  ASSERT_EQ(window.grid.rows, 7);
  ui.pickId = CMonCtrlFoldDown::ID_REMOVE_MATRIX;
  page.OnContextMenu();
  EXPECT_EQ(window.list.Column(0), std::vector<std::string>{"New fold down"});
  // The selection does not pass to the matrix that remains, which is why the grid and combos go
  // empty.
  EXPECT_EQ(window.list.GetNextSelected(-1), -1);
  EXPECT_EQ(window.grid.rows, 0);
  EXPECT_EQ(window.input.GetCount(), 0);
  // This menu was built while the first row was still selected, so it has the two extra entries.
  EXPECT_NE(ui.menus.back().find("Remove matrix\nRename"), std::string::npos);
}

TEST_F(FoldDownPage, ARenameTakesSevenBitTextAndACancelChangesNothing) {
  const int id = AddPreset(kPreset51ToStereo);
  SelectRow(0);
  ui.pickId = CMonCtrlFoldDown::ID_RENAME;
  page.OnContextMenu();
  ASSERT_TRUE(page.List().IsEditing());
  EXPECT_EQ(window.list.editorText, "5.1>St");
  window.list.UserType("Caf\xC3\xA9 down");  // the two bytes of an accented letter are dropped
  // The first flag ends the edit and keeps the text, the second cancels it. A result of true means
  // the page has used up the key.
  EXPECT_TRUE(page.PreTranslateKey(true, false));
  EXPECT_EQ(profile->GetGroup(id, nullptr)->name, L"Caf down");
  EXPECT_EQ(window.list.Column(0), std::vector<std::string>{"Caf down"});

  // The pick is still ID_RENAME, so the same call opens the editor again.
  page.OnContextMenu();
  window.list.UserType("Other");
  EXPECT_TRUE(page.PreTranslateKey(false, true));
  EXPECT_EQ(profile->GetGroup(id, nullptr)->name, L"Caf down");
  EXPECT_FALSE(page.PreTranslateKey(true, false)) << "no edit open: the key is not the page's";
}

TEST_F(FoldDownPage, EventsForOtherGroupsAndBeforeTheWindowAreHarmless) {
  // This page never gets a window, so each call has to cope without controls.
  CMonCtrlFoldDown early(profile.get(), profile.get());
  EXPECT_EQ(early.OnGroupChanged(GE_ADDED, 1, -1), 0);
  early.RefreshMatrix();
  early.FillList();
  // Without a model a group event is answered with an error code, while a profile event still
  // returns 0.
  CMonCtrlFoldDown none(nullptr, nullptr);
  EXPECT_EQ(none.OnGroupChanged(GE_ADDED, 1, -1), E_ACCESSDENIED);
  EXPECT_EQ(none.OnProfileChanged(1, 0), 0);
  EXPECT_EQ(page.OnProfileChanged(1, 0), 0);
  profile->AddGroup(L"Set", GT_INPUT_SET, 0x20, 0, 0, 0, false);
  EXPECT_EQ(window.list.GetItemCount(), 0) << "only matrices are listed";
}

}  // namespace
}  // namespace editor_test
