// The editor's value and name edit.

#include "gui/toolkit/KvTextEdit.h"

#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {
// The rect turned about its centre: width and height exchanged.
CRect Turned(const CRect& r) {
  // Example: (0, 0, 20, 100) has its centre at (10, 50) and becomes (-40, 40, 60, 60), 100 wide
  // and 20 high.
  const CPoint c = r.getCenter();
  const CCoord w = r.getHeight(), h = r.getWidth();
  return CRect(c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2);
}
}  // namespace

CKvTextEdit::CKvTextEdit(const CRect& size, CControlListener* listener, int32 tag, UTF8StringPtr text,
                         CBitmap* background, int32 style, bool vertical)
    : CTextEdit(size, listener, tag, text, background, style), vertical(vertical), storedRect(size) {}

void CKvTextEdit::SetColours(const CColor& newFace) {
  face = newFace;
  ring = ScaleColourSingle(newFace, 0.7f);
}

unsigned CKvTextEdit::SetTabPos(int group, unsigned index) {
  tabGroup = group;
  tabIndex = index;
  return index + 1;
}

bool CKvTextEdit::GetTabPos(int* group, unsigned* index) {
  if (group) *group = tabGroup;
  if (index) *index = tabIndex;
  return true;
}

void CKvTextEdit::SetTabCallback(IKvTabCallback* callback) {
  tabCallback = callback;
}

void CKvTextEdit::Activate(int, unsigned, bool focus) {
  if (CFrame* f = getFrame(); focus && f) f->setFocusView(this);
}

CMouseEventResult CKvTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // Set before the base class sees the press, because that press may open the field. A left press
  // without Alt clears the flag again.
  if (buttons.isLeftButton()) setSingleEdit((buttons & kAlt) != 0);
  return CTextEdit::onMouseDown(where, buttons);
}

int32 CKvTextEdit::onKeyDown(VstKeyCode& keyCode) {
  if (!isOpen() || keyCode.virt != VKEY_TAB) return CTextEdit::onKeyDown(keyCode);
  // Set before the callback runs, since moving the focus closes this field and the closing must
  // already count as a commit.
  bWasReturnPressed = true;
  if (!tabCallback) return -1;
  // Holds the edit alive while the callback runs, which may lead to its removal.
  SharedPointer<CControl> self(this);
  // The modifier must be exactly Shift; Shift together with another modifier goes forwards.
  tabCallback->OnTab(tabGroup, tabIndex, keyCode.modifier == MODIFIER_SHIFT);
  return 1;
}

void CKvTextEdit::takeFocus() {
  // Only a frame on a host opens a field; without one nothing changes.
  if (isOpen() || !getFrame() || !getFrame()->getPlatformFrame()) return;
  // The base class's setViewSize is called on purpose: the override would store the turned rect as
  // the closed one, and looseFocus could not find the way back.
  if (vertical) CTextEdit::setViewSize(Turned(storedRect), true);
  // Saved once per opening. A second pass before looseFocus would otherwise save the open field's
  // grey and black as the edit's own colours.
  if (!coloursSaved) {
    savedBack = getBackColor();
    savedFont = getFontColor();
    coloursSaved = true;
  }
  setBackColor(ColGrey230);
  setFontColor(kBlackCColor);
  CTextEdit::takeFocus();
}

void CKvTextEdit::looseFocus() {
  // Closing the field can notify the listener, so the edit is kept alive until the last line here.
  SharedPointer<CControl> self(this);
  CTextEdit::looseFocus();
  if (coloursSaved) {
    setBackColor(savedBack);
    setFontColor(savedFont);
    coloursSaved = false;
  }
  // Taken before the closed rect comes back, because the area the turned field covered has to be
  // redrawn too.
  const CRect openArea = getFrameRect();
  CTextEdit::setViewSize(storedRect, false);
  if (CFrame* f = getFrame(); vertical && f) {
    CRect area = getFrameRect();
    f->invalidRect(area);
    // The turned face leaves the frame with the field.
    if (!DrawFrameAreaNow(f, area.unite(openArea))) setDirty(true);
  }
}

// The new rect is stored as well, so a field that closes later returns to the latest place.
void CKvTextEdit::setViewSize(const CRect& rect, bool invalid) {
  storedRect = rect;
  CTextEdit::setViewSize(rect, invalid);
}

void CKvTextEdit::calculateTruncatedText(CCoord availableWidth) {
  // Turned text runs along the height, so that is the room it has. storedRect is used because the
  // view's own size is itself turned while the field is open.
  CTextEdit::calculateTruncatedText(vertical ? storedRect.getHeight() : availableWidth);
}

void CKvTextEdit::draw(CDrawContext* context) {
  if (!context) return;
  if (CBitmap* back = getBackground()) {
    back->draw(context, size);
  } else {
    // The ring fills the whole rect and the face covers all but the outer 0.7 px, which leaves the
    // ring as a thin border.
    FillGradientRoundRect(context, size, 2, ring, 1.2000000476837158, false);
    CRect inner(size);
    inner.inset(0.7, 0.7);
    FillGradientRoundRect(context, inner, 1.8, face, -0.8999999761581421, false);
  }
  const std::string& truncated = getTruncatedText();
  const char* text =
      getTextTruncateMode() != kTruncateNone && !truncated.empty() ? truncated.c_str() : getText();
  if (text && *text) {
    context->setFont(getFont());
    context->setFontColor(getFontColor());
    // While the field is open the edit lies turned: its text is upright then.
    if (vertical && !isOpen())
      DrawTextRotated(context, text, size, getHoriAlign(), getAntialias(), 90);
    else
      context->drawString(text, size, getHoriAlign(), getAntialias());
  }
  setDirty(false);
}
