// The editor's drop-down choice.

#include "gui/toolkit/KvOptionMenu.h"

#include "gui/toolkit/DrawNow.h"

namespace {
// The buttons (and the fourth modifier) that open the menu.
constexpr int32 kOpenMask = kLButton | kRButton | kApple;
}  // namespace

CKvOptionMenu::CKvOptionMenu(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                             CBitmap* bgWhenClick, int32 style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style) {
  setTransparency(true);
}

void CKvOptionMenu::setValue(float value) {
  COptionMenu::setValue(value);
  setDirty(true);
}

void CKvOptionMenu::redrawFace() {
  if (getBackgroundWhenClick())
    DrawViewNow(this);
  else
    setDirty(true);
}

CMouseEventResult CKvOptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & kOpenMask)) return kMouseEventNotHandled;
  SharedPointer<CControl> self(this);
  setInPopup(true);
  redrawFace();
  if (CFrame* f = getFrame()) f->setFocusView(this);
  popup();
  // The popup is closed again: back to the plain face.
  setInPopup(false);
  redrawFace();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CKvOptionMenu::looseFocus() {
  SharedPointer<CControl> self(this);
  redrawFace();
  COptionMenu::looseFocus();
}

void CKvOptionMenu::draw(CDrawContext* context) {
  if (!context) return;
  CBitmap* face = isInPopup() && getBackgroundWhenClick() ? getBackgroundWhenClick() : getBackground();
  if (face) face->draw(context, size);
  std::string text;
  if (!(getValueToStringProc() && convertValueToString(getValue(), text)))
    if (CMenuItem* item = getCurrent()) text = item->getTitle();
  if (!text.empty()) {
    context->setFont(getFont());
    context->setFontColor(getFontColor());
    context->drawString(text.c_str(), size, getHoriAlign(), getAntialias());
  }
  setDirty(false);
}
