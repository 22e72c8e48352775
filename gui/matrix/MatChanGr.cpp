// The group-mark bands of the matrix detail pane.

#include "gui/matrix/MatChanGr.h"

#include <algorithm>
#include <cmath>

#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvBitmaps.h"

// Keeps a list of labelled, sized groups and paints them into one off-screen bitmap as large as
// the whole band; each draw then copies the part at the scroll offset into the view. SetCount
// comes first, as SetGroup ignores indexes past it. A new label or SetSize asks for a fresh
// bitmap, which the next draw makes; fonts and colours ask for none, so set them before that draw.
CMatChanGr::CMatChanGr(const CRect& rect, CKvBitmaps* skin, int kind)
    : CView(rect),
      m_skin(skin),
      m_kind(kind),
      m_font1(owned(new CFontDesc("Arial", 12))),
      m_font2(owned(new CFontDesc("Arial", 9))),
      m_colour1(skin ? skin->ColText : kBlackCColor),
      m_colour2(skin ? skin->ColAccent : kBlackCColor),
      m_content(rect) {
  setMouseEnabled(false);
}

CMatChanGr::~CMatChanGr() = default;

void CMatChanGr::SetCount(unsigned n) {
  m_groups.assign(n, SGroup{});
}

void CMatChanGr::SetGroup(unsigned g, int size, const char* label) {
  if (g >= m_groups.size()) return;
  m_groups[g].size = size;
  // A null label keeps the old text and requests no new bitmap; an empty string does replace the
  // text.
  if (!label) return;
  m_groups[g].label = label;
  m_needsRender = true;
  setDirty(true);
}

void CMatChanGr::SetFonts(CFontRef first, CFontRef second) {
  m_font1 = first;
  m_font2 = second;
}

void CMatChanGr::SetColours(const CColor& first, const CColor& second) {
  m_colour1 = first;
  m_colour2 = second;
}

void CMatChanGr::SetSize(const CRect& visible, const CRect& content) {
  setViewSize(visible, true);
  m_content = content;
  m_needsRender = true;
}

void CMatChanGr::ScrollTo(const CPoint& offset) {
  // Offsets are cut to whole cells, so 47 and 59 both become 40 and moving between them redraws
  // nothing.
  const double x = std::trunc(offset.x / kCell), y = std::trunc(offset.y / kCell);
  if (x == std::trunc(m_scroll.x / kCell) && y == std::trunc(m_scroll.y / kCell)) return;
  m_scroll = CPoint(kCell * x, kCell * y);
  setDirty(true);
}

void CMatChanGr::Render(CDrawContext*) {
  if (!m_skin || m_groups.empty() || !getFrame()) return;
  const CCoord w = std::max<CCoord>(1, m_content.getWidth()), h = std::max<CCoord>(1, m_content.getHeight());
  COffscreenContext* context = COffscreenContext::create(getFrame(), w, h);
  if (!context) return;
  context->beginDraw();
  context->setFont(m_font1);
  context->setFontColor(m_colour1);
  context->setSecondFont(m_font2);
  context->setSecondFontColor(m_colour2);
  CColor outer = m_skin->ColBase;
  outer.red = uint8_t(outer.red * 0.2);
  outer.green = uint8_t(outer.green * 0.2);
  outer.blue = uint8_t(outer.blue * 0.2);
  CCoord along = 0;
  for (const SGroup& g : m_groups) {
    const CCoord length = CCoord(g.size) * kCell;
    const CRect cell =
        m_kind == kHorizontal ? CRect(along, 0, along + length, h) : CRect(0, along, w, along + length);
    // Advanced ahead of the size test, by the group's own length, so cells follow each other
    // without gaps; a group of size 0 takes no room.
    along += length;
    if (g.size <= 0) continue;
    FillGradientRoundRect(context, cell, 1.8, outer, 0.5, false);
    CRect inner = cell;
    inner.inset(1, 1);
    FillGradientRoundRect(context, inner, 1.8, m_skin->ColMid, 0.95, false);
    if (g.label.empty()) continue;
    if (m_kind == kHorizontal)
      context->drawString(g.label.c_str(), inner, kCenterText, true);
    else
      DrawTextRotated(context, g.label.c_str(), inner, kCenterText, true, 90);
  }
  context->endDraw();
  // The shared pointer takes its reference before forget releases the context, so the bitmap
  // outlives it.
  m_bitmap = context->getBitmap();
  context->forget();
}

void CMatChanGr::draw(CDrawContext* context) {
  if (m_needsRender) Render(context);
  m_needsRender = false;
  if (context && m_bitmap) context->drawBitmap(m_bitmap, getViewSize(), m_scroll, 1.f);
  setDirty(false);
}
