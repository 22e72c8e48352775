// Selector arrays: geometry, rebuilds, tags, text mode and showing, attaching, colours.

#include "ControlsTestSupport.h"
#include "gui/toolkit/MenuArr.h"

using namespace controlstest;
using viewtest::RecordingListener;

namespace {

// Holds a 320 x 200 screen, three 40 x 14 faces and a block that has no items until build() runs,
// so a test can also look at the unbuilt state. The fixture keeps one reference to each bitmap for
// itself, which is the baseline for the reference counts checked below.
struct MenuScreen : Screen {
  MenuScreen() : Screen(320, 200) {
    selector = FilledBitmap(40, 14, CColor(200, 200, 200));
    menuFace = FilledBitmap(40, 14, CColor(60, 130, 220));
    editFace = FilledBitmap(40, 14, CColor(240, 240, 240));
    listener = owned(new RecordingListener);
    block = owned(new CMenuArr(frame));
  }
  // The block gives back one reference to each bitmap.
  bool build(unsigned n, unsigned rows, int tagBase, bool title, CPoint origin = CPoint(0, 0)) {
    // Build uses up one reference per bitmap, so each gets an extra one first; otherwise the block
    // would consume the reference that the fixture's pointer relies on.
    selector->remember();
    menuFace->remember();
    editFace->remember();
    return block->Build(origin, 2, n, rows, tagBase, selector, menuFace, editFace, listener, title, 100);
  }
  // Gives a view's place within the block, Build's origin included. A view the block does not hold
  // yields (-1, -1), so the comparison fails instead of a null entry being read.
  CPoint offset(CView* view) {
    const SGroupMember* m = block->FindViewEntry(view);
    return m ? CPoint(m->offsetX, m->offsetY) : CPoint(-1, -1);
  }
  SharedPointer<CBitmap> selector, menuFace, editFace;
  SharedPointer<RecordingListener> listener;
  // Declared last and therefore released first, while the listener, the bitmaps and the frame it
  // was made with are still there.
  SharedPointer<CMenuArr> block;
};

}  // namespace

TEST(MenuArr, ThreeItemsInOneColumnWithATitle) {
  MenuScreen s;
  ASSERT_TRUE(s.build(3, 3, 0x40, true, CPoint(5, 6)));
  CRect back;
  ASSERT_TRUE(s.block->GetSize(back));
  EXPECT_EQ(back.getWidth(), 144);
  // 74 is 2 plus four rows of 18, the title and three items; a row is the 14 of the bitmap plus 4.
  EXPECT_EQ(back.getHeight(), 74);
  // One back, and a label, a menu and an edit field for each of the three items: 1 + 3 x 3.
  EXPECT_EQ(s.block->GetMemberCount(), 10u);
  // GetButton returns a reference that the caller must release, hence owned(); GetLabel and
  // GetBack are used without taking one over.
  auto selector = owned(s.block->GetButton(1));
  EXPECT_EQ(s.offset(selector), CPoint(5 + 101, 6 + 39));
  EXPECT_EQ(s.offset(s.block->GetLabel(1)), CPoint(5 + 2, 6 + 2 + 18 + 18));
  EXPECT_EQ(selector->getTag(), 0x41);
  EXPECT_EQ(s.selector->getNbReference(), 1 + 3);  // the test's and the three selectors'
}

TEST(MenuArr, ItemsRunDownAColumnThenIntoTheNext) {
  MenuScreen s;
  ASSERT_TRUE(s.build(5, 2, 0, false));
  CRect back;
  s.block->GetSize(back);
  EXPECT_EQ(back.getWidth(), 40 * 3 + 100 + 4 + 2 * 2);
  EXPECT_EQ(back.getHeight(), 2 + 32 + 4);
  auto fifth = owned(s.block->GetButton(4));
  // With two rows, index 4 falls in column 4 / 2 = 2, row 0. Columns are 142 apart, so x is 2 x
  // 142 + 101 = 385.
  EXPECT_EQ(s.offset(fifth), CPoint(2 * (40 + 100 + 2) + 101, 3));
}

TEST(MenuArr, BuildRefusesWithoutSelectorOrListenerAndGivesTheBitmapsBack) {
  MenuScreen s;
  s.menuFace->remember();
  EXPECT_FALSE(
      s.block->Build(CPoint(0, 0), 2, 3, 3, 0, nullptr, s.menuFace, nullptr, s.listener, false, 100));
  // A refused Build must still release the reference it was handed, leaving the fixture's own.
  EXPECT_EQ(s.menuFace->getNbReference(), 1);
  EXPECT_EQ(s.block->GetItemCount(), 0u);
}

TEST(MenuArr, ARebuildKeepsItemsOnlyWithTheSameCount) {
  MenuScreen s;
  ASSERT_TRUE(s.build(3, 3, 10, false));
  s.block->SetValue(1, 99);
  s.block->SetSelected(2, true);
  ASSERT_TRUE(s.build(3, 3, 10, false));
  // The same count keeps the changed tag 99 although the base 10 is passed again; with four items
  // the tags start afresh, so item 1 gets 10 + 1 = 11.
  EXPECT_EQ(s.block->GetTag(1), 99);
  EXPECT_TRUE(s.block->IsSelected(2));
  ASSERT_TRUE(s.build(4, 4, 10, false));
  EXPECT_EQ(s.block->GetTag(1), 11);
  EXPECT_FALSE(s.block->IsSelected(2));
}

TEST(MenuArr, TagLookups) {
  MenuScreen s;
  unsigned index = 42;
  EXPECT_FALSE(s.block->FindIndexByTag(&index, 1));
  // Before a build a failed lookup leaves the index alone, but once there are items a miss sets it
  // to the item count, 3 here. Callers must go by the result, not by the index.
  EXPECT_EQ(index, 42u);
  ASSERT_TRUE(s.build(3, 3, 20, false));
  EXPECT_EQ(s.block->GetTag(3), -1);
  EXPECT_TRUE(s.block->FindIndexByTag(&index, 22));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(s.block->FindIndexByTag(&index, 5));
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(s.block->GetButton(3), nullptr);
  EXPECT_EQ(s.block->GetMenu(3), nullptr);
  s.block->SetValue(0, 7);
  // GetMenu hands out the item's edit field, while GetButton hands out its menu. SetValue changes
  // the tag of both, which is why the listener hears two tag changes.
  auto field = owned(s.block->GetMenu(0));
  EXPECT_EQ(field->getTag(), 7);
  EXPECT_EQ(s.listener->count("tagdid"), 2);  // the menu's and the field's tag setters told it
}

TEST(MenuArr, TitleOnlyWithATitleRow) {
  MenuScreen s;
  ASSERT_TRUE(s.build(2, 2, 0, false));
  // Whether there is a title row is settled in Build; without one SetTitle has no effect, so the
  // block is rebuilt before the title is set again.
  s.block->SetTitle("Clock");
  EXPECT_EQ(s.block->GetBack()->GetTitle(), "");
  ASSERT_TRUE(s.build(2, 2, 0, true));
  s.block->SetTitle("Clock");
  EXPECT_EQ(s.block->GetBack()->GetTitle(), "Clock");
}

TEST(MenuArr, ShowItemsPicksTheEditFieldForTextModeItems) {
  MenuScreen s;
  ASSERT_TRUE(s.build(3, 3, 0, false));
  s.block->SetOrigin(CPoint(0, 0));
  s.block->SetVisible(true);
  auto menu2 = owned(s.block->GetButton(2));
  auto field2 = owned(s.block->GetMenu(2));
  EXPECT_TRUE(menu2->isAttached());
  EXPECT_FALSE(field2->isAttached());
  // A selected item is in text mode. Showing attaches the view that fits the mode but does not
  // detach the other, so a clean swap takes a hide followed by a show, as done next.
  s.block->SetSelected(2, true);
  s.block->ShowItems(-1, true);
  EXPECT_TRUE(field2->isAttached());
  EXPECT_TRUE(menu2->isAttached());  // the one not chosen stays as it was
  s.block->ShowItems(2, false);
  s.block->ShowItems(2, true);
  EXPECT_FALSE(menu2->isAttached());
  EXPECT_TRUE(field2->isAttached());
  EXPECT_TRUE(s.block->GetLabel(2)->isAttached());
  s.block->ShowItems(-1, false);
  EXPECT_FALSE(s.block->GetLabel(0)->isAttached());
  s.block->ShowItems(7, true);  // not an item
  EXPECT_FALSE(s.block->GetLabel(0)->isAttached());
}

TEST(MenuArr, DetachedItemsTakeNoClick) {
  MenuScreen s;
  ASSERT_TRUE(s.build(1, 1, 0, false));
  auto menu = owned(s.block->GetButton(0));
  menu->addEntry("a");
  s.block->SetOrigin(CPoint(0, 0));
  s.block->SetVisible(true);
  s.block->SetItemsAttached(-1, false);
  s.host->setPopupChoice(-1);
  s.host->click(menu->getViewSize().getCenter());
  EXPECT_EQ(s.host->getPopupCount(), 0);
  s.block->SetItemsAttached(0, true);
  // The same click now opens the popup, which proves that the point was right and that the earlier
  // zero came from detaching.
  s.host->click(menu->getViewSize().getCenter());
  EXPECT_EQ(s.host->getPopupCount(), 1);
}

TEST(MenuArr, ColoursAndStyles) {
  MenuScreen s;
  ASSERT_TRUE(s.build(2, 2, 0, true));
  // The first colour goes to the back and the edit fields, the second to the label faces.
  s.block->SetColours(CColor(120, 120, 120), CColor(40, 40, 40));
  EXPECT_EQ(s.block->GetBack()->GetColour(), CColor(120, 120, 120));
  EXPECT_EQ(s.block->GetLabel(1)->GetFaceColour(), CColor(40, 40, 40));
  auto field = owned(s.block->GetMenu(1));
  EXPECT_EQ(field->getBackColor(), CColor(120, 120, 120));
  // The first of the two colours is the label's font, the second the field's; an index of -1 would
  // style every item.
  s.block->SetItemStyle(1, kNormalFontSmaller, kNoFrame, CColor(1, 2, 3), kBlackCColor);
  EXPECT_EQ(s.block->GetLabel(1)->getFontColor(), CColor(1, 2, 3));
  EXPECT_EQ(field->getFontColor(), kBlackCColor);
  EXPECT_TRUE(field->getStyle() & kNoFrame);
  EXPECT_NE(s.block->GetLabel(0)->getFontColor(), CColor(1, 2, 3));
}

TEST(MenuArr, Screen) {
  MenuScreen s;
  ASSERT_TRUE(s.build(3, 3, 0, true, CPoint(0, 0)));
  s.block->SetColours(CColor(121, 123, 121), CColor(121, 123, 121));
  s.block->SetItemStyle(-1, kNormalFontSmaller, 0, kBlackCColor, kBlackCColor);
  s.block->SetTitle("Clock");
  const char* labels[] = {"Source", "Rate", "Name"};
  for (unsigned i = 0; i < 3; ++i) {
    s.block->SetText(i, labels[i]);
    auto menu = owned(s.block->GetButton(i));
    menu->addEntry("Internal");
    menu->addEntry("Word clock");
  }
  s.block->SetSelected(2, true);
  auto field = owned(s.block->GetMenu(2));
  field->setText("Studio A");
  // Hiding item 2 before showing all leaves its edit field alone on screen, without the menu
  // behind it.
  s.block->ShowItems(2, false);
  s.block->ShowItems(-1, true);
  s.block->SetOrigin(CPoint(10, 10));
  s.block->SetVisible(true);
  s.host->renderAll();
  viewtest::WriteScreen(*s.host, "controls-selector-array");
}
