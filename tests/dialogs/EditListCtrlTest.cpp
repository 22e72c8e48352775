// The editable report list: what BeginEdit shows and reports, how edits end (Return, Escape, loss
// of focus, a header drag) and what each end reports once, the 7-bit filter, cell colours, the
// scroll-into-view arithmetic and header sorting.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/DialogFakes.h"

namespace {

using dialog_test::FakeReportList;

// Drives CEditListCtrl over a FakeReportList, partly by direct calls and partly by playing the
// user, whose clicks, scrolls and focus losses reach the control through the list's events. The
// control answers by placing the list's editor and by reporting to a RecordingParent, so each
// check reads either the fake's state or the parent's records. The control has to be attached to
// the list and a column made editable before an edit can open. Two short tests at the end need no
// list: one reads a popup menu's description, the other an error text.
struct SDone {
  bool commit;
  SEditListResult result;
};

class RecordingParent final : public IEditListParent {
 public:
  std::vector<SDone> done;
  std::vector<SEditListClick> clicks;
  std::vector<SListItemChange> changes;
  // What the parent does while it takes an edit's report.
  std::function<void()> onDone;
  // The report is copied and stored before onDone runs, so a callback that detaches the control
  // still leaves it to check. The copy also matters because the control's own result moves on to
  // the next cell.
  void OnEditListDone(bool commit, const SEditListResult& result) override {
    done.push_back({commit, result});
    if (onDone) onDone();
  }
  void OnEditListClick(const SEditListClick& click) override { clicks.push_back(click); }
  void OnEditListItemChanged(int, const SListItemChange& change) override { changes.push_back(change); }
  void OnEditListDoubleClick(int, int, int) override {}
  void OnEditListRightClick(int, int, int) override {}
};

// Three columns of 100 by five rows, with only column 1 editable. Column 2 starts without text,
// and each row's data is its starting index.
class EditListTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int c = 0; c < 3; ++c) list.InsertColumn(c, "C" + std::to_string(c), 100);
    for (int r = 0; r < 5; ++r) {
      list.InsertItem(r, "row" + std::to_string(r));
      list.SetItemData(r, static_cast<u64>(r));
      list.SetItemText(r, 1, "name" + std::to_string(r));
    }
    control.Attach(&list, &parent);
    control.SetColumnEditable(1, true);
  }
  // The control is given pointers to list and parent, so it is declared last: members are
  // destroyed in reverse order and it goes first.
  FakeReportList list{1063};
  RecordingParent parent;
  CEditListCtrl control;
};

TEST_F(EditListTest, BeginEditOnACellThatCannotBeEditedShowsNothingButKeepsTheCell) {
  control.SetColumnEditable(2, false);
  struct SCase {
    int row, column;
  };
  // One case for each reason to refuse: a column never enabled, one switched off, no row, and no
  // column. Row -1 is paired with the editable column 1, so only the row can be the cause.
  for (const SCase& c : {SCase{1, 0}, SCase{2, 2}, SCase{-1, 1}, SCase{3, -1}}) {
    control.BeginEdit(c.row, c.column);
    EXPECT_FALSE(control.IsEditing());
    EXPECT_FALSE(list.EditorShown());
    EXPECT_EQ(control.GetResult().row, c.row);
    EXPECT_EQ(control.GetResult().column, c.column);
  }
  EXPECT_TRUE(parent.done.empty());
}

TEST_F(EditListTest, EditOpensOverTheCellWithItsWholeText) {
  control.BeginEdit(2, 1);
  ASSERT_TRUE(control.IsEditing());
  EXPECT_TRUE(list.EditorShown());
  EXPECT_TRUE(list.editorFocused);
  EXPECT_EQ(list.editorText, "name2");
  // The fake puts cell (2, 1) at left 100, top 24 + 2 * 20 = 64, right 200, bottom 84. Its window
  // rectangle starts at -3, which the added 3 cancels, so the editor lands exactly on the cell.
  const SListRect cell = list.GetSubItemRect(2, 1);
  // The cell plus the window's offset in client coordinates plus 3.
  EXPECT_EQ(list.editorRect, cell);
  EXPECT_EQ(control.GetResult().controlId, 1063);
}

TEST_F(EditListTest, ReturnCommitsTheEditAndEscapeReportsTheStartingText) {
  struct SCase {
    bool commit;
    const char* reported;
  };
  // Both rounds edit the same cell. The second can expect "name3" only because the first commit
  // left the list's text alone; storing the text is up to the parent.
  for (const SCase& c : {SCase{true, "Studio A"}, SCase{false, "name3"}}) {
    parent.done.clear();
    control.BeginEdit(3, 1);
    list.UserType("Studio A");
    control.EndEdit(c.commit);
    ASSERT_EQ(parent.done.size(), 1u) << "one report per end, also after the editor lost its focus";
    EXPECT_EQ(parent.done[0].commit, c.commit);
    EXPECT_EQ(parent.done[0].result.text, c.reported);
    EXPECT_EQ(parent.done[0].result.row, 3);
    EXPECT_EQ(parent.done[0].result.column, 1);
    EXPECT_EQ(list.editorText, c.reported);
    EXPECT_FALSE(control.IsEditing());
    EXPECT_FALSE(list.EditorShown());
    EXPECT_EQ(list.GetItemText(3, 1), "name3") << "the list never writes the cell";
  }
}

TEST_F(EditListTest, OnlySevenBitCharactersCanBeTyped) {
  struct SCase {
    unsigned code;
    bool passes;
  };
  // 127 and 128 sit on either side of the limit. 8 is a control character and has to pass as well.
  for (const SCase& c : {SCase{'a', true}, SCase{'~', true}, SCase{8, true}, SCase{127, true},
                         SCase{128, false}, SCase{0xE9, false}, SCase{0x20AC, false}})
    EXPECT_EQ(CEditListCtrl::EditListEditProc(c.code), c.passes) << c.code;
  control.BeginEdit(0, 1);
  // Typing an empty text clears the "name0" the edit opened with, so only the codes typed next
  // remain; 0xD6 is dropped between the two letters.
  list.UserType("");
  for (unsigned code : {unsigned{'O'}, 0xD6u, unsigned{'K'}}) list.UserTypeCode(code);
  EXPECT_EQ(list.editorText, "OK");
}

// A cancelled edit is reported once as a cancel: neither the loss of focus of the hidden editor
// nor a later loss of focus turns it into a commit.
TEST_F(EditListTest, EveryEndIsReportedOnceAndACancelStaysACancel) {
  struct SCase {
    const char* how;
    bool commit;
  };
  for (const SCase& c : {SCase{"escape", false}, SCase{"header drag", false}, SCase{"focus lost", true},
                         SCase{"return", true}}) {
    parent.done.clear();
    control.BeginEdit(1, 1);
    list.UserType("x");
    const std::string how = c.how;
    if (how == "escape") control.EndEdit(false);
    if (how == "header drag") list.UserDragHeader();
    if (how == "focus lost") list.LoseFocus();
    if (how == "return") control.EndEdit(true);
    // The fake raises this focus loss whether or not the editor still has the focus, so the
    // control must ignore it once the edit has ended. Otherwise a second report would follow, and
    // it would be a commit.
    list.LoseFocus();
    ASSERT_EQ(parent.done.size(), 1u) << how;
    EXPECT_EQ(parent.done[0].commit, c.commit) << how;
    EXPECT_EQ(parent.done[0].result.text, c.commit ? "x" : "name1") << how;
    EXPECT_FALSE(control.IsEditing());
    EXPECT_FALSE(list.EditorShown());
  }
}

// The refused cell still becomes the current result, so the report has to go out with row 1 before
// the result moves to row 2.
TEST_F(EditListTest, ACellThatCannotBeEditedCommitsTheOpenEditFirst) {
  control.BeginEdit(1, 1);
  list.UserType("new");
  control.BeginEdit(2, 0);
  ASSERT_EQ(parent.done.size(), 1u);
  EXPECT_TRUE(parent.done[0].commit);
  EXPECT_EQ(parent.done[0].result.row, 1);
  EXPECT_EQ(parent.done[0].result.column, 1);
  EXPECT_EQ(parent.done[0].result.text, "new");
  EXPECT_EQ(control.GetResult().row, 2);
  EXPECT_FALSE(control.IsEditing());
}

// Moving between editable cells is not an end: the editor takes the new cell's text and place, and
// the parent hears nothing.
TEST_F(EditListTest, ASecondEditableCellMovesTheEditorWithoutAReport) {
  control.BeginEdit(1, 1);
  control.BeginEdit(3, 1);
  EXPECT_TRUE(parent.done.empty());
  EXPECT_EQ(list.editorText, "name3");
  EXPECT_EQ(list.editorRect, list.GetSubItemRect(3, 1));
}

TEST_F(EditListTest, AClickIsReportedAndStartsNothing) {
  list.UserClick(4, 2);
  ASSERT_EQ(parent.clicks.size(), 1u);
  EXPECT_EQ(parent.clicks[0].controlId, 1063);
  EXPECT_EQ(parent.clicks[0].row, 4);
  EXPECT_EQ(parent.clicks[0].column, 2);
  EXPECT_FALSE(control.IsEditing());
}

TEST_F(EditListTest, AClickElsewhereCommitsTheOpenEditBeforeItIsReported) {
  control.BeginEdit(0, 1);
  list.UserType("A");
  // The fake takes the focus from the editor first, then selects the row, then sends the click.
  // The focus loss makes the commit, and the click must not add a second one.
  list.UserClick(3, 0);
  ASSERT_EQ(parent.done.size(), 1u);
  EXPECT_TRUE(parent.done[0].commit);
  EXPECT_EQ(parent.done[0].result.text, "A");
  ASSERT_EQ(parent.clicks.size(), 1u);
}

TEST_F(EditListTest, WithoutColourEntriesTheListDrawsPlainly) {
  EXPECT_TRUE(list.Paint().empty());
  EXPECT_EQ(list.colourQueries, 0);
}

TEST_F(EditListTest, AnEnabledColourEntryWinsAlsoOnTheSelectedRow) {
  list.Select(2);
  control.SetCellColors(2, 1, false, 0x0000FF, 0xFFFFFF);
  auto own = list.Paint();
  ASSERT_EQ(own.size(), 5u);
  EXPECT_FALSE(own[2][1]) << "a switched-off entry draws in the list's colours";
  // A stored entry makes the control ask for cell colours even while it is switched off; the
  // answer for each cell is then false.
  EXPECT_GT(list.colourQueries, 0);
  control.SetCellColors(2, 1, true, 0x0000FF, 0xFFFFFF);
  own = list.Paint();
  EXPECT_TRUE(own[2][1]);
  EXPECT_FALSE(own[2][0]);
  // Both start at 1, which is neither expected colour, so the checks pass only if the call writes
  // them.
  COLORREF bg = 1, fg = 1;
  IReportListEvents* events = list.events;
  ASSERT_TRUE(events->GetCellColours(2, 1, &bg, &fg));
  EXPECT_EQ(bg, 0x0000FFu);
  EXPECT_EQ(fg, 0xFFFFFFu);
}

TEST(EditListScroll, ACellOutsideIsScrolledInTheRightAndBottomOverflowWinning) {
  struct SCase {
    const char* what;
    int width, height, scrollX, scrollY, columnWidth, row;
    int dx, dy;
  };
  // The test rectangle is the client area: (0,0)-(width,height).
  for (const SCase& c : {
           SCase{"inside", 400, 200, 0, 0, 100, 1, 0, 0},
           SCase{"below", 400, 100, 0, 0, 100, 6, 0, FakeReportList::kHeaderHeight + 7 * 20 - 100},
           SCase{"right", 150, 200, 0, 0, 100, 0, 200 - 150, 0},
           SCase{"left", 400, 200, 150, 0, 100, 0, 100 - 150, 0},
           SCase{"wider than the list", 150, 200, 220, 0, 200, 0, 400 - 220 - 150, 0},
           SCase{"above", 400, 200, 0, 60, 100, 1, 0, FakeReportList::kHeaderHeight + 20 - 60},
       }) {
    // Edits column 1, whose left edge is columnWidth - scrollX. In "wider than the list" the cell
    // spans 200 - 220 = -20 to 180 in a width of 150, so it overflows on both sides; the right
    // overflow wins with 180 - 150 = 30. In "above" the top is 24 + 20 - 60 = -16, which is the
    // scroll asked for.
    FakeReportList list(1, c.width, c.height);
    for (int col = 0; col < 3; ++col) list.InsertColumn(col, "C", c.columnWidth);
    for (int r = 0; r < 10; ++r) list.InsertItem(r, "r");
    list.scrollX = c.scrollX;
    list.scrollY = c.scrollY;
    CEditListCtrl control;
    control.Attach(&list, nullptr);
    control.SetColumnEditable(1, true);
    control.BeginEdit(c.row, 1);
    if (c.dx == 0 && c.dy == 0) {
      // A cell already in view must cause no call at all, not a scroll by (0, 0).
      EXPECT_TRUE(list.scrolls.empty()) << c.what;
    } else {
      ASSERT_EQ(list.scrolls.size(), 1u) << c.what;
      EXPECT_EQ(list.scrolls[0], std::make_pair(c.dx, c.dy)) << c.what;
    }
  }
}

TEST_F(EditListTest, TheEditorFollowsScrollingAndHidesUnderTheHeader) {
  control.BeginEdit(1, 1);
  list.UserScroll(10);
  EXPECT_TRUE(list.EditorShown());
  EXPECT_EQ(list.editorRect, list.GetSubItemRect(1, 1));
  // Row 1 starts at top 44. Scrolled by 30 in all it stands at 14, above the header's bottom edge
  // at 24, so the editor hides while the edit stays open.
  list.UserScroll(20);  // the cell's top is now above the header's bottom edge
  EXPECT_FALSE(list.EditorShown());
  EXPECT_TRUE(control.IsEditing());
  list.UserScroll(-30);
  EXPECT_TRUE(list.EditorShown());
  // A focus loss would commit the edit, so hiding the editor for scrolling must not end in one.
  EXPECT_TRUE(parent.done.empty());
}

TEST_F(EditListTest, AHeaderClickSortsAscendingFirstThenToggles) {
  list.SetItemText(0, 2, "9");
  list.SetItemText(1, 2, "10");
  list.SetItemText(2, 2, "B");
  list.SetItemText(3, 2, "a");
  list.SetItemText(4, 2, "A");
  list.UserClickHeader(2);
  // The order is that of plain text, not of numbers or of letters without case: "10" comes before
  // "9", and "B" before "a".
  EXPECT_EQ(list.Column(2), (std::vector<std::string>{"10", "9", "A", "B", "a"}));
  list.UserClickHeader(2);
  EXPECT_EQ(list.Column(2), (std::vector<std::string>{"a", "B", "A", "9", "10"}));
  control.SetHeaderSorting(false);
  list.UserClickHeader(0);
  // With sorting off the third click must not reach SortItems, so the count stays at the two
  // earlier sorts.
  EXPECT_EQ(list.sorts, 2);
}

// A header click ends the open edit before it sorts; the edit's report may let go of the list (a
// dialog that closes on it), which the sort then leaves alone.
TEST_F(EditListTest, AHeaderClickSortsNothingWhenTheEndedEditsReportLetGoOfTheList) {
  // Runs inside the header click, while the control is still handling it. The control must look at
  // its list again after the report instead of relying on what it had before.
  parent.onDone = [this] { control.Attach(nullptr, nullptr); };
  control.BeginEdit(1, 1);
  list.UserType("x");
  list.UserClickHeader(0);
  ASSERT_EQ(parent.done.size(), 1u);
  EXPECT_TRUE(parent.done[0].commit);
  EXPECT_EQ(parent.done[0].result.text, "x");
  EXPECT_EQ(list.sorts, 0);
  EXPECT_EQ(list.Column(0), (std::vector<std::string>{"row0", "row1", "row2", "row3", "row4"}));
}

TEST(PopupMenu, NestedCheckedGrayedAndInsertedAtTheTop) {
  CPopupMenu menu;
  menu.AppendItem(405, "Rename");
  menu.AppendSeparator();
  CPopupMenu& sub = menu.AppendSubMenu("Mode");
  sub.AppendItem(0x03000012u, "Latch", MENU_CHECKED);
  sub.AppendItem(0x04000012u, "None", MENU_GRAYED);
  // Inserted last but at position 0, so it is described first and the earlier entries move down.
  menu.InsertItem(0, 400, "Add");
  EXPECT_EQ(menu.Describe(), "Add\nRename\n-\nMode\n  Latch [x]\n  None (gray)\n");
  // This id exists only in the submenu, so the search has to go down into nested menus; an unknown
  // id gives null.
  ASSERT_NE(menu.Find(0x03000012u), nullptr);
  EXPECT_EQ(menu.Find(0x03000012u)->text, "Latch");
  EXPECT_EQ(menu.Find(12345u), nullptr);
}

TEST(DialogTexts, ErrorCodeTextHoldsTheCodeInHex) {
  EXPECT_EQ(ErrorCodeText(L"Synchronization error", 0x80004005u),
            L"Synchronization error\nError code: 0x80004005");
  // A small code is padded with zeros to eight digits.
  EXPECT_EQ(ErrorCodeText(L"x", 7u), L"x\nError code: 0x00000007");
}

}  // namespace
