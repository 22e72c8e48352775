// The two-colour indicator.

#include "gui/toolkit/KvLed.h"

#include "gui/toolkit/DrawPrimitives.h"

// Paints the whole rectangle in the ring colour, then a copy inset by one pixel on top, so the
// uncovered edge forms the ring; a value of exactly 0.5 counts as off.
CKvLed::CKvLed(const CRect& size, int32 tag) : CControl(size, nullptr, tag) {}

void CKvLed::SetColours(const CColor& on, const CColor& off, const CColor& ring) {
  onColour = on;
  offColour = off;
  ringColour = ring;
  setDirty(true);
}

void CKvLed::draw(CDrawContext* context) {
  if (!context) return;
  FillGradientRoundRect(context, size, 0, ringColour, 1.0, false);
  CRect inner(size);
  inner.inset(1, 1);
  FillGradientRoundRect(context, inner, 0, getValue() > 0.5f ? onColour : offColour, 1.0, false);
  setDirty(false);
}
