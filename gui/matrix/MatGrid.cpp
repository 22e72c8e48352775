// The cross-point grid and its scrolling area.

#include "gui/matrix/MatGrid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "gui/toolkit/DrawNow.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvHorSlider.h"
#include "gui/toolkit/KvVertSlider.h"
#include "gui/toolkit/SkinColours.h"
#include "shared/Conversions.h"

// Shows a window of a unit's cross-point matrix and scrolls that window over the full lists.
// CMatrix compares the source code of each output with the input codes, keeps the result as one
// bit per visible cell and paints from those bits. A click becomes parameter writes to the unit;
// the picture follows when Refresh compares the lists with the bits again. CMatScroll owns the
// grid and adds a slider for each direction that doesn't fit. Slider moves and wheel turns both
// end in valueChanged, which sets the grid's first cell, refreshes it and then passes the pixel
// offset to the pane.
unsigned MatrixWindowSize(int setting) {
  switch (setting) {
    case 64:
    case 128:
    case 256:
      return static_cast<unsigned>(setting);
    // The 0 that VisibleCount passes when there is no host ends here, as does a setting such as
    // 100, so the window is then 32 cells.
    default:
      return 32;
  }
}

// An empty result covers null parameters, an unknown parameter and a failed read alike, so callers
// test for empty and leave the label out.
std::string GetParamText(IKvParams* params, u32 id, u32 key) {
  if (!params) return {};
  u32 row = 0;
  if (params->FindParam(id, key, &row) != 0) return {};
  float value = 0;
  std::wstring text;
  if (params->GetValue(row, &value, &text) != 0) return {};
  std::string utf8;
  // Text that the strict conversion rejects still gives a label through the lenient one.
  if (!CConversions::TryWideToUtf8(text, utf8)) return CConversions::WideToUtf8Lenient(text);
  return utf8;
}

// --- CMatrix -------------------------------------------------------------------------------------

const CColor CMatrix::kHoverColour = CColor(23, 138, 206, 80);

namespace {

// Capping at n keeps the window no larger than the list: 20 inputs with a setting of 64 give 20
// rows. SetFirst relies on this for its unsigned subtraction.
unsigned VisibleCount(unsigned n, IMatHost* host) {
  return std::min(n, MatrixWindowSize(host ? host->GetMatrixSetting() : 0));
}

// The back buffer to draw into at once, or null (no host yet, or the frame is painting).
CDrawContext* DrawNowContext(CView* view) {
  CFrame* frame = view->getFrame();
  if (!frame || frame->isDrawing() || !view->isAttached() || !view->isVisible()) return nullptr;
  return frame->getBackBuffer();
}

}  // namespace

// The grid keeps the three list pointers without copying what they point to, so the arrays must
// outlive it. Refresh reads them again, which is how sources changed in place reach the picture.
CMatrix::CMatrix(WheelHandler wheel, CFrame* frame, IMatHost* host, CUnitMan* unit,
                 const unsigned* outputRows, unsigned nOutputs, const unsigned* inputCodes, unsigned nInputs,
                 const unsigned* sources)
    : CView(CRect(0, 0, 0, 0)),
      m_wheel(std::move(wheel)),
      m_host(host),
      m_unit(unit),
      m_outputRows(outputRows),
      m_nOutputs(nOutputs),
      m_inputCodes(inputCodes),
      m_nInputs(nInputs),
      m_sources(sources),
      m_visCols(VisibleCount(nOutputs, host)),
      m_visRows(VisibleCount(nInputs, host)) {
  // The base view starts with an empty rectangle because the size follows from the visible counts;
  // the mouse area has to be set to match.
  setViewSize(CRect(0, 0, kCell * m_visCols, kCell * m_visRows), false);
  setMouseableArea(getViewSize());
  setWantsFocus(true);
  m_bits.assign(size_t(m_visCols) * m_visRows, false);
  // The bits are filled before the first draw, since painting reads them and not the lists.
  for (unsigned j = 0; j < m_visCols; ++j)
    for (unsigned i = 0; i < m_visRows; ++i) m_bits[BitIndex({int(j), int(i)})] = Connected(j, i);
  CKvBitmaps* skin = Skin();
  if (m_visCols && m_visRows && frame && skin && skin->BmpTile20) {
    // One row of tiles is drawn once into a bitmap, so DrawRow can lay a row's background with a
    // single call. The frame comes from the parameter because the view isn't attached yet.
    if (COffscreenContext* strip = COffscreenContext::create(frame, kCell * m_visCols, kCell)) {
      strip->beginDraw();
      for (unsigned j = 0; j < m_visCols; ++j)
        strip->drawBitmap(skin->BmpTile20, CRect(kCell * j, 0, kCell * (j + 1), kCell));
      strip->endDraw();
      m_rowStrip = strip->getBitmap();
      strip->forget();
    }
  }
}

CMatrix::~CMatrix() = default;

CKvBitmaps* CMatrix::Skin() const {
  return m_host ? m_host->GetSkin() : nullptr;
}

// Takes window coordinates and adds the scroll position. With first column 32, col 3 tests output
// index 35; indexes past the lists count as not connected.
bool CMatrix::Connected(unsigned col, unsigned row) const {
  const unsigned c = m_firstCol + col, r = m_firstRow + row;
  return c < m_nOutputs && r < m_nInputs && m_sources[c] == m_inputCodes[r];
}

// Answers from the stored bits, so it shows the state of the last Refresh, not a later change in
// the lists.
bool CMatrix::IsMarked(SMatCell cell) const {
  if (!cell.Valid() || unsigned(cell.col) >= m_visCols || unsigned(cell.row) >= m_visRows) return false;
  return m_bits[BitIndex(cell)];
}

SMatCell CMatrix::HitTest(const CPoint& where) const {
  const CRect& r = getViewSize();
  // Rounding down matters left of and above the grid: half a cell outside gives -0.5, which
  // becomes -1 and is rejected, where a plain cast would give cell 0.
  const double col = std::floor((where.x - r.left) / kCell);
  const double row = std::floor((where.y - r.top) / kCell);
  if (col < 0 || row < 0 || col >= m_visCols || row >= m_visRows) return {};
  return {int(col), int(row)};
}

CRect CMatrix::GetCellRect(SMatCell cell) const {
  const CRect& r = getViewSize();
  const CCoord x = r.left + kCell * cell.col, y = r.top + kCell * cell.row;
  return CRect(x, y, x + kCell, y + kCell);
}

// Limits the position so that the window stays inside the lists: 64 outputs with 32 visible allow
// a first column of at most 32. The bits still describe the old position afterwards, so a true
// result must be followed by Refresh.
bool CMatrix::SetFirst(unsigned col, unsigned row) {
  col = std::min(col, m_nOutputs - m_visCols);
  row = std::min(row, m_nInputs - m_visRows);
  if (col == m_firstCol && row == m_firstRow) return false;
  m_firstCol = col;
  m_firstRow = row;
  return true;
}

void CMatrix::PaintCell(SMatCell cell, CDrawContext* context) {
  CKvBitmaps* skin = Skin();
  if (!skin) return;
  const CRect rect = GetCellRect(cell);
  if (skin->BmpTile20) context->drawBitmap(skin->BmpTile20, rect);
  DrawCellMark(cell, context);
}

void CMatrix::DrawCellMark(SMatCell cell, CDrawContext* context) {
  CKvBitmaps* skin = Skin();
  if (!skin || !skin->BmpSquare16Blue || !IsMarked(cell)) return;
  CRect rect = GetCellRect(cell);
  rect.offset(2, 2);
  rect.setWidth(16);
  rect.setHeight(16);
  context->drawBitmap(skin->BmpSquare16Blue, rect);
}

// Lays the whole background first and the marks on top. This also wipes hover bands from the row,
// so callers that need them must draw them again.
void CMatrix::DrawRow(int row, CDrawContext* context) {
  if (row < 0 || unsigned(row) >= m_visRows || !m_visCols) return;
  const CRect& r = getViewSize();
  const CRect band(r.left, r.top + kCell * row, r.left + kCell * m_visCols, r.top + kCell * (row + 1));
  if (m_rowStrip) {
    context->drawBitmap(m_rowStrip, band);
  } else if (CKvBitmaps* skin = Skin(); skin && skin->BmpTile20) {
    for (unsigned j = 0; j < m_visCols; ++j) context->drawBitmap(skin->BmpTile20, GetCellRect({int(j), row}));
  }
  for (unsigned j = 0; j < m_visCols; ++j) DrawCellMark({int(j), row}, context);
}

void CMatrix::draw(CDrawContext* context) {
  for (unsigned i = 0; i < m_visRows; ++i) DrawRow(int(i), context);
  setDirty(false);
}

void CMatrix::RepaintNow(const CRect& rect) {
  DrawFrameAreaNow(getFrame(), rect);
}

// Collects the changed rows first, so each is painted once however many of its cells changed.
// Without a context to draw into now, the view is marked dirty and the bits are already right for
// the later draw.
void CMatrix::Refresh() {
  std::vector<bool> changedRows(m_visRows, false);
  bool any = false;
  for (unsigned j = 0; j < m_visCols; ++j) {
    for (unsigned i = 0; i < m_visRows; ++i) {
      const size_t bit = BitIndex({int(j), int(i)});
      const bool now = Connected(j, i);
      if (m_bits[bit] == now) continue;
      m_bits[bit] = now;
      changedRows[i] = true;
      any = true;
    }
  }
  if (any) {
    if (CDrawContext* context = DrawNowContext(this)) {
      SharedPointer<CDrawContext> hold(context);
      context->beginDraw();
      for (unsigned i = 0; i < m_visRows; ++i)
        if (changedRows[i]) DrawRow(int(i), context);
      context->endDraw();
      getFrame()->flushBackBuffer();
    } else {
      setDirty(true);
    }
  }
  // Forced because the cell is the same as before, yet the repainted rows have lost their part of
  // the hover bands.
  SetHover(m_hover, true);
}

// Remembers the cell even when nothing can be drawn, since the tooltip reads m_hover as well.
void CMatrix::SetHover(SMatCell cell, bool force) {
  if (!force && cell == m_hover) return;
  const SMatCell old = m_hover;
  m_hover = cell;
  if (!getEnabledState()) return;
  CDrawContext* context = DrawNowContext(this);
  if (!context) return;
  SharedPointer<CDrawContext> hold(context);
  context->beginDraw();
  // The old column and row are repainted before the new bands go on. The hover colour is
  // translucent, so drawing it over an earlier band would darken the cells with each forced call.
  if (old.col >= 0 && unsigned(old.col) < m_visCols)
    for (unsigned i = 0; i < m_visRows; ++i) PaintCell({old.col, int(i)}, context);
  if (old.row >= 0 && unsigned(old.row) < m_visRows) DrawRow(old.row, context);
  if (cell.Valid() && unsigned(cell.col) < m_visCols && unsigned(cell.row) < m_visRows) {
    const CRect& r = getViewSize();
    context->saveGlobalState();
    context->setFillColor(kHoverColour);
    context->drawRect(CRect(r.left + kCell * cell.col + 0.5, r.top + 0.25, r.left + kCell * cell.col + kCell,
                            r.bottom - 0.25),
                      kDrawFilled);
    context->drawRect(CRect(r.left + 0.5, r.top + kCell * cell.row + 0.25, r.right,
                            r.top + kCell * cell.row + kCell - 0.25),
                      kDrawFilled);
    context->restoreGlobalState();
  }
  context->endDraw();
  getFrame()->flushBackBuffer();
}

void CMatrix::UpdateTooltip() {
  CFrame* frame = getFrame();
  if (!frame) return;
  if (!m_hover.Valid()) {
    frame->hideTooltip();
    return;
  }
  IKvParams* params = m_host ? m_host->FindUnitParams(m_unit) : nullptr;
  if (!params) return;
  // The hover cell is relative to the window: row 0 with first row 32 is index 32, shown as "Input
  // 33".
  const unsigned p = m_firstRow + unsigned(m_hover.row), q = m_firstCol + unsigned(m_hover.col);
  if (p >= m_nInputs || q >= m_nOutputs) return;
  // Unit texts are appended as they are, never used as a format.
  std::string text = "Input " + std::to_string(p + 1);
  // Input codes count from 1 and label keys from 0, so code 5 reads key 4. Code 0 has no label,
  // and subtracting from it would wrap around.
  if (m_inputCodes[p] > 0) {
    const std::string label = GetParamText(params, kInputLabel, m_inputCodes[p] - 1);
    if (!label.empty()) text += ": " + label;
  }
  text += "\nOutput " + std::to_string(q + 1);
  SParamDesc desc;
  // An output's label key isn't its list index; it is taken from the description of the output's
  // own parameter row.
  if (params->GetParamDesc(m_outputRows[q], &desc) == 0) {
    const std::string label = GetParamText(params, kOutputLabel, desc.key);
    if (!label.empty()) text += ": " + label;
  }
  CRect area = getViewSize();
  area.bound(frame->getVisibleRect());
  frame->showTooltip(area, text.c_str());
}

// Toggles the clicked cross point, or a diagonal run starting there. The bits aren't touched here;
// the marks change with the next Refresh.
CMouseEventResult CMatrix::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
  const SMatCell hit = HitTest(where);
  if (!hit.Valid()) return kMouseEventHandled;
  const unsigned c = m_firstCol + unsigned(hit.col), r = m_firstRow + unsigned(hit.row);
  IKvParams* params = m_host ? m_host->FindUnitParams(m_unit) : nullptr;
  if (!params || r >= m_nInputs || c >= m_nOutputs) return kMouseEventHandled;
  const bool connected = m_inputCodes[r] == m_sources[c];
  // Shift covers two outputs; Control covers up to 2048, in practice the rest of the list because
  // the loop below stops at its end.
  const unsigned run = (buttons & kShift) ? 2 : (buttons & kControl) ? 2048 : 1;
  // The writes are worked out first: a write may make the unit report changes that make the
  // pane rebuild its lists (and this grid) before the next write.
  std::vector<std::pair<unsigned, unsigned>> writes;
  for (unsigned i = 0; i < run && i < m_nOutputs; ++i) {
    // The clicked cell decides for the whole run: if it is connected, every output in the run gets
    // 0. Otherwise inputs and outputs advance together: a Shift click on input index 3, output
    // index 5 writes input 3 to output 5 and input 4 to output 6. With just four inputs, output 6
    // gets 0.
    const unsigned value = connected ? 0 : (r + i < m_nInputs ? m_inputCodes[r + i] : 0);
    if (c + i < m_nOutputs) writes.emplace_back(m_outputRows[c + i], value);
  }
  // Keeps this grid alive if a write makes the pane replace it; the loop then uses local values
  // alone.
  SharedPointer<CMatrix> hold(this);
  for (const auto& [row, value] : writes)
    params->SetValue(row, float(value), nullptr, 0, false, 0, 0, false, false);
  return kMouseEventHandled;
}

CMouseEventResult CMatrix::onMouseMoved(CPoint& where, const CButtonState&) {
  const SMatCell before = m_hover;
  SetHover(HitTest(where), false);
  // The tooltip is rebuilt when the pointer enters another cell, not on each movement within one.
  if (!(before == m_hover)) UpdateTooltip();
  return kMouseEventNotImplemented;
}

CMouseEventResult CMatrix::onMouseExited(CPoint&, const CButtonState&) {
  SetHover({}, false);
  UpdateTooltip();
  return kMouseEventNotImplemented;
}

bool CMatrix::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                      const CButtonState& buttons) {
  if (!getViewSize().pointInside(where) || !IsCut()) return false;
  // The sign is turned so that a positive, non-inverted distance lowers the slider value, which
  // scrolls towards the first row or column.
  const float d = (buttons & kMouseWheelInverted) ? distance : -distance;
  if (m_wheel) m_wheel(axis, d);
  return true;
}

// --- CMatScroll ----------------------------------------------------------------------------------

CMatScroll::CMatScroll(CFrame* frame, IMatHost* host, IMatScrollSink* pane)
    : CViewGroup(frame), m_host(host), m_pane(pane) {}

CMatScroll::~CMatScroll() {
  ClearMembers();
}

bool CMatScroll::Initialize(CUnitMan* unit, unsigned nOutputs, const unsigned* outputRows, unsigned nInputs,
                            const unsigned* inputCodes, const unsigned* sources) {
  // Checked before anything is removed, so a refused call leaves the present grid and sliders as
  // they were.
  if (!unit || !outputRows || !inputCodes || !sources || !m_frame) return false;
  ClearMembers();
  m_vert.reset();
  m_hor.reset();
  m_showVert = m_showHor = false;
  m_unit = unit;
  // The grid doesn't know the sliders; it hands wheel turns back through this callback, which
  // holds a plain pointer to this object.
  m_grid = owned(new CMatrix([this](CMouseWheelAxis axis, float d) { OnWheelScroll(axis, d); }, m_frame,
                             m_host, unit, outputRows, nOutputs, inputCodes, nInputs, sources));
  AddView(m_grid, CPoint(0, 0));
  const unsigned visCols = m_grid->GetVisibleCols(), visRows = m_grid->GetVisibleRows();
  const CCoord wg = CMatrix::kCell * visCols, hg = CMatrix::kCell * visRows;
  CKvBitmaps* skin = m_host ? m_host->GetSkin() : nullptr;
  const CColor base = skin ? skin->ColBase : kGreyCColor;
  if (nInputs > visRows) {
    // The handle takes the share of the track that the window takes of the list. With 32 of 64
    // rows visible it is half the height, less 2 for the one-pixel handle offset set below.
    const float length = float(hg) * float(visRows) / float(nInputs) - 2.f;
    SharedPointer<CBitmap> handle =
        CKvBitmaps::CreateButtonBitmap(m_frame, 0, 14, length, base, base, 6, true);
    m_vert = owned(new CKvVertSlider(CRect(0, 0, kSliderWidth, hg), this, kVertTag, 0, int32(hg), handle,
                                     nullptr, CPoint(0, 0), false, kTop));
    const CColor panel = skin ? skin->ColPanel : kGreyCColor;
    m_vert->SetColours(panel, panel);
    m_vert->setMin(0);
    // The slider value counts window heights scrolled past. For 32 of 64 rows the maximum is 1,
    // which valueChanged turns into one grid height, so the first row is 32 and the last row shown
    // is the 64th.
    m_vert->setMax(float(nInputs) / float(visRows) - 1.f);
    m_vert->setOffsetHandle(CPoint(1, 1));
    m_vert->setSliderMode(kTouchMode);
    m_vert->setWheelInc(1.f / float(nInputs));
    m_vert->CVerticalSlider::setValue(0);
    AddView(m_vert, CPoint(wg, 0));
    m_showVert = true;
  }
  if (nOutputs > visCols) {
    // The horizontal slider follows the same arithmetic, with columns and widths.
    const float length = float(wg) * float(visCols) / float(nOutputs) - 2.f;
    SharedPointer<CBitmap> handle =
        CKvBitmaps::CreateButtonBitmap(m_frame, 0, length, 14, base, base, 6, true);
    m_hor = owned(new CKvHorSlider(CRect(0, 0, wg, kSliderWidth), this, kHorTag, 0, int32(wg), handle,
                                   nullptr, CPoint(0, 0), false, kLeft));
    const CColor mid = skin ? skin->ColMid : kGreyCColor;
    m_hor->SetColours(mid, mid);
    m_hor->setMin(0);
    m_hor->setMax(float(nOutputs) / float(visCols) - 1.f);
    m_hor->setOffsetHandle(CPoint(1, 1));
    m_hor->setSliderMode(kTouchMode);
    m_hor->setWheelInc(1.f / float(nOutputs));
    m_hor->CHorizontalSlider::setValue(0);
    AddView(m_hor, CPoint(0, hg));
    m_showHor = true;
  }
  m_fixedCount = m_memberCount;
  SetVisible(IsVisible());
  return true;
}

// The slider pointers stay set until the next Initialize; the cleared flags keep the other methods
// from using them.
void CMatScroll::Clear() {
  ClearMembers();
  m_grid.reset();
  m_showVert = m_showHor = false;
}

void CMatScroll::Refresh() {
  if (m_grid) m_grid->Refresh();
}

bool CMatScroll::GetSize(CRect& rect) {
  CCoord w = 0, h = 0;
  if (m_grid) {
    w = m_grid->getWidth() + (m_showVert ? kSliderWidth : 0);
    h = m_grid->getHeight() + (m_showHor ? kSliderWidth : 0);
  }
  rect = CRect(m_origin.x, m_origin.y, m_origin.x + w, m_origin.y + h);
  return true;
}

// Paints the slider at once when the frame has a back buffer, so that the handle keeps up with the
// grid, which is also drawn directly; otherwise it waits for the next normal draw.
void CMatScroll::RepaintSlider(CControl* slider) {
  CFrame* frame = slider->getFrame();
  if (frame && frame->getBackBuffer() && slider->isAttached())
    DrawFrameAreaNow(frame, slider->getViewSize());
  else
    slider->setDirty(true);
}

// Takes the new offset from the slider that moved and the other direction from the grid's present
// position, so moving one slider leaves the other axis alone.
void CMatScroll::valueChanged(CControl* control) {
  if (!m_grid || !control) return;
  SharedPointer<CMatrix> grid(m_grid);
  double x = CMatrix::kCell * double(grid->GetFirstCol());
  double y = CMatrix::kCell * double(grid->GetFirstRow());
  if (m_showVert && control == m_vert.get() && control->getTag() == kVertTag) {
    y = double(control->getValue()) * m_vert->getHeight();
    RepaintSlider(control);
  }
  if (m_showHor && control == m_hor.get() && control->getTag() == kHorTag) {
    x = double(control->getValue()) * m_hor->getWidth();
    RepaintSlider(control);
  }
  // The grid moves by whole cells: an offset of 1.6 cells gives first row 1.
  const auto col = unsigned(std::max(0.0, std::trunc(x / CMatrix::kCell)));
  const auto row = unsigned(std::max(0.0, std::trunc(y / CMatrix::kCell)));
  if (col != grid->GetFirstCol() || row != grid->GetFirstRow()) {
    if (grid->SetFirst(col, row)) {
      grid->Refresh();
      // The pointer may rest on the same window cell, but after scrolling that cell stands for
      // another input or output.
      grid->UpdateTooltip();
    }
  }
  // The pane gets the unrounded offset, and gets it even when the first cell stayed the same.
  if (m_pane) m_pane->ScrollTo(CPoint(x, y));
}

void CMatScroll::OnWheelScroll(CMouseWheelAxis axis, float distance) {
  CSlider* slider = nullptr;
  if (axis == kMouseWheelAxisY && m_showVert) slider = m_vert.get();
  if (axis == kMouseWheelAxisX && m_showHor) slider = m_hor.get();
  if (!slider || distance == 0) return;
  const float before = slider->getValue();
  // A distance of 1 moves the slider by 0.05 of a window. With 32 visible rows that is 1.6 rows,
  // so a step from the top shows row index 1 first, and the next, at 3.2, index 3.
  const float value = std::clamp(before + distance / 20.f, 0.f, slider->getMax());
  slider->setValue(value);
  // At either end the limited value equals the old one, and the grid and pane are left alone.
  if (slider->getValue() != before) valueChanged(slider);
}
