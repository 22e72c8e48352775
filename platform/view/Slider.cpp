/*
 * Maps a normalized value to a handle position along the track and mouse movement back to a value.
 * getHandleRect does the first for both drawing and hit testing, so the two agree. A press opens
 * the edit and records a starting coordinate and value, moves compute the value from that anchor,
 * and the release closes the edit. The wheel and keys bypass the drag state and go through step.
 */
#include "Slider.h"

#include <cmath>

#include "Bitmap.h"

namespace VSTGUI {

CSlider::CSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos, int32 iMaxPos,
                 CBitmap* handleBitmap, CBitmap* background, const CPoint& offset, const int32 style)
    : CControl(size, listener, tag, background),
      offset(offset),
      minPos(iMinPos),
      maxPos(iMaxPos),
      style(style) {
  setHandle(handleBitmap);
}

CSlider::~CSlider() {
  if (handle) handle->forget();
}

void CSlider::setHandle(CBitmap* bitmap) {
  if (bitmap == handle) return;
  if (bitmap) bitmap->remember();
  if (handle) handle->forget();
  handle = bitmap;
  setDirty(true);
}

void CSlider::setOffsetHandle(const CPoint& newOffset) {
  offsetHandle = newOffset;
  setDirty(true);
}

CCoord CSlider::handleLength() const {
  if (!handle) return 0;
  return isHorizontal() ? handle->getWidth() : handle->getHeight();
}

CCoord CSlider::travel() const {
  // A track from 0 to 100 with a handle 20 long leaves 80 to travel. A handle longer than the
  // track gives 0, which callers test before dividing.
  return std::max<CCoord>(0, maxPos - minPos - handleLength());
}

CRect CSlider::getHandleRect() const {
  const float n = getValueNormalized();
  // With minPos 0, travel 80 and a value of 0.25, the handle sits at 20, or at 60 when inverse.
  const CCoord pos = minPos + (isInverse() ? 1.f - n : n) * travel();
  // Without a handle the rectangle is empty, so no point is inside it and touch mode refuses every
  // press.
  const CCoord w = handle ? handle->getWidth() : 0, h = handle ? handle->getHeight() : 0;
  CRect r(size.left + offsetHandle.x, size.top + offsetHandle.y, 0, 0);
  if (isHorizontal())
    r.left += pos;
  else
    r.top += pos;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

void CSlider::draw(CDrawContext* context) {
  if (!context) return;
  if (CBitmap* back = getBackground()) back->draw(context, size, offset);
  if (handle) handle->draw(context, getHandleRect());
  setDirty(false);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
  // Both checks come before beginEdit, so these early returns leave no edit open here.
  if (modifierClickConsumed(buttons)) return kMouseEventHandled;
  if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  const CRect handleRect = getHandleRect();
  const bool onHandle = handleRect.pointInside(where);
  // Relative touch mode passes this test and also skips the jump below, so its drag starts from
  // the current value wherever the press lands.
  if (mode == kTouchMode && !onHandle) return kMouseEventNotHandled;

  // Listeners called from here may release the slider while its members are still needed.
  SharedPointer<CControl> self(this);
  beginEdit();
  dragFine = (buttons & kShift) != 0;
  dragStartCoord = isHorizontal() ? where.x : where.y;
  dragStartValue = getValueNormalized();
  if (mode == kFreeClickMode && !onHandle && travel() > 0) {
    // The handle jumps to centre on the mouse.
    const CCoord centre = isHorizontal() ? handleRect.left + handleRect.getWidth() / 2
                                         : handleRect.top + handleRect.getHeight() / 2;
    // With the handle centred at 50, a press at 70 and a travel of 80, delta is 0.25: a value of
    // 0.5 goes to 0.75, or to 0.25 when inverse.
    const float delta = static_cast<float>((dragStartCoord - centre) / travel());
    const float n = std::clamp(dragStartValue + (isInverse() ? -delta : delta), 0.f, 1.f);
    const float before = getValue();
    setValueNormalized(n);
    // Read back so that the drag continues from the value actually stored.
    dragStartValue = getValueNormalized();
    if (getValue() != before) userChanged((buttons & kAlt) != 0);
  }
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!isEditing() || !(buttons & kLButton)) return kMouseEventNotHandled;
  const CCoord coord = isHorizontal() ? where.x : where.y;
  const bool fine = (buttons & kShift) != 0;
  if (fine != dragFine) {
    // Switching between coarse and fine continues from where the handle is.
    dragFine = fine;
    // Without a new anchor the whole distance would be rescaled: half the travel, worth 0.5 in
    // coarse mode, would drop to 0.05 at a zoom factor of 10.
    dragStartCoord = coord;
    dragStartValue = getValueNormalized();
  }
  if (travel() <= 0) return kMouseEventHandled;
  // Measured from the anchor, not the previous move, so a mouse dragged past the end must come
  // back before the handle leaves it.
  float delta = static_cast<float>((coord - dragStartCoord) / travel());
  if (fine) delta /= zoomFactor;
  const float n = std::clamp(dragStartValue + (isInverse() ? -delta : delta), 0.f, 1.f);
  const float before = getValue();
  setValueNormalized(n);
  // Moves that leave the value as it was, such as those beyond an end, are not reported.
  if (getValue() != before) userChanged((buttons & kAlt) != 0);
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const CButtonState&) {
  // A release can arrive without an open edit, for instance after a press that was refused.
  if (isEditing()) endEdit();
  return kMouseEventHandled;
}

bool CSlider::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  step(distance, (buttons & kShift) != 0, (buttons & kAlt) != 0);
  return true;
}

int32 CSlider::onKeyDown(VstKeyCode& keyCode) {
  float steps = 0;
  // The arrows move the handle the way they point.
  switch (keyCode.virt) {
    case VKEY_UP:
      // A vertical slider without kTop grows upwards, so Up adds; with kTop it subtracts. Across
      // the axis, on a horizontal slider, Up adds whatever the direction.
      steps = isHorizontal() ? 1 : (isInverse() ? 1 : -1);
      break;
    case VKEY_DOWN:
      steps = isHorizontal() ? -1 : (isInverse() ? -1 : 1);
      break;
    case VKEY_RIGHT:
      steps = isHorizontal() ? (isInverse() ? -1 : 1) : 1;
      break;
    case VKEY_LEFT:
      steps = isHorizontal() ? (isInverse() ? 1 : -1) : -1;
      break;
    default:
      // Other keys leave before step, so they open no edit.
      return -1;
  }
  step(steps, (keyCode.modifier & MODIFIER_SHIFT) != 0, (keyCode.modifier & MODIFIER_ALTERNATE) != 0);
  return 1;
}

}  // namespace VSTGUI
