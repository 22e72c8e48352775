#pragma once

// A rotary control: a background bitmap, an optional corona (an arc up to the value) and a handle
// (a bitmap, a line, or a small circle with kHandleCircleDrawing) at the value's angle. The angle
// runs clockwise from the start angle over the range angle (radians; 135 degrees and 270 degrees
// by default, so the range spans the lower-left to the lower-right).
//
// Mouse: dragging up raises the value (200 px for the whole range; Shift drags finely).
// The wheel and the arrow keys step by the wheel increment like a slider.

#include "Color.h"
#include "Control.h"

namespace VSTGUI {

enum CKnobDrawStyle : int32 {
  kLegacyHandleLineDrawing = 0,
  kHandleCircleDrawing = 1 << 0,
  kCoronaDrawing = 1 << 1,
  kCoronaFromCenter = 1 << 2,
  kCoronaInverted = 1 << 3,
  kSkipHandleDrawing = 1 << 7
};

class CKnob : public CControl {
 public:
  CKnob(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background, CBitmap* handle,
        const CPoint& offset = CPoint(0, 0), int32 drawStyle = kLegacyHandleLineDrawing);
  ~CKnob() override;

  void draw(CDrawContext* context) override;
  virtual void drawHandle(CDrawContext* context);
  virtual void drawCorona(CDrawContext* context);
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  using CControl::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  int32 onKeyDown(VstKeyCode& keyCode) override;

  // The handle's point for the current value (view coordinates).
  virtual void valueToPoint(CPoint& point) const;

  void setStartAngle(float radians) { startAngle = radians; }
  float getStartAngle() const { return startAngle; }
  void setRangeAngle(float radians) { rangeAngle = radians; }
  float getRangeAngle() const { return rangeAngle; }
  void setInsetValue(CCoord inset) { insetValue = inset; }
  CCoord getInsetValue() const { return insetValue; }
  void setHandleLineWidth(CCoord width) { handleLineWidth = width; }
  CCoord getHandleLineWidth() const { return handleLineWidth; }
  void setColorHandle(const CColor& color) { colorHandle = color; }
  CColor getColorHandle() const { return colorHandle; }
  void setColorShadowHandle(const CColor& color) { colorShadowHandle = color; }
  CColor getColorShadowHandle() const { return colorShadowHandle; }
  void setCoronaColor(const CColor& color) { coronaColor = color; }
  CColor getCoronaColor() const { return coronaColor; }
  void setCoronaInset(CCoord inset) { coronaInset = inset; }
  CCoord getCoronaInset() const { return coronaInset; }
  void setDrawStyle(int32 style) { drawStyle = style; }
  int32 getDrawStyle() const { return drawStyle; }
  void setHandleBitmap(CBitmap* bitmap);
  CBitmap* getHandleBitmap() const { return handle; }
  void setZoomFactor(float factor) { zoomFactor = factor > 0 ? factor : 1.f; }
  float getZoomFactor() const { return zoomFactor; }

 private:
  CBitmap* handle = nullptr;
  CPoint offset;
  int32 drawStyle;
  float startAngle;
  float rangeAngle;
  CCoord insetValue = 3;
  CCoord handleLineWidth = 1;
  CCoord coronaInset = 0;
  CColor colorHandle = kWhiteCColor;
  CColor colorShadowHandle = kGreyCColor;
  CColor coronaColor = kWhiteCColor;
  float zoomFactor = 10.f;
  float dragStartValue = 0;
  CCoord dragStartY = 0;
  bool dragFine = false;
};

}  // namespace VSTGUI
