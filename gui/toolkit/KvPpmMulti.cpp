// The compact meter array.

#include "gui/toolkit/KvPpmMulti.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/PpmScale.h"

namespace {
constexpr float kMeterHeight = 24;
// The widest row of blocks: 8 blocks of 16 columns, 1 px apart.
constexpr CCoord kRowWidth = 8 * 16 + 7;
// The keys under which the arrays keep their row bitmaps in the skin's cache.
constexpr std::uint32_t kLitRowKey = 0x4D54524C, kUnlitRowKey = 0x4D545244;

// A row of the thin meter bitmap side by side, as wide as the widest row of blocks, kept in the
// skin's cache; null when it cannot be made, or when the bitmap's scale would not copy its pixels
// unchanged.
CBitmap* RowBitmap(CKvBitmaps* skin, CFrame* frame, CBitmap* bar, std::uint32_t key) {
  if (!skin || !frame || !bar) return nullptr;
  const double scale = bar->getScaleFactor();
  if (bar->getWidth() != 1 || std::floor(scale) != scale || frame->getScaleFactor() != scale) return nullptr;
  SharedPointer<CBitmap>& row = skin->BmpCache[1][key];
  if (!row || row->getScaleFactor() != scale || row->getHeight() != bar->getHeight()) {
    row = nullptr;
    auto context = owned(COffscreenContext::create(frame, kRowWidth, bar->getHeight()));
    if (!context) return nullptr;
    for (CCoord x = 0; x < kRowWidth; ++x) bar->draw(context.get(), CRect(x, 0, x + 1, bar->getHeight()));
    row = context->getBitmap();
  }
  return row.get();
}
}  // namespace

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

// The bars of one drawing, gathered per row of blocks: the lit and the unlit parts of a row are
// each copied in one pass from a row of the skin's thin bitmaps side by side (or bar by bar from
// the thin bitmaps themselves when no row bitmap can be made).
class CKvPpmMulti::CBatch {
 public:
  CBatch(CKvPpmMulti& array, CDrawContext* context)
      : m_array(array),
        m_context(context),
        m_litRow(RowBitmap(array.m_editor, array.m_frame, array.m_lit, kLitRowKey)),
        m_unlitRow(m_litRow ? RowBitmap(array.m_editor, array.m_frame, array.m_background, kUnlitRowKey) : nullptr) {}
  ~CBatch() {
    Flush();
    if (m_clipped) m_context->setClipRect(m_clip);
  }
  bool DrewAny() const { return m_clipped; }

  // Meter i at extent v when it differs from what is shown (always with force).
  void Add(const CRect& r, unsigned i, float v, bool force) {
    float& drawn = m_array.m_drawn[i];
    if (v == drawn && !force) return;
    if (!m_clipped) {
      m_context->getClipRect(m_clip);
      m_context->setClipRect(r);
      m_clipped = true;
    }
    // Blocks of 16 columns 1 px apart, rows of blocks 25 px apart.
    const unsigned perRow = 16 * m_array.m_blocksPerRow;
    const unsigned row = i / perRow, column = i % perRow;
    if (row != m_row) {
      Flush();
      m_row = row;
      m_origin = CPoint(r.left, r.top + row * (kMeterHeight + 1));
    }
    const double x = r.left + column + column / 16, y = m_origin.y;
    if (force || v < drawn) m_lit[m_litCount++] = CRect(x, y + v, x + 1, y + kMeterHeight);
    if (force || v > drawn) m_unlit[m_unlitCount++] = CRect(x, y, x + 1, y + v);
    drawn = v;
  }

 private:
  void Flush() {
    if (m_litRow && m_unlitRow) {
      if (m_litCount) m_context->drawBitmapRects(m_litRow, m_lit, m_litCount, m_origin);
      if (m_unlitCount) m_context->drawBitmapRects(m_unlitRow, m_unlit, m_unlitCount, m_origin);
    } else {
      for (unsigned k = 0; k < m_litCount; ++k)
        m_array.m_lit->draw(m_context, m_lit[k], CPoint(0, m_lit[k].top - m_origin.y));
      for (unsigned k = 0; k < m_unlitCount; ++k) m_array.m_background->draw(m_context, m_unlit[k]);
    }
    m_litCount = m_unlitCount = 0;
  }

  CKvPpmMulti& m_array;
  CDrawContext* m_context;
  CBitmap* m_litRow;
  CBitmap* m_unlitRow;
  CRect m_clip;
  bool m_clipped = false;
  unsigned m_row = ~0u;
  CPoint m_origin;
  unsigned m_litCount = 0, m_unlitCount = 0;
  CRect m_lit[kMaxMeters];
  CRect m_unlit[kMaxMeters];
};

CRect CKvPpmMulti::DrawMeters(CDrawContext* context, bool force) {
  if (!context || !m_lit || !m_background || !m_levels || m_count == 0) return CRect();
  const CRect r = getViewSize();
  // Up to the next whole block; the meters past the count are drawn empty and their levels
  // never read.
  const unsigned shown = (m_count + 15) / 16 * 16;
  bool drewAny = false;
  {
    CBatch batch(*this, context);
    for (unsigned i = 0; i < shown; ++i) batch.Add(r, i, i < m_count ? ExtentOf(i) : kMeterHeight, force);
    drewAny = batch.DrewAny();
  }
  if (!drewAny) return CRect();
  setDirty(false);
  return r;
}

CRect CKvPpmMulti::DrawListed(CDrawContext* context, const u16* meters, unsigned count) {
  if (!context || !m_lit || !m_background || !m_levels || m_count == 0 || !meters) return CRect();
  const CRect r = getViewSize();
  bool drewAny = false;
  {
    CBatch batch(*this, context);
    for (unsigned k = 0; k < count; ++k)
      if (meters[k] < m_count) batch.Add(r, meters[k], ExtentOf(meters[k]), false);
    drewAny = batch.DrewAny();
  }
  if (!drewAny) return CRect();
  setDirty(false);
  return r;
}
