/*
 * Toggles the value between its two ends over one edit that the press opens and the release
 * closes, flipping only if the release lands inside.
 */
#include "OnOffButton.h"

#include "Bitmap.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                           int32 style)
    : CControl(size, listener, tag, background), style(style) {}

void COnOffButton::draw(CDrawContext* context) {
  // The on face is read one view height down: a button 20 high starts at y = 20.
  if (CBitmap* face = getBackground(); face && context)
    face->draw(context, size, CPoint(0, isOn() ? getHeight() : 0));
  setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  beginEdit();
  return kMouseEventHandled;
}

CMouseEventResult COnOffButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
  // A subclass that finished the edit on the press leaves nothing to do here.
  if (!isEditing()) return kMouseEventHandled;
  // Keeps the button alive until endEdit, even if a listener drops it during userChanged.
  SharedPointer<CControl> self(this);
  if (size.pointInside(where)) {
    // Anything below the maximum goes to the maximum first.
    setValue(getValue() >= getMax() ? getMin() : getMax());
    userChanged((buttons & kAlt) != 0);
  }
  endEdit();
  return kMouseEventHandled;
}

}  // namespace VSTGUI
