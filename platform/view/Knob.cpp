/*
 * Turns a normalized value into a point and an arc around the centre of the view, and turns
 * vertical drags back into a value. The handle and the corona are worked out anew from the current
 * value at each paint, so no position has to be kept in step with it. A press opens an edit and
 * stores an anchor (pointer height and value), moves compute the value from that anchor, and the
 * release closes the edit. The wheel and the arrow keys bypass the anchor and go through step.
 */
#include "Knob.h"

#include <cmath>

#include "Bitmap.h"
#include "DrawContext.h"
#include "GraphicsPath.h"

namespace VSTGUI {

namespace {
constexpr CCoord kDragRange = 200;  // pixels of vertical drag for the whole range
}

CKnob::CKnob(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
             CBitmap* handleBitmap, const CPoint& offset, int32 drawStyle)
    : CControl(size, listener, tag, background),
      offset(offset),
      drawStyle(drawStyle),
      startAngle(static_cast<float>(3 * M_PI / 4)),
      rangeAngle(static_cast<float>(3 * M_PI / 2)) {
  setHandleBitmap(handleBitmap);
}

CKnob::~CKnob() {
  if (handle) handle->forget();
}

void CKnob::setHandleBitmap(CBitmap* bitmap) {
  if (bitmap == handle) return;
  // The new bitmap gains its reference before the old one loses its own. Passing null just drops
  // the handle, after which draw falls back to drawHandle.
  if (bitmap) bitmap->remember();
  if (handle) handle->forget();
  handle = bitmap;
  setDirty(true);
}

void CKnob::valueToPoint(CPoint& point) const {
  const double angle = startAngle + getValueNormalized() * rangeAngle;
  const CPoint c = size.getCenter();
  const double radius = std::min(getWidth(), getHeight()) / 2 - insetValue;
  point.x = c.x + std::cos(angle) * radius;
  point.y = c.y + std::sin(angle) * radius;
}

void CKnob::draw(CDrawContext* context) {
  if (!context) return;
  if (CBitmap* back = getBackground()) back->draw(context, size, offset);
  if (drawStyle & kCoronaDrawing) drawCorona(context);
  if (!(drawStyle & kSkipHandleDrawing)) {
    if (handle) {
      CPoint p;
      valueToPoint(p);
      const CCoord w = handle->getWidth(), h = handle->getHeight();
      handle->draw(context, CRect(p.x - w / 2, p.y - h / 2, p.x + w / 2, p.y + h / 2));
    } else {
      drawHandle(context);
    }
  }
  setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context) {
  CPoint p;
  valueToPoint(p);
  context->saveGlobalState();
  context->setDrawMode(kAntiAliasing);
  context->setLineWidth(handleLineWidth);
  if (drawStyle & kHandleCircleDrawing) {
    const CCoord r = handleLineWidth + 1;
    context->setFillColor(colorHandle);
    context->setFrameColor(colorShadowHandle);
    context->drawEllipse(CRect(p.x - r, p.y - r, p.x + r, p.y + r), kDrawFilledAndStroked);
  } else {
    context->setFrameColor(colorHandle);
    context->drawLine(size.getCenter(), p);
  }
  context->restoreGlobalState();
}

void CKnob::drawCorona(CDrawContext* context) {
  const double span = getValueNormalized() * rangeAngle;
  double from = startAngle, to = startAngle + span;
  // From the centre, the arc may run backwards: by default a value of 0.25 gives from = 270 and to
  // = 202.5 degrees, which the swap below puts in order.
  if (drawStyle & kCoronaFromCenter) {
    from = startAngle + rangeAngle / 2;
    to = startAngle + span;
  }
  // Tested last, so inversion replaces the centre mode when both bits are set.
  if (drawStyle & kCoronaInverted) {
    from = startAngle + span;
    to = startAngle + rangeAngle;
  }
  if (from > to) std::swap(from, to);
  if (to - from <= 0) return;
  CRect ring(size);
  // Half the line width is added because a stroke straddles its path; the outer edge then stays
  // coronaInset inside the view.
  ring.inset(coronaInset + handleLineWidth / 2, coronaInset + handleLineWidth / 2);
  auto path = owned(context->createGraphicsPath());
  path->addArc(ring, from * 180 / M_PI, to * 180 / M_PI, true);
  context->saveGlobalState();
  context->setDrawMode(kAntiAliasing);
  context->setLineWidth(handleLineWidth);
  context->setFrameColor(coronaColor);
  context->drawGraphicsPath(path, CDrawContext::kPathStroked);
  context->restoreGlobalState();
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
  if (modifierClickConsumed(buttons)) return kMouseEventHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  dragStartY = where.y;
  dragStartValue = getValueNormalized();
  dragFine = (buttons & kShift) != 0;
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!isEditing() || !(buttons & kLButton)) return kMouseEventNotHandled;
  const bool fine = (buttons & kShift) != 0;
  // Toggling Shift sets a new anchor, so only later travel uses the new speed. Otherwise 100 px of
  // drag, worth 0.5, would suddenly count as 0.05 at the default zoom factor.
  if (fine != dragFine) {
    dragFine = fine;
    dragStartY = where.y;
    dragStartValue = getValueNormalized();
  }
  float delta = static_cast<float>((dragStartY - where.y) / kDragRange);
  if (fine) delta /= zoomFactor;
  const float before = getValue();
  setValueNormalized(std::clamp(dragStartValue + delta, 0.f, 1.f));
  // Moves that leave the value unchanged, such as dragging on past either end, send no
  // notification.
  if (getValue() != before) userChanged((buttons & kAlt) != 0);
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  step(distance, (buttons & kShift) != 0, (buttons & kAlt) != 0);
  return true;
}

int32 CKnob::onKeyDown(VstKeyCode& keyCode) {
  float steps;
  switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT:
      steps = 1;
      break;
    case VKEY_DOWN:
    case VKEY_LEFT:
      steps = -1;
      break;
    default:
      return -1;
  }
  step(steps, (keyCode.modifier & MODIFIER_SHIFT) != 0, (keyCode.modifier & MODIFIER_ALTERNATE) != 0);
  return 1;
}

}  // namespace VSTGUI
