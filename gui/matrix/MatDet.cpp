// The matrix detail pane: block tables and the shown block pair.

#include "gui/matrix/MatDet.h"

#include <algorithm>
#include <cmath>

#include "gui/matrix/MatPorts.h"
#include "gui/toolkit/KvBitmaps.h"
#include "shared/Conversions.h"
#include "shared/UnitTables.h"
#include "unit/ip/CardKinds.h"

// Sorts the unit's channels into lists per output and input block and shows one block pair as a
// grid with channel strips, group marks and rate marks. Setup stores the unit and sizes the
// tables, CollectChannels fills them, and ShowBlock hands their storage to the strips and the grid
// and builds the bands; ScrollTo then moves strips and bands along with the grid. The lists are
// shared by address, so they must keep their place while a pair is shown. The model family, read
// anew from the unit where needed, decides which code ranges and row keys apply.
EMatFamily MatFamilyOf(const std::wstring& model) {
  switch (UnitFamilyOf(model)) {
    case tUnitFamily::Desk:
      return EMatFamily::Selva;
    case tUnitFamily::SecondGen:
      return EMatFamily::Wide;
    case tUnitFamily::Other:
      break;
  }
  return EMatFamily::Narrow;
}

// A model text that cannot be read is treated like an unknown model: both give Narrow.
EMatFamily MatFamilyOf(IKvParams* params) {
  if (!params) return EMatFamily::Narrow;
  u32 row = 0;
  float value = 0;
  std::wstring text;
  if (params->FindParam(CMatDet::kModelText, 0, &row) != 0 || params->GetValue(row, &value, &text) != 0)
    return EMatFamily::Narrow;
  return MatFamilyOf(text);
}

// Codes are channel keys + 1, hence the - 1 before the shift. A Wide card spans 128 codes, others
// 64, with eight cards either way: code 64 gives card 1, code 65 card 2, and on Wide 129 gives
// card 2. The result 0 means the code is on no card.
unsigned MatCardNumber(EMatFamily family, unsigned code) {
  const bool wide = family == EMatFamily::Wide;
  const unsigned last = wide ? 1024 : 512;
  if (code == 0 || code > last) return 0;
  return ((code - 1) >> (wide ? 7 : 6)) + 1;
}

// The limit is 255 characters, not bytes: UTF-8 continuation bytes are skipped in the count, and
// the cut falls on the first byte of character 256, so no character is split.
std::string CutLabel(std::string label) {
  size_t points = 0;
  for (size_t i = 0; i < label.size(); ++i) {
    if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) continue;
    if (++points > 255) {
      label.resize(i);
      break;
    }
  }
  return label;
}

namespace {

// RefreshRates marks a rate as N/A on the same four results; keep the two lists in step.
bool Applies(IKvParams* params, u32 row) {
  const tKvResult r = params->CheckValue(row, 0, 0);
  return r != 3 && r != 10 && r != 11 && r != 12;
}

// The block number a channel row names; kMaxBlocks when it cannot be read.
unsigned BlockOf(IKvParams* params, u32 row) {
  float value = 0;
  // The negated comparison also rejects NaN, and the range is tested before the cast, which is
  // undefined for values unsigned cannot hold. Block tables have at most kMaxBlocks entries, so
  // the result kMaxBlocks fails the callers' bound test.
  if (params->GetValue(row, &value, nullptr) != 0 || !(value >= 0) || value >= float(CMatDet::kMaxBlocks))
    return CMatDet::kMaxBlocks;
  return unsigned(value);
}

// The number of blocks of a block-list row: its maximum + 1, at most kMaxBlocks; -1 on failure.
int BlockCount(IKvParams* params, u32 id) {
  u32 row = 0;
  SParamDesc desc;
  if (params->FindParam(id, 0, &row) != 0 || params->GetParamDesc(row, &desc) != 0) return -1;
  // A negative or NaN maximum means no blocks rather than a failed read; the table then stays
  // empty and HasTables false.
  if (!(desc.max >= 0)) return 0;
  return int(std::min<double>(std::trunc(double(desc.max)) + 1, CMatDet::kMaxBlocks));
}

}  // namespace

CMatDet::CMatDet(CFrame* frame, IMatHost* host) : CViewGroup(frame), m_host(host) {
  if (m_host) {
    m_outStrip = owned(new CMatChanBlck(CRect(), frame, host));
    m_inStrip = owned(new CMatChanBlck(CRect(), frame, host));
    m_scroll = owned(new CMatScroll(frame, host, this));
  }
  // The empty pane's size, 28 + 20 wide for the two input bands and 28 high for the output band;
  // ShowBlock returns to it on hiding.
  m_rect = CRect(0, 0, 48, 28);
}

CMatDet::~CMatDet() {
  ClearMembers();
  // The strips hold bare pointers into this pane's lists, so they are cleared here, while the
  // lists still exist.
  if (m_outStrip) m_outStrip->Clear();
  if (m_inStrip) m_inStrip->Clear();
  if (m_scroll) m_scroll->Clear();
}

IKvParams* CMatDet::Params() const {
  // Looked up on each call rather than kept; null until Setup has stored a unit.
  return m_host && m_unit ? m_host->FindUnitParams(m_unit) : nullptr;
}

bool CMatDet::HasTables() const {
  return !m_outCount.empty() && !m_inCount.empty();
}

bool CMatDet::Setup(CUnitMan* unit) {
  if (!unit || !m_host) return false;
  // Stored before the lookup because Params reads m_unit; it stays set even when a later step
  // fails.
  m_unit = unit;
  IKvParams* params = Params();
  if (!params) return false;
  // Existing tables keep their sizes and are just refilled; the block counts are not read again.
  if (HasTables()) return CollectChannels();
  const int no = BlockCount(params, kOutputBlocks);
  if (no < 0) return false;
  const int ni = BlockCount(params, kInputBlocks);
  if (ni < 0) return false;
  // Both counts are known by now, so a failed read leaves no half-sized tables.
  m_outCount.assign(size_t(no), 0);
  m_inCount.assign(size_t(ni), 0);
  m_outRows.assign(size_t(no), {});
  m_outCur.assign(size_t(no), {});
  m_inCodes.assign(size_t(ni), {});
  // Storage for every list, so that an empty block too has an address: the strips and the grid
  // refuse a null list.
  for (auto* lists : {&m_outRows, &m_outCur, &m_inCodes})
    for (std::vector<unsigned>& list : *lists) list.reserve(1);
  return CollectChannels();
}

// Refills the tables by walking the channel keys and appending each channel to the block its row
// names. m_outCount, m_outRows and m_outCur grow together, one entry per output, and so do
// m_inCount and m_inCodes; a position in one list is valid in its partners.
bool CMatDet::CollectChannels() {
  IKvParams* params = Params();
  if (!params || !HasTables()) return false;
  std::fill(m_outCount.begin(), m_outCount.end(), 0u);
  std::fill(m_inCount.begin(), m_inCount.end(), 0u);
  // Emptied, not freed: a list keeps its place unless its block outgrows it.
  for (auto* lists : {&m_outRows, &m_outCur, &m_inCodes})
    for (std::vector<unsigned>& list : *lists) list.clear();
  m_dropped = 0;
  struct SPass {
    unsigned first, end;
  };
  std::vector<SPass> passes;
  switch (MatFamilyOf(params)) {
    case EMatFamily::Narrow:
      // List order is pass order: in a Narrow block, keys 512 to 1023 come ahead of 0 to 511.
      // Rules that go by position, such as the one for the first 16 entries of block 3 in
      // InputStatus, count in this order.
      passes = {{512, 1024}, {0, 512}, {1024, 2048}};
      break;
    case EMatFamily::Selva:
      passes = {{0, 2048}};
      break;
    case EMatFamily::Wide:
      passes = {{0, 4096}};
      break;
  }
  const unsigned no = unsigned(m_outCount.size()), ni = unsigned(m_inCount.size());
  for (const SPass& pass : passes) {
    for (unsigned k = pass.first; k < pass.end; ++k) {
      u32 row = 0;
      if (params->FindParam(kOutputBlockOf, k, &row) == 0 && Applies(params, row)) {
        const unsigned b = BlockOf(params, row);
        u32 cross = 0;
        // An output is listed just when its cross-point row exists as well, since that row is what
        // the list stores.
        if (b < no && params->FindParam(CMatrix::kCrossPoint, k, &cross) == 0) {
          if (m_outCount[b] < kMaxChannels) {
            float value = 0;
            // An unreadable, negative or NaN value becomes 0, which matches no input because input
            // codes start at 1.
            if (params->GetValue(cross, &value, nullptr) != 0 || !(value >= 0)) value = 0;
            m_outRows[b].push_back(cross);
            m_outCur[b].push_back(unsigned(value));
            ++m_outCount[b];
          } else {
            // Channels over the limit are counted here and not listed, so the block counts still
            // equal the list lengths.
            ++m_dropped;
          }
        }
      }
      if (params->FindParam(kInputBlockOf, k, &row) == 0 && Applies(params, row)) {
        const unsigned b = BlockOf(params, row);
        if (b < ni) {
          if (m_inCount[b] < kMaxChannels) {
            // Inputs are listed by code, key + 1, whereas outputs are listed by their cross-point
            // row.
            m_inCodes[b].push_back(k + 1);
            ++m_inCount[b];
          } else {
            ++m_dropped;
          }
        }
      }
    }
  }
  return true;
}

void CMatDet::GetBlockChannels(unsigned outBlock, unsigned inBlock, unsigned* nOut, unsigned** outRows,
                               unsigned* nIn, unsigned** inCodes, unsigned** outCur) {
  // A block out of range leaves its results untouched, so callers should preset them. The pointers
  // lead into the pane's own lists and last until a refill moves the storage.
  if (outBlock < m_outCount.size()) {
    if (nOut) *nOut = m_outCount[outBlock];
    if (outRows) *outRows = m_outRows[outBlock].data();
    if (outCur) *outCur = m_outCur[outBlock].data();
  }
  if (inBlock < m_inCount.size()) {
    if (nIn) *nIn = m_inCount[inBlock];
    if (inCodes) *inCodes = m_inCodes[inBlock].data();
  }
}

void CMatDet::ShowBlock(bool show, unsigned c, unsigned d) {
  if (!m_scroll || !m_outStrip || !m_inStrip) return;
  // Both blocks are tested before anything changes, because the code below indexes the tables
  // without a check.
  if (show && (c >= m_outCount.size() || d >= m_inCount.size())) return;
  // Strips and grid are cleared ahead of the Params test, so this happens even when the unit's
  // parameters can no longer be found.
  if (!show) {
    m_outStrip->Clear();
    m_inStrip->Clear();
    m_scroll->Clear();
  }
  if (!Params()) return;
  if (show) {
    m_outStrip->Initialize(m_unit, m_outCount[c], m_outRows[c].data(), m_inCount[d], m_inCodes[d].data(), 0,
                           true);
    int count = -1;
    // Read ahead of the input strip's Initialize, which needs the number of status entries.
    const std::vector<int> status = InputStatus(d, &count);
    m_inStrip->Initialize(m_unit, m_outCount[c], m_outRows[c].data(), m_inCount[d], m_inCodes[d].data(),
                          unsigned(status.size()), false);
    for (unsigned i = 0; i < status.size(); ++i) {
      // The channel limit goes in before the status it qualifies, without a refresh of its own; -1
      // means no count was read.
      if (count >= 0) m_inStrip->SetChannelCount(count, false);
      m_inStrip->SetChannelStatus(i, status[i]);
    }
    if (!m_scroll->Initialize(m_unit, m_outCount[c], m_outRows[c].data(), m_inCount[d], m_inCodes[d].data(),
                              m_outCur[c].data()))
      return;
  }
  m_scrollOffset = CPoint(0, 0);
  CKvBitmaps* skin = m_host->GetSkin();
  // The bands are made once and reused for later block pairs.
  if (!m_outGroups) m_outGroups = owned(new CMatChanGr(CRect(), skin, CMatChanGr::kHorizontal));
  if (!m_inGroups) m_inGroups = owned(new CMatChanGr(CRect(), skin, CMatChanGr::kVertical));
  if (!m_inRates) m_inRates = owned(new CMatChanGr(CRect(), skin, CMatChanGr::kVertical));
  ClearMembers();
  // Members are appended in the order of the entry numbers, because Arrange takes a member's index
  // as the index into its step table.
  for (unsigned e = 0; e < kEntryCount; ++e) {
    SGroupMember member;
    if (e == kOutGroups) member.view = m_outGroups;
    if (e == kInGroups) member.view = m_inGroups;
    if (e == kInRates) member.view = m_inRates;
    if (e == kGrid) member.group = m_scroll;
    if (e == kOutStrip) member.group = m_outStrip;
    if (e == kInStrip) member.group = m_inStrip;
    member.mouse = e == kOutStrip || e == kInStrip || e == kGrid;
    member.shown = show;
    Append(member);
  }
  m_fixedCount = m_memberCount;
  CRect grid;
  if (show) m_scroll->GetSize(grid);
  if (show) {
    // The strips show as many entries as the grid shows cells.
    const CCoord stripW = CMatrix::kCell * m_scroll->GetGrid()->GetVisibleCols();
    const CCoord stripH = CMatrix::kCell * m_scroll->GetGrid()->GetVisibleRows();
    bool plain = false;
    const std::vector<SMatGroup> in = InputGroups(d, &plain);
    SetUpBand(m_inGroups, in, plain);
    // First the part in view, as long as the strip, then the whole band, long enough for every
    // input of the block; the band renders the second and scrolls within it.
    m_inGroups->SetSize(CRect(0, 0, 28, stripH), CRect(0, 0, 28, CMatrix::kCell * CCoord(m_inCount[d])));
    const std::vector<SMatGroup> out = OutputGroups(c, &plain);
    SetUpBand(m_outGroups, out, plain);
    m_outGroups->SetSize(CRect(0, 0, stripW, 28), CRect(0, 0, CMatrix::kCell * CCoord(m_outCount[c]), 28));
    RefreshRates(d, c, false, 0);
    m_inRates->SetSize(CRect(0, 0, 20, stripH), CRect(0, 0, 20, CMatrix::kCell * CCoord(m_inCount[d])));
    m_inRates->ScrollTo(CPoint(0, 0));
    // Setting fonts last works because a band is rendered at its next draw, not here.
    m_inRates->SetFonts(owned(new CFontDesc("Arial", 11)), owned(new CFontDesc("Arial", 9)));
    // Width adds the group band (28), the rate band (20), the strip and the grid; height adds the
    // output band (28), the strip and the grid.
    m_rect = CRect(0, 0, 28 + 20 + kStripDepth + grid.getWidth(), 28 + kStripDepth + grid.getHeight());
  } else {
    m_rect = CRect(0, 0, 48, 28);
  }
  SetVisible(show);
  m_shown = show;
  Arrange();
}

void CMatDet::ScrollTo(const CPoint& offset) {
  // The strips and bands follow the grid in whole cells.
  m_scrollOffset = CPoint(std::floor(offset.x / CMatrix::kCell) * CMatrix::kCell,
                          std::floor(offset.y / CMatrix::kCell) * CMatrix::kCell);
  // Negative and NaN offsets become 0 and large ones are capped at the top of the unsigned range,
  // since casting a value outside it is undefined.
  auto pixels = [](CCoord v) { return v > 0 ? unsigned(std::fmin(v, 4294967295.0)) : 0u; };
  if (m_outStrip) m_outStrip->SetScroll(pixels(offset.x), false);
  if (m_inStrip) m_inStrip->SetScroll(pixels(offset.y), false);
  // Input bands follow vertical scrolling, the output band horizontal; each cuts the offset to
  // whole cells itself.
  if (m_inGroups) m_inGroups->ScrollTo(CPoint(0, offset.y));
  if (m_inRates) m_inRates->ScrollTo(CPoint(0, offset.y));
  if (m_outGroups) m_outGroups->ScrollTo(CPoint(offset.x, 0));
}

// --- group marks ---------------------------------------------------------------------------------

std::string CMatDet::BlockName(u32 listId, unsigned block) {
  IKvParams* params = Params();
  u32 row = 0;
  SParamDesc desc;
  // The option texts are indexed by block, so a block above the row's maximum is rejected before
  // the access; a failure gives an empty name.
  if (!params || params->FindParam(listId, 0, &row) != 0 || params->GetParamDesc(row, &desc) != 0 ||
      !desc.optionTexts || !(double(block) <= double(desc.max)))
    return {};
  std::string utf8;
  if (!CConversions::TryWideToUtf8(desc.optionTexts[block], utf8)) return {};
  return utf8;
}

std::string CMatDet::WithLine(std::string label, u32 id, int key) {
  // A negative key stands for a group without a label row; it and an empty text both leave the
  // label as it is, with no stray line break.
  if (key < 0) return label;
  const std::string line = GetParamText(Params(), id, u32(key));
  return line.empty() ? label : label + "\n" + line;
}

bool CMatDet::IsOn(u32 id, u32 key) {
  IKvParams* params = Params();
  u32 row = 0;
  float value = 0;
  // A row that is missing or does not read counts as off.
  return params && params->FindParam(id, key, &row) == 0 && params->GetValue(row, &value, nullptr) == 0 &&
         value > 0.5f;
}

EMatCardType CMatDet::GetCardType() {
  IKvParams* params = Params();
  if (!params || MatFamilyOf(params) != EMatFamily::Wide) return EMatCardType::None;
  u32 row = 0;
  float value = 0;
  std::wstring text;
  // The text at key 7 alone decides. Other card kinds give None, which selects the grouping by
  // plain division in OutputGroups.
  if (params->FindParam(kCardType, 7, &row) != 0 || params->GetValue(row, &value, &text) != 0)
    return EMatCardType::None;
  switch (CardKindOfTypeText(&text)) {
    case tCardKind::AnalogBaseBoard:
      return EMatCardType::A;
    case tCardKind::AesHpBaseBoard:
      return EMatCardType::B;
    default:
      return EMatCardType::None;
  }
}

namespace {

std::string Card(const std::string& name, unsigned m) {
  return name + " card " + std::to_string(m);
}

std::string SdiLabel(const std::string& name, unsigned m, unsigned g) {
  // The parity of g tells the two halves of a card apart: card 3 with g = 5 gets the ending "card
  // 3 - 2".
  return m ? Card(name, m) + " - " + std::to_string(g % 2 + 1) : name;
}

// The interface-label key of SDI group g of G on card m; none off the cards.
int SdiKey(unsigned m, unsigned g, unsigned count) {
  if (count == 1) return 58;
  // Two keys per card starting at 58: card 2 with g = 3 gives 58 + 2 + 1 = 61.
  return m ? int(58 + (m - 1) * 2 + g % 2) : -1;
}

}  // namespace

std::vector<SMatGroup> CMatDet::InputGroups(unsigned d, bool* plainSecond) {
  std::vector<SMatGroup> groups;
  if (plainSecond) *plainSecond = false;
  IKvParams* params = Params();
  if (!params || d >= m_inCount.size()) return groups;
  const EMatFamily family = MatFamilyOf(params);
  const EMatCardType card = GetCardType();
  const unsigned n = m_inCount[d];
  const unsigned* codes = m_inCodes[d].data();
  const std::string name = BlockName(kInputBlocks, d);
  auto cardLabel = [&](unsigned m, int size) {
    if (card == EMatCardType::A && m == 1) return name + "\r\nMic-Inst";
    if (m == 0) return name;
    // Groups under five channels, less than 100 pixels of band, get the short form without the
    // word card.
    return size >= 5 ? Card(name, m) : name + " " + std::to_string(m);
  };
  auto one = [&](std::string label) { groups.push_back({int(n), std::move(label)}); };
  if (d == 0 && family == EMatFamily::Selva) {
    // The split 2 + 16 is fixed here and not taken from n.
    groups = {{2, name + "\r\nMic-Inst"}, {16, name + "\nLine"}};
    if (plainSecond) *plainSecond = true;
  } else if (d == 0) {
    std::vector<unsigned> cards;
    for (unsigned k = 0; k < n; ++k) {
      const unsigned m = MatCardNumber(family, codes[k]);
      // Codes off the cards add to no group, so the sizes may sum to less than n.
      if (m == 0) continue;
      // A new group starts whenever the card differs from the one before: Narrow codes 1 to 8
      // followed by 65 to 72 give two groups of 8, for cards 1 and 2. A card met again later gets
      // another group.
      if (cards.empty() || cards.back() != m) {
        cards.push_back(m);
        groups.push_back({0, {}});
      }
      ++groups.back().size;
    }
    // Labels wait until the sizes are complete, because cardLabel picks its form by size.
    for (size_t g = 0; g < groups.size(); ++g) groups[g].label = cardLabel(cards[g], groups[g].size);
    if (plainSecond) *plainSecond = card == EMatCardType::A;
  } else if (d == 2 || d == 3) {
    // Just whole groups of 16 are marked: 40 channels give two groups and the last 8 stay
    // unmarked. The card is taken from each group's first code.
    const unsigned count = n / 16;
    for (unsigned g = 0; g < count; ++g) {
      const unsigned m = MatCardNumber(family, codes[g * 16]);
      if (d == 2)
        groups.push_back({16, WithLine(SdiLabel(name, m, g), kIfaceLabel, SdiKey(m, g, count))});
      else
        groups.push_back({16, cardLabel(m, 16)});
    }
  } else if (d == 4 || d == 5) {
    one(WithLine(name, kIfaceLabel, family == EMatFamily::Wide ? int(d) - 4 : int(d) - 2));
  } else if (d >= 6 && d <= 23) {
    one(WithLine(name, kIfaceLabel, int(d) - 6));
  } else if (d == 24) {
    one(WithLine(name, kIfaceLabel, 19));
  } else if (d >= 25 && d <= 42) {
    // Only a pair's first block names the port in use; for the second block the rule would read
    // the neighbouring pair's rows.
    matport::SPair pair;
    const bool second = matport::PairOfBlock(d, &pair) && pair.isFirst &&
                        IsOn(kRedundancy, pair.RedundancyKey()) && !IsOn(kInputActive, pair.FirstActiveKey());
    // With the second port in use the key is 2 higher, which is the label key of block d + 1:
    // block 25 then uses 23, the same as block 26.
    one(WithLine(name, kIfaceLabel, int(2 * (d - 25) + (second ? 23 : 21))));
  } else if (d >= 43 && d <= 51) {
    one(WithLine(name, kDanteName, int(d) - 43));
  } else if (d == 53) {
    one("Gen.");
  } else {
    one(name);
  }
  // Cut last, so that the limit covers the added line too.
  for (SMatGroup& g : groups) g.label = CutLabel(std::move(g.label));
  return groups;
}

std::vector<SMatGroup> CMatDet::OutputGroups(unsigned c, bool* plainSecond) {
  std::vector<SMatGroup> groups;
  if (plainSecond) *plainSecond = false;
  IKvParams* params = Params();
  if (!params || c >= m_outCount.size()) return groups;
  const EMatFamily family = MatFamilyOf(params);
  const EMatCardType card = GetCardType();
  const unsigned n = m_outCount[c];
  const unsigned* rows = m_outRows[c].data();
  const std::string name = BlockName(kOutputBlocks, c);
  // The card number of the output at list position i (its key + 1).
  auto cardAt = [&](unsigned i) -> unsigned {
    SParamDesc desc;
    // Positions past the list give 0, so an empty block, for which card type A still makes one
    // group, reads no row.
    if (i >= n || params->GetParamDesc(rows[i], &desc) != 0) return 0;
    return MatCardNumber(family, desc.key + 1);
  };
  auto one = [&](std::string label) { groups.push_back({int(n), std::move(label)}); };
  if (c == 1 && family == EMatFamily::Selva) {
    groups = {{2, name + "\nMonitor"}, {16, name + "\nLine"}, {4, name + "\nHeadphone"}};
    if (plainSecond) *plainSecond = true;
  } else if (c == 1) {
    std::vector<int> sizes;
    if (card == EMatCardType::A) {
      // Two groups of 4, then groups of 8: n = 24 gives a count of 4 and sizes 4, 4, 8, 8.
      const unsigned count = n / 8 + 1;
      for (unsigned g = 0; g < count; ++g) sizes.push_back(g < 2 ? 4 : 8);
    } else if (card == EMatCardType::B) {
      if (n < 4) {
        sizes.push_back(int(n));
      } else {
        // One group of 4, then groups of 8: n = 20 gives 4, 8, 8.
        const unsigned count = (n - 4) / 8 + 1;
        for (unsigned g = 0; g < count; ++g) sizes.push_back(g == 0 ? 4 : 8);
      }
    } else if (const unsigned count = n / 8) {
      // The outputs are spread evenly over the groups: n = 20 gives two groups of 10. Fewer than 8
      // outputs give no group, which also avoids a division by zero.
      sizes.assign(count, int(n / count));
    }
    unsigned first = 0;
    for (size_t g = 0; g < sizes.size(); ++g) {
      // The running position first marks where the group starts, so the card number comes from the
      // group's first output.
      const unsigned m = cardAt(first);
      std::string label = m ? Card(name, m) : name;
      if (card == EMatCardType::A && g == 0) label = name + "\nMonitor";
      if (card == EMatCardType::A && g == 1) label = name + "\nHeadphone";
      if (card == EMatCardType::B && g == 0) label = name + "\nHeadphone";
      groups.push_back({sizes[g], std::move(label)});
      first += unsigned(sizes[g]);
    }
    if (plainSecond) *plainSecond = card != EMatCardType::None;
  } else if (c == 2 || c == 3) {
    const unsigned count = n / 16;
    for (unsigned g = 0; g < count; ++g) {
      const unsigned m = cardAt(g * 16);
      if (c == 2)
        groups.push_back({16, WithLine(SdiLabel(name, m, g), kIfaceLabel, SdiKey(m, g, count))});
      else
        groups.push_back({16, m ? Card(name, m) : name});
    }
  } else if (c == 4 || c == 5) {
    one(WithLine(name, kIfaceLabel, family == EMatFamily::Wide ? int(c) - 4 : int(c) - 2));
  } else if (c >= 6 && c <= 23) {
    one(WithLine(name, kIfaceLabel, int(c) - 6));
  } else if (c == 24) {
    one(WithLine(name, kIfaceLabel, 20));
  } else if (c >= 25 && c <= 42) {
    // Output labels use the even keys from 22 on, between the odd ones of the inputs: block 26 has
    // 24. The port in use plays no part here.
    one(WithLine(name, kIfaceLabel, int(2 * (c - 25) + 22)));
  } else if (c >= 43 && c <= 51) {
    one(WithLine(name, kDanteName, int(c) - 43));
  } else {
    one(name);
  }
  for (SMatGroup& g : groups) g.label = CutLabel(std::move(g.label));
  return groups;
}

void CMatDet::SetUpBand(CMatChanGr* band, const std::vector<SMatGroup>& groups, bool plainSecond) {
  CKvBitmaps* skin = m_host->GetSkin();
  band->SetCount(unsigned(groups.size()));
  for (unsigned g = 0; g < groups.size(); ++g) band->SetGroup(g, groups[g].size, groups[g].label.c_str());
  band->SetFonts(owned(new CFontDesc("Arial", 10)), owned(new CFontDesc("Arial", 9)));
  // Fixed second lines such as Monitor keep the plain text colour; a line read from the unit gets
  // the accent colour.
  if (skin) band->SetColours(skin->ColText, plainSecond ? skin->ColText : skin->ColAccent);
  band->ScrollTo(CPoint(0, 0));
}

bool CMatDet::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_origin.x + m_rect.getWidth(), m_origin.y + m_rect.getHeight());
  return true;
}

void CMatDet::Arrange(bool) {
  // Steps from each entry to the next, in entry order. With all shown, the positions run (168, 0),
  // (168, 28), (0, 148), (28, 148), (48, 148), (168, 148), where 168 is 28 + 20 + 120.
  static const CPoint kAdvance[kEntryCount] = {{0, 28}, {-168, 120}, {28, 0}, {20, 0}, {120, 0}, {0, 0}};
  CPoint pos(168, 0);
  for (unsigned e = 0; e < m_memberCount && e < kEntryCount; ++e) {
    SGroupMember& m = m_members[e];
    m.offsetX = pos.x;
    m.offsetY = pos.y;
    Reposition(e);
    // Hidden or empty members are placed too but take no room, so the next one gets the same
    // position.
    if ((m.view || m.group) && m.shown) pos.offset(kAdvance[e].x, kAdvance[e].y);
  }
}

// --- rate marks ----------------------------------------------------------------------------------

int CMatDet::StatusKey(unsigned d) {
  // The same block has different kInputStatus keys from family to family; -1 tells callers that
  // the block has no key here, and they then choose another row.
  const EMatFamily family = MatFamilyOf(Params());
  const bool wide = family == EMatFamily::Wide, selva = family == EMatFamily::Selva;
  switch (d) {
    case 6:
      return selva ? 2 : wide ? 7 : 8;
    case 7:
      return selva ? 3 : wide ? 8 : 9;
    case 24:
      return wide ? 2 : 10;
    case 25:
      // On block 25, redundancy with the second port active moves on to the key of block 26: 4
      // instead of 3 on Wide, 12 instead of 11 elsewhere.
      return (wide ? 3 : 11) + (IsOn(kRedundancy, 0) && IsOn(kInputActive, 1) ? 1 : 0);
    case 26:
      return wide ? 4 : 12;
    case 43:
      return selva ? 4 : wide ? 5 : 13;
    case 52:
      return wide ? 6 : 5;
    default:
      return -1;
  }
}

// Splits the block into equal groups, finds each group's rate row and shows its text. With oneRow
// the marks stay as they are except where a group reads that row; c is tested for range but not
// otherwise used.
void CMatDet::RefreshRates(unsigned d, unsigned c, bool oneRow, unsigned row) {
  IKvParams* params = Params();
  if (!params || !m_inRates || !HasTables() || d >= m_inCount.size() || c >= m_outCount.size()) return;
  const EMatFamily family = MatFamilyOf(params);
  const unsigned n = m_inCount[d];
  const unsigned* codes = m_inCodes[d].data();
  unsigned groups = 1, stride = 1, offset = 0;
  u32 rateId = 0;  // the rate row of a group on a card; 0: none
  int base = 0;
  bool unitRate = false;
  if (d == 2) {
    // One mark per 4 channels and 8 keys per card; base applies to groups on no card, which read
    // kInputRate instead.
    groups = n / 4, rateId = 0x30039, stride = 8, base = 14;
  } else if (d == 3) {
    groups = n / 2, rateId = 0x80103, stride = 8, base = 0;
  } else if (d == 4 || d == 5) {
    base = int(d) - 4;
  } else if (d >= 8 && d <= 23) {
    rateId = 0x80082, stride = 2, base = 14;
  } else if (d >= 27 && d <= 42) {
    rateId = 0x80075, stride = 2, base = 14;
    matport::SPair pair;
    // The second port's rate sits one key above the first's, hence the offset.
    if (matport::PairOfBlock(d, &pair) && pair.isFirst && IsOn(kRedundancy, pair.RedundancyKey()) &&
        IsOn(kInputActive, pair.SecondActiveKey()))
      offset = 1;
  } else if (d >= 44 && d <= 51) {
    rateId = 0x8010d, stride = 1, base = 14;
  } else if (StatusKey(d) >= 0) {
    base = StatusKey(d);
  } else {
    unitRate = true;
  }
  if (!oneRow) m_inRates->SetCount(groups);
  // A block with fewer channels than one mark covers has no group; leaving here avoids a division
  // by zero.
  if (groups == 0) return;
  const unsigned size = n / groups;
  bool onCard = false;
  unsigned cardIndex = 0;
  for (unsigned g = 0; g < groups; ++g) {
    // A size of 0 means the list may be empty, so code 0 is used instead of reading it.
    const unsigned c0 = size ? codes[g * size] : 0;
    if (family == EMatFamily::Wide) {
      if (c0 <= 1024) {
        onCard = true;
        // The index counts cards from 0: a group that begins at code 129 has 129 >> 7 = 1, the
        // second card.
        cardIndex = c0 >> 7;
      } else if (onCard) {
        cardIndex = c0 >> 7;
      }
    } else if (family == EMatFamily::Narrow) {
      if (c0 <= 512) {
        onCard = true, cardIndex = c0 >> 6;
      } else if (c0 <= 1024) {
        onCard = false;
      } else if (c0 <= 1536) {
        // Codes 1025 to 1536 map onto the same card indexes as 1 to 512 but one key higher: code
        // 1089 gives index 1 and, at stride 2 with one group, key 3.
        onCard = true, cardIndex = (c0 - 1025) >> 6, offset = 1;
      }
    }
    // The default is an input-rate key counted from base. On a card the key comes from the card
    // index instead: group 9 of block 2, starting at code 133 on a Wide unit, gives 1 * 8 + 0 + 9
    // % 8 = 9.
    u32 id = kInputRate, key = g + u32(base);
    if (unitRate)
      id = kSampleRate, key = 0;
    else if (onCard && rateId)
      id = rateId, key = cardIndex * stride + offset + g % stride;
    u32 rateRow = 0;
    SParamDesc desc;
    float v = 0;
    const bool found = params->FindParam(id, key, &rateRow) == 0;
    std::string text;
    bool hasText = false;
    // The range test guards the later use of v as an index into the option texts and also rejects
    // NaN.
    if (found && params->GetParamDesc(rateRow, &desc) == 0 && params->GetValue(rateRow, &v, nullptr) == 0 &&
        v >= desc.min && v <= desc.max) {
      const tKvResult check = params->CheckValue(rateRow, v, 0);
      if (check == 3 || check == 10 || check == 11 || check == 12) {
        text = "N/A", hasText = true;
      } else if (desc.optionTexts && v >= 0) {
        std::string option;
        if (CConversions::TryWideToUtf8(desc.optionTexts[unsigned(v)], option)) {
          // Keeps the part before the first blank, so "48 kHz" becomes "48"; a text without a
          // blank stays whole.
          text = option.substr(0, option.find(' ')), hasText = true;
        }
      }
    }
    // Without a text the label argument is null, which keeps the mark's present label.
    if (!oneRow || (found && rateRow == row))
      m_inRates->SetGroup(g, int(size), hasText ? text.c_str() : nullptr);
  }
}

// --- input status ----------------------------------------------------------------------------------

std::vector<int> CMatDet::InputStatus(unsigned d, int* channelCount) {
  using namespace matport;
  // Blocks 2 and 3 yield one entry per channel, other blocks a single entry for the whole block. A
  // channel count of -1 means that none was read.
  std::vector<int> status;
  if (channelCount) *channelCount = -1;
  IKvParams* params = Params();
  if (!params || d >= m_inCount.size()) return status;
  const EMatFamily family = MatFamilyOf(params);
  const bool wide = family == EMatFamily::Wide;
  const unsigned n = m_inCount[d];
  const unsigned* codes = m_inCodes[d].data();
  const unsigned shift = wide ? 7 : 6;
  int last = 0;
  // A row that does not read keeps the previous entry's value.
  auto read = [&](u32 id, u32 key) {
    int v = 0;
    if (ReadWhole(params, id, key, &v)) last = v;
    return last;
  };
  auto count = [&](u32 id, u32 key) {
    int v = 0;
    if (channelCount && ReadWhole(params, id, key, &v)) *channelCount = v;
  };
  if (d == 2) {
    for (unsigned i = 0; i < n; ++i) {
      u32 row = 0;
      float v = 0;
      // There are 32 keys per card: list position 32 with Wide code 129 gives 1 * 32 + 0 = 32.
      const u32 key = (codes[i] >> shift) * 32 + i % 32;
      if (params->FindParam(kSdiStatus, key, &row) == 0 && params->GetValue(row, &v, nullptr) == 0)
        last = v < 0.5f ? kMatInputLoss : kMatConnected;
      status.push_back(last);
    }
    return status;
  }
  if (d == 3) {
    for (unsigned i = 0; i < n; ++i) {
      // Two channels share a status row and a card has 8 rows: position 18 with Narrow code 3
      // gives 9 % 8 + 0 = 1. Unless the unit is Wide, the first 16 positions read input-status
      // keys 0 to 7.
      if (wide || i >= 16)
        status.push_back(read(kAesStatus, (i / 2) % 8 + 8 * (codes[i] >> shift)));
      else
        status.push_back(read(kInputStatus, i / 2));
    }
    return status;
  }
  SPair pair;
  if (d == 4 || d == 5) {
    status.push_back(read(kInputStatus, d - 4));
  } else if (d >= 8 && d <= 23) {
    status.push_back(read(kPhdStatus, d - 8));
  } else if (d >= 24 && d <= 26) {
    status.push_back(read(kInputStatus, u32(StatusKey(d))));
    // The same test as in StatusKey, so that status and channel count come from the same port.
    const bool second =
        d == 25 && matport::IsOn(params, kRedundancy, 0) && matport::IsOn(params, kInputActive, 1);
    count(kMadiChannels, d == 24 ? 0 : d == 25 ? (second ? 2 : 1) : 2);
  } else if (d >= 27 && d <= 42 && PairOfBlock(d, &pair)) {
    // With the second port in use both keys move up by one: block 27 then reads status key 1 and
    // count key 4 instead of 0 and 3.
    const bool second = pair.isFirst && matport::IsOn(params, kRedundancy, pair.RedundancyKey()) &&
                        matport::IsOn(params, kInputActive, pair.SecondActiveKey());
    status.push_back(read(kMadiStatus, d - 27 + (second ? 1 : 0)));
    count(kMadiChannels, d - 24 + (second ? 1 : 0));
  } else if (d >= 44 && d <= 51) {
    status.push_back(read(kInputStatus, 14));
    // These blocks share one status row, but each has its own channel count: block 44 reads key 1.
    count(kDanteRxChannels, d - 43);
  } else if (StatusKey(d) >= 0) {
    status.push_back(read(kInputStatus, u32(StatusKey(d))));
  } else {
    status.push_back(read(kInputStatus, 14));
  }
  return status;
}
