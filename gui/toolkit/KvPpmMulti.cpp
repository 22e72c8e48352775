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

CRect CKvPpmMulti::DrawMeters(CDrawContext* context, bool force) {
  if (!context || !m_lit || !m_background || !m_levels || m_count == 0) return CRect();
  const CRect r = getViewSize();
  const unsigned perRow = 16 * m_blocksPerRow;
  // Up to the next whole block; the meters past the count are drawn empty and their levels
  // never read.
  const unsigned shown = (m_count + 15) / 16 * 16;
  double x = r.left, y = r.top;
  bool drewAny = false;
  CRect clip;
  for (unsigned i = 1; i <= shown; ++i) {
    float v = kMeterHeight;
    if (i <= m_count)
      v = std::min(kMeterHeight, std::trunc(PpmDbToPos(m_levels[i - 1]) / m_fullScale * kMeterHeight + 0.5f));
    float& drawn = m_drawn[i - 1];
    if (v != drawn || force) {
      if (!drewAny) {
        context->getClipRect(clip);
        context->setClipRect(r);
        drewAny = true;
      }
      const CRect litPart(x, y + v, x + 1, y + kMeterHeight), unlitPart(x, y, x + 1, y + v);
      if (force || v < drawn) m_lit->draw(context, litPart, CPoint(0, v));
      if (force || v > drawn) m_background->draw(context, unlitPart);
      drawn = v;
    }
    x += i % 16 == 0 ? 2 : 1;
    if (i % perRow == 0) {
      x = r.left;
      y += kMeterHeight + 1;
    }
  }
  if (!drewAny) return CRect();
  setDirty(false);
  context->setClipRect(clip);
  return r;
}
