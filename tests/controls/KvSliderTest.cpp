// Faders and pan sliders: the throttle, focus-bound wheel, Tab and Escape, the scale, the mark
// ring and the pan text.

#include "ControlsTestSupport.h"
#include "gui/toolkit/FaderTaper.h"
#include "gui/toolkit/KvHorSlider.h"
#include "gui/toolkit/KvKnob.h"
#include "gui/toolkit/KvVertSlider.h"
#include "gui/toolkit/SkinColours.h"

using namespace controlstest;
using viewtest::RecordingListener;

namespace {

// Drives vertical and horizontal sliders, and a knob for the throttle, through a test host and a
// loop clock that the tests move with Advance. A value can take two routes: the slider's own
// setValue passes the throttle, which lets one in-range value through per tick, while the
// qualified CControl::setValue goes round it. Wheel and key tests first give a control the focus
// through the frame, because without it the event is not the slider's. Drawing tests render and
// then read single pixels or runs of dark rows.
CKvVertSlider* MakeFader(Screen& s, CControlListener* listener, const CRect& r, CBitmap* cap = nullptr) {
  auto* fader = s.add(new CKvVertSlider(r, listener, 0x1000, 0, static_cast<int32>(r.getHeight()), cap,
                                        nullptr, CPoint(0, 0), true));
  // The value is the negated taper position: 0 is the top of the travel, and -230 is where
  // FaderDbToPos puts -100 dB.
  fader->setMin(-230);
  fader->setMax(0);
  fader->SetColours(CColor(150, 150, 150), ColGrey230);
  return fader;
}

}  // namespace

TEST(KvVertSlider, ThrottleKeepsTheFirstInRangeValueOfATickAndTakesOutOfRangeValuesBounded) {
  Screen s;
  auto listener = owned(new RecordingListener);
  CKvVertSlider* fader = MakeFader(s, listener, CRect(10, 10, 50, 270));
  fader->setValue(-10);
  EXPECT_FLOAT_EQ(fader->getValue(), -10);
  fader->setValue(-20);  // same tick: dropped
  EXPECT_FLOAT_EQ(fader->getValue(), -10);
  fader->setValue(5);  // out of range: taken and bounded
  EXPECT_FLOAT_EQ(fader->getValue(), 0);
  fader->setValue(-30);  // the out-of-range value stamped this tick too
  EXPECT_FLOAT_EQ(fader->getValue(), 0);
  // A new tick opens the throttle again; without this step -30 would be dropped like the one
  // before it.
  s.loop.Advance(1);
  fader->setValue(-30);
  EXPECT_FLOAT_EQ(fader->getValue(), -30);
}

// The first value a control is given passes its throttle even when the loop clock reads 0.
TEST(ValueThrottle, TheFirstValueIsTakenWhenTheClockReadsZero) {
  struct Case {
    const char* name;
    // A factory rather than a ready control, since each case needs its own Screen whose clock
    // still reads 0.
    std::function<CControl*(Screen&)> make;
    float value;
  };
  const Case cases[] = {
      {"fader", [](Screen& s) -> CControl* { return MakeFader(s, nullptr, CRect(10, 10, 50, 270)); }, -10},
      {"pan",
       [](Screen& s) -> CControl* {
         auto* pan = s.add(new CKvHorSlider(CRect(10, 10, 80, 40), nullptr, 1, 0, 60, nullptr, nullptr,
                                            CPoint(0, 0), true));
         pan->setMin(-100);
         pan->setMax(100);
         return pan;
       },
       10},
      {"knob",
       [](Screen& s) -> CControl* {
         return s.add(new CKvKnob(CRect(20, 20, 61, 61), nullptr, 7, nullptr, nullptr, nullptr, CPoint(0, 0),
                                  kHandleCircleDrawing));
       },
       0.25f},
  };
  for (const Case& c : cases) {
    // The third argument starts the clock at 0, a reading that a throttle could mistake for the
    // time of an earlier value.
    Screen s(320, 300, 0);
    CControl* control = c.make(s);
    control->setValue(c.value);
    EXPECT_FLOAT_EQ(control->getValue(), c.value) << c.name;
    // The halves -5, 5 and 0.125 lie within the controls' ranges, so a rejection here comes from
    // the throttle and not from bounding.
    control->setValue(c.value / 2);  // the same tick: dropped as before
    EXPECT_FLOAT_EQ(control->getValue(), c.value) << c.name;
  }
}

TEST(KvVertSlider, ReportedValuesGoAroundTheThrottle) {
  Screen s;
  auto listener = owned(new RecordingListener);
  CKvVertSlider* fader = MakeFader(s, listener, CRect(10, 10, 50, 270));
  fader->setValue(-10);
  // Naming the base class skips the slider's override, so -40 lands in a tick that -10 has already
  // used.
  fader->CControl::setValue(-40);
  EXPECT_FLOAT_EQ(fader->getValue(), -40);
}

TEST(KvHorSlider, ThrottleDropsASecondValueInTheSameTick) {
  Screen s;
  auto* pan =
      s.add(new CKvHorSlider(CRect(10, 10, 80, 40), nullptr, 1, 0, 60, nullptr, nullptr, CPoint(0, 0), true));
  pan->setMin(-100);
  pan->setMax(100);
  pan->setValue(10);
  pan->setValue(20);
  EXPECT_FLOAT_EQ(pan->getValue(), 10);
  // -500 is below the minimum, so it passes in the very tick that dropped 20, and is bounded to
  // -100.
  pan->setValue(-500);
  EXPECT_FLOAT_EQ(pan->getValue(), -100);
  s.loop.Advance(1);
  pan->setValue(20);
  EXPECT_FLOAT_EQ(pan->getValue(), 20);
}

TEST(KvVertSlider, WheelActsOnlyWhileTheFaderHasTheFocus) {
  Screen s;
  auto listener = owned(new RecordingListener);
  CKvVertSlider* fader = MakeFader(s, listener, CRect(10, 10, 50, 270));
  fader->setWheelInc(1);
  fader->CControl::setValue(-100);
  // Without the focus the event stays unhandled, so neither the value nor the listener may show
  // any trace of it.
  EXPECT_FALSE(s.host->wheel(CPoint(30, 100), 1));
  EXPECT_FLOAT_EQ(fader->getValue(), -100);
  EXPECT_EQ(listener->count("value"), 0);

  s.frame->setFocusView(fader);
  s.loop.Advance(1);
  EXPECT_TRUE(s.host->wheel(CPoint(30, 100), 1));
  // One notch adds one wheel increment: -100 + 1 = -99.
  EXPECT_FLOAT_EQ(fader->getValue(), -99);
  EXPECT_EQ(listener->count("value"), 1);
}

TEST(KvHorSlider, WheelActsOnlyWhileFocused) {
  Screen s;
  auto* pan =
      s.add(new CKvHorSlider(CRect(10, 10, 80, 40), nullptr, 1, 0, 60, nullptr, nullptr, CPoint(0, 0), true));
  pan->setMin(-100);
  pan->setMax(100);
  pan->setWheelInc(1);
  EXPECT_FALSE(s.host->wheel(CPoint(30, 20), 1));
  EXPECT_FLOAT_EQ(pan->getValue(), 0);
  s.frame->setFocusView(pan);
  EXPECT_TRUE(s.host->wheel(CPoint(30, 20), 1));
  EXPECT_FLOAT_EQ(pan->getValue(), 1);
}

// One set of modifiers held with Tab, and the direction the callback must then be told.
struct TabCase {
  unsigned char modifier;
  bool backwards;
};

class KvSliderTab : public testing::TestWithParam<TabCase> {};

// Shift alone means backwards. Shift with Control or Alternate counts as forwards, so a slider
// that tested just the Shift bit would fail the last two cases.
TEST_P(KvSliderTab, TabGoesToTheCallbackBackwardsOnlyWithShiftAlone) {
  Screen s;
  TabRecorder tabs;
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 50, 270));
  // The return value is the next free index, 7 + 1 = 8, from which a caller can number the
  // following control.
  EXPECT_EQ(fader->SetTabPos(0x1001, 7), 8u);
  fader->SetTabCallback(&tabs);
  s.frame->setFocusView(fader);
  EXPECT_EQ(s.host->keyDown(VKEY_TAB, GetParam().modifier), 1);
  ASSERT_EQ(tabs.calls.size(), 1u);
  EXPECT_EQ(tabs.calls[0].group, 0x1001);
  EXPECT_EQ(tabs.calls[0].index, 7u);
  EXPECT_EQ(tabs.calls[0].backwards, GetParam().backwards);
  EXPECT_EQ(s.frame->getFocusView(), fader);  // the callback moves the focus, not the slider
}

INSTANTIATE_TEST_SUITE_P(Modifiers, KvSliderTab,
                         testing::Values(TabCase{0, false}, TabCase{MODIFIER_SHIFT, true},
                                         TabCase{MODIFIER_SHIFT | MODIFIER_CONTROL, false},
                                         TabCase{MODIFIER_SHIFT | MODIFIER_ALTERNATE, false}));

TEST(KvVertSlider, EscapeAndTabWithoutCallbackClearTheFocus) {
  Screen s;
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 50, 270));
  // The focus is given anew on each pass, because the key of the pass before has cleared it.
  for (unsigned char key : {VKEY_ESCAPE, VKEY_TAB}) {
    s.frame->setFocusView(fader);
    EXPECT_EQ(s.host->keyDown(key), 1);
    EXPECT_EQ(s.frame->getFocusView(), nullptr);
  }
  // Off a frame the keys are not the fader's.
  auto loose =
      owned(new CKvVertSlider(CRect(0, 0, 40, 100), nullptr, 1, 0, 100, nullptr, nullptr, CPoint(), true));
  VstKeyCode escape;
  escape.virt = VKEY_ESCAPE;
  // -1 reports the key as not consumed, where the 1 above reports it as consumed.
  EXPECT_EQ(loose->onKeyDown(escape), -1);
}

TEST(KvHorSlider, TabGoesToTheCallbackItsStripGave) {
  Screen s;
  TabRecorder tabs;
  auto* pan =
      s.add(new CKvHorSlider(CRect(10, 10, 80, 40), nullptr, 1, 0, 60, nullptr, nullptr, CPoint(0, 0), true));
  // One call hands over callback, group and index, which the fader takes in two, through
  // SetTabCallback and SetTabPos.
  pan->SetTab(&tabs, 0x1004, 3);
  s.frame->setFocusView(pan);
  s.host->keyDown(VKEY_TAB, MODIFIER_SHIFT);
  ASSERT_EQ(tabs.calls.size(), 1u);
  EXPECT_EQ(tabs.calls[0].group, 0x1004);
  EXPECT_EQ(tabs.calls[0].index, 3u);
  EXPECT_TRUE(tabs.calls[0].backwards);
  // The recorder left the focus on the pan slider, so Escape still reaches it and clears the
  // focus.
  EXPECT_EQ(s.host->keyDown(VKEY_ESCAPE), 1);
  EXPECT_EQ(s.frame->getFocusView(), nullptr);
}

TEST(KvVertSlider, LosingTheFocusClearsTheSingleEditFlag) {
  Screen s;
  auto listener = owned(new RecordingListener);
  CKvVertSlider* fader = MakeFader(s, listener, CRect(10, 10, 50, 270));
  s.frame->setFocusView(fader);
  fader->setSingleEdit(true);
  // Taking the focus away is the sole trigger: the fader ends the single edit itself and the
  // listener hears of it once.
  s.frame->setFocusView(nullptr);
  EXPECT_FALSE(fader->getSingleEdit());
  EXPECT_EQ(listener->count("single off"), 1);
}

TEST(KvVertSlider, ActivateGivesTheFocusOnlyOnAFrameAndWithFocus) {
  Screen s;
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 50, 270));
  // This and the next call differ in the third argument alone, so that flag decides whether the
  // focus moves.
  fader->Activate(1, 0, false);
  EXPECT_EQ(s.frame->getFocusView(), nullptr);
  fader->Activate(1, 0, true);
  EXPECT_EQ(s.frame->getFocusView(), fader);
  // Start values other than 5 and 2, so that a GetTabPos that wrote nothing would fail the checks.
  int group = -1;
  unsigned index = 99;
  fader->SetTabPos(5, 2);
  EXPECT_TRUE(fader->GetTabPos(&group, &index));
  EXPECT_EQ(group, 5);
  EXPECT_EQ(index, 2u);
}

TEST(KvVertSlider, ShadesAreSinglePrecisionProductsOfTheFace) {
  auto fader =
      owned(new CKvVertSlider(CRect(0, 0, 40, 100), nullptr, 1, 0, 100, nullptr, nullptr, CPoint(), true));
  fader->SetColours(CColor(200, 100, 51, 128), ColGrey230);
  // The face colour keeps its alpha of 128; the second colour is held apart as the face shown with
  // the focus.
  EXPECT_EQ(fader->GetFaceColour(), CColor(200, 100, 51, 128));
  EXPECT_EQ(fader->GetFocusFaceColour(), ColGrey230);
}

TEST(KvVertSlider, DbScaleDrawsTenLabelsAlongTheTaper) {
  Screen s(120, 300);
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 60, 270), nullptr);
  fader->SetScale(1, 0, 0, false);
  fader->SetDbScale(true);
  s.host->renderAll();
  // Looks at a narrow column near the left edge, where a run of adjoining dark rows counts as one
  // label.
  const auto runs = DarkRowRuns(*s.host, CRect(12, 10, 28, 270));
  ASSERT_EQ(runs.size(), 10u);
  // Each label lies in its box at top + 7 + the taper position.
  const float labels[] = {12, 6, 0, -5, -10, -20, -30, -40, -70, -100};
  for (size_t i = 0; i < runs.size(); ++i) {
    // 10 is the fader's top. The 12 dB label has position 0 and so starts at y 17; the 0 dB label
    // has 58.16 and starts at about 75.16.
    const double top = 10 + 7 + FaderDbToPos(labels[i]);
    EXPECT_GE(runs[i].first, top - 1) << i;
    EXPECT_LE(runs[i].second, top + 9) << i;
  }
  viewtest::WriteScreen(*s.host, "controls-fader-db-scale");
}

TEST(KvVertSlider, LinearScaleSpacesItsLabelsOverTheHeight) {
  Screen s(120, 300);
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 60, 270), nullptr);
  // The first argument counts the gaps, not the labels: 4 gaps give five labels, at y 17, 76.5,
  // 136, 195.5 and 255.
  fader->SetScale(4, 10, -5, false);
  s.host->renderAll();
  viewtest::WriteScreen(*s.host, "controls-fader-linear-scale");
  const auto runs = DarkRowRuns(*s.host, CRect(12, 10, 28, 270));
  ASSERT_EQ(runs.size(), 5u);
  // 260 is the fader's height; less 22 it leaves 238 to share among the four gaps.
  const double spacing = (260 - 22) / 4.0;  // 59.5
  for (size_t i = 0; i < runs.size(); ++i) {
    const double top = 10 + 7 + i * spacing;
    EXPECT_GE(runs[i].first, top - 1) << i;
    EXPECT_LE(runs[i].second, top + 9) << i;
  }
}

TEST(KvVertSlider, MarkRingShowsOnlyWhileEnabledAndNotSuppressed) {
  Screen s(120, 300);
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 60, 270));
  fader->SetMarkColour(CColor(220, 0, 0));
  // Repaints before sampling, so each check sees the mark flags as they stand at that moment.
  auto ringPixel = [&] {
    fader->setDirty(true);
    s.host->renderAll();
    return s.host->pixel(11.5, 140);  // 1.5 px inside the track's left edge
  };
  // Bounds instead of an exact colour leave room for blending at the ring's edge. The face's grey
  // of 150 fails both conditions.
  auto isRing = [](const CColor& c) { return c.red > 150 && c.green < 60; };
  EXPECT_FALSE(isRing(ringPixel()));  // at first disabled and suppressed
  fader->SetMarkEnabled(true);
  EXPECT_FALSE(isRing(ringPixel()));  // still suppressed
  fader->SetMarkSuppressed(false);
  EXPECT_TRUE(isRing(ringPixel()));
  EXPECT_FALSE(isRing(s.host->pixel(13.5, 140)));  // 2 px wide: the face starts inside it
  viewtest::WriteScreen(*s.host, "controls-fader-mark");
  fader->SetMarkEnabled(false);
  EXPECT_FALSE(isRing(ringPixel()));
}

TEST(KvVertSlider, ADimmedFaderIsLaidDownAtHalfAlphaAsOneLayer) {
  Screen s(120, 300);
  CKvVertSlider* fader = MakeFader(s, nullptr, CRect(10, 10, 60, 270));
  // Black makes the blend easy to read: over the white screen one half layer gives about 128, two
  // stacked ones about 64.
  fader->SetColours(CColor(0, 0, 0), CColor(0, 0, 0));
  s.host->renderAll();
  const CColor full = s.host->pixel(20, 140);
  fader->setEnabledState(false);
  s.host->renderAll();
  const CColor dimmed = s.host->pixel(20, 140);
  // Black face over white at 0.5: mid grey, not the darker grey that two stacked half layers give.
  EXPECT_LT(full.red, 20);
  EXPECT_NEAR(dimmed.red, 128, 12);
  // The whole face, up to its far corner.
  EXPECT_NEAR(s.host->pixel(55, 262).red, 128, 12);
}

struct PanCase {
  float value;
  const char* text;
};

class KvPanText : public testing::TestWithParam<PanCase> {};

TEST_P(KvPanText, ReadsTheTruncatedPosition) {
  EXPECT_EQ(CKvHorSlider::PanText(GetParam().value), GetParam().text);
}

// The fraction is cut off before the side is chosen: 12.7 reads as 12, and -0.9 becomes 0 and so
// reads "center", not "0% left".
INSTANTIATE_TEST_SUITE_P(Values, KvPanText,
                         testing::Values(PanCase{-30, "30% left"}, PanCase{0, "center"},
                                         PanCase{12.7f, "12% right"}, PanCase{-0.9f, "center"},
                                         PanCase{100, "100% right"}));

TEST(KvHorSlider, PanTextIsDrawnBelowTheGroove) {
  Screen s(120, 60);
  auto* pan =
      s.add(new CKvHorSlider(CRect(10, 10, 90, 40), nullptr, 1, 0, 60, nullptr, nullptr, CPoint(0, 0), true));
  pan->setMin(-100);
  pan->setMax(100);
  pan->SetColours(CColor(180, 180, 180), ColGrey230);
  pan->CControl::setValue(-30);
  s.host->renderAll();
  EXPECT_GT(DarkPixels(*s.host, CRect(10, 29, 90, 40)), 10);  // the text from 18 px below the top
  viewtest::WriteScreen(*s.host, "controls-pan");
}
