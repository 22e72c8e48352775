// The view group of a compact meter array.

#include "gui/toolkit/KvPpmMultiGrp.h"

#include <algorithm>

CKvPpmMultiGrp::CKvPpmMultiGrp(const CRect& rect, CFrame* frame, CKvBitmaps* editor, unsigned blocksPerRow)
    : CViewGroup(frame), m_editor(editor) {
  m_origin = rect.getTopLeft();
  m_right = rect.right;
  m_bottom = rect.bottom;
  m_meters = new CKvPpmMulti(CRect(m_origin, CPoint(0, 0)), frame, editor);
  m_meters->SetBlocksPerRow(blocksPerRow);
  AddView(m_meters, CPoint(0, 0), false, true);
  m_meters->forget();  // the member table holds it
}

void CKvPpmMultiGrp::SetLevels(unsigned count, const float* levels) {
  SetLevels(count, levels, nullptr, 0);
}

void CKvPpmMultiGrp::SetLevels(unsigned count, const float* levels, const u16* changed,
                               unsigned changedCount) {
  if (!m_meters || !levels) return;
  m_meters->SetLevels(levels);
  const unsigned n = std::min(count, CKvPpmMulti::kMaxMeters);
  bool resized = false;
  if (n != m_meters->GetCount()) {
    m_meters->SetCount(n);
    const unsigned perRow = m_meters->GetBlocksPerRow();
    const unsigned blocks = n == 0 ? 0 : (n - 1) / 16 + 1;
    const unsigned m = std::min(blocks, perRow);
    const double width = m == 0 ? 0 : 16.0 * m + (m - 1);
    const unsigned rows = n == 0 ? 0 : (n - 1) / (16 * perRow) + 1;
    const double height = rows == 0 ? 0 : 24.0 * rows + (rows - 1);
    const CPoint topLeft = m_meters->getViewSize().getTopLeft();
    m_meters->setViewSize(CRect(topLeft, CPoint(width, height)), true);
    m_meters->setMouseableArea(CRect());
    resized = true;
  }
  // Drawn at once, but only while the array is on the frame: an array that is not shown must not
  // paint over what lies there.
  if (!m_frame || !OnFrame(m_meters)) {
    m_undrawn = true;
    return;
  }
  CDrawContext* context = m_frame->getBackBuffer();
  // Outside the area the back buffer holds (a window's back buffer holds what it shows) nothing
  // would show: the paint that scrolls the array into view draws it whole.
  if (context && !m_meters->getViewSize().rectOverlap(context->getSurfaceRect())) {
    m_undrawn = true;
    return;
  }
  if (changed && !resized && !m_undrawn)
    m_meters->DrawListed(context, changed, changedCount);
  else
    m_meters->DrawMeters(context, resized);
  m_undrawn = context == nullptr;
}

bool CKvPpmMultiGrp::DrawsListed(unsigned count) const {
  if (!m_meters || m_undrawn || std::min(count, CKvPpmMulti::kMaxMeters) != m_meters->GetCount() ||
      !m_frame || !OnFrame(m_meters))
    return false;
  const CDrawContext* context = m_frame->getBackBuffer();
  return context && m_meters->getViewSize().rectOverlap(context->getSurfaceRect());
}

void CKvPpmMultiGrp::SetMeterOffset(const CPoint& offset) {
  if (m_editor && m_frame) SetViewOffset(m_meters, offset);
}

void CKvPpmMultiGrp::SetAvailable(bool shown) {
  SGroupMember* entry = FindViewEntry(m_meters);
  if (!entry || entry->shown == shown) return;
  entry->shown = shown;
  SetVisible(m_visible);
}

bool CKvPpmMultiGrp::GetSize(CRect& rect) {
  if (!m_meters) return false;
  rect = CRect(0, 0, m_meters->getWidth(), m_meters->getHeight());
  return true;
}

void CKvPpmMultiGrp::Arrange(bool) {}
