// The matrix overview of one routing unit.

#include "gui/matrix/MatGen.h"

#include <algorithm>
#include <cmath>

#include "gui/matrix/MatPorts.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/SkinColours.h"
#include "shared/UnitTables.h"

namespace {

constexpr CColor kMiniBlue(0, 0, 255);

// The rows of a unit's block-list parameter: its maximum + 1 (at most the port numbering's 58
// blocks); false when the descriptor does not read.
bool ListSize(IKvParams* params, u32 row, unsigned* size) {
  // A maximum of 57 gives 58 blocks, 63 is held to 58, and a negative or NaN maximum gives 0. The
  // sum is done in double, so a huge maximum cannot overflow before it is clamped.
  SParamDesc desc;
  if (params->GetParamDesc(row, &desc) != 0) return false;
  const double max = std::trunc(double(desc.max));
  *size = max >= 0 ? unsigned(std::min<double>(max + 1, CMatDet::kMaxBlocks)) : 0;
  return true;
}

// Exact comparison with the unit's model text; a unit whose model row is missing or does not read
// matches no model.
bool IsModel(IKvParams* params, const std::wstring& model) {
  u32 row = 0;
  float value = 0;
  std::wstring text;
  return params->FindParam(CMatDet::kModelText, 0, &row) == 0 && params->GetValue(row, &value, &text) == 0 &&
         text == model;
}

}  // namespace

// --- CMatElem ------------------------------------------------------------------------------------

CMatElem::CMatElem(const CPoint& origin, IMatHost* host, CMatGen* owner, CUnitMan* unit, unsigned inBlock,
                   unsigned outBlock)
    : CKvBack(CRect(origin, CPoint(kSize, kSize)), 2, false),
      m_host(host),
      m_owner(owner),
      m_unit(unit),
      m_inBlock(inBlock),
      m_outBlock(outBlock) {
  if (CKvBitmaps* skin = host ? host->GetSkin() : nullptr) SetColour(skin->ColBase);
  SetHighlightColour(ColSelect);
  setMouseEnabled(true);
  // The cell keeps the addresses of the pane's own lists, not copies, so the owner's detail pane
  // must be set up before a cell is made, and RefreshChannels must follow each new collection.
  if (m_owner) m_owner->GetBlockLists(outBlock, inBlock, &m_nOut, &m_outRows, &m_nIn, &m_inCodes, &m_outCur);
}

void CMatElem::RefreshChannels() {
  if (!m_owner) return;
  // Cleared first because GetBlockLists leaves its outputs alone when there is no detail pane or
  // the block is out of range; an old address would otherwise survive a collection that moved the
  // list.
  m_nOut = m_nIn = 0;
  m_outRows = m_inCodes = m_outCur = nullptr;
  m_owner->GetBlockLists(m_outBlock, m_inBlock, &m_nOut, &m_outRows, &m_nIn, &m_inCodes, &m_outCur);
  setDirty(true);
}

void CMatElem::SetOn(bool on) {
  m_on = on;
  setDirty(true);
}

std::vector<std::pair<unsigned, unsigned>> CMatElem::MiniatureCells() const {
  // Shrinks the block pair to an 8 x 8 picture: each output becomes a column, and the position of
  // its current source among the block's input codes becomes the row. Several outputs may give the
  // same cell. The result is empty while a list is missing or the host has no parameters for the
  // unit.
  std::vector<std::pair<unsigned, unsigned>> cells;
  if (!m_host || !m_unit || !m_outCur || !m_inCodes || !m_nOut || !m_nIn || !m_host->FindUnitParams(m_unit))
    return cells;
  for (unsigned i = 0; i < m_nOut; ++i) {
    // Up to 8 outputs have a column each. Beyond that an eighth of the outputs shares one: with 64
    // outputs, output 20 falls in column 20 / 8 = 2.
    const unsigned col = m_nOut <= 8 ? i : unsigned(double(i) / (double(m_nOut) * 0.125));
    const double step = double(m_nIn) * 0.125;
    // The walk counts rows by thresholds instead of dividing. With 64 inputs the step is 8 and the
    // first threshold truncates to 7, so inputs 0 to 7 are row 0 and input 8 starts row 1. With 8
    // inputs or fewer each input has its own row.
    double threshold = step;
    unsigned row = 0;
    // The walk stops at the input count: an output whose source lies outside the block draws
    // nothing.
    for (unsigned j = 0; j < m_nIn; ++j) {
      if (m_inCodes[j] == m_outCur[i]) {
        cells.emplace_back(std::min(col, 7u), std::min(row, 7u));
        break;
      }
      if (double(j + 1) > std::trunc(threshold - 0.0625)) {
        ++row;
        threshold += step;
      }
    }
  }
  return cells;
}

void CMatElem::draw(CDrawContext* context) {
  CKvBack::draw(context);
  if (!context) return;
  const CRect r = getViewSize();
  CKvBitmaps* skin = m_host ? m_host->GetSkin() : nullptr;
  if (m_on && skin && skin->BmpSquare16Blue) {
    CBitmap* dot = skin->BmpSquare16Blue;
    const CCoord s = std::trunc(dot->getWidth());
    // Truncated so that the dot starts a whole number of pixels from the cell's edge when the
    // space around it is odd.
    const CCoord x = r.left + std::trunc((r.getWidth() - s) / 2),
                 y = r.top + std::trunc((r.getHeight() - s) / 2);
    dot->draw(context, CRect(x, y, x + s, y + s));
  }
  // Two pixels stay free on each side, hence the 4; the rest is split into eight columns and eight
  // rows, which need not be whole pixels.
  const float cw = float(r.getWidth() - 4) / 8, ch = float(r.getHeight() - 4) / 8;
  context->setLineWidth(1);
  context->setFrameColor(kMiniBlue);
  context->setFillColor(kMiniBlue);
  for (const auto& [col, row] : MiniatureCells()) {
    const CRect cell(r.left + 2 + cw * col, r.top + 2 + ch * row, r.left + 2 + cw * (col + 1),
                     r.top + 2 + ch * (row + 1));
    context->drawRect(cell, kDrawFilledAndStroked);
  }
  setDirty(false);
}

CMouseEventResult CMatElem::onMouseDown(CPoint&, const CButtonState& buttons) {
  // Input block is the row and output block the column. Other buttons are consumed without effect.
  if (buttons.isLeftButton() && m_owner) m_owner->OnElementClicked(m_inBlock, m_outBlock, CMatGen::kElement);
  return kMouseEventHandled;
}

// --- CMatGenCom ----------------------------------------------------------------------------------

CMatGenCom::CMatGenCom(const CRect& rect, CMatGen* owner, IMatHost* host)
    : CKvBack(rect, 2, false), m_owner(owner), m_host(host) {
  if (CKvBitmaps* skin = host ? host->GetSkin() : nullptr) SetColour(skin->ColPanel);
}

void CMatGenCom::draw(CDrawContext* context) {
  CKvBack::draw(context);
  CKvBitmaps* skin = m_host ? m_host->GetSkin() : nullptr;
  if (!context || !m_owner || !skin) return;
  const CRect r = getViewSize();
  context->setFont(kNormalFont);
  context->setFontColor(skin->ColText);
  context->drawString("Inputs", CRect(r.left + 3, r.bottom - 28, r.right, r.bottom), kLeftText, true);
  DrawTextRotated(context, "Outputs", CRect(r.right - 28, r.top + 1.5, r.right, r.bottom - 1.5), kLeftText,
                  true, 90);
  setDirty(false);
}

CMouseEventResult CMatGenCom::onMouseDown(CPoint&, const CButtonState& buttons) {
  // For block pairs the kind alone counts: OnElementClicked replaces the two zeros with the
  // counts, which match no cell, so the selection ends and the pane closes.
  if (buttons.isLeftButton() && m_owner) m_owner->OnElementClicked(0, 0, CMatGen::kCorner);
  return kMouseEventHandled;
}

// --- CMatGen -------------------------------------------------------------------------------------

CMatGen::CMatGen(const CRect& rect, CFrame* frame, IMatHost* host, IMatSection* section)
    : CViewGroup(frame), m_host(host), m_section(section) {
  // Only the origin lasts; Arrange recomputes the right and bottom edges from what is shown.
  m_origin = rect.getTopLeft();
  m_right = rect.right;
  m_bottom = rect.bottom;
}

CMatGen::~CMatGen() {
  Clear();
}

IKvParams* CMatGen::Params() const {
  // Asked of the host at each call, so null is an ordinary answer once the host has no parameters
  // for the unit, and the methods here test for it.
  return m_host && m_unit ? m_host->FindUnitParams(m_unit) : nullptr;
}

EMatFamily CMatGen::Family() const {
  return MatFamilyOf(Params());
}

void CMatGen::ReleaseAll() {
  // Gives back the reference each view got from new. The member list must already be empty, since
  // its entries point at the same views. Cells of pairs that were never shown are null.
  for (CMatElem* e : m_elems) {
    if (!e) continue;
    e->Detach();
    e->forget();
  }
  for (CMatHorText* h : m_rowHeads) {
    h->Detach();
    h->forget();
  }
  for (CMatVertText* h : m_colHeads) {
    h->Detach();
    h->forget();
  }
  m_elems.clear();
  m_rowHeads.clear();
  m_colHeads.clear();
}

void CMatGen::Clear() {
  // The order matters: the views leave the frame, then the member entries go, and only then are
  // the views released. The host is dropped as well, so Build returns false afterwards.
  RemoveFromFrame(true, 0);
  m_members.clear();
  m_memberCount = 0;
  ReleaseAll();
  if (m_corner) m_corner->Detach();
  m_corner = nullptr;
  m_detail = nullptr;
  m_unit = nullptr;
  m_host = nullptr;
  m_rows = m_cols = 0;
}

bool CMatGen::Build(CUnitMan* unit) {
  if (!unit || !m_host) return false;
  m_unit = unit;
  IKvParams* params = Params();
  if (!params) return false;
  u32 row = 0;
  // The counts stay in locals until both lists have been read, so an early return leaves the
  // existing views and the counts that index them in agreement.
  unsigned rows = m_rows, cols = m_cols;
  if (params->FindParam(CMatDet::kInputBlocks, 0, &row) == 0) {
    u32 outRow = 0;
    if (!ListSize(params, row, &rows) || params->FindParam(CMatDet::kOutputBlocks, 0, &outRow) != 0 ||
        !ListSize(params, outRow, &cols))
      return false;
    // Mode 0 is the matrix of block pairs: rows are input blocks, columns are output blocks, and a
    // cell opens its pair in the detail pane.
    m_mode = 0;
    m_inListRow = row;
    m_outListRow = outRow;
    // A selection equal to the count means that nothing is selected; the same convention holds
    // wherever m_selIn and m_selOut are tested.
    m_selIn = rows;
    m_selOut = cols;
  } else if (params->FindParam(kDaSource, 0, &row) == 0) {
    u32 outRow = 0;
    if (!ListSize(params, row, &rows) || params->FindParam(kAdOutputs, 0, &outRow) != 0 ||
        !ListSize(params, outRow, &cols))
      return false;
    // Mode 1 has no block pairs: a cell in column 0 chooses the value of the input list row, and
    // the cell at row 0, column 1 stands for the enable row.
    m_mode = 1;
    m_inListRow = row;
    m_outListRow = outRow;
    // Without an enable row the parameter count is stored, an index past the last row, so that no
    // change notice is taken for it.
    m_madiEnableRow = params->FindParam(kMadiEnableIns, 0, &row) == 0 ? row : params->GetParamCount();
  }
  // The old views are taken down under the old counts; the new counts are set only after
  // everything indexed by them is gone.
  RemoveFromFrame(true, 0);
  m_members.clear();
  m_memberCount = 0;
  ReleaseAll();
  m_rows = rows;
  m_cols = cols;
  if (!m_corner) m_corner = owned(new CMatGenCom(CRect(0, 0, kCornerSize, kCornerSize), this, m_host));
  for (unsigned r = 0; r < rows; ++r) m_rowHeads.push_back(new CMatHorText(CRect(), m_frame, m_host, this));
  for (unsigned c = 0; c < cols; ++c) {
    m_colHeads.push_back(new CMatVertText(CRect(), m_frame, m_host, this));
    // Column headers need only the unit and the list row. Row headers also need their block's
    // channel codes, so they are initialised after the detail pane exists.
    m_colHeads.back()->Initialize(unit, m_outListRow, c);
  }
  m_detail = owned(new CMatDet(m_frame, m_host));
  // This fills the channel tables which the row headers, BlockStatus and later the cells read.
  m_detail->Setup(unit);
  for (unsigned r = 0; r < rows; ++r) {
    CMatHorText* head = m_rowHeads[r];
    if (m_mode == 1) {
      head->Initialize(unit, m_inListRow, r, 0, nullptr, 0);
      continue;
    }
    unsigned n = 0, *codes = nullptr;
    // ~0u is no valid output block, so only the input side is returned and the output pointers may
    // be null.
    m_detail->GetBlockChannels(~0u, r, nullptr, nullptr, &n, &codes, nullptr);
    const SMatBlockStatus status = BlockStatus(r);
    // The header is told its number of status entries here, before SetStatus addresses them by
    // index.
    head->Initialize(unit, m_inListRow, r, n, codes, unsigned(status.codes.size()));
    for (unsigned e = 0; e < status.codes.size(); ++e)
      head->SetStatus(e, status.codes[e], status.hasSecond, status.second);
    head->InvalidateUse();
    head->SetBitmapFlags(int(status.bits));
  }
  // The cells are made when their pair of blocks is shown (UpdateAvailability): a unit offers
  // many more blocks than it has available.
  m_elems.assign(size_t(rows) * cols, nullptr);
  auto add = [this](CView* view, CViewGroup* group) {
    SGroupMember m;
    m.view = view;
    m.group = group;
    Append(m);
  };
  // A member per cell: a unit offers thousands of block pairs, so the list is sized once.
  m_members.reserve(m_members.size() + 2 + m_rowHeads.size() + m_colHeads.size() + m_elems.size());
  // The order of these calls fixes the entry numbers used by MakeElement, UpdateAvailability and
  // Arrange. With 3 rows and 2 columns the corner is 0, the row headers 1 to 3, the column headers
  // 4 and 5, the cells 6 to 11 row by row, and the pane 12. Cells not yet made still take an
  // entry, with a null view.
  add(m_corner, nullptr);
  for (CMatHorText* h : m_rowHeads) add(h, nullptr);
  for (CMatVertText* h : m_colHeads) add(h, nullptr);
  for (CMatElem* e : m_elems) add(e, nullptr);
  add(nullptr, m_detail);
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < cols; ++c) UpdateElement(r, c);
  // Must come before Arrange: it decides which entries are shown and makes their cells, and
  // Arrange adds up the sizes of exactly those.
  UpdateAvailability();
  Arrange();
  SetMouseEnabled(m_host->IsUnitOnline(unit));
  return true;
}

void CMatGen::GetBlockLists(unsigned outBlock, unsigned inBlock, unsigned* nOut, unsigned** outRows,
                            unsigned* nIn, unsigned** inCodes, unsigned** outCur) {
  // Without a pane the outputs are not written, so the caller has to preset them.
  if (m_detail) m_detail->GetBlockChannels(outBlock, inBlock, nOut, outRows, nIn, inCodes, outCur);
}

// --- status --------------------------------------------------------------------------------------

SMatBlockStatus CMatGen::BlockStatus(unsigned b) {
  using namespace matport;
  // Blocks 2 and 3 give one code per channel, the others a single code. StatusBlocks is the
  // reverse mapping, from a changed row to the blocks that show it; a key changed here has to
  // change there too. Outside mode 0 the result is empty.
  SMatBlockStatus s;
  IKvParams* params = Params();
  if (!params || !m_detail || m_mode != 0) return s;
  const EMatFamily family = Family();
  const bool wide = family == EMatFamily::Wide;
  auto read = [&](u32 id, u32 key) {
    int v = 0;
    // A row that is missing, does not read or is negative counts as status 0.
    return ReadWhole(params, id, key, &v) && v >= 0 ? unsigned(v) : 0u;
  };
  unsigned n = 0, *codes = nullptr;
  m_detail->GetBlockChannels(~0u, b, nullptr, nullptr, &n, &codes, nullptr);
  // A slot spans 128 codes on the wide family and 64 on the others: code 130 is in slot 1 there,
  // in slot 2 here.
  const unsigned shift = wide ? 7 : 6;
  SPair pair;
  if (b == 2 || b == 3) {
    for (unsigned e = 0; e < n; ++e) {
      const unsigned slot = codes[e] >> shift;
      if (b == 2) {
        u32 row = 0;
        float v = 0;
        // Keys run in groups of 32 per slot: channel entry 35 with a code in slot 1 reads key 32 +
        // 3 = 35. A set flag becomes code 0 and a clear or unreadable one code 1.
        const bool on = params->FindParam(kSdiStatus, 32 * slot + e % 32, &row) == 0 &&
                        params->GetValue(row, &v, nullptr) == 0 && v >= 0.5f;
        s.codes.push_back(on ? 0 : 1);
      } else if (!wide && e < 16) {
        // Two neighbouring channels share one status: entries 4 and 5 both read key 2, and the
        // first 16 entries use keys 0 to 7.
        s.codes.push_back(read(kInputStatus, e / 2));
      } else {
        // Eight pair statuses per slot: entry 19 with a code in slot 2 reads (9 % 8) + 16 = 17.
        s.codes.push_back(read(kAesStatus, (e / 2) % 8 + 8 * slot));
      }
    }
    return s;
  }
  if (b == 4 || b == 5) {
    s.codes.push_back(read(kInputStatus, b - 4));
  } else if (b >= 8 && b <= 23) {
    s.codes.push_back(read(kPhdStatus, b - 8));
  } else if (b == 25) {
    // The module pair's first port; the next key is its second port, read only while redundancy 0
    // is on. Bit 1 marks the first port as active, bit 2 the second.
    const u32 key = wide ? 3 : 11;
    s.codes.push_back(read(kInputStatus, key));
    if (IsOn(params, kRedundancy, 0)) {
      s.hasSecond = true;
      s.second = read(kInputStatus, key + 1);
      s.bits = (IsOn(params, kInputActive, 0) ? 1 : 0) | (IsOn(params, kInputActive, 1) ? 2 : 0);
    }
  } else if (b >= 27 && b <= 42 && PairOfBlock(b, &pair)) {
    const u32 p = b - 27;
    s.codes.push_back(read(kMadiStatus, p));
    // Only the pair's first block carries the second port and the active bits.
    if (pair.isFirst && IsOn(params, kRedundancy, pair.RedundancyKey())) {
      s.hasSecond = true;
      s.second = read(kMadiStatus, p + 1);
      s.bits = (IsOn(params, kInputActive, pair.FirstActiveKey()) ? 1 : 0) |
               (IsOn(params, kInputActive, pair.SecondActiveKey()) ? 2 : 0);
    }
  } else if (b >= 44 && b <= 51) {
    s.codes.push_back(read(kDanteStatus, b - 44));
  } else if (const int key = m_detail->StatusKey(b); key >= 0 && b != 25) {
    s.codes.push_back(read(kInputStatus, u32(key)));
  } else {
    // A block without a status row still gets one entry, so its header has something to show.
    s.codes.push_back(0);
  }
  return s;
}

void CMatGen::ApplyStatus(unsigned block) {
  if (block >= m_rows || block >= CMatDet::kMaxBlocks || m_mode != 0 || !m_detail) return;
  // Recomputes the whole block rather than the one changed entry, then passes it to the row header
  // and, if this block is open in the pane, to the input strip.
  const SMatBlockStatus status = BlockStatus(block);
  if (CMatHorText* head = GetRowHeader(block)) {
    for (unsigned e = 0; e < status.codes.size(); ++e)
      head->SetStatus(e, status.codes[e], status.hasSecond, status.second);
    head->SetBitmapFlags(int(status.bits));
  }
  if (block == m_selIn && m_detail->IsShown()) {
    CMatChanBlck* strip = m_detail->GetInputStrip();
    int count = -1;
    const std::vector<int> shown = m_detail->InputStatus(block, &count);
    // A count of -1 means unknown and leaves the strip as it is. The count goes in before the
    // statuses that belong to its channels.
    if (count >= 0) strip->SetChannelCount(count, true);
    for (unsigned i = 0; i < shown.size(); ++i) strip->SetChannelStatus(i, shown[i]);
  }
}

std::vector<unsigned> CMatGen::StatusBlocks(u32 id, u32 key) {
  using namespace matport;
  const EMatFamily family = Family();
  std::vector<unsigned> blocks;
  switch (id) {
    case kInputStatus:
      if (family == EMatFamily::Selva) {
        static const unsigned map[] = {4, 5, 6, 7, 43, 52};
        // The position in the table is the status key: on this family key 4 belongs to block 43.
        if (key < 6) blocks.push_back(map[key]);
      } else if (family == EMatFamily::Wide) {
        static const unsigned map[] = {4, 5, 24, 25, 26, 43, 52, 6, 7};
        // The same parameter is numbered differently here: key 3 is block 25, as BlockStatus reads
        // it.
        if (key < 9) blocks.push_back(map[key]);
      } else {
        static const unsigned map[] = {6, 7, 24, 25, 26, 43};
        // Keys 0 to 7 are the channel pairs of block 3; from 8 on the table applies, so key 11 is
        // block 25.
        if (key < 8)
          blocks.push_back(3);
        else if (key <= 13)
          blocks.push_back(map[key - 8]);
      }
      // The second module's status is also the second status of the module pair.
      if (!blocks.empty() && blocks[0] == 26) blocks.push_back(25);
      break;
    case kAesStatus:
      blocks.push_back(3);
      break;
    case kSdiStatus:
      blocks.push_back(2);
      break;
    case kMadiStatus:
      if (key < 16) {
        blocks.push_back(27 + key);
        // An odd port is the second of its pair and also appears in the pair's first block: key 3
        // refreshes blocks 30 and 29.
        if (IsOdd(int(key))) blocks.push_back(26 + key);
      }
      break;
    case kPhdStatus:
      if (key < 16) blocks.push_back(8 + key);
      break;
    case kDanteStatus:
      if (key < 8) blocks.push_back(44 + key);
      break;
    case kRedundancy:
    case kInputActive: {
      // Redundancy has one key per pair, the active flags have two. Active key 5 gives pair 2,
      // blocks 29 and 30; the limit of 8 ends at blocks 41 and 42.
      const unsigned k = id == kRedundancy ? key : key / 2;
      if (k <= 8) {
        blocks.push_back(25 + 2 * k);
        blocks.push_back(26 + 2 * k);
      }
      break;
    }
    default:
      break;
  }
  return blocks;
}

void CMatGen::ChannelCountChanged(u32 key, float value) {
  using namespace matport;
  const int k = int(key);
  int block = 24 + k;
  IKvParams* params = Params();
  // The count of a pair's second port, while that port is in use, belongs to the first block.
  // Signed: keys 1 and 2 belong to the module pair (redundancy key 0).
  const int pair = FloorDiv(k - 3, 2) + 1;
  if (pair >= 0 && k >= 1 && IsOdd(k - 3) && IsOn(params, kRedundancy, u32(pair)) &&
      IsOn(params, kInputActive, u32(k - 1)))
    block = 23 + k;
  // Only the block open in the pane has a strip to update; for the others nothing is kept.
  if (block < 0 || unsigned(block) != m_selIn || !m_detail || !m_detail->IsShown()) return;
  // Keeps NaN, infinities and values outside the range of int away from the conversion.
  if (std::isfinite(value) && value > -2e9f && value < 2e9f)
    m_detail->GetInputStrip()->SetChannelCount(int(value), true);
}

void CMatGen::CrossPointChanged(u32 row, float value) {
  IKvParams* params = Params();
  if (!params || !m_detail) return;
  // Searches the output rows of each block for the changed row and stops at the first hit, so one
  // change updates one output. A row found in no block is ignored.
  for (unsigned c = 0; c < m_cols; ++c) {
    unsigned n = 0, *rows = nullptr, *cur = nullptr;
    m_detail->GetBlockChannels(c, ~0u, &n, &rows, nullptr, nullptr, &cur);
    const unsigned* at = rows ? std::find(rows, rows + n, row) : nullptr;
    if (!at || at == rows + n) continue;
    const unsigned j = unsigned(at - rows);
    // 4294967040 is the largest float below 2^32, so the conversion cannot overflow. Values
    // outside the range become code 0, which means no source.
    const unsigned s = std::isfinite(value) && value >= 0 && value < 4294967040.f ? unsigned(value) : 0;
    const unsigned s0 = cur[j];
    auto blockOf = [&](unsigned code) {
      u32 r = 0;
      float v = 0;
      // Codes are one higher than the keys: code 5 is looked up at key 4. No source, a failed read
      // or a block outside the matrix gives m_rows, the value for no block; the negated comparison
      // also catches NaN.
      if (code == 0 || params->FindParam(CMatDet::kInputBlockOf, code - 1, &r) != 0 ||
          params->GetValue(r, &v, nullptr) != 0 || !(v >= 0) || v >= float(m_rows))
        return m_rows;
      return unsigned(v);
    };
    const unsigned oldBlock = blockOf(s0), newBlock = blockOf(s);
    // This writes into the pane's own table, which the cells and the grid read as well, so it has
    // to happen before they are marked dirty or refreshed.
    cur[j] = s;
    // The whole column is redrawn because the old and the new source can lie in different rows.
    for (unsigned r = 0; r < m_rows; ++r)
      if (CMatElem* e = GetElement(r, c)) e->setDirty(true);
    if (c == m_selOut && m_detail->IsShown()) {
      if (s != s0) m_detail->GetScroll()->Refresh();
      SParamDesc desc;
      if (params->GetParamDesc(row, &desc) == 0) m_detail->GetOutputStrip()->RefreshUsage(desc.key + 1);
    }
    // Both the block that lost the output and the one that gained it have to work out their use
    // again.
    if (s != s0) {
      if (CMatHorText* h = GetRowHeader(oldBlock)) h->InvalidateUse();
      if (CMatHorText* h = GetRowHeader(newBlock)) h->InvalidateUse();
    }
    return;
  }
}

void CMatGen::BlockListsChanged() {
  if (m_detail) {
    for (CMatElem* e : m_elems)
      if (e) e->SetHighlight(false);
    for (CMatHorText* h : m_rowHeads) h->SetHighlight(false);
    for (CMatVertText* h : m_colHeads) h->SetHighlight(false);
    // Cleared before UpdateAvailability, whose label refresh would otherwise open the pane again
    // for the old pair.
    m_selOut = m_cols;
    m_selIn = m_rows;
    m_detail->ShowBlock(false, m_cols, m_rows);
  }
  UpdateAvailability();
  if (IsVisible()) {
    // Cells just made by UpdateAvailability, and entries newly shown, are put on the frame here. A
    // hidden overview skips this.
    AttachAll();
    Arrange();
    SetMouseEnabled(m_host->IsUnitOnline(m_unit));
    if (m_section) m_section->ArrangeSection();
  }
}

// Handles one change in stages: online state, block lists, the mode 1 rows, then channel tables,
// statuses and labels. The tables come before the later stages because those read them. The result
// is 0 on every path.
tKvResult CMatGen::OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                                const std::wstring* text) {
  if (!unit || unit != m_unit || !m_host || !m_frame) return 0;
  if (stateChanged) {
    SetMouseEnabled(m_host->IsUnitOnline(unit));
    return 0;
  }
  // The parameters are looked up after the online state has been handled, which needs none.
  IKvParams* params = Params();
  if (!params) return 0;
  if (m_mode == 0 && (row == m_inListRow || row == m_outListRow)) {
    BlockListsChanged();
    return 0;
  }
  if (m_mode == 1) {
    if (row == m_inListRow) {
      for (unsigned r = 0; r < m_rows; ++r)
        for (unsigned c = 0; c < m_cols; ++c) UpdateElement(r, c);
      return 0;
    }
    if (row == m_madiEnableRow) {
      if (m_elems.size() > 1 && m_elems[1]) m_elems[1]->SetOn(value > 0.5f);
      return 0;
    }
  }
  SParamDesc desc;
  if (params->GetParamDesc(row, &desc) != 0) return 0;
  const u32 id = desc.paramId, key = desc.key;
  if ((id == CMatrix::kCrossPoint || id == CMatDet::kInputBlockOf || id == CMatDet::kOutputBlockOf) &&
      m_detail && (event == 1 || event == 2)) {
    // A new collection can move the lists, so each holder of an address takes it again below: the
    // headers, the pane through ShowBlock, and the cells. A failed collection changed nothing, so
    // there is nothing to take again.
    if (!m_detail->CollectChannels()) return 0;
    // The headers read their block's list: it may have changed length, and place.
    if (m_mode == 0) {
      for (unsigned r = 0; r < m_rows && r < m_rowHeads.size(); ++r) {
        unsigned n = 0, *codes = nullptr;
        m_detail->GetBlockChannels(~0u, r, nullptr, nullptr, &n, &codes, nullptr);
        m_rowHeads[r]->SetChannels(n, codes);
      }
    }
    if (m_selOut < m_cols && m_selIn < m_rows) {
      m_detail->ShowBlock(true, m_selOut, m_selIn);
      UpdateAvailability();
      Arrange();
      if (m_section) m_section->ArrangeSection();
    }
    for (CMatElem* e : m_elems)
      if (e) e->RefreshChannels();
  }
  if (id == CMatrix::kCrossPoint) CrossPointChanged(row, value);
  if (id == matport::kMadiChannels) ChannelCountChanged(key, value);
  for (unsigned block : StatusBlocks(id, key)) ApplyStatus(block);
  // The first block of a pair names the port in use, so a change of either active flag relabels
  // it: keys 2 and 3 both lead to block 27.
  if (id == matport::kInputActive) RefreshBlockLabel(25 + 2 * (key / 2), 0, false);
  switch (id) {
    case 0x80000:
    case 0x800e1:
    case 0x80103:
    case 0x8010d:
    case 0x80075:
    case 0x30039:
    case 0x80082:
      // Only the rate marks fed by this row are relabelled.
      if (m_detail) m_detail->RefreshRates(m_selIn, m_selOut, true, row);
      break;
    case CMatrix::kInputLabel:
      // Names are keyed from 0 while the strip counts channels from 1.
      if (m_detail && m_detail->IsShown() && text) m_detail->GetInputStrip()->SetChannelName(key + 1, *text);
      break;
    case CMatrix::kOutputLabel:
      if (m_detail && m_detail->IsShown() && text) m_detail->GetOutputStrip()->SetChannelName(key + 1, *text);
      break;
    case kDanteName:
    case kMainIfLabel:
      // 58 is beyond the last block; RefreshBlockLabel then derives the block from the key of the
      // label row.
      RefreshBlockLabel(CMatDet::kMaxBlocks, row, false);
      break;
    case kLinkName:
    case kLinkIfLabel:
      RefreshBlockLabel(key + 25, 0, false);
      break;
    default:
      break;
  }
  return 0;
}

void CMatGen::OnPpmData(CUnitMan* unit) {
  if (!unit || unit != m_unit || !m_host || !m_detail || !m_detail->IsShown()) return;
  m_detail->GetOutputStrip()->UpdateMeters();
  m_detail->GetInputStrip()->UpdateMeters();
}

// --- selection -----------------------------------------------------------------------------------

void CMatGen::OnElementClicked(unsigned row, unsigned column, int kind) {
  // In mode 1 a click writes parameters at once. In mode 0 it only moves the selection: clicking
  // the selected pair again closes it, and any other click replaces it.
  IKvParams* params = Params();
  if (!params) return;
  if (m_mode == 1) {
    if (column == 0) {
      params->SetValue(m_inListRow, float(row), nullptr, 0, false, 0, 0, false, false);
      // Column 0 acts as a set of radio buttons, so the cells are read again to clear the old
      // choice along with lighting the new one.
      for (unsigned r = 0; r < m_rows; ++r)
        for (unsigned c = 0; c < m_cols; ++c) UpdateElement(r, c);
    } else if (row == 0 && column == 1) {
      float v = 0;
      if (params->GetValue(m_madiEnableRow, &v, nullptr) == 0)
        params->SetValue(m_madiEnableRow, v <= 0.5f ? 1.f : 0.f, nullptr, 0, false, 0, 0, false, false);
    }
    return;
  }
  // A header names one side only; the other stays as selected, or falls to the first available
  // block. If there is none, the count is used, no cell matches, and the click ends the selection.
  if (kind == kRowHeader)
    column = m_selOut < m_cols ? m_selOut : (m_firstOut >= 0 ? unsigned(m_firstOut) : m_cols);
  else if (kind == kColumnHeader)
    row = m_selIn < m_rows ? m_selIn : (m_firstIn >= 0 ? unsigned(m_firstIn) : m_rows);
  else if (kind == kCorner)
    row = m_rows, column = m_cols;
  bool selected = false;
  for (unsigned r = 0; r < m_rows; ++r) {
    for (unsigned c = 0; c < m_cols; ++c) {
      CMatElem* e = GetElement(r, c);
      // A pair that was never available has no cell and therefore cannot become selected.
      if (!e) continue;
      if (r == row && c == column) {
        e->SetHighlight(!e->GetHighlight());
        selected = e->GetHighlight();
      } else {
        e->SetHighlight(false);
      }
    }
  }
  for (unsigned r = 0; r < m_rows; ++r) m_rowHeads[r]->SetHighlight(selected && r == row);
  for (unsigned c = 0; c < m_cols; ++c) m_colHeads[c]->SetHighlight(selected && c == column);
  // Set before UpdateAvailability, which refreshes labels and shows the pane again for the pair
  // stored here.
  m_selIn = selected ? row : m_rows;
  m_selOut = selected ? column : m_cols;
  CRect before;
  if (m_detail) {
    m_detail->GetSize(before);
    m_detail->ShowBlock(selected, column, row);
  }
  UpdateAvailability();
  Arrange();
  if (m_section) m_section->ArrangeSection();
  CRect after;
  if (m_detail) m_detail->GetSize(after);
  // The sizes are compared after the layout, so the frame is resized only when the pane opened,
  // closed or changed its size.
  if (after != before) m_host->UpdateFrameSize(true);
}

bool CMatGen::MakeElement(unsigned r, unsigned c) {
  const size_t i = size_t(r) * m_cols + c;
  // Makes a cell once: a pair that already has one, has no member entry or has no unit is refused.
  if (!m_unit || i >= m_elems.size() || ElemEntry(r, c) >= m_memberCount || m_elems[i]) return false;
  auto* e = new CMatElem(CPoint(0, 0), m_host, this, m_unit, r, c);
  m_elems[i] = e;
  SGroupMember& m = m_members[ElemEntry(r, c)];
  m.view = e;
  // The reference from new belongs to m_elems and ends in ReleaseAll. This second one is for the
  // member entry, which is filled in directly here instead of through Append.
  e->remember();
  e->setMouseEnabled(m_mouseEnabled && m.mouse);
  Reposition(ElemEntry(r, c));
  UpdateElement(r, c);
  return true;
}

void CMatGen::UpdateElement(unsigned r, unsigned c) {
  IKvParams* params = Params();
  if (!params || m_mode != 1 || size_t(r) * m_cols + c >= m_elems.size() || !m_elems[size_t(r) * m_cols + c])
    return;
  // The state is read from the parameters, not passed in. In column 0 a value of 2 lights row 2
  // and no other; a failed read or a value that is not finite lights none.
  bool on = false;
  float v = 0;
  if (c == 0)
    on = params->GetValue(m_inListRow, &v, nullptr) == 0 && std::isfinite(v) &&
         unsigned(std::max(v, 0.f)) == r;
  else if (r == 0 && c == 1)
    on = params->GetValue(m_madiEnableRow, &v, nullptr) == 0 && v > 0.5f;
  m_elems[size_t(r) * m_cols + c]->SetOn(on);
}

void CMatGen::UpdateAvailability() {
  IKvParams* params = Params();
  if (!params) return;
  std::vector<bool> rowOn(m_rows), colOn(m_cols);
  // Found anew on each pass: these are the blocks a header click falls back to, and -1 means that
  // no block is available.
  m_firstIn = m_firstOut = -1;
  for (unsigned r = 0; r < m_rows; ++r) {
    // CheckValue returning 0 means the list offers this block number at present.
    rowOn[r] = params->CheckValue(m_inListRow, float(r), 0) == 0;
    if (rowOn[r] && m_firstIn < 0) m_firstIn = int(r);
    if (1 + r < m_memberCount) m_members[1 + r].shown = rowOn[r];
  }
  for (unsigned c = 0; c < m_cols; ++c) {
    colOn[c] = params->CheckValue(m_outListRow, float(c), 0) == 0;
    if (colOn[c] && m_firstOut < 0) m_firstOut = int(c);
    if (m_rows + 1 + c < m_memberCount) m_members[m_rows + 1 + c].shown = colOn[c];
  }
  // A cell made here goes on the frame with the headers shown here, when the group attaches.
  for (unsigned r = 0; r < m_rows; ++r)
    for (unsigned c = 0; c < m_cols; ++c) {
      if (ElemEntry(r, c) >= m_memberCount) continue;
      // A cell needs both of its blocks available; in mode 1 only column 0 is shown.
      const bool shown = rowOn[r] && colOn[c] && (m_mode == 0 || c == 0);
      m_members[ElemEntry(r, c)].shown = shown;
      if (shown && !GetElement(r, c)) MakeElement(r, c);
    }
  // Last, since refreshing the label of a selected block also shows the pane anew.
  for (unsigned r = 0; r < m_rows; ++r) RefreshBlockLabel(r, 0, false);
  for (unsigned c = 0; c < m_cols; ++c) RefreshBlockLabel(c, 0, true);
}

void CMatGen::RefreshBlockLabel(unsigned index, unsigned labelRow, bool column) {
  using namespace matport;
  IKvParams* params = Params();
  if (!params || m_mode != 0) return;
  const EMatFamily family = Family();
  const bool wide = family == EMatFamily::Wide;
  const u32 none = params->GetParamCount();
  auto find = [&](u32 id, int key) {
    u32 row = 0;
    // Row 0 doubles as not found, and the code below reads a label row of 0 as no label.
    return key >= 0 && params->FindParam(id, u32(key), &row) == 0 ? row : 0u;
  };
  // There are two ways in: a block with label row 0, whose label row is found here, or a changed
  // label row, from which the block is derived further down. The two mappings must stay each
  // other's reverse.
  if (labelRow == 0) {
    if (index >= 43 && index <= 51)
      labelRow = find(kDanteName, int(index) - 43);
    else if (index == 4 || index == 5)
      labelRow = find(kMainIfLabel, wide ? int(index) - 4 : int(index) - 2);
    else if (index >= 6 && index <= 23)
      labelRow = find(kMainIfLabel, int(index) - 6);
    else if (index >= 24 && index <= 42)
      labelRow = find(kMainIfLabel, column ? 2 * int(index) - 28 : 2 * int(index) - 29);
  }
  // A label can serve both headers of a block; the cases below switch off the side it does not
  // belong to.
  bool toRow = true, toColumn = true;
  unsigned rowLabel = labelRow, connected = 0, port = 0;
  SParamDesc desc;
  if (labelRow != 0 && labelRow < none && params->GetParamDesc(labelRow, &desc) == 0) {
    const int k = int(desc.key);
    if (desc.paramId == kDanteName) {
      index = unsigned(k + 43);
    } else if (desc.paramId == kMainIfLabel) {
      if (family == EMatFamily::Selva && (k == 2 || k == 3)) {
        index = unsigned(k + 2);
      } else if (wide && !IsModel(params, UnitTypeNames[kTypeHalde]) && k < 2) {
        index = unsigned(k + 4);
      } else if (k <= 18) {
        index = unsigned(k + 6);
      } else if (k == 19) {
        index = 24, toColumn = false;
      } else if (k == 20) {
        index = 24, toRow = false;
      } else if (k <= 57) {
        index = 25 + unsigned(k - 21) / 2;
        toRow = IsOdd(k);
        toColumn = !toRow;
      }
      if (k >= 21 && k <= 57 && IsOdd(k)) {
        // The first block of a redundant pair names the port in use; the second keeps its own
        // label (one pair further on would be the next pair's port), as the detail pane has it.
        const u32 pair = u32(k - 21) / 4;
        const bool firstOfPair = (k - 21) % 4 == 0;
        if (firstOfPair && IsOn(params, kRedundancy, pair) && !IsOn(params, kInputActive, 2 * pair))
          rowLabel = find(kMainIfLabel, k + 2);
        // Only keys 21 and 23, blocks 25 and 26, have link texts (links 0 and 1). A text row whose
        // value 0 is not accepted at present is left out.
        if (k <= 23) {
          const u32 link = u32(k - 21) / 2;
          connected = find(kLinkName, int(link));
          port = find(kLinkIfLabel, int(link));
          if (connected && params->CheckValue(connected, 0, 0) != 0) connected = 0;
          if (port && params->CheckValue(port, 0, 0) != 0) port = 0;
        }
      }
    }
  }
  // A key that matched no case leaves the index at 58, which these bounds reject.
  if (toRow && index < m_rows && index < m_rowHeads.size())
    m_rowHeads[index]->SetTexts(m_inListRow, index, rowLabel, connected, port);
  if (toColumn && index < m_cols && index < m_colHeads.size())
    m_colHeads[index]->SetTexts(m_outListRow, index, labelRow);
  // The pane shows the same labels, so it is shown again when the label belongs to either side of
  // the selected pair.
  if (m_detail && m_selIn < m_rows && m_selOut < m_cols &&
      ((toRow && index == m_selIn) || (toColumn && index == m_selOut)))
    m_detail->ShowBlock(true, m_selOut, m_selIn);
}

// --- layout --------------------------------------------------------------------------------------

bool CMatGen::GetSize(CRect& rect) {
  // These are the edges found by the last Arrange, or those of the constructor before the first.
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}

void CMatGen::Arrange(bool) {
  // Places the corner, the row headers below it, the column headers to its right, the cells, and
  // the pane beyond the last column. Hidden entries get a position but take no space, so later
  // ones close up.
  if (m_memberCount == 0 || !m_corner) return;
  // The corner keeps its place at the overview's origin.
  m_members[0].offsetX = m_members[0].offsetY = 0;
  Reposition(0);
  const CRect corner = m_corner->getViewSize();
  const CPoint origin = corner.getTopLeft();
  CPoint p(corner.left, corner.bottom);
  CCoord right = corner.right, bottom = corner.bottom;
  // Offsets are relative to the corner, and Reposition applies them to the entry's view or group.
  auto place = [&](unsigned i) {
    m_members[i].offsetX = p.x - origin.x;
    m_members[i].offsetY = p.y - origin.y;
    Reposition(i);
  };
  for (unsigned r = 0; r < m_rows; ++r) {
    const unsigned i = 1 + r;
    place(i);
    if (m_members[i].shown && m_members[i].view) {
      const CCoord h = m_members[i].view->getViewSize().getHeight();
      // The bottom edge grows with each shown row, while the pen stays put after the last one. A
      // corner 50 high with three shown rows of 20 ends at 110.
      bottom += h;
      if (r + 1 < m_rows) p.y += h;
    }
  }
  p = CPoint(corner.right, corner.top);
  for (unsigned c = 0; c < m_cols; ++c) {
    const unsigned i = m_rows + 1 + c;
    place(i);
    if (m_members[i].shown && m_members[i].view) {
      const CCoord w = m_members[i].view->getViewSize().getWidth();
      right += w;
      if (c + 1 < m_cols) p.x += w;
    }
  }
  p = CPoint(corner.right, corner.bottom);
  for (unsigned r = 0; r < m_rows; ++r) {
    CCoord lastHeight = 0;
    bool any = false;
    for (unsigned c = 0; c < m_cols; ++c) {
      const unsigned i = ElemEntry(r, c);
      place(i);
      if (m_members[i].shown && m_members[i].view) {
        p.x += m_members[i].view->getViewSize().getWidth();
        lastHeight = m_members[i].view->getViewSize().getHeight();
        any = true;
      }
    }
    p.x = corner.right;
    // Moves down by the height of a shown cell. A row without any takes no height, like its hidden
    // header, which keeps cells and headers in line.
    if (any) p.y += lastHeight;
  }
  const unsigned last = m_memberCount - 1;
  if (m_members[last].group) {
    // The pane starts at the top of the corner, not below the headers, so the total height is the
    // larger of matrix and pane while the widths add up.
    p = CPoint(right, corner.top);
    place(last);
    if (m_detail && m_detail->IsShown()) {
      CRect d;
      m_detail->GetSize(d);
      right += d.getWidth();
      bottom = std::max(bottom, corner.top + d.getHeight());
    }
  }
  // Stored for GetSize, from which the section and the frame learn the new extent.
  m_origin = origin;
  m_right = right;
  m_bottom = bottom;
}
