// The rounded background panel.

#include "gui/toolkit/KvBack.h"

#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {
// Shades of the panel's two fills, as single-precision constants.
constexpr double kRaisedRingShade = 1.2000000476837158;
constexpr double kFlatRingShade = 0.5;
constexpr double kRaisedFaceShade = -0.8999999761581421;
constexpr double kFlatFaceShade = 0.949999988079071;
}  // namespace

CKvBack::CKvBack(const CRect& rect, double radius, bool raised)
    : CView(rect), m_highlightColour(SkinWhite), m_radius(radius), m_raised(raised) {}

void CKvBack::SetColour(const CColor& colour, double shade) {
  m_faceColour = colour;
  // Any negative shade picks the default for the panel's style, while 0 is a real value and is
  // passed on. The ring colour is worked out here and stored, so draw does not scale it again.
  if (shade < 0) shade = m_raised ? 0.7 : 0.2;
  m_ringColour = ScaleColour(colour, shade);
}

void CKvBack::SetHighlight(bool highlight) {
  m_highlighted = highlight;
  setDirty(true);
}

void CKvBack::SetHidden(bool hidden) {
  m_hidden = hidden;
  setDirty(true);
}

// The ring fills the whole rectangle and the face is painted over it one pixel in, so the order
// matters: what stays uncovered is the border. The face's corners tighten with it, a radius of 2
// becoming 1.8. A highlight replaces the face colour and leaves the ring as it is.
void CKvBack::draw(CDrawContext* context) {
  if (!context || m_hidden) return;
  const CRect& r = getViewSize();
  FillGradientRoundRect(context, r, m_radius, m_ringColour, m_raised ? kRaisedRingShade : kFlatRingShade,
                        false);
  CRect inner = r;
  inner.inset(1, 1);
  if (m_highlighted)
    FillGradientRoundRect(context, inner, m_radius * 0.9, m_highlightColour, 1.0, false);
  else
    FillGradientRoundRect(context, inner, m_radius * 0.9, m_faceColour,
                          m_raised ? kRaisedFaceShade : kFlatFaceShade, false);
  setDirty(false);
}

CKvBack* MakeBackPanel(const CColor& colour, const CRect& rect) {
  auto* back = new CKvBack(rect, 2, false);
  back->setDimWhenDisabled(false);
  back->SetColour(colour);
  back->setMouseEnabled(false);
  back->setMouseableArea(CRect());
  return back;
}
