// The editor's drop-down choice.

#include "gui/toolkit/KvOptionMenu.h"

#include "gui/toolkit/DrawNow.h"

#include <cmath>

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

std::string CKvOptionMenu::FitText(CDrawContext* context, const std::string& text, CCoord width) {
  if (!context || text.empty() || context->getStringWidth(text.c_str()) <= width) return text;
  static const std::string kEllipsis = "\u2026";
  // Drop whole UTF-8 characters from the end until the rest and the ellipsis fit.
  std::string shown = text;
  while (!shown.empty()) {
    while (!shown.empty()) {
      const auto byte = static_cast<unsigned char>(shown.back());
      shown.pop_back();
      if ((byte & 0xC0) != 0x80) break;  // the character's first byte is gone too
    }
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (context->getStringWidth((shown + kEllipsis).c_str()) <= width) break;
  }
  return shown + kEllipsis;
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
    // The text keeps clear of the face's arrow and is cut short rather than run into it.
    CRect area = size;
    area.right = std::fmax(area.left, area.right - m_arrowRoom);
    const std::string shown = FitText(context, text, area.getWidth() - 2);
    context->drawString(shown.c_str(), area, getHoriAlign(), getAntialias());
  }
  setDirty(false);
}
