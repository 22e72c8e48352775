/*
 * Keeps a list of reference-counted entries and ties the control's value to it: the maximum
 * follows the last index, and the value is rounded to find the current entry. Mouse presses and
 * the Return, Enter and Space keys both lead to popup, which blocks in the platform's menu, checks
 * the answer and then changes the value inside one edit. Drawing reads the same state, with the
 * popup flag choosing the background and the current entry supplying the text.
 */
#include "OptionMenu.h"

#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "Frame.h"
#include "PlatformFrame.h"

namespace VSTGUI {

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                         CBitmap* bgWhenClickBitmap, const int32 style)
    : CParamDisplay(size, listener, tag, background, style) {
  setBackgroundWhenClick(bgWhenClickBitmap);
  setWantsFocus(true);
  setMax(0);
}

COptionMenu::~COptionMenu() {
  for (CMenuItem* item : entries) item->forget();
  if (bgWhenClick) bgWhenClick->forget();
}

void COptionMenu::setBackgroundWhenClick(CBitmap* bitmap) {
  if (bitmap == bgWhenClick) return;
  // Takes the new reference before giving up the old one; either bitmap may be null.
  if (bitmap) bitmap->remember();
  if (bgWhenClick) bgWhenClick->forget();
  bgWhenClick = bitmap;
}

CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32 index) {
  if (!item) return nullptr;
  item->remember();
  // Any index outside the list appends: with three entries, -1 and 3 both add at the end, while 1
  // pushes the last two back.
  if (index < 0 || index >= getNbEntries())
    entries.push_back(item);
  else
    entries.insert(entries.begin() + index, item);
  setMax(static_cast<float>(getNbEntries() - 1));
  setDirty(true);
  return item;
}

CMenuItem* COptionMenu::addEntry(UTF8StringPtr title, int32 index, int32 itemFlags) {
  // The local holder drops the creation reference on return, so the list's own reference keeps the
  // item alive and the caller gets a borrowed pointer.
  auto item = owned(new CMenuItem(title));
  if (title && std::strcmp(title, "-") == 0) itemFlags |= CMenuItem::kSeparator;
  item->setFlags(itemFlags);
  return addEntry(item, index);
}

CMenuItem* COptionMenu::addSeparator(int32 index) {
  return addEntry("-", index);
}

CMenuItem* COptionMenu::getEntry(int32 index) const {
  return index >= 0 && index < getNbEntries() ? entries[static_cast<size_t>(index)] : nullptr;
}

bool COptionMenu::removeEntry(int32 index) {
  if (index < 0 || index >= getNbEntries()) return false;
  entries[static_cast<size_t>(index)]->forget();
  entries.erase(entries.begin() + index);
  // Removing the only entry gives a maximum of 0, not -1.
  setMax(static_cast<float>(std::max(0, getNbEntries() - 1)));
  setDirty(true);
  return true;
}

bool COptionMenu::removeAllEntry() {
  for (CMenuItem* item : entries) item->forget();
  entries.clear();
  setMax(0);
  setDirty(true);
  return true;
}

int32 COptionMenu::getCurrentIndex() const {
  // Rounds to the nearest index, so 1.4 gives 1 and 1.6 gives 2.
  return static_cast<int32>(std::floor(getValue() + 0.5f));
}

bool COptionMenu::setCurrent(int32 index) {
  if (index < 0 || index >= getNbEntries()) return false;
  setValue(static_cast<float>(index));
  return true;
}

void COptionMenu::setValue(float newValue) {
  CParamDisplay::setValue(newValue);
  setDirty(true);
}

void COptionMenu::setInPopup(bool state) {
  if (inPopup != state) setDirty(true);
  inPopup = state;
}

bool COptionMenu::popup() {
  // Reset first, so that a cancelled or refused popup reads as -1.
  lastResult = -1;
  CFrame* f = getFrame();
  IPlatformFrame* platform = f ? f->getPlatformFrame() : nullptr;
  if (!platform || entries.empty()) return false;
  // The wait for the user can run other code that releases the menu; this reference keeps the
  // members below valid.
  SharedPointer<CControl> self(this);
  const bool wasInPopup = inPopup;
  setInPopup(true);
  const int32 chosen = platform->popupMenu(this, getFrameRect());
  setInPopup(wasInPopup);
  // A cancel returns -1, for which getEntry gives null, so it leaves by the same exit as disabled
  // items, separators and titles, with the value untouched.
  CMenuItem* item = getEntry(chosen);
  if (!item || !item->isEnabled() || item->isSeparator() || item->isTitle()) return false;
  lastResult = chosen;
  beginEdit();
  setValue(static_cast<float>(chosen));
  valueChanged();
  endEdit();
  return true;
}

void COptionMenu::draw(CDrawContext* context) {
  if (!context) return;
  CBitmap* face = (inPopup && bgWhenClick) ? bgWhenClick : getBackground();
  drawBack(context, face);
  if (!(getStyle() & kNoTextStyle)) {
    std::string text;
    // The procedure is tested first because convertValueToString without one would succeed with a
    // number such as "2.00" and hide the title. A procedure that declines also falls back to the
    // title.
    if (!(getValueToStringProc() && convertValueToString(getValue(), text)))
      if (CMenuItem* item = getCurrent()) text = item->getTitle();
    drawText(context, text.c_str());
  }
  setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  popup();
  // The popup has already finished here, so there is no drag to follow.
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32 COptionMenu::onKeyDown(VstKeyCode& keyCode) {
  if (keyCode.virt == VKEY_RETURN || keyCode.virt == VKEY_ENTER || keyCode.virt == VKEY_SPACE) {
    popup();
    // The key counts as handled even when nothing was chosen.
    return 1;
  }
  return -1;
}

}  // namespace VSTGUI
