/*
 * Runs a native text field over the label for as long as the view is being edited. takeFocus
 * creates the field, and platformControl being non-null is what marks the edit as open. Return,
 * Escape and a focus loss all end in looseFocus, which reads cancelled and bWasReturnPressed to
 * choose between dropping and committing the typed text, so those flags must be set before the
 * focus is let go. Removal from the parent and destruction drop the field directly and report
 * nothing.
 */
#include "TextEdit.h"

#include "Frame.h"
#include "PlatformFrame.h"

namespace VSTGUI {

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32 tag, UTF8StringPtr txt,
                     CBitmap* background, const int32 style)
    : CTextLabel(size, listener, tag, txt, background, style) {
  setWantsFocus(true);
}

CTextEdit::~CTextEdit() {
  platformControl.reset();
}

void CTextEdit::setStringToValueProc(CTextEditStringToValueProc proc, void* userData) {
  stringToValue = proc;
  stringToValueUserData = userData;
}

void CTextEdit::setValue(float newValue) {
  CTextLabel::setValue(newValue);
  std::string text;
  // When the conversion returns false, the text shown before stays.
  if (convertValueToString(getValue(), text)) setText(text.c_str());
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!buttons.isLeftButton()) return kMouseEventNotHandled;
  if (CFrame* f = getFrame(); f && f->getFocusView() != this) f->setFocusView(this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32 CTextEdit::onKeyDown(VstKeyCode& keyCode) {
  if (!platformControl) return -1;
  CFrame* f = getFrame();
  switch (keyCode.virt) {
    case VKEY_ESCAPE:
      cancelled = true;
      break;
    case VKEY_RETURN:
    case VKEY_ENTER:
      bWasReturnPressed = true;
      break;
    default:
      return -1;  // Tab goes on to the frame, which moves the focus and so commits
  }
  if (f && f->getFocusView() == this)
    f->setFocusView(nullptr);
  else
    looseFocus();
  return 1;
}

void CTextEdit::takeFocus() {
  CFrame* f = getFrame();
  if (platformControl || !f || !f->getPlatformFrame()) return;
  // Clears what the last edit left behind; wasReturnPressed keeps its answer after closing until
  // the field opens again.
  bWasReturnPressed = false;
  cancelled = false;
  platformControl = f->getPlatformFrame()->createTextEdit(this);
  setDirty(true);
}

void CTextEdit::looseFocus() {
  if (!platformControl) return;
  // Keeps the view alive to the end of the method, since the listener called below may drop the
  // last other reference.
  SharedPointer<CControl> self(this);
  const std::string typed = platformControl->getText();
  // The text is read first because it goes away with the field. Closing before the listener runs
  // also makes a nested looseFocus return at its first check.
  platformControl.reset();
  setDirty(true);
  if (cancelled) {
    cancelled = false;
    setSingleEdit(false);
    return;
  }
  // Return reports even an unchanged text; a mere focus loss does not.
  if (typed == getText() && !bWasReturnPressed) {
    setSingleEdit(false);
    return;
  }
  setText(typed.c_str());
  if (stringToValue) {
    // Starts from the current value. If the procedure returns false, the typed text stays and the
    // value is untouched, yet the listener is still told.
    float parsed = getValue();
    if (stringToValue(typed.c_str(), parsed, stringToValueUserData)) setValue(parsed);
  }
  beginEdit();
  valueChanged();
  endEdit();
}

bool CTextEdit::removed(CViewContainer* parent) {
  platformControl.reset();  // leaving the frame closes the field without a commit
  return CTextLabel::removed(parent);
}

void CTextEdit::setViewSize(const CRect& rect, bool invalid) {
  CTextLabel::setViewSize(rect, invalid);
  if (platformControl) platformControl->updateSize();
}

void CTextEdit::platformLooseFocus(bool returnPressed) {
  if (!platformControl) return;
  SharedPointer<CControl> self(this);
  bWasReturnPressed = bWasReturnPressed || returnPressed;
  CFrame* f = getFrame();
  if (f && f->getFocusView() == this)
    f->setFocusView(nullptr);
  else
    looseFocus();
}

bool CTextEdit::platformOnKeyDown(VstKeyCode& keyCode) {
  // Handling the key can close the field and run the listener, so the view is held until the
  // result is returned.
  SharedPointer<CControl> self(this);
  if (CFrame* f = getFrame()) return f->onKeyDown(keyCode) == 1;
  return onKeyDown(keyCode) == 1;
}

}  // namespace VSTGUI
