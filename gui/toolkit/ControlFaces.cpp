// Faces and keys shared by the editor's controls.

#include "gui/toolkit/ControlFaces.h"

#include "gui/toolkit/DrawPrimitives.h"

namespace controlfaces {

namespace {
// Paints slider faces by stacking gradient fills of shrinking rectangles, and handles the sliders'
// focus keys. The positive factor scales a fill's bottom-right end by 1.2, so the shape looks
// raised; the negative one scales its top-left end by 0.9, so it looks sunk. DrawGroove takes the
// shades that SShades::Derive has prepared.
constexpr double kRaise = 1.2000000476837158;
constexpr double kSink = -0.8999999761581421;
}  // namespace

void SShades::Derive(const CColor& face) {
  // Only the first shade takes the face's alpha; the darker two keep their own.
  face07 = ScaleColourSingle(face, 0.7f);
  face05 = WithAlpha(ScaleColourSingle(face, 0.5f), face05.alpha);
  face03 = WithAlpha(ScaleColourSingle(face, 0.3f), face03.alpha);
}

void DrawTrack(CDrawContext* context, const CRect& rect, const CColor& face07, const CColor& inner,
               const CColor* ring) {
  // The next fill starts 0.7 px further in, so this one stays visible as a thin rim.
  FillGradientRoundRect(context, rect, 2, face07, kRaise, false);
  CRect in(rect);
  in.inset(0.7, 0.7);
  if (ring) {
    FillGradientRoundRect(context, in, 1.8, *ring, kSink, false);
    in.inset(2, 2);
  }
  FillGradientRoundRect(context, in, 1.8, inner, kSink, false);
}

void DrawGroove(CDrawContext* context, const CRect& slot, const CRect& bar, const SShades& shades) {
  FillGradientRoundRect(context, slot, 1.8, shades.face03, kRaise, false);
  CRect in(slot);
  in.inset(1, 1);
  FillGradientRoundRect(context, in, 1.2599999666213988, shades.face05, kSink, false);
  context->setFillColor(kBlackCColor);
  context->drawRect(bar, kDrawFilled);
}

int32 SliderTabKeys(CView* view, const VstKeyCode& key, IKvTabCallback* callback, int group, unsigned index) {
  if (key.virt == VKEY_TAB && callback) {
    callback->OnTab(group, index, key.modifier == MODIFIER_SHIFT);
    return 1;
  }
  // Tab gets this far only without a callback and is then treated like Escape.
  if (key.virt != VKEY_TAB && key.virt != VKEY_ESCAPE) return 0;
  CFrame* frame = view->getFrame();
  if (!frame) return -1;
  frame->setFocusView(nullptr);
  return 1;
}

}  // namespace controlfaces
