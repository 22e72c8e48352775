#pragma once

// The editor's on/off button: the bitmap's two faces (off on top, on below) with an optional title
// drawn over it, one title for each state. A press with any mouse button toggles the button at
// once (no wait for the release) and reports with the single-edit flag from Alt. A button never
// takes the keyboard focus.

#include <string>

#include "gui/toolkit/KvGuiElem.h"
#include "platform/view/Vstgui.h"

class CKvButton : public COnOffButton, public CKvGuiElem {
 public:
  // titleMode 1 draws the titles over the bitmap; vertical turns them by 90 degrees.
  CKvButton(const CRect& size, CControlListener* listener, int32 tag, int titleMode, CBitmap* bitmap,
            int32 style = 0, bool vertical = false);
  ~CKvButton() override;

  // Nothing without an off title; a missing on title repeats the off title. Marks the button dirty.
  void SetTitles(const char* offTitle, const char* onTitle);
  // The title text style: font (null keeps it), size (0: the font's own), face style, colour.
  void SetTextStyle(CFontRef font, float size, int style, const CColor& colour);

  const char* GetOffTitle() const { return hasTitles ? offTitle.c_str() : nullptr; }
  const char* GetOnTitle() const { return hasTitles ? onTitle.c_str() : nullptr; }
  int GetTitleMode() const { return titleMode; }
  CFontRef GetTextFont() const { return textFont; }
  float GetTextSize() const { return textSize; }
  int GetTextFaceStyle() const { return textStyle; }
  CColor GetTextColour() const { return textColour; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

 private:
  int titleMode;
  std::string offTitle;
  std::string onTitle;
  bool hasTitles = false;
  bool vertical;
  CFontRef textFont;
  float textSize = 0;
  int textStyle = 0;
  CColor textColour = kBlackCColor;
};
