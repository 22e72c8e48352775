// The compact meter array.

#include "gui/toolkit/KvPpmMulti.h"

#include <algorithm>
#include <cmath>

#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/PpmScale.h"

namespace {
constexpr float kMeterHeight = 24;
}

CKvPpmMulti::CKvPpmMulti(const CRect& rect, CFrame* frame, CKvBitmaps* editor)
    : CView(rect),
      m_editor(editor),
      m_frame(frame),
      m_lit(editor ? editor->BmpMeterTLit.get() : nullptr),
      m_background(editor ? editor->BmpMeterTDim.get() : nullptr),
      m_fullScale(PpmDbToPos(-73.f)) {}

void CKvPpmMulti::draw(CDrawContext* context) {
  DrawMeters(context, true);
}

float CKvPpmMulti::ExtentOf(unsigned i) const {
  return std::min(kMeterHeight, std::trunc(PpmDbToPos(m_levels[i]) / m_fullScale * kMeterHeight + 0.5f));
}

void CKvPpmMulti::DrawOne(CDrawContext* context, const CRect& r, unsigned i, float v, bool force,
                          bool& drewAny, CRect& clip) {
  float& drawn = m_drawn[i];
  if (v == drawn && !force) return;
  if (!drewAny) {
    context->getClipRect(clip);
    context->setClipRect(r);
    drewAny = true;
  }
  // Blocks of 16 columns 1 px apart, rows of blocks 25 px apart.
  const unsigned perRow = 16 * m_blocksPerRow;
  const unsigned column = i % perRow;
  const double x = r.left + column + column / 16, y = r.top + (i / perRow) * (kMeterHeight + 1);
  const CRect litPart(x, y + v, x + 1, y + kMeterHeight), unlitPart(x, y, x + 1, y + v);
  if (force || v < drawn) m_lit->draw(context, litPart, CPoint(0, v));
  if (force || v > drawn) m_background->draw(context, unlitPart);
  drawn = v;
}

CRect CKvPpmMulti::DrawMeters(CDrawContext* context, bool force) {
  if (!context || !m_lit || !m_background || !m_levels || m_count == 0) return CRect();
  const CRect r = getViewSize();
  // Up to the next whole block; the meters past the count are drawn empty and their levels
  // never read.
  const unsigned shown = (m_count + 15) / 16 * 16;
  bool drewAny = false;
  CRect clip;
  for (unsigned i = 0; i < shown; ++i)
    DrawOne(context, r, i, i < m_count ? ExtentOf(i) : kMeterHeight, force, drewAny, clip);
  if (!drewAny) return CRect();
  setDirty(false);
  context->setClipRect(clip);
  return r;
}

CRect CKvPpmMulti::DrawListed(CDrawContext* context, const u16* meters, unsigned count) {
  if (!context || !m_lit || !m_background || !m_levels || m_count == 0 || !meters) return CRect();
  const CRect r = getViewSize();
  bool drewAny = false;
  CRect clip;
  for (unsigned k = 0; k < count; ++k)
    if (meters[k] < m_count) DrawOne(context, r, meters[k], ExtentOf(meters[k]), false, drewAny, clip);
  if (!drewAny) return CRect();
  setDirty(false);
  context->setClipRect(clip);
  return r;
}
