#pragma once

// The editor's knob: the toolkit knob with a second background shown while it has the focus, a
// square handle of three shaded layers (for the circle-handle style without a handle bitmap), a
// throttle of one value per 50 ms on setValue, and the wheel only while focused.

#include "gui/toolkit/KvGuiElem.h"
#include "gui/toolkit/ValueThrottle.h"
#include "platform/view/Vstgui.h"

class CKvKnob : public CKnob, public CKvGuiElem {
 public:
  CKvKnob(const CRect& size, CControlListener* listener, int32 tag, CBitmap* background,
          CBitmap* focusBackground, CBitmap* handle, const CPoint& offset = CPoint(0, 0),
          int32 drawStyle = kLegacyHandleLineDrawing);
  ~CKvKnob() override;

  bool IsFocused() const { return focused; }

  // Throttled: an in-range value within 50 ms of the last one taken is dropped.
  void setValue(float value) override;
  void drawHandle(CDrawContext* context) override;
  using CKnob::onWheel;
  bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
  void takeFocus() override;
  void looseFocus() override;

 private:
  bool focused = false;
  CValueThrottle throttle{0.05};
  SharedPointer<CBitmap> plainBackground;
  SharedPointer<CBitmap> focusBackground;
};
