#pragma once

// A slider moving up and down (the kVertical style bit is always set); the minimum at the bottom
// unless the style has kTop.

#include "Slider.h"

namespace VSTGUI {

class CVerticalSlider : public CSlider {
 public:
  CVerticalSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos, int32 iMaxPos,
                  CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                  const int32 style = kBottom)
      : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset,
                (style & ~kHorizontal) | kVertical) {}
};

}  // namespace VSTGUI
