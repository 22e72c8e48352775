/*
 * Turns a float value into text and paints it over a background. Setters store the look and mark
 * the control dirty; draw then runs drawBack, convertValueToString and drawText in that order and
 * clears the mark. The drawing helpers are virtual, so a subclass can reuse them with its own
 * bitmap or string. The font is held by reference count and stays non-null for the object's whole
 * life.
 */
#include "ParamDisplay.h"

#include <cstdio>
#include <cstring>

#include "Bitmap.h"
#include "DrawContext.h"
#include "GraphicsPath.h"

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, const int32 style)
    : CParamDisplay(size, nullptr, 0, background, style) {}

CParamDisplay::CParamDisplay(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                             const int32 style)
    : CControl(size, listener, tag, background), font(kNormalFontSmall), style(style) {
  font->remember();
  setWantsFocus(false);
}

CParamDisplay::~CParamDisplay() {
  font->forget();
}

void CParamDisplay::setFont(CFontRef newFont) {
  // Null is ignored, which lets drawText and the destructor use the font without a check.
  if (!newFont || newFont == font) return;
  newFont->remember();
  font->forget();
  font = newFont;
  setDirty(true);
}

void CParamDisplay::setFontColor(const CColor& color) {
  // Only a real change asks for a repaint; the other colour setters, the alignment, style and
  // precision follow the same pattern.
  if (color != fontColor) setDirty(true);
  fontColor = color;
}

void CParamDisplay::setBackColor(const CColor& color) {
  if (color != backColor) setDirty(true);
  backColor = color;
}

void CParamDisplay::setFrameColor(const CColor& color) {
  if (color != frameColor) setDirty(true);
  frameColor = color;
}

void CParamDisplay::setShadowColor(const CColor& color) {
  if (color != shadowColor) setDirty(true);
  shadowColor = color;
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align) {
  if (align != horiAlign) setDirty(true);
  horiAlign = align;
}

void CParamDisplay::setStyle(int32 newStyle) {
  if (newStyle != style) setDirty(true);
  style = newStyle;
}

void CParamDisplay::setValueToStringProc(CParamDisplayValueToStringProc proc, void* userData) {
  valueToString = proc;
  valueToStringUserData = userData;
  setDirty(true);
}

void CParamDisplay::setPrecision(std::uint8_t digits) {
  if (digits != precision) setDirty(true);
  precision = digits;
}

bool CParamDisplay::convertValueToString(float v, std::string& text) const {
  char buffer[256] = {0};
  if (valueToString) {
    // When the procedure declines, text keeps what the caller had in it.
    if (!valueToString(v, buffer, valueToStringUserData)) return false;
    // Ends the string even if the procedure filled all 256 bytes, at the cost of the last one.
    buffer[sizeof buffer - 1] = 0;
  } else {
    // With precision 2, 0.5 becomes "0.50".
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(precision), static_cast<double>(v));
  }
  text = buffer;
  return true;
}

void CParamDisplay::draw(CDrawContext* context) {
  if (!context) return;
  // kNoDrawStyle skips the painting, yet the dirty mark is still cleared below.
  if (!(style & kNoDrawStyle)) {
    drawBack(context);
    std::string text;
    if (!(style & kNoTextStyle) && convertValueToString(getValue(), text)) drawText(context, text.c_str());
  }
  setDirty(false);
}

void CParamDisplay::drawBack(CDrawContext* context, CBitmap* newBack) {
  // A bitmap wins over transparency, colours and frame style; the one passed in comes before the
  // control's own.
  if (CBitmap* back = newBack ? newBack : getBackground()) {
    back->draw(context, size);
    return;
  }
  if (getTransparency()) return;
  context->setFillColor(backColor);
  context->setFrameColor(frameColor);
  const CDrawStyle drawStyle = (style & kNoFrame) ? kDrawFilled : kDrawFilledAndStroked;
  if (style & kRoundRectStyle) {
    auto path = owned(context->createGraphicsPath());
    // Half a pixel inwards puts a one-pixel outline on pixel centres: 0 to 100 becomes 0.5 to
    // 99.5.
    path->addRoundRect(CRect(size).inset(0.5, 0.5), 4);
    context->setDrawMode(kAntiAliasing);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    // Stroked after the fill, which would otherwise cover the inner half of the outline.
    if (drawStyle == kDrawFilledAndStroked) context->drawGraphicsPath(path, CDrawContext::kPathStroked);
  } else {
    context->drawRect(size, drawStyle);
  }
}

void CParamDisplay::drawText(CDrawContext* context, UTF8StringPtr string) {
  if (!string || !*string) return;
  context->setFont(font);
  // The shadow goes first, one pixel right and down, so the real text lies on top of it.
  if (style & kShadowText) {
    context->setFontColor(shadowColor);
    context->drawString(string, CRect(size).offset(1, 1), horiAlign, antialias);
  }
  context->setFontColor(fontColor);
  context->drawString(string, size, horiAlign, antialias);
}

}  // namespace VSTGUI
