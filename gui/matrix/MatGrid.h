#pragma once

// The cross-point grid of the matrix detail pane: one column per output of the shown output
// block, one row per input of the shown input block, at most W x W cells (W the matrix window size
// of the settings). A click writes the output's routing row; the grid changes only when the unit
// reports the new source and the pane calls Refresh. While the pointer is over the grid the
// hovered cell's row and column are highlighted and a tooltip names input and output.
//
// CMatScroll holds the grid and, where the grid is cut, a vertical and a horizontal slider; it
// scrolls the grid and tells the pane (IMatScrollSink) the offset, in pixels, of the first cell.
//
// The lists handed to Initialize stay the caller's; they must keep their size until the next
// Initialize or Clear. UI thread only.

#include <functional>
#include <vector>

#include "gui/matrix/MatHost.h"
#include "gui/toolkit/KvGuiElem.h"
#include "gui/toolkit/ViewGroup.h"
#include "platform/view/Vstgui.h"

class CKvHorSlider;
class CKvVertSlider;

// Receives the scroll offset (pixels, 20 per cell) of the grid.
class IMatScrollSink {
 public:
  virtual void ScrollTo(const CPoint& offset) = 0;

 protected:
  ~IMatScrollSink() = default;
};

// A visible cell: column and row of the window, (-1, -1) for none.
struct SMatCell {
  int col = -1;
  int row = -1;
  bool Valid() const { return col >= 0 && row >= 0; }
  bool operator==(const SMatCell&) const = default;
};

class CMatrix : public CView, public CKvGuiElem {
 public:
  static constexpr u32 kCrossPoint = 0x180010;
  static constexpr u32 kInputLabel = 0x180028;
  static constexpr u32 kOutputLabel = 0x180030;
  static constexpr int kCell = 20;
  // The hover highlight: the selection blue at alpha 80.
  static const CColor kHoverColour;

  using WheelHandler = std::function<void(CMouseWheelAxis axis, float distance)>;

  CMatrix(WheelHandler wheel, CFrame* frame, IMatHost* host, CUnitMan* unit, const unsigned* outputRows,
          unsigned nOutputs, const unsigned* inputCodes, unsigned nInputs, const unsigned* sources);
  ~CMatrix() override;

  SMatCell HitTest(const CPoint& where) const;
  // Brings the cells in line with the lists and repaints the changed ones.
  void Refresh();
  void SetHover(SMatCell cell, bool force);
  void UpdateTooltip();
  void DrawRow(int row, CDrawContext* context);
  void DrawCellMark(SMatCell cell, CDrawContext* context);
  CRect GetCellRect(SMatCell cell) const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  using CView::onWheel;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;

  unsigned GetVisibleCols() const { return m_visCols; }
  unsigned GetVisibleRows() const { return m_visRows; }
  unsigned GetFirstCol() const { return m_firstCol; }
  unsigned GetFirstRow() const { return m_firstRow; }
  // Moves the window; true when it moved (the cells are brought in line by Refresh).
  bool SetFirst(unsigned col, unsigned row);
  SMatCell GetHover() const { return m_hover; }
  bool IsCut() const { return m_nInputs > m_visRows || m_nOutputs > m_visCols; }
  // Whether visible cell (col, row) is drawn connected.
  bool IsMarked(SMatCell cell) const;

 private:
  bool Connected(unsigned col, unsigned row) const;
  size_t BitIndex(SMatCell cell) const { return size_t(cell.col) * m_visRows + size_t(cell.row); }
  void PaintCell(SMatCell cell, CDrawContext* context);
  // Repaints the frame's area of rect (frame coordinates) into the back buffer now.
  void RepaintNow(const CRect& rect);
  CKvBitmaps* Skin() const;

  WheelHandler m_wheel;
  IMatHost* m_host;
  CUnitMan* m_unit;
  const unsigned* m_outputRows;
  unsigned m_nOutputs;
  const unsigned* m_inputCodes;
  unsigned m_nInputs;
  const unsigned* m_sources;
  unsigned m_visCols;
  unsigned m_visRows;
  unsigned m_firstCol = 0;
  unsigned m_firstRow = 0;
  std::vector<bool> m_bits;
  SMatCell m_hover;
  SharedPointer<CBitmap> m_rowStrip;
};

class CMatScroll : public CControlListener, public CViewGroup {
 public:
  enum : int32 { kVertTag = 0, kHorTag = 1 };
  static constexpr CCoord kSliderWidth = 16;

  CMatScroll(CFrame* frame, IMatHost* host, IMatScrollSink* pane);
  ~CMatScroll() override;

  // Builds the grid and its sliders; false, with nothing changed, when the unit or a list is
  // missing or the group has no frame.
  bool Initialize(CUnitMan* unit, unsigned nOutputs, const unsigned* outputRows, unsigned nInputs,
                  const unsigned* inputCodes, const unsigned* sources);
  // Takes every member off the frame and drops the grid.
  void Clear();
  void Refresh();
  void valueChanged(CControl* control) override;
  void OnWheelScroll(CMouseWheelAxis axis, float distance);

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

  CMatrix* GetGrid() const { return m_grid; }
  CKvVertSlider* GetVertSlider() const { return m_showVert ? m_vert.get() : nullptr; }
  CKvHorSlider* GetHorSlider() const { return m_showHor ? m_hor.get() : nullptr; }

 private:
  void RepaintSlider(CControl* slider);

  IMatHost* m_host;
  IMatScrollSink* m_pane;
  CUnitMan* m_unit = nullptr;
  SharedPointer<CMatrix> m_grid;
  SharedPointer<CKvVertSlider> m_vert;
  SharedPointer<CKvHorSlider> m_hor;
  bool m_showVert = false;
  bool m_showHor = false;
};
