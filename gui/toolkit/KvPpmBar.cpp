// A single level meter bar.

#include "gui/toolkit/KvPpmBar.h"

#include <algorithm>
#include <cmath>

#include "gui/toolkit/PpmScale.h"

CKvPpmBar::CKvPpmBar(const CRect& rect, CBitmap* lit, CBitmap* background, bool horizontal)
    : CView(rect),
      m_fullScale(PpmDbToPos(-73.f)),
      m_lit(lit),
      m_background(background),
      m_horizontal(horizontal) {}

void CKvPpmBar::SetLevel(float level, float peak) {
  m_level = level;
  m_peak = peak;
}

float CKvPpmBar::Extent(float level, float length) const {
  const float e = 2.f * std::trunc(PpmDbToPos(level) / m_fullScale * length * 0.5f + 0.5f);
  return std::min(e, length);
}

void CKvPpmBar::draw(CDrawContext* context) {
  DrawLevels(context, true);
}

CRect CKvPpmBar::DrawLevels(CDrawContext* context, bool force) {
  if (!context || !m_lit || !m_background) return CRect();
  const CRect r = getViewSize();
  const float length = static_cast<float>(m_horizontal ? r.getWidth() : r.getHeight());
  const float t = Extent(m_level, length);
  const float f = Extent(m_peak, length);
  if (t == m_drawnExtent && f == m_drawnPeakExtent && !force) return CRect();

  CRect clip;
  context->getClipRect(clip);
  context->setClipRect(r);
  CRect lit, unlit;
  CPoint litOffset;
  if (m_horizontal) {
    lit = CRect(r.left, r.top, r.right - t, r.bottom);
    unlit = CRect(r.right - t, r.top, r.right, r.bottom);
  } else {
    lit = CRect(r.left, r.top + t, r.right, r.bottom);
    unlit = CRect(r.left, r.top, r.right, r.top + t);
    litOffset = CPoint(0, t);
  }
  if (force) {
    m_lit->draw(context, lit, litOffset);
    m_background->draw(context, unlit);
  } else {
    if (t < m_drawnExtent) m_lit->draw(context, lit, litOffset);
    // A fall, or a moved peak, repaints the unlit part (which also erases an old marker).
    if (t > m_drawnExtent || f != m_drawnPeakExtent) m_background->draw(context, unlit);
  }
  m_drawnExtent = t;
  if (f < t) {
    // The marker shows the lit bar's pixels at its own place, in both directions, so it takes
    // the colour of the zone it is in.
    if (m_horizontal)
      m_lit->draw(context, CRect(r.right - f, r.top, r.right - f + 2, r.bottom), CPoint(length - f, 0));
    else
      m_lit->draw(context, CRect(r.left, r.top + f, r.right, r.top + f + 2), CPoint(0, f));
  }
  m_drawnPeakExtent = f;
  setDirty(false);
  context->setClipRect(clip);
  return r;
}
