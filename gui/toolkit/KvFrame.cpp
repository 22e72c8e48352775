// The framed panel.

#include "gui/toolkit/KvFrame.h"

#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

// Paints a see-through border by filling four edge strips with one vertical gradient, while the
// face colour, second width and highlight are only stored for derived panels.
CKvFrame::CKvFrame(const CRect& rect, double borderWidth, double secondWidth)
    : CView(rect), m_borderWidth(borderWidth), m_secondWidth(secondWidth), m_frameColour(SkinWhite) {}

void CKvFrame::SetHighlight(bool highlight) {
  m_highlighted = highlight;
  setDirty(true);
}

void CKvFrame::draw(CDrawContext* context) {
  if (!context) return;
  const CRect& r = getViewSize();
  const double b = m_borderWidth;
  const CRect strips[4] = {
      CRect(r.left, r.top, r.right, r.top + b),        // top
      CRect(r.left, r.bottom - b, r.right, r.bottom),  // bottom
      CRect(r.left, r.top, r.left + b, r.bottom),      // left
      CRect(r.right - b, r.top, r.right, r.bottom),    // right
  };
  auto path = owned(context->createGraphicsPath());
  for (const CRect& s : strips) path->addRect(s);
  const CColor start = WithAlpha(m_frameColour, 127);
  const CColor end = WithAlpha(ScaleColourSingle(m_frameColour, 0.25f), 127);
  auto gradient = owned(CGradient::create(0, 1, start, end));
  context->setDrawMode(kAntiAliasing);
  // The strips overlap in the corners. Filling them as one path without the even-odd rule blends
  // each corner once; separate fills would make the corners denser, and even-odd would leave holes
  // there.
  context->fillLinearGradient(path, *gradient, r.getTopLeft(), r.getBottomLeft(), false, nullptr);
  for (const CRect& s : strips) invalidRect(s);
  setDirty(false);
}
