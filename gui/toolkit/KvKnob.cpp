// The editor's knob.

#include "gui/toolkit/KvKnob.h"

#include "gui/toolkit/DrawPrimitives.h"

// Extends the library's knob with a throttled value, a background that shows the focus and a
// shaded handle dot. takeFocus and looseFocus swap the background and set the flag that onWheel
// tests. Without the focus, the wheel event is left unhandled.
CKvKnob::CKvKnob(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                 CBitmap* focusBg, CBitmap* handle, const CPoint& offset, int32 drawStyle)
    : CKnob(size, listener, tag, background, handle, offset, drawStyle),
      plainBackground(background),
      focusBackground(focusBg) {}

CKvKnob::~CKvKnob() = default;

void CKvKnob::setValue(float value) {
  if (throttle.Accept(value, getMin(), getMax())) CKnob::setValue(value);
}

bool CKvKnob::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  if (!focused) return false;
  return CKnob::onWheel(where, distance, buttons);
}

void CKvKnob::takeFocus() {
  focused = true;
  setBackground(focusBackground);
  setDirty(true);
}

void CKvKnob::looseFocus() {
  focused = false;
  setBackground(plainBackground);
  setDirty(true);
}

void CKvKnob::drawHandle(CDrawContext* context) {
  if (!(getDrawStyle() & kHandleCircleDrawing)) {
    CKnob::drawHandle(context);
    return;
  }
  CPoint p;
  valueToPoint(p);
  // A line width of 1 gives a half side of 1.5, so the three squares measure 3, 2.4 and 1.8 px.
  // They go from 20% of the handle colour at the rim to the full colour in the middle.
  const CCoord half = 0.5 + getHandleLineWidth();
  CRect square(p.x - half, p.y - half, p.x + half, p.y + half);
  for (float f : {0.2f, 0.6f, 1.0f}) {
    FillGradientRect(context, square, ScaleColourSingle(getColorHandle(), f), -0.6, false);
    square.inset(0.3, 0.3);
  }
}
