// Fader strips and strip arrays: the taper, ranges and values, the build and its rebuilds, the
// fader offset, meters, locking, tab order, colours, and the screens.

#include "ControlsTestSupport.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/FaderTaper.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvStripArr.h"
#include "gui/toolkit/SkinColours.h"

using namespace controlstest;
using viewtest::RecordingListener;

namespace {

// Builds strips and strip arrays on a test screen and checks layout, values, tags, focus and
// drawing, after first checking the taper functions alone. StripScreen supplies bitmaps, a
// listener and an unbuilt strip; its create must succeed before a test touches a control, since
// that call makes them. The strip keeps a table of its members with offsets from its origin:
// SetFaderOffset shifts entries there, and SetOrigin with SetVisible puts the views on the frame,
// where they can be drawn, clicked and focused. With the taper on, levels go in as dB and the
// fader holds them as negated travel positions.
constexpr float kFaderLength = 250;

// The order of the members matters: strip is declared last and so is destroyed first, while the
// listener, the bitmaps and the frame it was given still exist.
struct StripScreen : Screen {
  StripScreen(CCoord w = 420, CCoord h = 360) : Screen(w, h), skin(1) {
    skin.CreateBitmaps(frame);
    cap = skin.BmpGainCap;
    lit = skin.BmpMeterLit;
    dim = skin.BmpMeterDim;
    // The handle is 8 wide and 12 high; the pan handle test works out its expected columns from
    // these sizes.
    aux = CKvBitmaps::CreateHandleBitmap(frame, 8, 12, CColor(200, 200, 200), 2, false, false);
    indicator = skin.BmpLed7x5Green;
    listener = owned(new RecordingListener);
    strip = owned(new CKvStrip(frame));
  }
  // Passes on the result of Create, so that a refused build stops the test at its ASSERT. The
  // outer size and the fader length are fixed; indicators and withAux decide whether those bitmaps
  // or null go in.
  bool create(unsigned meters, const std::vector<unsigned>& numbers = {}, bool indicators = false,
              bool withAux = true) {
    return strip->Create(CRect(0, 0, 120, 328), listener, kFaderLength, cap, meters, lit, dim,
                         indicators ? indicator.get() : nullptr, indicators ? indicator.get() : nullptr,
                         numbers, true, withAux ? aux.get() : nullptr);
  }
  // Reads the strip's member table and not the view's rectangle, so it gives offsets within the
  // strip even before SetOrigin. (-1, -1) means the view has no entry.
  CPoint offset(CView* view) {
    const SGroupMember* m = strip->FindViewEntry(view);
    return m ? CPoint(m->offsetX, m->offsetY) : CPoint(-1, -1);
  }
  CKvBitmaps skin;
  SharedPointer<CBitmap> cap, lit, dim, aux, indicator;
  SharedPointer<RecordingListener> listener;
  SharedPointer<CKvStrip> strip;
};

}  // namespace

// A level in dB and its distance down from the top of the travel, so louder levels have smaller
// positions.
struct TaperCase {
  float db;
  float pos;
};

class FaderTaper : public testing::TestWithParam<TaperCase> {};

TEST_P(FaderTaper, MapsLevelsOntoTheTravel) {
  EXPECT_NEAR(FaderDbToPos(GetParam().db), GetParam().pos, 2e-5);
}

// Both ends are bounded: 20 dB lands on 0 like 12 dB, and -120 dB on 230 like -100 dB. In between
// the slope is uneven: 0 to -12 dB takes 58.16 of travel, about 4.85 per dB, while -40 to -60 dB
// takes 13.22, about 0.66 per dB.
INSTANTIATE_TEST_SUITE_P(Levels, FaderTaper,
                         testing::Values(TaperCase{20, 0}, TaperCase{12, 0}, TaperCase{0, 58.160919f},
                                         TaperCase{-3, 72.701149f}, TaperCase{-12, 116.32184f},
                                         TaperCase{-20, 137.47127f}, TaperCase{-40, 190.34483f},
                                         TaperCase{-60, 203.56322f}, TaperCase{-100, 230},
                                         TaperCase{-120, 230}));

TEST(FaderTaper, InverseReadsBackAndContinuesBelowTheTravel) {
  // The inverse takes a fader's value, which is the negated position, hence the minus sign.
  for (float db : {12.f, 6.f, 0.f, -6.f, -12.f, -25.f, -40.f, -77.f, -100.f})
    EXPECT_NEAR(FaderPosToDb(-FaderDbToPos(db)), db, 1e-3) << db;
  EXPECT_FLOAT_EQ(FaderPosToDb(0), 12);
  // A value above the travel still reads 12 dB.
  EXPECT_FLOAT_EQ(FaderPosToDb(3), 12);
  // Below the travel the inverse runs on past -100 dB, although FaderDbToPos stops at 230, so the
  // two functions do not mirror each other there.
  EXPECT_LT(FaderPosToDb(-240), -100);
}

TEST(KvStrip, TaperedValuesReadBackInDb) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  s.strip->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
  s.strip->SetValue(-6, 0, true);
  // -6 dB lies midway between 0 dB at 58.161 and -12 dB at 116.322, which gives 87.241; the fader
  // holds it negated.
  EXPECT_NEAR(s.strip->GetFader()->getValue(), -87.241379, 1e-4);
  EXPECT_NEAR(s.strip->GetFaderDb(), -6, 1e-4);
  EXPECT_FLOAT_EQ(s.strip->GetValueEdit()->getValue(), -6);
  EXPECT_STREQ(s.strip->GetValueEdit()->getText(), "-6.0");
  // Fader value 0 is the top of the travel, which reads as 12 dB and not as 0 dB.
  s.strip->GetFader()->CControl::setValue(0);
  EXPECT_FLOAT_EQ(s.strip->GetFaderDb(), 12);
}

TEST(KvStrip, WithoutTaperTheFaderHoldsTheValue) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  s.strip->SetFader(0, 1, 0.01f, 0, 0, 1, false);
  s.strip->SetValue(0.5f, 0, true);
  EXPECT_FLOAT_EQ(s.strip->GetFader()->getValue(), 0.5f);
  // With the taper off nothing is converted: the fader has the range 0 to 1 itself, and GetFaderDb
  // returns its plain value.
  EXPECT_FLOAT_EQ(s.strip->GetFaderDb(), 0.5f);
}

TEST(KvStrip, SetFaderWithTaperGivesTheTravelRangeDefaultAndWheel) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  // The limits of -100 and 12 dB become the travel -230 to 0, and the fourth argument, a default
  // of 0 dB, becomes -58.161.
  s.strip->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
  CKvVertSlider* fader = s.strip->GetFader();
  EXPECT_FLOAT_EQ(fader->getMin(), -230);
  EXPECT_FLOAT_EQ(fader->getMax(), 0);
  EXPECT_NEAR(fader->getDefaultValue(), -58.160919, 1e-4);
  EXPECT_FLOAT_EQ(fader->getWheelInc(), 1);
  EXPECT_TRUE(fader->GetDbScale());
  // The new lower limit goes through the taper again for the fader, while the edit takes it as
  // plain dB.
  s.strip->SetFaderRange(-40, 0);
  EXPECT_NEAR(fader->getMin(), -190.34483, 1e-4);
  EXPECT_FLOAT_EQ(s.strip->GetValueEdit()->getMin(), -40);
  // Here fader and edit get limits of their own: -12 is the fader's lower end, 116.322 down the
  // travel, and 6 is the edit's upper end.
  s.strip->SetRanges(-12, 0, -20, 6);
  EXPECT_NEAR(fader->getMin(), -116.32184, 1e-4);
  EXPECT_FLOAT_EQ(s.strip->GetValueEdit()->getMax(), 6);
}

TEST(KvStrip, ReportedValuesAreNeverDroppedByTheThrottle) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  s.strip->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
  s.strip->GetFader()->setValue(-50);  // a drag's value, this tick
  s.strip->SetValue(-20, 0, true);     // the unit's report in the same tick
  // If SetValue used the fader's throttled setValue, the report would be lost as the tick's second
  // value and the fader would stay at -50.
  EXPECT_NEAR(s.strip->GetFaderDb(), -20, 1e-4);
}

TEST(KvStrip, ChannelNumbersNameEditsAndTags) {
  StripScreen s;
  ASSERT_TRUE(s.create(2, {3, 4}));
  EXPECT_EQ(s.strip->GetPanel()->ChannelNumberText(), "3,4");
  ASSERT_EQ(s.strip->GetNameCount(), 2u);
  CKvTextEdit* first = s.strip->GetNameEdit(0);
  CKvTextEdit* second = s.strip->GetNameEdit(1);
  // The edits stand side by side with a gap of 2, in a row at 250 + 22 = 272 from the strip's top.
  EXPECT_EQ(s.offset(second).x, s.offset(first).x + first->getWidth() + 2);
  EXPECT_EQ(s.offset(first).y, kFaderLength + 22);
  int32 fader = 0, edit = 0, aux = 0;
  std::vector<int32> names;
  // Each kind of control has its own first tag, and the name edits count on from theirs: 0x1200,
  // 0x1201.
  s.strip->GetTags(&fader, &edit, &names, &aux);
  EXPECT_EQ(fader, 0x1000);
  EXPECT_EQ(edit, 0x1100);
  EXPECT_EQ(names, (std::vector<int32>{0x1200, 0x1201}));
  EXPECT_EQ(aux, 0x1300);

  // An empty list of channel numbers still gives this strip one name edit.
  StripScreen plain;
  ASSERT_TRUE(plain.create(1, {}));
  ASSERT_EQ(plain.strip->GetNameCount(), 1u);
  EXPECT_EQ(plain.strip->GetNameEdit(0)->getTag(), 0x1200);
}

TEST(KvStrip, ARebuildWithTheSameMetersAndLengthKeepsTheControls) {
  StripScreen s;
  ASSERT_TRUE(s.create(2, {1, 2}));
  CKvHorSlider* aux = s.strip->GetAux();
  CKvVertSlider* fader = s.strip->GetFader();
  // Any tag but the default will do: it shows below that a rebuild resets the tags even on
  // controls it keeps.
  aux->setTag(5);
  s.strip->SetFaderOffset(CPoint(3, 41), false, CPoint(0, 0));
  ASSERT_TRUE(s.create(2, {1, 2}));
  EXPECT_EQ(s.strip->GetAux(), aux);
  EXPECT_EQ(s.strip->GetFader(), fader);
  EXPECT_EQ(aux->getTag(), 0x1300);
  EXPECT_EQ(s.offset(fader), CPoint(3, 41));  // the table, and its offsets, are kept
  ASSERT_TRUE(s.create(3, {1, 2}));           // another meter count: everything but the panel anew
  EXPECT_NE(s.strip->GetFader(), fader);
  EXPECT_EQ(s.strip->GetMeterCount(), 3u);
  // The cap is null here. Create refuses and leaves the strip as it was, so the three meters of
  // the last good build remain.
  EXPECT_FALSE(s.strip->Create(CRect(0, 0, 90, 328), s.listener, kFaderLength, nullptr, 1, s.lit, s.dim,
                               nullptr, nullptr, {}, true, nullptr));
  EXPECT_EQ(s.strip->GetMeterCount(), 3u);
}

TEST(KvStrip, AnotherNameCountLaysTheTableOutAnewSoNoEditIsLeftOut) {
  StripScreen s;
  ASSERT_TRUE(s.create(2, {1}));
  // Meter count and length are unchanged, which by themselves would keep the old table, and that
  // has no entry for a second name edit.
  ASSERT_TRUE(s.create(2, {1, 2}));
  EXPECT_NE(s.strip->FindViewEntry(s.strip->GetNameEdit(1)), nullptr);
}

TEST(KvStrip, SetFaderOffsetMovesTheFaderAndWhatFollowsIt) {
  StripScreen s;
  ASSERT_TRUE(s.create(2, {}, true));
  CRect areaBefore;
  s.strip->GetMeterArea(areaBefore);
  const CPoint meterBefore = s.offset(s.strip->GetMeterBar(0));
  s.strip->SetFaderOffset(CPoint(3, 41), false, CPoint(0, 0));
  EXPECT_EQ(s.offset(s.strip->GetPanel()), CPoint(0, 0));
  EXPECT_EQ(s.offset(s.strip->GetFader()), CPoint(3, 41));
  // The edit sits 6 below the fader's length and moves with the fader: 250 + 6 + 41 = 297.
  EXPECT_EQ(s.offset(s.strip->GetValueEdit()), CPoint(3, kFaderLength + 6 + 41));
  EXPECT_EQ(s.offset(s.strip->GetMeterBar(0)), CPoint(meterBefore.x + 3, meterBefore.y + 41));
  // The aux slider does not go down by 41; it stays at y 3, in the room above the moved fader.
  EXPECT_EQ(s.offset(s.strip->GetAux()), CPoint(3, 3));
  CRect area;
  s.strip->GetMeterArea(area);
  EXPECT_EQ(area, CRect(areaBefore).offset(3, 41));
  // The second argument hides the fader and its edit. Their entries stay in the table with shown
  // cleared, so FindViewEntry still finds them.
  s.strip->SetFaderOffset(CPoint(3, 41), true, CPoint(0, 0));
  EXPECT_FALSE(s.strip->FindViewEntry(s.strip->GetFader())->shown);
  EXPECT_FALSE(s.strip->FindViewEntry(s.strip->GetValueEdit())->shown);
}

TEST(KvStrip, MeterAreaAndIndicatorRows) {
  StripScreen s;
  ASSERT_TRUE(s.create(2, {}, true));
  const double w = s.cap->getWidth(), M = s.dim->getWidth(), Hm = s.dim->getHeight();
  CRect area;
  s.strip->GetMeterArea(area);
  // The area begins 23 to the right of the cap's width. The bars stand 2 inside its left and top
  // edges, so bar 1, one meter width further on, is at w + 23 + 2 + M.
  EXPECT_EQ(area, CRect(w + 23, kFaderLength - Hm, w + 23 + 2 * M + 20, kFaderLength + 4));
  EXPECT_EQ(s.offset(s.strip->GetMeterBar(1)), CPoint(w + 25 + M, kFaderLength - Hm + 2));
  // The indicator buttons never take the mouse.
  auto button = owned(s.strip->GetButton(1));
  ASSERT_TRUE(button);
  s.strip->SetOrigin(CPoint(0, 0));
  s.strip->SetVisible(true);
  EXPECT_FALSE(button->getMouseEnabled());
  s.strip->SetButtonValue(1, true);
  EXPECT_FLOAT_EQ(button->getValue(), 1);
  s.strip->SetSwitchValue(true);
  // The getter hands over a reference, as GetButton does; owned adopts it and releases it at the
  // end of the test.
  auto sw = owned(s.strip->GetSwitchButton());
  ASSERT_TRUE(sw);
  EXPECT_FLOAT_EQ(sw->getValue(), 1);
}

TEST(KvStrip, SetMeterDrawsAtOnceOnlyAVisibleStripsExistingMeter) {
  StripScreen s;
  ASSERT_TRUE(s.create(2));
  s.strip->SetOrigin(CPoint(10, 10));
  // An empty rectangle says that nothing was drawn: the strip has an origin by now, but is not
  // shown.
  EXPECT_TRUE(s.strip->SetMeter(0, -20, -10).isEmpty());  // not visible yet
  s.strip->SetVisible(true);
  s.host->renderAll();
  EXPECT_TRUE(s.strip->SetMeter(2, -20, -10).isEmpty());  // index = meter count
  // The result is the area just drawn, here the whole of bar 0.
  const CRect drawn = s.strip->SetMeter(0, -20, -10);
  EXPECT_EQ(drawn, s.strip->GetMeterBar(0)->getViewSize());
  EXPECT_FLOAT_EQ(s.strip->GetMeterBar(0)->GetLevel(), -20);
}

TEST(KvStrip, SetLockedDimsFaderAndEditAndTakesNoClick) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  s.strip->SetOrigin(CPoint(0, 0));
  s.strip->SetVisible(true);
  s.strip->SetLocked(true);
  EXPECT_FLOAT_EQ(s.strip->GetFader()->getAlphaValue(), 0.5f);
  EXPECT_FLOAT_EQ(s.strip->GetValueEdit()->getAlphaValue(), 0.5f);
  const CRect edit = s.strip->GetValueEdit()->getViewSize();
  // The same point is clicked locked and unlocked, and an open text field is the sign that the
  // click reached the edit.
  s.host->click(edit.getCenter());
  EXPECT_FALSE(s.host->isTextFieldOpen());
  s.strip->SetLocked(false);
  EXPECT_FLOAT_EQ(s.strip->GetFader()->getAlphaValue(), 1);
  s.host->click(edit.getCenter());
  EXPECT_TRUE(s.host->isTextFieldOpen());
}

TEST(KvStrip, TabPositionsOfItsPartsAndActivation) {
  StripScreen s;
  ASSERT_TRUE(s.create(2, {5, 6}));
  s.strip->SetOrigin(CPoint(0, 0));
  s.strip->SetVisible(true);
  TabRecorder tabs;
  // The two names take indices 5 and 6, so 7 is the next free one. From group base 0 the fader
  // gets group 1, the value edit 2, the names 3 and the aux slider 4.
  EXPECT_EQ(s.strip->SetTabPos(0, 5), 7u);
  s.strip->SetTabCallback(&tabs);
  int g = 0;
  unsigned i = 0;
  // The strip has no position of its own to report; its parts carry them.
  EXPECT_FALSE(s.strip->GetTabPos(&g, &i));
  s.strip->GetFader()->GetTabPos(&g, &i);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(i, 5u);
  s.strip->GetValueEdit()->GetTabPos(&g, &i);
  EXPECT_EQ(g, 2);
  s.strip->GetNameEdit(1)->GetTabPos(&g, &i);
  EXPECT_EQ(g, 3);
  EXPECT_EQ(i, 6u);
  EXPECT_EQ(s.strip->GetAux()->GetTabGroup(), 4);
  EXPECT_EQ(s.strip->GetAux()->GetTabCallback(), &tabs);

  s.strip->Activate(3, 6, true);
  EXPECT_EQ(s.frame->getFocusView(), s.strip->GetNameEdit(1));
  s.strip->Activate(1, 5, true);
  EXPECT_EQ(s.frame->getFocusView(), s.strip->GetFader());
  s.strip->Activate(4, 5, true);
  EXPECT_EQ(s.frame->getFocusView(), s.strip->GetAux());
  // Group 9 belongs to no part, so the focus stays where the call before put it.
  s.strip->Activate(9, 5, true);
  EXPECT_EQ(s.frame->getFocusView(), s.strip->GetAux());
  // The focus is still on the aux slider, so the callback that the strip passed down must report
  // group 4.
  s.host->keyDown(VKEY_TAB);
  ASSERT_EQ(tabs.calls.size(), 1u);
  EXPECT_EQ(tabs.calls[0].group, 4);
}

TEST(KvStrip, ColoursReachEveryMember) {
  StripScreen s;
  // Two names, so that the checks on edit 1 show the colours going beyond the first edit.
  ASSERT_TRUE(s.create(1, {1, 2}));
  // Six different colours make a mixed-up argument visible. In order they reach the panel, the
  // faces of fader and aux slider, the back of the name edits, the value text, the name text and
  // the panel's area.
  s.strip->SetColours(CColor(100, 100, 100), CColor(150, 150, 150), CColor(220, 220, 220), CColor(1, 1, 1),
                      CColor(2, 2, 2), CColor(60, 60, 60));
  EXPECT_EQ(s.strip->GetFader()->GetFaceColour(), CColor(150, 150, 150));
  EXPECT_EQ(s.strip->GetFader()->GetFocusFaceColour(), ColGrey230);
  EXPECT_EQ(s.strip->GetPanel()->GetColour(), CColor(100, 100, 100));
  EXPECT_EQ(s.strip->GetPanel()->GetAreaColour(), CColor(60, 60, 60));
  EXPECT_EQ(s.strip->GetValueEdit()->getFontColor(), CColor(1, 1, 1));
  EXPECT_EQ(s.strip->GetNameEdit(1)->getFontColor(), CColor(2, 2, 2));
  EXPECT_EQ(s.strip->GetNameEdit(1)->getBackColor(), CColor(220, 220, 220));
  EXPECT_EQ(s.strip->GetAux()->GetFaceColour(), CColor(150, 150, 150));
}

TEST(KvStrip, NamesAndTooltips) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  s.strip->SetName(0, L"Kick \u00e9");
  // Wide text is stored as UTF-8: the single character U+00E9 becomes the two bytes C3 A9.
  EXPECT_STREQ(s.strip->GetNameEdit(0)->getText(), "Kick \xc3\xa9");
  // No edit has index 3, so the call must pass without effect.
  s.strip->SetName(3, L"nobody");
  s.strip->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
  s.strip->SetValue(-3.5f, 0, true);
  // The tooltip is put together from the value and the unit, so this call has to follow SetValue.
  s.strip->RefreshValueText("Gain", "dB");
  EXPECT_EQ(s.strip->GetFader()->getTooltipText(), "-3.5 dB");
  EXPECT_EQ(s.strip->GetValueEdit()->getTooltipTitle(), "Gain");
}

TEST(KvStrip, AuxControl) {
  StripScreen s;
  ASSERT_TRUE(s.create(1));
  // The wheel increment is ten times the step given: 1 becomes 10.
  s.strip->SetAuxRange(-100, 100, 1, 0);
  EXPECT_FLOAT_EQ(s.strip->GetAux()->getWheelInc(), 10);
  s.strip->GetAux()->setValue(20);
  s.strip->SetAuxValue(-30, true);  // a report in the same tick still shows
  EXPECT_FLOAT_EQ(s.strip->GetAux()->getValue(), -30);
  s.strip->SetOrigin(CPoint(0, 0));
  s.strip->SetVisible(true);
  // Unavailable takes the slider off the frame but keeps the object, so GetAux still returns it
  // and it can be attached again.
  s.strip->SetAuxAvailable(false);
  EXPECT_FALSE(s.strip->GetAux()->isAttached());
  s.strip->SetAuxAvailable(true);
  EXPECT_TRUE(s.strip->GetAux()->isAttached());
}

// The columns of a pan slider's row through its handle that the light middle of the handle covers
// (the 8-pixel handle's columns 2 to 5): [first, last] relative to the slider's left edge, {-1, -1}
// when none.
std::pair<int, int> PanHandleColumns(StripScreen& s) {
  const CRect r = s.strip->GetAux()->getViewSize();
  s.host->render();
  const int y = static_cast<int>(r.top) + 2 + 6;  // handle offset 2, handle 12 high
  int first = -1, last = -1;
  for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
    const CColor c = s.host->pixel(x, y);
    // One channel under 180 is enough to rule a pixel out, which leaves just the light middle of
    // the handle.
    if (c.red < 180 || c.green < 180 || c.blue < 180) continue;
    if (first < 0) first = x - static_cast<int>(r.left);
    last = x - static_cast<int>(r.left);
  }
  return {first, last};
}

TEST(KvStrip, PanHandleSitsWhereItsValueSays) {
  StripScreen s(200, 360);
  ASSERT_TRUE(s.create(1));
  s.strip->SetOrigin(CPoint(10, 10));
  s.strip->SetVisible(true);
  CKvHorSlider* pan = s.strip->GetAux();
  ASSERT_NE(pan, nullptr);
  ASSERT_EQ(pan->getWidth(), 64);  // an 8-pixel handle travels 52 pixels from 2 in
  // A new strip's pan control is centred before its owner gives it the unit's range.
  EXPECT_EQ(CKvHorSlider::PanText(pan->getValue()), "center");
  // The travel is 64 - 2 * 2 - 8 = 52. At the centre the handle starts at 2 + 26 = 28, and its
  // light columns 2 to 5 fall on 30 to 33.
  EXPECT_EQ(PanHandleColumns(s), std::make_pair(30, 33)) << "centre, as its text says";

  s.strip->SetAuxRange(-100, 100, 1, 0);
  // A value v moves the handle by (v + 100) / 200 * 52. For -50 that is 13, so the handle starts
  // at 15 and its light columns are 17 to 20.
  const struct {
    float value;
    std::pair<int, int> columns;
  } cases[] = {{-100, {4, 7}}, {-50, {17, 20}}, {0, {30, 33}}, {50, {43, 46}}, {100, {56, 59}}};
  for (const auto& c : cases) {
    s.strip->SetAuxValue(c.value, false);
    EXPECT_EQ(PanHandleColumns(s), c.columns) << CKvHorSlider::PanText(c.value);
  }
}

TEST(KvStrip, FaderStripScreen) {
  StripScreen s(560, 700);
  ASSERT_TRUE(s.create(2, {3, 4}, true));
  s.strip->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
  s.strip->SetScale(1, 0, 0, false);
  s.strip->SetColours(s.skin.ColPanel, s.skin.ColMid, CColor(230, 230, 230), kBlackCColor, kBlackCColor,
                      s.skin.ColShadow);
  s.strip->SetName(0, L"Kick");
  s.strip->SetName(1, L"Snare");
  s.strip->SetFaderMarkColour(GroupPalette[1], true);
  s.strip->SetFaderMark(false);
  // Moves the fader down to leave room for the aux slider above it, with the same offset that an
  // array gives its strips.
  s.strip->SetFaderOffset(CPoint(3, 41), false, CPoint(0, 0));
  s.strip->SetOrigin(CPoint(10, 10));
  s.strip->SetVisible(true);
  s.strip->SetValue(-6, 0, false);
  s.strip->SetAuxRange(-100, 100, 1, 0);
  s.strip->SetAuxValue(-30, false);
  s.strip->SetButtonValue(0, true);
  s.host->renderAll();
  s.strip->SetMeter(0, -12, -6);
  s.strip->SetMeter(1, -30, -20);

  auto array = owned(new CKvStripArr(s.frame));
  ASSERT_TRUE(array->Create(CPoint(150, 10), s.listener, kFaderLength, s.cap, 3, {1, 2, 8}, s.lit, s.dim,
                            s.skin.BmpBtn17x14, s.skin.BmpBtn17x14, s.aux));
  array->SetColours(s.skin.ColPanel, s.skin.ColMid, CColor(230, 230, 230), kBlackCColor, kBlackCColor,
                    s.skin.ColShadow);
  for (unsigned h = 0; h < 3; ++h) {
    array->GetStrip(h)->SetFader(-100, 12, 0.1f, 0, -100, 12, true);
    // The values step down as 0, -10 and -20 dB, so the three caps stand at different heights.
    array->GetStrip(h)->SetValue(-10.f * static_cast<float>(h), 0, true);
  }
  array->SetName(0, L"Left");
  array->SetName(1, L"Centre");
  array->SetName(2, L"Surround");
  array->SetVisible(true);
  s.host->renderAll();
  // SetMeter draws at once, and only on a visible strip, so the levels come after SetVisible and
  // the render. The eight meters of the last strip run from -6 down to -48 dB.
  for (unsigned h = 0; h < 3; ++h)
    for (unsigned j = 0; j < array->GetStrip(h)->GetMeterCount(); ++j)
      array->GetStrip(h)->SetMeter(j, -6.f - 6.f * static_cast<float>(j), -3);
  viewtest::WriteScreen(*s.host, "fader-strip");
}

TEST(KvStripArr, StripWidthsFollowTheirMeterCountsAndOverlapByOnePixel) {
  StripScreen s(600, 400);
  auto meter = FilledBitmap(6, 200, CColor(0, 200, 0));
  auto array = owned(new CKvStripArr(s.frame));
  ASSERT_TRUE(array->Create(CPoint(20, 5), s.listener, kFaderLength, s.cap, 3, {1, 2, 8}, meter, meter,
                            s.skin.BmpBtn17x14, s.skin.BmpBtn17x14, nullptr));
  // With meters 6 wide a strip measures 67 + 6 per meter: 73, 79 and 115. Each starts on the last
  // column of the one before: 20 + 73 - 1 = 92, then 92 + 79 - 1 = 170.
  const double widths[] = {73, 79, 115}, lefts[] = {20, 92, 170};
  for (unsigned h = 0; h < 3; ++h) {
    CRect r;
    ASSERT_TRUE(array->GetStrip(h)->GetSize(r));
    EXPECT_EQ(r, CRect(lefts[h], 5, lefts[h] + widths[h], 5 + 328)) << h;
  }
  CRect all;
  array->GetSize(all);
  // Each strip counts one pixel less than its width, the last one too, so the right edge is 284
  // while the last strip's own is 285.
  EXPECT_EQ(all, CRect(20, 5, 20 + 72 + 78 + 114, 333));
  // Each strip's fader sits at (3, 41) in it, its "M"/"S" pair beside the fader.
  array->SetVisible(true);
  // 92 + 3 = 95 across and 5 + 41 = 46 down.
  EXPECT_EQ(array->GetStrip(1)->GetFader()->getViewSize().getTopLeft(), CPoint(95, 46));
  CRect pair;
  array->GetPair(1)->GetSize(pair);
  EXPECT_EQ(pair.getTopLeft(), CPoint(92 + 18 + s.cap->getWidth() + 8, 46));
  auto m = owned(array->GetPair(1)->GetButton(0));
  EXPECT_STREQ(m->GetOnTitle(), "M");
  EXPECT_EQ(m->GetTextColour(), WithAlpha(SkinWhite, 220));
  // Three strips but two meter counts: the list needs an entry per strip, or Create refuses.
  EXPECT_FALSE(array->Create(CPoint(0, 0), s.listener, kFaderLength, s.cap, 3, {1, 2}, meter, meter,
                             s.skin.BmpBtn17x14, s.skin.BmpBtn17x14, nullptr));
}

TEST(KvStripArr, TabMovesAcrossStripsAndWraps) {
  StripScreen s(600, 400);
  auto array = owned(new CKvStripArr(s.frame));
  ASSERT_TRUE(array->Create(CPoint(0, 0), s.listener, kFaderLength, s.cap, 3, {1, 1, 1}, s.lit, s.dim,
                            s.skin.BmpBtn17x14, s.skin.BmpBtn17x14, nullptr));
  array->SetVisible(true);
  s.frame->setFocusView(array->GetStrip(0)->GetFader());
  s.host->keyDown(VKEY_TAB);
  EXPECT_EQ(s.frame->getFocusView(), array->GetStrip(1)->GetFader());
  s.host->keyDown(VKEY_TAB, MODIFIER_SHIFT);
  s.host->keyDown(VKEY_TAB, MODIFIER_SHIFT);
  // From strip 1 the first step back reaches strip 0 and the second wraps round to the last strip.
  EXPECT_EQ(s.frame->getFocusView(), array->GetStrip(2)->GetFader());
  // The first argument picks the strip. Of the tags after it, the first goes to the fader, the
  // third to the first name edit and the fifth to the second button of the pair.
  array->SetTags(2, 1, 2, 10, 3, 4, 5);
  EXPECT_EQ(array->GetStrip(2)->GetFader()->getTag(), 1);
  EXPECT_EQ(array->GetStrip(2)->GetNameEdit(0)->getTag(), 10);
  EXPECT_EQ(array->GetPair(2)->GetTag(1), 4);
}
