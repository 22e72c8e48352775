// The editor's fader.

#include "gui/toolkit/KvVertSlider.h"

#include <cmath>
#include <cstdio>

#include "gui/toolkit/FaderTaper.h"

namespace {
// The dB scale's labels, placed along the fader taper.
constexpr float kDbLabels[] = {12, 6, 0, -5, -10, -20, -30, -40, -70, -100};
}  // namespace

CKvVertSlider::CKvVertSlider(const CRect& size, CControlListener* listener, int32 tag, int32 iMinPos,
                             int32 iMaxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                             bool groove, int32 style)
    : CVerticalSlider(size, listener, tag, iMinPos, iMaxPos, handle, background, offset, style | kVertical),
      groove(groove) {}

void CKvVertSlider::SetColours(const CColor& newFace, const CColor& newFocusFace) {
  face = newFace;
  focusFace = newFocusFace;
  // The shades come from the normal face alone; the focus face replaces only the inner fill passed
  // to DrawTrack.
  shades.Derive(face);
}

void CKvVertSlider::SetScale(int count, float top, float stepValue, bool withDecimals) {
  markCount = count;
  topValue = top;
  step = stepValue;
  decimals = withDecimals;
}

unsigned CKvVertSlider::SetTabPos(int group, unsigned index) {
  tabGroup = group;
  tabIndex = index;
  return index + 1;
}

bool CKvVertSlider::GetTabPos(int* group, unsigned* index) {
  if (group) *group = tabGroup;
  if (index) *index = tabIndex;
  return true;
}

void CKvVertSlider::SetTabCallback(IKvTabCallback* callback) {
  tabCallback = callback;
}

void CKvVertSlider::Activate(int, unsigned, bool focus) {
  if (CFrame* f = getFrame(); focus && f) f->setFocusView(this);
}

void CKvVertSlider::setValue(float value) {
  // A value the throttle refuses is dropped, not queued: the slider keeps its previous value until
  // another call is accepted.
  if (throttle.Accept(value, getMin(), getMax())) CVerticalSlider::setValue(value);
}

bool CKvVertSlider::hasFocus() const {
  const CFrame* f = getFrame();
  return f && f->getFocusView() == this;
}

bool CKvVertSlider::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  // Returning false reports the wheel as unused, so turning it over an unfocused fader does not
  // change the value.
  if (!hasFocus()) return false;
  return CVerticalSlider::onWheel(where, distance, buttons);
}

int32 CKvVertSlider::onKeyDown(VstKeyCode& keyCode) {
  // Any result other than zero means the key is dealt with here; zero passes it on to the slider.
  if (const int32 r = controlfaces::SliderTabKeys(this, keyCode, tabCallback, tabGroup, tabIndex)) return r;
  return CVerticalSlider::onKeyDown(keyCode);
}

void CKvVertSlider::takeFocus() {
  // The redraw is needed because drawFace picks its inner colour by the focus.
  setDirty(true);
}

void CKvVertSlider::looseFocus() {
  setSingleEdit(false);
  setDirty(true);
}

void CKvVertSlider::draw(CDrawContext* context) {
  if (!context) return;
  if (context->getGlobalAlpha() == 1.f) {
    drawFace(context);
    setDirty(false);
    return;
  }
  // Dimmed: compose the face at full strength, then lay it down at the context's alpha, so
  // overlapping parts do not show through each other.
  CRect clip;
  context->getClipRect(clip);
  // Cuts the clip down to the fader, so the layer is only as large as the part that will be seen.
  clip.bound(size);
  auto layer = owned(COffscreenContext::create(getFrame(), clip.getWidth(), clip.getHeight()));
  if (!layer)
    layer = owned(COffscreenContext::create(clip.getWidth(), clip.getHeight(), context->getScaleFactor()));
  if (layer) {
    {
      // Moves the clip's corner to the layer's origin: with clip.left at 200, x = 205 lands at 5.
      // drawFace can then keep using the view's coordinates.
      CDrawContext::Transform shift(*layer, CGraphicsTransform().translate(-clip.left, -clip.top));
      drawFace(layer);
    }
    context->drawBitmap(layer->getBitmap(), clip);
  }
  setDirty(false);
}

void CKvVertSlider::drawFace(CDrawContext* context) {
  const CColor& inner = hasFocus() ? focusFace : face;
  // Both flags count, and suppression wins. Since markSuppressed starts as true, enabling the mark
  // alone shows no ring.
  const bool ring = markEnabled && !markSuppressed;
  controlfaces::DrawTrack(context, size, shades.face07, inner, ring ? &markColour : nullptr);
  if (groove)
    controlfaces::DrawGroove(context, CRect(size.left + 24, size.top + 7, size.left + 30, size.bottom - 7),
                             CRect(size.left + 25, size.top + 8, size.left + 27, size.bottom - 10), shades);
  if (markCount != 0) {
    context->setFont(kNormalFontSmallest);
    context->setFontColor(kBlackCColor);
    auto label = [&](float value, double offset) {
      char text[32];
      // Values closer to zero than 0.1 are printed without a decimal: 2.5 gives "2.5", but 0 gives
      // "0".
      const bool oneDecimal = decimals && !(std::fabs(value) < 0.1f);
      std::snprintf(text, sizeof text, oneDecimal ? "%.1f" : "%.0f", static_cast<double>(value));
      const CCoord top = size.top + 7 + offset;
      context->drawString(text, CRect(size.left, top, size.left + 18, top + 9), kRightText, true);
    };
    if (dbScale) {
      // Here markCount only switches the scale on; topValue and step are not used, while the
      // decimals setting still applies.
      for (float db : kDbLabels) label(db, FaderDbToPos(db));
    } else {
      // There is one label more than markCount, as both ends get one. A height of 242 with 10
      // marks gives (242 - 22) / 10 = 22 px; with topValue 12 and step -3, label 3 reads 3 and
      // lies 66 px below the first.
      const float spacing = static_cast<float>(getHeight() - 22) / static_cast<float>(markCount);
      for (int i = 0; i <= markCount; ++i)
        label(topValue + static_cast<float>(i) * step, static_cast<float>(i) * spacing);
    }
  }
  // Comes last so that the handle lies over the track, groove and labels.
  CVerticalSlider::draw(context);
}
