// Sliders and knobs: handle geometry, touch and free-click modes, wheel steps and keys.

#include <gtest/gtest.h>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {
// A vertical slider 20 x 110 with a 20 x 10 handle travelling over 100 px, range 0..1.
struct SliderFixture : FrameFixture {
  // The constructor's style argument picks the end at which the value 0 lies. Tests that pass none
  // get kBottom.
  SliderFixture(int32 style = kBottom) : FrameFixture(200, 200) {
    listener = owned(new RecordingListener);
    auto handle = owned(new CBitmap(20, 10));
    // Tag 5 is the number in the "begin 5" and "end 5" log entries the tests look for.
    slider = add(
        new CVerticalSlider(CRect(0, 0, 20, 110), listener, 5, 0, 110, handle, nullptr, CPoint(0, 0), style));
  }
  SharedPointer<RecordingListener> listener;
  // A plain pointer: add() gave the fixture's own reference back, so it is good only while the
  // view stays in the frame.
  CVerticalSlider* slider;
};
}  // namespace

TEST(ViewSlider, HandleFollowsTheValueAlongItsTravel) {
  struct Case {
    int32 style;
    float value;
    CCoord top;
  };
  // Over the 100 px of travel a value of 0.25 puts the top at 75 with kBottom, (1 - 0.25) * 100,
  // and at 25 with kTop.
  for (const Case& c : {Case{kBottom, 0.f, 100}, Case{kBottom, 1.f, 0}, Case{kBottom, 0.25f, 75},
                        Case{kTop, 0.f, 0}, Case{kTop, 0.25f, 25}}) {
    SliderFixture f(c.style);
    // The offset is added to the travel on both axes: kBottom at 0.25 gives the rectangle (2, 78,
    // 22, 88).
    f.slider->setOffsetHandle(CPoint(2, 3));
    f.slider->setValue(c.value);
    EXPECT_EQ(f.slider->getHandleRect(), CRect(2, 3 + c.top, 22, 13 + c.top)) << c.style << " " << c.value;
  }
  FrameFixture f;
  auto handle = owned(new CBitmap(10, 20));
  // A 10 px wide handle in 60 px leaves 50 px of travel, so 0.5 puts its left edge at 25.
  auto* h = f.add(new CHorizontalSlider(CRect(0, 0, 60, 20), nullptr, 1, 0, 60, handle, nullptr));
  h->setValue(0.5f);
  EXPECT_EQ(h->getHandleRect(), CRect(25, 0, 35, 20));
}

TEST(ViewSlider, TouchModeMovesOnlyWhenThePressHitsTheHandle) {
  SliderFixture f;
  f.slider->setSliderMode(kTouchMode);
  f.slider->setValue(0.5f);  // handle at y 50..60
  EXPECT_EQ(f.host->mouseDown(CPoint(10, 20)), kMouseEventNotHandled);
  f.host->mouseUp(CPoint(10, 20));
  EXPECT_EQ(f.slider->getValue(), 0.5f);
  EXPECT_TRUE(f.listener->log.empty()) << "no edit begins";

  // This press lands on the handle. Moving 20 px up over 100 px of travel adds 0.2, reported as
  // two values within one edit.
  f.host->drag(CPoint(10, 55), CPoint(10, 35), kLButton, 2);
  EXPECT_FLOAT_EQ(f.slider->getValue(), 0.7f);
  EXPECT_EQ(f.listener->log.front(), "begin 5");
  EXPECT_EQ(f.listener->log.back(), "end 5");
  EXPECT_EQ(f.listener->count("value"), 2);
}

TEST(ViewSlider, FreeClickCentresTheHandleOnThePress) {
  SliderFixture f;
  f.slider->setValue(0.5f);
  // Centring the 10 px handle on y 20 puts its top at 15, and 1 - 15 / 100 is 0.85.
  f.host->click(CPoint(10, 20));
  EXPECT_FLOAT_EQ(f.slider->getValue(), 0.85f);
  EXPECT_EQ(f.listener->count("value"), 1);
}

TEST(ViewSlider, ShiftDragsFinely) {
  SliderFixture f;
  f.slider->setSliderMode(kTouchMode);
  f.slider->setValue(0.5f);
  // The same 20 px that add 0.2 without Shift add a tenth of that here, 0.02.
  f.host->drag(CPoint(10, 55), CPoint(10, 35), kLButton | kShift, 2);
  EXPECT_NEAR(f.slider->getValue(), 0.52f, 1e-5);
}

TEST(ViewSlider, WheelStepsByTheIncrementEachAsOneEdit) {
  SliderFixture f;
  f.slider->setWheelInc(0.1f);
  f.slider->setValue(0.5f);
  struct Step {
    float distance;
    CButtonState buttons;
    float expected;
  };
  // The steps build on each other, so their order matters: 0.5 + 0.1, then - 0.2, then + 0.01 with
  // Shift, then + 0.1 with Alt.
  for (const Step& s : {Step{1, 0, 0.6f}, Step{-2, 0, 0.4f}, Step{1, kShift, 0.41f}, Step{1, kAlt, 0.51f}}) {
    // Cleared for each step, so that the first and last entries checked below belong to this wheel
    // event alone.
    f.listener->log.clear();
    f.listener->singleEditSeen.clear();
    EXPECT_TRUE(f.host->wheel(CPoint(10, 10), s.distance, s.buttons));
    EXPECT_NEAR(f.slider->getValue(), s.expected, 1e-5);
    EXPECT_EQ(f.listener->log.front(), "begin 5");
    EXPECT_EQ(f.listener->log.back(), "end 5");
    ASSERT_EQ(f.listener->singleEditSeen.size(), 1u);
    EXPECT_EQ(f.listener->singleEditSeen[0], (s.buttons & kAlt) != 0);
  }
  f.slider->setValue(1.f);
  f.listener->log.clear();
  f.host->wheel(CPoint(10, 10), 1);
  EXPECT_EQ(f.listener->count("value"), 0) << "at the end of the range nothing changes";
}

TEST(ViewSlider, ArrowKeysMoveTheHandleTheWayTheyPoint) {
  for (int32 style : {kBottom, kTop}) {
    SliderFixture f(style);
    f.slider->setWheelInc(0.1f);
    f.slider->setValue(0.5f);
    f.frame->setFocusView(f.slider);
    // The position is compared and not the value, since moving up raises the value with kBottom
    // but lowers it with kTop.
    const CCoord before = f.slider->getHandleRect().top;
    EXPECT_EQ(f.host->keyDown(VKEY_UP), 1);
    EXPECT_LT(f.slider->getHandleRect().top, before) << style;
    EXPECT_EQ(f.host->keyDown(VKEY_ESCAPE), -1) << "other keys are not the slider's";
  }
}

TEST(ViewKnob, DragUpRaisesTheValueAndWheelSteps) {
  FrameFixture f;
  auto listener = owned(new RecordingListener);
  auto* knob = f.add(new CKnob(CRect(0, 0, 40, 40), listener, 2, nullptr, nullptr));
  knob->setValue(0.5f);
  f.host->drag(CPoint(20, 30), CPoint(20, 10), kLButton, 1);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);  // 20 px of 200
  knob->setWheelInc(0.05f);
  // One step down takes the increment off: 0.6 - 0.05 = 0.55.
  f.host->wheel(CPoint(20, 20), -1);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.55f);
  CPoint p;
  knob->setValue(0);
  knob->valueToPoint(p);
  // The knob's centre is (20, 20) and y grows downwards, so a smaller x and a larger y mean lower
  // left.
  EXPECT_LT(p.x, 20);
  EXPECT_GT(p.y, 20) << "the minimum lies at the lower left";
}
