// The editor's pan slider.

#include "gui/toolkit/KvHorSlider.h"

#include <algorithm>
#include <cstdio>

// Adds a value filter, a focus rule for the wheel and its own painting to the library's horizontal
// slider. setValue drops what the throttle refuses, and onKeyDown offers each key to the Tab
// handling before the base class sees it. draw picks the track colour by asking the frame who has
// the focus, so the two focus handlers only need to mark the slider dirty.
CKvHorSlider::CKvHorSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos,
                           int32 iMaxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                           bool groove, int32 style)
    : CHorizontalSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, style),
      groove(groove) {}

void CKvHorSlider::SetColours(const CColor& newFace, const CColor& newFocusFace) {
  face = newFace;
  focusFace = newFocusFace;
  // The shades follow the normal face, not the focus face, so they stay the same when the focus
  // changes.
  shades.Derive(face);
}

void CKvHorSlider::SetTab(IKvTabCallback* callback, int group, unsigned index) {
  tabCallback = callback;
  tabGroup = group;
  tabIndex = index;
}

std::string CKvHorSlider::PanText(float value) {
  // Clamping first keeps the cast defined for huge values. The cast cuts toward zero: -30.6 reads
  // "30% left", and anything between -1 and 1 reads "center".
  const int v = static_cast<int>(std::clamp(value, -1e9f, 1e9f));
  if (v == 0) return "center";
  char text[32];
  if (v < 0)
    std::snprintf(text, sizeof text, "%d%% left", -v);
  else
    std::snprintf(text, sizeof text, "%d%% right", v);
  return text;
}

void CKvHorSlider::setValue(float value) {
  if (throttle.Accept(value, getMin(), getMax())) CHorizontalSlider::setValue(value);
}

bool CKvHorSlider::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  const CFrame* f = getFrame();
  if (!f || f->getFocusView() != this) return false;
  return CHorizontalSlider::onWheel(where, distance, buttons);
}

int32 CKvHorSlider::onKeyDown(VstKeyCode& keyCode) {
  if (const int32 r = controlfaces::SliderTabKeys(this, keyCode, tabCallback, tabGroup, tabIndex)) return r;
  return CHorizontalSlider::onKeyDown(keyCode);
}

void CKvHorSlider::takeFocus() {
  setDirty(true);
}

void CKvHorSlider::looseFocus() {
  setDirty(true);
}

void CKvHorSlider::draw(CDrawContext* context) {
  if (!context) return;
  const CFrame* f = getFrame();
  const bool focused = f && f->getFocusView() == this;
  controlfaces::DrawTrack(context, size, shades.face07, focused ? focusFace : face);
  if (groove)
    controlfaces::DrawGroove(context, CRect(size.left + 5, size.top + 9, size.left + 59, size.top + 12),
                             CRect(size.left + 6, size.top + 10, size.left + 58, size.top + 11), shades);
  context->setFont(kNormalFontSmallest);
  context->setFontColor(kBlackCColor);
  context->drawString(PanText(getValue()).c_str(), CRect(size.left, size.top + 18, size.right, size.bottom),
                      kCenterText, true);
  // Runs last so that the handle lands on top of the track, groove and text.
  CHorizontalSlider::draw(context);
}
