// Button grids and spread rows: layout, rebuilds, gaps, tags, titles, showing and clicks.

#include "ControlsTestSupport.h"
#include "gui/toolkit/ButArr.h"

using namespace controlstest;
using viewtest::RecordingListener;

namespace {

// Fixture for the grid tests. The bitmap is 30 x 40 with two faces stacked, so a button takes half
// its height: 30 x 20. The members here are destroyed before the Screen base, so the grid is let
// go while the host that holds the frame still exists.
struct GridScreen : Screen {
  GridScreen() : Screen(320, 200) {
    face = TwoFaceBitmap(30, 40, CColor(200, 200, 200), CColor(90, 170, 90));
    listener = owned(new RecordingListener);
    grid = owned(new CButArr(frame));
  }
  // Member 0 is the panel and the buttons follow from member 1, so button j is asked for as
  // offset(j + 1). A missing member gives (-1, -1), which no expected layout here uses, so it
  // fails the comparison instead of crashing.
  CPoint offset(unsigned member) const {
    const SGroupMember* m = grid->GetMember(member);
    return m ? CPoint(m->offsetX, m->offsetY) : CPoint(-1, -1);
  }
  SharedPointer<CBitmap> face;
  SharedPointer<RecordingListener> listener;
  SharedPointer<CButArr> grid;
};

}  // namespace

TEST(ButArr, FiveButtonsInTwoRowsFillThreeColumnsColumnByColumn) {
  GridScreen s;
  // The numbers after the origin are the gap (2), the button count (5), the rows (2) and the first
  // tag (100).
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(10, 20), 2, 5, 2, 100, s.face, s.listener, false));
  CRect panel;
  ASSERT_TRUE(s.grid->GetSize(panel));
  // Five buttons in two rows need three columns: 3 * 30 for the faces, two gaps of 2 between them
  // and a border of 2 on both sides, 98 in all. The height follows the same rule with two faces of
  // 20 and one gap: 46.
  EXPECT_EQ(panel.getWidth(), 3 * 30 + 2 * 2 + 4);
  EXPECT_EQ(panel.getHeight(), 2 * 20 + 2 + 4);
  ASSERT_EQ(s.grid->GetMemberCount(), 6u);
  EXPECT_EQ(s.offset(0), CPoint(10, 20));
  // The first button sits at the origin plus the border, (10 + 2, 20 + 2). A row further down adds
  // 20 + 2 and a column further right adds 30 + 2. The order runs down a column first, so button 1
  // is below button 0 and button 2 starts the next column.
  const CPoint expected[] = {{12, 22}, {12, 44}, {44, 22}, {44, 44}, {76, 22}};
  for (unsigned j = 0; j < 5; ++j) {
    EXPECT_EQ(s.offset(j + 1), expected[j]) << j;
    EXPECT_EQ(s.grid->GetTag(j), 100 + static_cast<int32>(j));
  }
  // Positions run from 0 to 4; one past the last has no button and reports -1.
  EXPECT_EQ(s.grid->GetTag(5), -1);
}

TEST(ButArr, ACountOfZeroBuildsAPanelOneColumnWide) {
  GridScreen s;
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 0, 2, 0, s.face, s.listener, true));
  CRect panel;
  ASSERT_TRUE(s.grid->GetSize(panel));
  // Without buttons the panel still has the width of one column, 30 + 4 = 34, and the height of
  // its two rows. The last argument asks for title space, which adds 18: 40 + 2 + 4 + 18 = 64.
  EXPECT_EQ(panel, CRect(0, 0, 34, 2 * 20 + 2 + 4 + 18));
  EXPECT_EQ(s.grid->GetMemberCount(), 1u);
}

TEST(ButArr, BuildersRefuseWithoutBitmapsOrListener) {
  GridScreen s;
  CRect panel;
  EXPECT_FALSE(s.grid->CreateUniform(CPoint(0, 0), 2, 3, 1, 0, nullptr, s.listener, false));
  EXPECT_FALSE(s.grid->CreateUniform(CPoint(0, 0), 2, 3, 1, 0, s.face, nullptr, false));
  EXPECT_FALSE(s.grid->CreateFromBitmaps(CRect(0, 0, 100, 20), {}, s.listener, false));
  // A refused build on a new grid leaves nothing behind: there is no panel to measure and no
  // member.
  EXPECT_FALSE(s.grid->GetSize(panel));
  EXPECT_EQ(s.grid->GetMemberCount(), 0u);
}

TEST(ButArr, ASameCountRebuildReplacesEveryButton) {
  GridScreen s;
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 3, 1, 10, s.face, s.listener, false));
  // GetButton hands over a reference, which owned() takes charge of. Holding the old button
  // through the rebuild also keeps its address in use, so the new button cannot land on it and the
  // pointer comparison below is reliable.
  auto before = owned(s.grid->GetButton(1));
  s.grid->SetTitles(1, "Mute", nullptr);
  s.grid->SetValue(1, 1);
  s.grid->SetTag(1, 77);
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 3, 1, 10, s.face, s.listener, false));
  auto after = owned(s.grid->GetButton(1));
  EXPECT_NE(before.get(), after.get());
  EXPECT_EQ(after->GetOffTitle(), nullptr);
  EXPECT_FALSE(s.grid->IsOn(1));
  // The tag is numbered afresh from the first tag, 10 + 1; the 77 set by hand is gone along with
  // the title and the value.
  EXPECT_EQ(s.grid->GetTag(1), 11);
  EXPECT_EQ(s.grid->GetMemberCount(), 4u);
}

TEST(ButArr, AnEmptyBitmapLeavesItsPositionWithoutAButton) {
  GridScreen s;
  ASSERT_TRUE(s.grid->CreateFromVector(CPoint(0, 0), 2, 1, 50, {s.face, nullptr, s.face}, s.listener, false));
  // Tags follow the position in the list, not the count of buttons made, so the third bitmap gets
  // 52 although it is the second button.
  EXPECT_EQ(s.grid->GetTag(0), 50);
  EXPECT_EQ(s.grid->GetTag(1), -1);
  EXPECT_EQ(s.grid->GetTag(2), 52);
  EXPECT_EQ(s.grid->GetButton(1), nullptr);
  // The panel and two buttons; the third entry stays empty.
  const SGroupMember* last = s.grid->GetMember(3);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->view, nullptr);
  // Members close up while positions do not: member 2 is the button of position 2, and it stands
  // in the third column at 2 * 32 + 2 = 66.
  EXPECT_EQ(s.offset(2), CPoint(2 * (30 + 2) + 2, 2));
}

TEST(ButArr, ASpreadRowPlacesButtonsWithEqualGaps) {
  GridScreen s;
  auto narrow = TwoFaceBitmap(20, 20, CColor(200, 200, 200), CColor(0, 0, 0));
  auto wide = TwoFaceBitmap(30, 20, CColor(200, 200, 200), CColor(0, 0, 0));
  ASSERT_TRUE(s.grid->CreateFromBitmaps(CRect(5, 7, 105, 17), {narrow, wide, narrow}, s.listener, false));
  // The faces take 20 + 30 + 20 = 70 of the 100 wide rectangle, and the remaining 30 makes two
  // gaps of 15. From the border of 2 the buttons start at 2, 2 + 20 + 15 = 37 and 37 + 30 + 15 =
  // 82.
  EXPECT_EQ(s.offset(1).x, 5 + 2);
  EXPECT_EQ(s.offset(2).x, 5 + 37);
  EXPECT_EQ(s.offset(3).x, 5 + 82);
  EXPECT_EQ(s.offset(1).y, 7 + 2);
  EXPECT_EQ(s.grid->GetTag(0), 0);
  EXPECT_TRUE(s.grid->GetPanel()->IsHidden());
  CRect panel;
  s.grid->GetSize(panel);
  EXPECT_EQ(panel.getWidth(), 100);
  // A single button has no gap to share out and stands at the border. With the last argument true
  // the panel measures the rectangle plus 4 each way, 104 x 14.
  ASSERT_TRUE(s.grid->CreateFromBitmaps(CRect(0, 0, 100, 10), {narrow}, s.listener, true));
  EXPECT_EQ(s.offset(1).x, 2);
  s.grid->GetSize(panel);
  EXPECT_EQ(panel, CRect(0, 0, 104, 14));
}

TEST(ButArr, FindIndexByTag) {
  GridScreen s;
  unsigned position = 7;
  EXPECT_FALSE(s.grid->FindIndexByTag(&position, 3));  // an empty grid
  EXPECT_EQ(position, 7u);
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 4, 1, 20, s.face, s.listener, false));
  // The position is read as well as written, so it is put back to a valid button before a lookup.
  position = 0;
  EXPECT_TRUE(s.grid->FindIndexByTag(&position, 22));
  EXPECT_EQ(position, 2u);
  position = 0;
  EXPECT_FALSE(s.grid->FindIndexByTag(&position, 99));
  // A search that runs to the end leaves the position at the button count, so the return value has
  // to be checked before it is used as an index.
  EXPECT_EQ(position, 4u);
  position = 9;  // not a button: fails at once
  EXPECT_FALSE(s.grid->FindIndexByTag(&position, 22));
  EXPECT_EQ(position, 9u);
}

TEST(ButArr, TitleNeedsTitleSpaceAndChangesOnlyWhenDifferent) {
  GridScreen s;
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 2, 1, 0, s.face, s.listener, false));
  s.grid->SetTitle("Inputs");
  EXPECT_EQ(s.grid->GetPanel()->GetTitle(), "");
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 2, 1, 0, s.face, s.listener, true));
  s.grid->SetTitle("Inputs");
  EXPECT_EQ(s.grid->GetPanel()->GetTitle(), "Inputs");
  s.grid->SetOrigin(CPoint(0, 0));
  s.grid->SetVisible(true);
  // Drawing clears the dirty mark left by the build and the first title. Without it the next check
  // could not tell whether setting the same title again marks the panel.
  s.host->renderAll();
  s.grid->SetTitle("Inputs");
  EXPECT_FALSE(s.grid->GetPanel()->isDirty());
  s.grid->SetTitle("Outputs");
  EXPECT_TRUE(s.grid->GetPanel()->isDirty());
}

TEST(ButArr, ShownButtonsAreOnTheFrameAndTakeClicks) {
  GridScreen s;
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 2, 3, 1, 40, s.face, s.listener, false));
  s.grid->SetOrigin(CPoint(10, 10));
  s.grid->SetVisible(true);
  auto button = owned(s.grid->GetButton(1));
  // Origin 10, border 2 and one column step of 32 give x = 44; the single row starts at 10 + 2 =
  // 12.
  EXPECT_EQ(button->getViewSize(), CRect(44, 12, 74, 32));
  s.host->click(CPoint(50, 20));
  EXPECT_TRUE(s.grid->IsOn(1));
  EXPECT_EQ(s.listener->count("value 41"), 1);

  // With one row a column is one button, so column 1 is button 1. A column of -1 stands for the
  // whole grid, panel included.
  s.grid->SetColumnState(1, false);
  EXPECT_FALSE(button->isAttached());
  s.grid->SetColumnState(-1, true);
  EXPECT_TRUE(button->isAttached());
  s.grid->SetButtonAttached(1, false);
  s.host->click(CPoint(50, 20));
  // The button was on before the click, and a press that reached it would have turned it off.
  EXPECT_TRUE(s.grid->IsOn(1));  // no mouse any more
  s.grid->SetColumnState(-1, false);
  EXPECT_FALSE(s.grid->GetPanel()->isAttached());
}

TEST(ButArr, GridScreen) {
  GridScreen s;
  auto face = TwoFaceBitmap(52, 36, CColor(170, 170, 170), CColor(60, 140, 210));
  // Five buttons in two rows again, now with title space, so the picture shows the title, a last
  // column that is half empty, and buttons 1 and 4 on.
  ASSERT_TRUE(s.grid->CreateUniform(CPoint(0, 0), 3, 5, 2, 0, face, s.listener, true));
  s.grid->SetBackColour(CColor(120, 124, 128));
  s.grid->SetTitle("Inputs");
  const char* titles[] = {"Mic", "Line", "Input Gain", "Phase", "Mute"};
  for (unsigned j = 0; j < 5; ++j) s.grid->SetTitles(j, titles[j], nullptr);
  s.grid->SetValue(1, 1);
  s.grid->SetValue(4, 1);
  s.grid->SetItemStyle(-1, kNormalFontSmaller, 0, kBoldFace, kBlackCColor);
  s.grid->SetOrigin(CPoint(10, 10));
  s.grid->SetVisible(true);
  s.host->renderAll();
  viewtest::WriteScreen(*s.host, "controls-button-grid");
}
