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

  // Every part drawn lies inside the bar: a clip that holds the bar already needs no change
  // (which would cost a new clip on the surface for every bar).
  CRect clip;
  context->getClipRect(clip);
  const bool ownClip = CRect(clip).bound(r) != r;
  if (ownClip) context->setClipRect(r);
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
  } else if (!m_horizontal) {
    // Only the pixels that change: both pictures lie from the bar's top, so a part of either is
    // the same as that part of a whole one.
    const float was = m_drawnExtent, peakWas = m_drawnPeakExtent;
    auto part = [&](CBitmap* bitmap, float from, float to) {
      if (from < to) bitmap->draw(context, CRect(r.left, r.top + from, r.right, r.top + to), CPoint(0, from));
    };
    part(m_lit, t, was);         // a rise lights what was unlit
    part(m_background, was, t);  // a fall darkens what was lit
    // The old marker goes where the bar is unlit now (the new one is drawn below).
    if (peakWas < was && peakWas != f) part(m_background, peakWas, std::min(peakWas + 2, t));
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
      m_lit->draw(context, CRect(r.right - f, r.top, r.right - f + 2, r.bottom).bound(r), CPoint(length - f, 0));
    else
      m_lit->draw(context, CRect(r.left, r.top + f, r.right, r.top + f + 2).bound(r), CPoint(0, f));
  }
  m_drawnPeakExtent = f;
  setDirty(false);
  if (ownClip) context->setClipRect(clip);
  return r;
}
