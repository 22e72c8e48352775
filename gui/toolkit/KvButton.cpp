// The editor's on/off button with titles.

#include "gui/toolkit/KvButton.h"

#include "gui/toolkit/DrawPrimitives.h"

// Flips a value between its two ends on each press inside the button and paints the title that
// fits the value. The base class draws the bitmap face first, so the title lands on top of it.
// Titles show only in title mode 1 and once SetTitles has stored an off title.
CKvButton::CKvButton(const CRect& size, CControlListener* listener, int32 tag, int titleMode, CBitmap* bitmap,
                     int32 style, bool vertical)
    : COnOffButton(size, listener, tag, bitmap, style),
      titleMode(titleMode),
      vertical(vertical),
      textFont(kNormalFontVerySmall) {
  // The button holds its own reference to the font; SetTextStyle gives it back when it swaps
  // fonts, the destructor at the end.
  textFont->remember();
  setWantsFocus(false);
}

CKvButton::~CKvButton() {
  textFont->forget();
}

void CKvButton::SetTitles(const char* off, const char* on) {
  if (!off) return;
  offTitle = off;
  onTitle = on ? on : off;
  hasTitles = true;
  setDirty(true);
}

void CKvButton::SetTextStyle(CFontRef font, float size, int style, const CColor& colour) {
  if (font && font != textFont) {
    font->remember();
    textFont->forget();
    textFont = font;
  }
  textSize = size;
  textStyle = style;
  textColour = colour;
}

CMouseEventResult CKvButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // Keeps the button alive for the whole call, since a listener run by valueChanged may drop it
  // before endEdit.
  SharedPointer<CControl> self(this);
  beginEdit();
  if (size.pointInside(where)) {
    setValue(getValue() == getMax() ? getMin() : getMax());
    setSingleEdit((buttons & kAlt) != 0);
    valueChanged();
  }
  endEdit();
  return kMouseEventHandled;
}

void CKvButton::draw(CDrawContext* context) {
  if (!context) return;
  COnOffButton::draw(context);
  if (titleMode == 1 && hasTitles) {
    context->setFont(textFont, textSize, textStyle);
    context->setFontColor(textColour);
    const std::string& text = getValueNormalized() > 0.5f ? onTitle : offTitle;
    // A text wider than the button less 1 px is split at its last blank: "A B C" becomes "A B"
    // above "C". The font must be set before this, because the width is measured with it.
    const size_t blank = text.rfind(' ');
    const bool split = blank != std::string::npos && context->getStringWidth(text.c_str()) > getWidth() - 1;
    const CCoord middle = size.top + getHeight() / 2;
    auto drawLine = [&](const std::string& line, const CRect& rect, CHoriTxtAlign align) {
      if (vertical)
        DrawTextRotated(context, line.c_str(), rect, align, true, 90);
      else
        context->drawString(line.c_str(), rect, kCenterText, true);
    };
    if (split) {
      drawLine(text.substr(0, blank), CRect(size.left, size.top + 2, size.right, middle), kLeftText);
      drawLine(text.substr(blank + 1), CRect(size.left, middle, size.right, size.bottom - 2), kCenterText);
    } else {
      drawLine(text, size, kLeftText);
    }
  }
  setDirty(false);
}
