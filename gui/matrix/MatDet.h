#pragma once

// The matrix detail pane of one routing unit: it owns the unit's channel-to-block tables (which
// output channels and which input channels belong to each routing block, in the unit family's
// order) and shows one selected block pair: the cross-point grid of the pair, scrolled with its
// sliders. The overview selects the pair and hands the unit's later cross-point changes to the
// tables (GetBlockChannels) and the grid (GetScroll()->Refresh()).
//
// Every block list holds as many entries as its block has channels (at most kMaxChannels). A later
// collection refills a list in place; only a block that grew beyond what its list held moves, so
// whoever keeps a list's address takes it again after CollectChannels (GetBlockChannels). A unit
// has up to 58 blocks a side: lists of the largest size for every block would cost 1.4 MiB a unit.
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "gui/matrix/MatChan.h"
#include "gui/matrix/MatChanGr.h"
#include "gui/matrix/MatGrid.h"
#include "gui/matrix/MatHost.h"
#include "gui/toolkit/ViewGroup.h"

// The unit families of the matrix views, by the unit's model text.
enum class EMatFamily { Narrow, Wide, Selva };
EMatFamily MatFamilyOf(const std::wstring& model);
EMatFamily MatFamilyOf(IKvParams* params);
// The card number (1..8) of a channel code (input source code, or output key + 1); 0 off the cards.
unsigned MatCardNumber(EMatFamily family, unsigned code);

// One group of a mark band: its size in channels and its label.
struct SMatGroup {
  int size = 0;
  std::string label;
  bool operator==(const SMatGroup&) const = default;
};
// The card fitted in slot 7 of a wide-card unit, which changes the AD and DA groups.
enum class EMatCardType { None, A, B };

// A label as shown: at most 255 characters (code points).
std::string CutLabel(std::string label);

class CMatDet : public CViewGroup, public IMatScrollSink {
 public:
  static constexpr unsigned kMaxChannels = 2048;
  // The routing-port numbering has 58 blocks; a unit announcing more is held to them.
  static constexpr unsigned kMaxBlocks = 58;
  static constexpr u32 kInputBlocks = 0x180000;
  static constexpr u32 kOutputBlocks = 0x180008;
  static constexpr u32 kInputBlockOf = 0x180018;
  static constexpr u32 kOutputBlockOf = 0x180020;
  static constexpr u32 kModelText = 0x1000000;
  static constexpr u32 kCardType = 0x1000058;
  static constexpr u32 kIfaceLabel = 0x180038;
  static constexpr u32 kDanteName = 0x800d0;
  static constexpr u32 kRedundancy = 0x80071;
  static constexpr u32 kInputActive = 0x80074;
  static constexpr u32 kSampleRate = 0x80000;
  static constexpr u32 kInputRate = 0x800e1;
  // The depth of a channel strip's entries (input entries are 120 wide, output entries 120 high).
  static constexpr CCoord kStripDepth = 120;
  // Member table entries.
  enum : unsigned { kOutGroups, kOutStrip, kInGroups, kInRates, kInStrip, kGrid, kEntryCount };

  CMatDet(CFrame* frame, IMatHost* host);
  ~CMatDet() override;

  // Binds the pane to a unit and builds its tables; false without unit or parameter set, or when
  // the unit has no block lists.
  bool Setup(CUnitMan* unit);
  // Reads the channel-to-block rows anew; false, with nothing changed, without unit or tables.
  bool CollectChannels();
  // Shows the block pair (outBlock, inBlock), or closes the shown pair (show false).
  void ShowBlock(bool show, unsigned outBlock, unsigned inBlock);
  // Relabels the rate marks of input block inBlock: every group, or with oneRow only the groups
  // whose rate row is row.
  void RefreshRates(unsigned inBlock, unsigned outBlock, bool oneRow, unsigned row);
  // The status entries of input block d for its channel strip (one per channel for SDI and
  // AES/EBU, otherwise one for the port) and the port's channel count (-1 when the block has none
  // or its row does not read).
  std::vector<int> InputStatus(unsigned d, int* channelCount);
  // The "Input Status" key of an input block that has one port status (blocks 6, 7, 24 to 26, 43
  // and 52); -1 for the others.
  int StatusKey(unsigned inBlock);
  // The grid's scroll offset in pixels.
  void ScrollTo(const CPoint& offset) override;
  // The tables of a block pair: the output values only when outBlock < NO, the input values only
  // when inBlock < NI. The lists are the pane's own.
  void GetBlockChannels(unsigned outBlock, unsigned inBlock, unsigned* nOut, unsigned** outRows,
                        unsigned* nIn, unsigned** inCodes, unsigned** outCur);

  // The groups of an input (output) block's mark band, and whether their second lines take the
  // first-line colour.
  std::vector<SMatGroup> InputGroups(unsigned block, bool* plainSecond = nullptr);
  std::vector<SMatGroup> OutputGroups(unsigned block, bool* plainSecond = nullptr);
  EMatCardType GetCardType();

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag = false) override;

  unsigned GetOutputBlockCount() const { return unsigned(m_outCount.size()); }
  unsigned GetInputBlockCount() const { return unsigned(m_inCount.size()); }
  // Channels of the last collection that did not fit in their block's list.
  unsigned GetDroppedCount() const { return m_dropped; }
  bool IsShown() const { return m_shown; }
  CMatScroll* GetScroll() const { return m_scroll; }
  CMatChanBlck* GetOutputStrip() const { return m_outStrip; }
  CMatChanBlck* GetInputStrip() const { return m_inStrip; }
  CMatChanGr* GetOutputGroupMarks() const { return m_outGroups; }
  CMatChanGr* GetInputGroupMarks() const { return m_inGroups; }
  CMatChanGr* GetRateMarks() const { return m_inRates; }
  CPoint GetScrollOffset() const { return m_scrollOffset; }

 private:
  IKvParams* Params() const;
  bool HasTables() const;
  std::string BlockName(u32 listId, unsigned block);
  // The label with the text of row (id, key) as a second line, when that text is not empty.
  std::string WithLine(std::string label, u32 id, int key);
  bool IsOn(u32 id, u32 key);
  void SetUpBand(CMatChanGr* band, const std::vector<SMatGroup>& groups, bool plainSecond);

  IMatHost* m_host;
  CUnitMan* m_unit = nullptr;
  SharedPointer<CMatScroll> m_scroll;
  SharedPointer<CMatChanBlck> m_outStrip, m_inStrip;
  SharedPointer<CMatChanGr> m_outGroups, m_inGroups, m_inRates;
  bool m_shown = false;
  CRect m_rect;
  CPoint m_scrollOffset;
  std::vector<unsigned> m_outCount, m_inCount;
  std::vector<std::vector<unsigned>> m_outRows, m_outCur, m_inCodes;
  unsigned m_dropped = 0;
};
