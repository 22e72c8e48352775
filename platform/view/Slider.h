#pragma once

// A slider: a handle bitmap moving along a track. The handle's top-left corner travels from
// iMinPos to iMaxPos less the handle's own length (pixels from the view's edge plus the handle
// offset), so the handle stays inside [iMinPos, iMaxPos]. Vertical sliders (kVertical) put the
// minimum at the bottom with kBottom and at the top with kTop; horizontal ones at the left with
// kLeft and at the right with kRight.
//
// Mouse: in touch mode only a press on the handle moves it, by the drag; in free-click mode a
// press elsewhere first centres the handle on the mouse. Shift drags finely (the zoom factor).
// The wheel and the arrow keys step by the wheel increment (a tenth of it with Shift), each step
// inside its own begin/end edit. Every user change carries the single-edit flag from Alt.

#include "Control.h"

namespace VSTGUI {

enum CSliderMode { kTouchMode = 0, kRelativeTouchMode, kFreeClickMode };

class CSlider : public CControl {
 public:
  CSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos, int32 iMaxPos,
          CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
          const int32 style = kLeft | kHorizontal);
  ~CSlider() override;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  using CControl::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;

  // Where the handle's top-left corner sits relative to the view (added to the travel).
  void setOffsetHandle(const CPoint& offset);
  CPoint getOffsetHandle() const { return offsetHandle; }
  // Where the background bitmap is read from.
  void setOffset(const CPoint& newOffset) { offset = newOffset; }
  CPoint getOffset() const { return offset; }
  void setHandle(CBitmap* handle);
  CBitmap* getHandle() const { return handle; }
  void setSliderMode(CSliderMode newMode) { mode = newMode; }
  CSliderMode getSliderMode() const { return mode; }
  void setZoomFactor(float factor) { zoomFactor = factor > 0 ? factor : 1.f; }
  float getZoomFactor() const { return zoomFactor; }
  void setStyle(int32 newStyle) { style = newStyle; }
  int32 getStyle() const { return style; }
  void setMinPos(int32 newMinPos) { minPos = newMinPos; }
  void setMaxPos(int32 newMaxPos) { maxPos = newMaxPos; }

  // The handle's rectangle for the current value.
  CRect getHandleRect() const;

 protected:
  bool isHorizontal() const { return (style & kHorizontal) != 0; }
  // Whether the value grows against the axis (upwards, or to the left).
  bool isInverse() const { return isHorizontal() ? (style & kRight) != 0 : (style & kTop) == 0; }
  CCoord handleLength() const;
  CCoord travel() const;

 private:
  CBitmap* handle = nullptr;
  CPoint offset;
  CPoint offsetHandle;
  int32 minPos;
  int32 maxPos;
  int32 style;
  CSliderMode mode = kFreeClickMode;
  float zoomFactor = 10.f;
  // Drag state: the normalized value and the mouse coordinate where the drag (or fine drag) began.
  float dragStartValue = 0;
  CCoord dragStartCoord = 0;
  bool dragFine = false;
};

}  // namespace VSTGUI
