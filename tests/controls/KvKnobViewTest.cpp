// Knob views: layout, ranges, values around the knob's throttle, tags, colours, tooltips.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvKnobView.h"
#include "gui/toolkit/SkinColours.h"

using namespace controlstest;
using viewtest::RecordingListener;

namespace {

// Fixture for the knob group on a 200 x 120 frame. The button bitmap is 16 x 24 with two faces, so
// the button is 16 x 12. The group is not shown until a test calls SetOrigin and SetVisible.
struct KnobViewScreen : Screen {
  KnobViewScreen() : Screen(200, 120) {
    back = FilledBitmap(40, 40, CColor(70, 70, 70));
    focusBack = FilledBitmap(40, 40, CColor(110, 110, 70));
    buttonFace = TwoFaceBitmap(16, 24, CColor(160, 160, 160), CColor(240, 140, 40));
    listener = owned(new RecordingListener);
    view = owned(new CKvKnobView(frame));
  }
  // Builds the group 60 wide with first tag 0x200. A null button bitmap is how a group without a
  // button is asked for.
  bool create(bool withButton) {
    return view->Create(CPoint(0, 0), listener, 0x200, back, focusBack, nullptr, 60,
                        withButton ? buttonFace : nullptr);
  }
  CPoint offset(unsigned member) const {
    const SGroupMember* m = view->GetMember(member);
    return m ? CPoint(m->offsetX, m->offsetY) : CPoint(-1, -1);
  }
  SharedPointer<CBitmap> back, focusBack, buttonFace;
  SharedPointer<RecordingListener> listener;
  SharedPointer<CKvKnobView> view;
};

}  // namespace

TEST(KvKnobView, LaysOutPanelKnobEditAndButton) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(true));
  CRect panel;
  ASSERT_TRUE(s.view->GetSize(panel));
  // The height adds up from the top: the knob starts at 20, its 40 high bitmap ends at 60, the
  // edit runs from 62 to 76, and a border of 2 makes 78.
  EXPECT_EQ(panel, CRect(0, 0, 60, 78));
  ASSERT_EQ(s.view->GetMemberCount(), 4u);
  // The members are the panel, the knob, the edit and the button, in that order. The knob is
  // centred, (60 - 40) / 2 = 10, and the button stands in the top right corner, 60 - 16 - 2 = 42.
  EXPECT_EQ(s.offset(1), CPoint(10, 20));
  EXPECT_EQ(s.offset(2), CPoint(2, 62));
  EXPECT_EQ(s.offset(3), CPoint(42, 2));
  // One more than the width of the background bitmap.
  EXPECT_EQ(s.view->GetKnob()->getViewSize().getWidth(), 41);
  // Tags count up from the first: the knob has 0x200, the edit 0x201 and the button 0x202, so
  // neighbouring groups need tags at least three apart.
  EXPECT_EQ(s.view->GetEdit()->getTag(), 0x201);
  EXPECT_EQ(s.view->GetButtonView()->getTag(), 0x202);
  EXPECT_TRUE(s.view->GetEdit()->getStyle() & kNoFrame);
}

TEST(KvKnobView, WithoutAButtonBitmapThreeMembersAndTagsForKnobAndEditOnly) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(false));
  EXPECT_EQ(s.view->GetMemberCount(), 3u);
  EXPECT_EQ(s.view->GetButtonView(), nullptr);
  s.view->SetTags(0x300);
  EXPECT_EQ(s.view->GetKnob()->getTag(), 0x300);
  EXPECT_EQ(s.view->GetEdit()->getTag(), 0x301);
  s.view->SetButtonValue(true);  // nothing to do
  // The knob's background is required; without it Create refuses.
  EXPECT_FALSE(s.view->Create(CPoint(0, 0), s.listener, 1, nullptr, nullptr, nullptr, 60, nullptr));
}

TEST(KvKnobView, PrecisionFiveOrMoreKeepsTheEditsPrecision) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(false));
  // The first four numbers belong to the knob (minimum, maximum, step, default), the next two are
  // the edit's own range and the last is its number of decimals.
  s.view->SetRange(0, 10, 0.1f, 5, 0, 20, 1);
  EXPECT_EQ(s.view->GetEdit()->getPrecision(), 1);
  EXPECT_FLOAT_EQ(s.view->GetKnob()->getWheelInc(), 1);
  EXPECT_FLOAT_EQ(s.view->GetKnob()->getDefaultValue(), 5);
  EXPECT_FLOAT_EQ(s.view->GetEdit()->getMax(), 20);
  // A precision of 5 is not applied, so the edit keeps the 1 from the call before.
  s.view->SetRange(0, 10, 0.1f, 5, 0, 20, 5);
  EXPECT_EQ(s.view->GetEdit()->getPrecision(), 1);
}

TEST(KvKnobView, TheEditShowsTheValuePlusTheEditOffset) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(false));
  // The edit's range reaches to 20 because it has to hold the value plus the offset, 3 + 10 = 13,
  // which is beyond the knob's own maximum of 10.
  s.view->SetRange(0, 10, 0.1f, 0, 0, 20, 1);
  s.view->SetValue(3, 10, true);
  EXPECT_FLOAT_EQ(s.view->GetKnob()->getValue(), 3);
  EXPECT_FLOAT_EQ(s.view->GetEdit()->getValue(), 13);
  EXPECT_STREQ(s.view->GetEdit()->getText(), "13.0");
}

TEST(KvKnobView, AReportRightAfterADragIsShown) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(false));
  s.view->SetRange(0, 1, 0.01f, 0, 0, 1, 2);
  s.view->SetOrigin(CPoint(0, 0));
  // The group has to be on the frame before the drag, or the knob would get no mouse events.
  s.view->SetVisible(true);
  s.host->drag(CPoint(30, 40), CPoint(30, 20));
  EXPECT_GT(s.view->GetKnob()->getValue(), 0);
  // Only 10 ms after the drag, well inside the knob's 50 ms throttle. The reported value must
  // still arrive, so the group may not hand it to the throttled setValue of the knob.
  s.loop.Advance(10);
  s.view->SetValue(0.25f, 0, true);
  EXPECT_FLOAT_EQ(s.view->GetKnob()->getValue(), 0.25f);
}

TEST(KvKnobView, AValueIsDrawnAtOnceUnlessNoRedraw) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(false));
  s.view->SetColours(CColor(120, 120, 120), CColor(230, 230, 200), kBlackCColor);
  s.view->SetOrigin(CPoint(0, 0));
  s.view->SetVisible(true);
  s.host->renderAll();
  // The rectangle is the edit's: offset (2, 62), 56 wide and 14 high, with the group at the
  // frame's origin. Its dark pixels are counted first as the mark to compare with.
  const int before = DarkPixels(*s.host, CRect(2, 62, 58, 76), 120);
  s.view->SetValue(0.5f, 100, false);
  // No render: only an immediate draw can have put the text into the back buffer.
  EXPECT_GT(s.host->pixel(0, 0).alpha, 0);
  EXPECT_GT(DarkPixels(*s.host, CRect(2, 62, 58, 76), 120), before);
  EXPECT_FALSE(s.view->GetEdit()->isDirty());
}

TEST(KvKnobView, ColoursTitleAndTooltips) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(true));
  s.view->SetColours(CColor(200, 100, 50), CColor(230, 230, 200), CColor(10, 10, 10));
  // The handle colour is fixed by the group and takes none of the three colours passed in. Those
  // go to the panel, the edit's background and the edit's text, in this order.
  EXPECT_EQ(s.view->GetKnob()->getColorHandle(), ColLight230);
  EXPECT_EQ(s.view->GetPanel()->GetColour(), CColor(200, 100, 50));
  EXPECT_EQ(s.view->GetEdit()->getBackColor(), CColor(230, 230, 200));
  EXPECT_EQ(s.view->GetEdit()->getFontColor(), CColor(10, 10, 10));
  s.view->SetTitle("Delay");
  EXPECT_EQ(s.view->GetPanel()->GetLabel(), "Delay");
  s.view->SetRange(0, 10, 0.1f, 0, 0, 10, 1);
  s.view->SetValue(2.5f, 0, true);
  // The tooltip is made from the value at the time of the call, 2.5 with one decimal and the unit
  // after it, so the call has to follow SetValue.
  s.view->RefreshValueText("Delay", "ms");
  EXPECT_EQ(s.view->GetEdit()->getTooltipText(), "2.5 ms");
  EXPECT_EQ(s.view->GetKnob()->getTooltipTitle(), "Delay");
}

TEST(KvKnobView, SetAvailableTakesTheWholeGroupOffAndBack) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(true));
  s.view->SetOrigin(CPoint(0, 0));
  s.view->SetVisible(true);
  EXPECT_TRUE(s.view->GetKnob()->isAttached());
  s.view->SetAvailable(false);
  EXPECT_FALSE(s.view->GetKnob()->isAttached());
  EXPECT_FALSE(s.view->GetPanel()->isAttached());
  // The group was visible before it was taken off, so making it available again is enough to bring
  // its members back; SetVisible is not called a second time.
  s.view->SetAvailable(true);
  EXPECT_TRUE(s.view->GetButtonView()->isAttached());
}

TEST(KvKnobView, Screen) {
  KnobViewScreen s;
  ASSERT_TRUE(s.create(true));
  // A range of 0 to 100 puts the value 35 about a third of the way round in the picture, and the
  // edit shows it with one decimal.
  s.view->SetRange(0, 100, 1, 0, 0, 100, 1);
  s.view->SetColours(CColor(128, 146, 164), CColor(230, 230, 230), kBlackCColor);
  s.view->SetTitle("Delay");
  s.view->SetButtonTitles("ms", nullptr);
  s.view->SetValue(35, 0, true);
  s.view->SetOrigin(CPoint(20, 20));
  s.view->SetVisible(true);
  s.host->renderAll();
  viewtest::WriteScreen(*s.host, "controls-knob-view");
}
