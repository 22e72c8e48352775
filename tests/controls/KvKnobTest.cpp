// Knobs: the 50 ms throttle, the focus background and the focus-bound wheel, the square handle.

#include "ControlsTestSupport.h"
#include "gui/toolkit/KvKnob.h"

using namespace controlstest;
using viewtest::RecordingListener;

namespace {

// Fixture with one knob, tag 7, over a 40 x 40 background; its rectangle is one larger, 41 x 41.
// The two backgrounds differ in colour so that a pixel tells which one is shown. The clock moves
// only when a test advances it.
struct KnobScreen : Screen {
  KnobScreen() : Screen(120, 120) {
    back = FilledBitmap(40, 40, CColor(90, 90, 90));
    focusBack = FilledBitmap(40, 40, CColor(200, 180, 0));
    listener = owned(new RecordingListener);
    knob = add(new CKvKnob(CRect(20, 20, 61, 61), listener, 7, back, focusBack, nullptr, CPoint(0, 0),
                           kHandleCircleDrawing));
    knob->setHandleLineWidth(2);
    knob->setInsetValue(5);
    knob->setColorHandle(CColor(230, 230, 230));
  }
  SharedPointer<CBitmap> back;
  SharedPointer<CBitmap> focusBack;
  SharedPointer<RecordingListener> listener;
  CKvKnob* knob;
};

}  // namespace

TEST(KvKnob, TakesAnInRangeValueAtMostOncePer50Ms) {
  KnobScreen s;
  s.knob->setValue(0.2f);
  EXPECT_FLOAT_EQ(s.knob->getValue(), 0.2f);
  s.loop.Advance(40);
  // 40 ms after 0.2 was taken, so this value is dropped and 0.2 stays.
  s.knob->setValue(0.3f);
  EXPECT_FLOAT_EQ(s.knob->getValue(), 0.2f);
  s.loop.Advance(20);  // 60 ms after the last one taken
  s.knob->setValue(0.4f);
  EXPECT_FLOAT_EQ(s.knob->getValue(), 0.4f);
  s.knob->setValue(7);  // out of range: taken, bounded
  EXPECT_FLOAT_EQ(s.knob->getValue(), 1);
}

TEST(KvKnob, DragValuesPassTheThrottle) {
  KnobScreen s;
  s.knob->setValue(0.5f);
  // Moves the clock past the 50 ms that the value above started; otherwise the first drag step
  // would be dropped too.
  s.loop.Advance(100);
  s.host->mouseDown(CPoint(40, 40));
  s.host->mouseMoved(CPoint(40, 20), kLButton);  // taken
  s.host->mouseMoved(CPoint(40, 0), kLButton);   // same moment: dropped
  s.host->mouseUp(CPoint(40, 0));
  // The first move goes up 20 pixels and adds 0.1. Had the second been taken as well, 40 pixels at
  // the same rate would give 0.7.
  EXPECT_FLOAT_EQ(s.knob->getValue(), 0.6f);
}

TEST(KvKnob, FocusSwapsTheBackgroundAndGatesTheWheel) {
  KnobScreen s;
  s.knob->setWheelInc(0.1f);
  // Without the focus the wheel is not taken: the call reports false and the value stays at 0.
  EXPECT_FALSE(s.host->wheel(CPoint(40, 40), 1));
  EXPECT_FLOAT_EQ(s.knob->getValue(), 0);
  s.frame->setFocusView(s.knob);
  EXPECT_TRUE(s.knob->IsFocused());
  EXPECT_EQ(s.knob->getBackground(), s.focusBack.get());
  EXPECT_TRUE(s.host->wheel(CPoint(40, 40), 1));
  EXPECT_FLOAT_EQ(s.knob->getValue(), 0.1f);
  s.host->renderAll();
  // Two pixels in from the knob's corner and clear of the handle, so the colour is that of the
  // focus background.
  EXPECT_EQ(s.host->pixel(22, 22), CColor(200, 180, 0));
  viewtest::WriteScreen(*s.host, "controls-knob-focused");
  s.frame->setFocusView(nullptr);
  EXPECT_FALSE(s.knob->IsFocused());
  EXPECT_EQ(s.knob->getBackground(), s.back.get());
}

TEST(KvKnob, CircleStyleDrawsASquareHandleInTheHandleColour) {
  KnobScreen s;
  s.knob->CControl::setValue(0.5f);  // straight up
  s.host->renderAll();
  CPoint p;
  // Gives the centre of the handle for the current value, so the probes below follow the knob's
  // geometry instead of fixed coordinates.
  s.knob->valueToPoint(p);
  const CColor centre = s.host->pixel(p.x, p.y);
  EXPECT_GT(centre.red, 130);                                  // the top layer is the handle colour, shaded
  EXPECT_EQ(s.host->pixel(p.x + 5, p.y), CColor(90, 90, 90));  // 2.5 px half size: nothing further out
  viewtest::WriteScreen(*s.host, "controls-knob");
}
