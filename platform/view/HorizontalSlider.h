#pragma once

// A slider moving left and right (the kHorizontal style bit is always set); the minimum at the
// left unless the style has kRight.

#include "Slider.h"

namespace VSTGUI {

class CHorizontalSlider : public CSlider {
 public:
  CHorizontalSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos, int32 iMaxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                    const int32 style = kLeft)
      : CSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset,
                (style & ~kVertical) | kHorizontal) {}
};

}  // namespace VSTGUI
