#pragma once

// A control that shows its value as text on a background (a bitmap, or the back colour with a
// frame unless kNoFrame; nothing with transparency on). The text comes from the value-to-string
// procedure, or the value with `precision` decimals.

#include <string>

#include "Color.h"
#include "Control.h"
#include "FontDesc.h"

namespace VSTGUI {

using CParamDisplayValueToStringProc = bool (*)(float value, char utf8String[256], void* userData);

class CParamDisplay : public CControl {
 public:
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, const int32 style = 0);
  ~CParamDisplay() override;

  void draw(CDrawContext* context) override;

  virtual void setFont(CFontRef font);
  CFontRef getFont() const { return font; }
  virtual void setFontColor(const CColor& color);
  CColor getFontColor() const { return fontColor; }
  virtual void setBackColor(const CColor& color);
  CColor getBackColor() const { return backColor; }
  virtual void setFrameColor(const CColor& color);
  CColor getFrameColor() const { return frameColor; }
  virtual void setShadowColor(const CColor& color);
  CColor getShadowColor() const { return shadowColor; }
  virtual void setHoriAlign(CHoriTxtAlign align);
  CHoriTxtAlign getHoriAlign() const { return horiAlign; }
  virtual void setStyle(int32 newStyle);
  int32 getStyle() const { return style; }
  // The same as setTransparency: no background behind the text.
  virtual void setTextTransparency(bool state) { setTransparency(state); }
  bool getTextTransparency() const { return getTransparency(); }
  void setAntialias(bool state) { antialias = state; }
  bool getAntialias() const { return antialias; }
  virtual void setValueToStringProc(CParamDisplayValueToStringProc proc, void* userData = nullptr);
  CParamDisplayValueToStringProc getValueToStringProc() const { return valueToString; }
  void* getValueToStringUserData() const { return valueToStringUserData; }
  virtual void setPrecision(std::uint8_t digits);
  std::uint8_t getPrecision() const { return precision; }

  // The text for a value: the procedure's, or the value with `precision` decimals. False when a
  // procedure declines the value.
  bool convertValueToString(float value, std::string& text) const;

 protected:
  // For subclasses that are edited: with a listener and a tag.
  CParamDisplay(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
                const int32 style);

  virtual void drawBack(CDrawContext* context, CBitmap* newBack = nullptr);
  virtual void drawText(CDrawContext* context, UTF8StringPtr string);

 private:
  CFontRef font;
  CColor fontColor = kWhiteCColor;
  CColor backColor = kBlackCColor;
  CColor frameColor = kBlackCColor;
  CColor shadowColor = kRedCColor;
  CHoriTxtAlign horiAlign = kCenterText;
  int32 style;
  std::uint8_t precision = 2;
  bool antialias = true;
  CParamDisplayValueToStringProc valueToString = nullptr;
  void* valueToStringUserData = nullptr;
};

}  // namespace VSTGUI
