#pragma once

// The matrix overview of one routing unit: a grid with a row per input block and a column per
// output block, each cell a miniature of the block pair's cross points, with a corner, row headers
// (names, live input status, use) and column headers. A click on a cell or header selects a block
// pair, which the overview's detail pane then shows. Units with a single source selection instead
// of a routing matrix show their "DA Source" choices against the "AD Outputs" values; a click
// selects a source.
//
// The overview follows every change of the unit: cross points, block lists, labels, statuses,
// rates and meters. UI thread only.

#include <string>
#include <vector>

#include "gui/matrix/MatDet.h"
#include "gui/matrix/MatHeads.h"
#include "gui/matrix/MatHost.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/ViewGroup.h"

class CMatGen;

// The section that holds overviews; it lays its columns out anew when an overview's size changed.
class IMatSection {
 public:
  virtual void ArrangeSection() = 0;

 protected:
  ~IMatSection() = default;
};

// One cell of the overview.
class CMatElem : public CKvBack {
 public:
  static constexpr CCoord kSize = 28;
  CMatElem(const CPoint& origin, IMatHost* host, CMatGen* owner, CUnitMan* unit, unsigned inBlock,
           unsigned outBlock);
  // Takes the block pair's lists from the overview again and redraws.
  void RefreshChannels();
  void SetOn(bool on);
  bool IsOn() const { return m_on; }
  void Detach() { m_owner = nullptr; }
  // The miniature cells (column, row) drawn for the current routing.
  std::vector<std::pair<unsigned, unsigned>> MiniatureCells() const;

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

 private:
  IMatHost* m_host;
  CMatGen* m_owner;
  CUnitMan* m_unit;
  unsigned m_inBlock, m_outBlock;
  unsigned m_nOut = 0, m_nIn = 0;
  unsigned* m_outRows = nullptr;
  unsigned* m_inCodes = nullptr;
  unsigned* m_outCur = nullptr;
  bool m_on = false;
};

// The corner: "Inputs" and "Outputs"; a click deselects.
class CMatGenCom : public CKvBack {
 public:
  CMatGenCom(const CRect& rect, CMatGen* owner, IMatHost* host);
  void Detach() { m_owner = nullptr; }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

 private:
  CMatGen* m_owner;
  IMatHost* m_host;
};

// The status of an input block as its row header shows it.
struct SMatBlockStatus {
  std::vector<unsigned> codes;  // one per port, or one per channel (SDI, AES/EBU)
  bool hasSecond = false;       // a redundant pair: the second port's status
  unsigned second = 0;
  unsigned bits = 0;  // 1: the first port is in use, 2: the second
};

class CMatGen : public CViewGroup {
 public:
  enum : int { kCorner = 0, kRowHeader = 1, kColumnHeader = 2, kElement = 3 };
  static constexpr u32 kDaSource = 0x20000;
  static constexpr u32 kAdOutputs = 0x10068;
  static constexpr u32 kMadiEnableIns = 0x80050;
  static constexpr u32 kMainIfLabel = 0x180038;
  static constexpr u32 kDanteName = 0x800d0;
  static constexpr u32 kLinkName = 0x8012a;
  static constexpr u32 kLinkIfLabel = 0x8012d;
  static constexpr CCoord kCornerSize = 120;

  CMatGen(const CRect& rect, CFrame* frame, IMatHost* host, IMatSection* section);
  ~CMatGen() override;

  bool Build(CUnitMan* unit);
  void Clear();
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                         const std::wstring* text);
  void OnPpmData(CUnitMan* unit);
  void OnElementClicked(unsigned row, unsigned column, int kind);
  void UpdateElement(unsigned row, unsigned column);
  void UpdateAvailability();
  void RefreshBlockLabel(unsigned index, unsigned labelRow, bool column);
  unsigned GetOutputBlockCount() const { return m_cols; }
  void GetBlockLists(unsigned outBlock, unsigned inBlock, unsigned* nOut, unsigned** outRows, unsigned* nIn,
                     unsigned** inCodes, unsigned** outCur);
  // The status of input block `block` by the unit family's rule.
  SMatBlockStatus BlockStatus(unsigned block);

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag = false) override;

  CUnitMan* GetUnit() const { return m_unit; }
  int GetMode() const { return m_mode; }
  unsigned GetRowCount() const { return m_rows; }
  unsigned GetColumnCount() const { return m_cols; }
  // The selected pair; the counts when none.
  unsigned GetSelectedOutput() const { return m_selOut; }
  unsigned GetSelectedInput() const { return m_selIn; }
  int GetFirstAvailableOutput() const { return m_firstOut; }
  int GetFirstAvailableInput() const { return m_firstIn; }
  // The cell of input block r and output block c; null until the pair of blocks was first shown.
  CMatElem* GetElement(unsigned r, unsigned c) const {
    return r < m_rows && c < m_cols && size_t(r) * m_cols + c < m_elems.size()
               ? m_elems[size_t(r) * m_cols + c]
               : nullptr;
  }
  CMatHorText* GetRowHeader(unsigned r) const { return r < m_rowHeads.size() ? m_rowHeads[r] : nullptr; }
  CMatVertText* GetColumnHeader(unsigned c) const { return c < m_colHeads.size() ? m_colHeads[c] : nullptr; }
  CMatGenCom* GetCorner() const { return m_corner; }
  CMatDet* GetDetail() const { return m_detail; }

 private:
  IKvParams* Params() const;
  EMatFamily Family() const;
  unsigned ElemEntry(unsigned r, unsigned c) const { return m_rows + m_cols + 1 + r * m_cols + c; }
  void ApplyStatus(unsigned block);
  // Makes the cell of input block r and output block c (whose pair is shown); false when it was
  // there already.
  bool MakeElement(unsigned r, unsigned c);
  // The input blocks a status parameter change touches.
  std::vector<unsigned> StatusBlocks(u32 id, u32 key);
  void ChannelCountChanged(u32 key, float value);
  void CrossPointChanged(u32 row, float value);
  void BlockListsChanged();
  void ReleaseAll();

  IMatHost* m_host;
  IMatSection* m_section;
  CUnitMan* m_unit = nullptr;
  int m_mode = 0;
  unsigned m_rows = 0, m_cols = 0;
  u32 m_inListRow = 0, m_outListRow = 0, m_madiEnableRow = 0;
  std::vector<CMatElem*> m_elems;
  std::vector<CMatHorText*> m_rowHeads;
  std::vector<CMatVertText*> m_colHeads;
  SharedPointer<CMatGenCom> m_corner;
  SharedPointer<CMatDet> m_detail;
  unsigned m_selOut = 0, m_selIn = 0;
  int m_firstOut = -1, m_firstIn = -1;
};
