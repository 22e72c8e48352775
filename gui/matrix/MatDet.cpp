// The matrix detail pane: block tables and the shown block pair.

#include "gui/matrix/MatDet.h"

#include <algorithm>
#include <cmath>

#include "shared/UnitTables.h"

EMatFamily MatFamilyOf(const std::wstring& model) {
  if (model == UnitTypeNames[8]) return EMatFamily::Selva;
  for (unsigned i = 9; i <= 14; ++i)
    if (model == UnitTypeNames[i]) return EMatFamily::Wide;
  return EMatFamily::Narrow;
}

EMatFamily MatFamilyOf(IKvParams* params) {
  if (!params) return EMatFamily::Narrow;
  u32 row = 0;
  float value = 0;
  std::wstring text;
  if (params->FindParam(CMatDet::kModelText, 0, &row) != 0 || params->GetValue(row, &value, &text) != 0)
    return EMatFamily::Narrow;
  return MatFamilyOf(text);
}

unsigned MatCardNumber(EMatFamily family, unsigned code) {
  const bool wide = family == EMatFamily::Wide;
  const unsigned last = wide ? 1024 : 512;
  if (code == 0 || code > last) return 0;
  return ((code - 1) >> (wide ? 7 : 6)) + 1;
}

namespace {

bool Applies(IKvParams* params, u32 row) {
  const tKvResult r = params->CheckValue(row, 0, 0);
  return r != 3 && r != 10 && r != 11 && r != 12;
}

// The block number a channel row names; kMaxBlocks when it cannot be read.
unsigned BlockOf(IKvParams* params, u32 row) {
  float value = 0;
  if (params->GetValue(row, &value, nullptr) != 0 || !(value >= 0) || value >= float(CMatDet::kMaxBlocks))
    return CMatDet::kMaxBlocks;
  return unsigned(value);
}

// The number of blocks of a block-list row: its maximum + 1, at most kMaxBlocks; -1 on failure.
int BlockCount(IKvParams* params, u32 id) {
  u32 row = 0;
  SParamDesc desc;
  if (params->FindParam(id, 0, &row) != 0 || params->GetParamDesc(row, &desc) != 0) return -1;
  if (!(desc.max >= 0)) return 0;
  return int(std::min<double>(std::trunc(double(desc.max)) + 1, CMatDet::kMaxBlocks));
}

}  // namespace

CMatDet::CMatDet(CFrame* frame, IMatHost* host) : CViewGroup(frame), m_host(host) {
  if (m_host) m_scroll = owned(new CMatScroll(frame, host, this));
  m_rect = CRect(0, 0, 48, 28);
}

CMatDet::~CMatDet() {
  ClearMembers();
  if (m_scroll) m_scroll->Clear();
}

IKvParams* CMatDet::Params() const {
  return m_host && m_unit ? m_host->FindUnitParams(m_unit) : nullptr;
}

bool CMatDet::HasTables() const {
  return !m_outCount.empty() && !m_inCount.empty();
}

bool CMatDet::Setup(CUnitMan* unit) {
  if (!unit || !m_host) return false;
  m_unit = unit;
  IKvParams* params = Params();
  if (!params) return false;
  if (HasTables()) return CollectChannels();
  const int no = BlockCount(params, kOutputBlocks);
  if (no < 0) return false;
  const int ni = BlockCount(params, kInputBlocks);
  if (ni < 0) return false;
  m_outCount.assign(size_t(no), 0);
  m_inCount.assign(size_t(ni), 0);
  m_outRows.clear();
  m_outCur.clear();
  m_inCodes.clear();
  for (int o = 0; o < no; ++o) {
    m_outRows.push_back(std::make_unique<unsigned[]>(kMaxChannels));
    m_outCur.push_back(std::make_unique<unsigned[]>(kMaxChannels));
  }
  for (int i = 0; i < ni; ++i) m_inCodes.push_back(std::make_unique<unsigned[]>(kMaxChannels));
  return CollectChannels();
}

bool CMatDet::CollectChannels() {
  IKvParams* params = Params();
  if (!params || !HasTables()) return false;
  std::fill(m_outCount.begin(), m_outCount.end(), 0u);
  std::fill(m_inCount.begin(), m_inCount.end(), 0u);
  m_dropped = 0;
  struct SPass {
    unsigned first, end;
  };
  std::vector<SPass> passes;
  switch (MatFamilyOf(params)) {
    case EMatFamily::Narrow:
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
        if (b < no && params->FindParam(CMatrix::kCrossPoint, k, &cross) == 0) {
          if (m_outCount[b] < kMaxChannels) {
            float value = 0;
            if (params->GetValue(cross, &value, nullptr) != 0 || !(value >= 0)) value = 0;
            m_outRows[b][m_outCount[b]] = cross;
            m_outCur[b][m_outCount[b]] = unsigned(value);
            ++m_outCount[b];
          } else {
            ++m_dropped;
          }
        }
      }
      if (params->FindParam(kInputBlockOf, k, &row) == 0 && Applies(params, row)) {
        const unsigned b = BlockOf(params, row);
        if (b < ni) {
          if (m_inCount[b] < kMaxChannels)
            m_inCodes[b][m_inCount[b]++] = k + 1;
          else
            ++m_dropped;
        }
      }
    }
  }
  return true;
}

void CMatDet::GetBlockChannels(unsigned outBlock, unsigned inBlock, unsigned* nOut, unsigned** outRows,
                               unsigned* nIn, unsigned** inCodes, unsigned** outCur) {
  if (outBlock < m_outCount.size()) {
    if (nOut) *nOut = m_outCount[outBlock];
    if (outRows) *outRows = m_outRows[outBlock].get();
    if (outCur) *outCur = m_outCur[outBlock].get();
  }
  if (inBlock < m_inCount.size()) {
    if (nIn) *nIn = m_inCount[inBlock];
    if (inCodes) *inCodes = m_inCodes[inBlock].get();
  }
}

void CMatDet::ShowBlock(bool show, unsigned c, unsigned d) {
  if (!m_scroll) return;
  if (show && (c >= m_outCount.size() || d >= m_inCount.size())) return;
  if (!show) m_scroll->Clear();
  if (!Params()) return;
  if (show && !m_scroll->Initialize(m_unit, m_outCount[c], m_outRows[c].get(), m_inCount[d],
                                    m_inCodes[d].get(), m_outCur[c].get()))
    return;
  m_scrollOffset = CPoint(0, 0);
  ClearMembers();
  for (unsigned e = 0; e < kEntryCount; ++e) {
    SGroupMember member;
    if (e == kGrid) member.group = m_scroll;
    member.shown = show;
    Append(member);
  }
  m_fixedCount = m_memberCount;
  SetVisible(show);
  m_shown = show;
  Arrange();
}

void CMatDet::ScrollTo(const CPoint& offset) {
  // The strips and bands follow the grid in whole cells.
  m_scrollOffset = CPoint(std::floor(offset.x / CMatrix::kCell) * CMatrix::kCell,
                          std::floor(offset.y / CMatrix::kCell) * CMatrix::kCell);
}

bool CMatDet::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_origin.x + m_rect.getWidth(), m_origin.y + m_rect.getHeight());
  return true;
}

void CMatDet::Arrange(bool) {
  static const CPoint kAdvance[kEntryCount] = {{0, 28}, {-168, 120}, {28, 0}, {20, 0}, {120, 0}, {0, 0}};
  CPoint pos(168, 0);
  for (unsigned e = 0; e < m_memberCount && e < kEntryCount; ++e) {
    SGroupMember& m = m_members[e];
    m.offsetX = pos.x;
    m.offsetY = pos.y;
    Reposition(e);
    if ((m.view || m.group) && m.shown) pos.offset(kAdvance[e].x, kAdvance[e].y);
  }
  // The pane covers what it shows; closed, it keeps its 48 x 28 corner.
  m_rect = CRect(0, 0, 48, 28);
  for (unsigned e = 0; e < m_memberCount; ++e) {
    const SGroupMember& m = m_members[e];
    if (!m.shown) continue;
    CRect r;
    if (m.view)
      r = m.view->getViewSize();
    else if (!m.group || !m.group->GetSize(r))
      continue;
    m_rect.right = std::max(m_rect.right, r.right - m_origin.x);
    m_rect.bottom = std::max(m_rect.bottom, r.bottom - m_origin.y);
  }
}
