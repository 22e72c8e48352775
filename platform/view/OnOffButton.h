#pragma once

// A two-state button drawn from a bitmap holding the off face on top and the on face below.
// A left press begins an edit; releasing inside toggles between minimum and maximum (the
// single-edit flag from Alt at the release), reports the change, and ends the edit.

#include "Control.h"

namespace VSTGUI {

class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
               int32 style = 0);

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  int32 getStyle() const { return style; }
  void setStyle(int32 newStyle) { style = newStyle; }
  bool isOn() const { return getValueNormalized() > 0.5f; }

 private:
  int32 style;
};

}  // namespace VSTGUI
