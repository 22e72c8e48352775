/*
 * Gives the family rules of a model build their view of the unit and their tools for changing
 * rows. The rules read the reported boards and firmware by parameter id and key, then run inside
 * the activation pass, which resets each parameter's rows, lets the rule switch some on, and
 * updates the row index from the result. No row state is kept here: every read and write goes
 * through the adapter, so a change is visible to the next call at once.
 */
#include "ModelBuild.h"

#include "IUnitParCallback.h"
#include "IpUnitAdapt.h"
#include "shared/ParseInstalledVersion.h"

namespace {

constexpr u32 kHwStatus = 0x1000048;
constexpr u32 kType = 0x1000058;
constexpr u32 kSwVersion = 0x1000068;

}  // namespace

// A failed lookup returns RowCount(), which is one past the last row, so callers must test the
// result against RowCount() before they use it as a row.
u32 CModelBuild::Find(u32 paramId, u32 key) {
  u32 row = 0;
  return m_adapt.FindParam(paramId, key, &row) == KV_OK ? row : m_adapt.RowCount();
}

const std::wstring* CModelBuild::TypeText(u32 key) {
  const u32 row = Find(kType, key);
  return row < m_adapt.RowCount() ? m_adapt.StoredText(row) : nullptr;
}

bool CModelBuild::HwStatusOk(u32 key) {
  const u32 row = Find(kHwStatus, key);
  return row < m_adapt.RowCount() && m_adapt.StoredValue(row) == 1.0f;
}

tCardKind CModelBuild::KindAt(u32 key) {
  if (key != kMainBoardKey && !HwStatusOk(key)) return tCardKind::CardNone;
  return CardKindOfTypeText(TypeText(key));
}

bool CModelBuild::MainBoardIsDigiLink(tBoardFamily family) {
  return IsDigiLinkMainBoard(TypeText(kMainBoardKey), family);
}

u32 CModelBuild::Version(u32 key, const wchar_t* item) {
  const u32 row = Find(kSwVersion, key);
  if (row >= m_adapt.RowCount()) return 0;
  return ParseInstalledVersion(m_adapt.StoredText(row), item);
}

void CModelBuild::ActivationPass(const std::function<void(u32, u32, u32)>& rule) {
  const u32 rows = m_adapt.RowCount();
  u32 first = 0;
  while (first < rows) {
    const u32 id = m_adapt.RowParamId(first);
    // The rows of a parameter lie together; whole parameters are stepped over at once.
    u32 end = m_adapt.ParamRowsEnd(first);
    while (end < rows && m_adapt.RowParamId(end) == id) end = m_adapt.ParamRowsEnd(end);
    // Clearing comes before the rule, so a rule only has to switch on what the model has; a row it
    // doesn't mention ends inactive. The index is updated after the rule, because only then is it
    // known whether a row became active.
    m_adapt.ClearRowsFrom(first, end - first);
    rule(id, first, end - first);
    const bool any = m_adapt.AnyActive(first, end - first);
    // A parameter without a fitted row cannot be found any more; it is found again as soon as a
    // later build activates one of its rows.
    if (any)
      m_adapt.AddToIndex(id);
    else
      m_adapt.RemoveFromIndex(id);
    first = end;
  }
}

void CModelBuild::Activate(u32 row) {
  m_adapt.SetActive(row, true);
}

void CModelBuild::AllValues(u32 row) {
  m_adapt.SetActive(row, true);
  if (m_adapt.RowValueType(row) != VT_LIST) return;
  // Values 0 .. max, at most 0x10000 of them.
  const float max = m_adapt.RowRange(row).max;
  // Written as !(max >= 0) so that a NaN maximum gives 0 values, just as a negative one does. The
  // upper bound is tested before the cast, which would be undefined for a float too large for u32.
  // A maximum of 3 gives 4 values, 0 to 3; 65535 or more gives 65536.
  const u32 count = !(max >= 0.0f) ? 0 : max >= 65535.0f ? 0x10000 : static_cast<u32>(max) + 1;
  m_adapt.SetAvailableUpTo(row, count);
}

void CModelBuild::Values(u32 row, std::initializer_list<u32> values) {
  m_adapt.SetActive(row, true);
  // This only adds values. The list ends up with exactly these because the pass cleared the
  // availability beforehand; outside the pass, earlier values would stay offered.
  for (u32 v : values) m_adapt.SetAvailable(row, v, true);
}

void CModelBuild::Offer(u32 row, u32 value, bool available) {
  m_adapt.SetAvailable(row, value, available);
}

void CModelBuild::Deactivate(u32 row) {
  m_adapt.SetActive(row, false);
}

void CModelBuild::SetRange(u32 row, float min, float max, float softMin, float softMax) {
  // The range is read, changed and written back whole, so the default value in it survives.
  CIpUnitAdapt::SRowRange r = m_adapt.RowRange(row);
  r.min = min;
  r.max = max;
  r.softMin = softMin;
  r.softMax = softMax;
  m_adapt.SetRowRange(row, r);
}

void CModelBuild::SetMax(u32 row, float max) {
  CIpUnitAdapt::SRowRange r = m_adapt.RowRange(row);
  r.max = max;
  r.softMax = max;
  m_adapt.SetRowRange(row, r);
}

void CModelBuild::SetSoftMax(u32 row, float softMax) {
  CIpUnitAdapt::SRowRange r = m_adapt.RowRange(row);
  r.softMax = softMax;
  m_adapt.SetRowRange(row, r);
}

void CModelBuild::SetSoft(u32 row, float softMin, float softMax) {
  m_adapt.SetSoftLimits(row, softMin, softMax);
}

void CModelBuild::SetDefault(u32 row, float value) {
  CIpUnitAdapt::SRowRange r = m_adapt.RowRange(row);
  r.defaultValue = value;
  // Both writes are needed: the range holds the default, while the row's current value is stored
  // separately.
  m_adapt.SetRowRange(row, r);
  m_adapt.StoreValue(row, value);
}

void CModelBuild::SetListText(u32 row, u32 value, const std::wstring& text) {
  u32 count = 0;
  std::wstring* labels = m_adapt.RowLabels(row, &count);
  if (labels && value < count) labels[value] = text;
}

void CModelBuild::SetText(u32 row, const std::wstring& text) {
  if (std::wstring* t = m_adapt.StoredText(row)) *t = text;
}

void CModelBuild::SetValue(u32 row, float value) {
  m_adapt.StoreValue(row, value);
}

bool CModelBuild::ApplyRouteRows(u32 paramId, u32 firstRow, u32 rowCount, const CRouteChannels& channels,
                                 bool firstGen, bool sidesTakePart) {
  const u8 group = CRouteChannels::GroupOf(paramId, firstGen);
  if (!group) return false;
  const bool side = group == CRouteChannels::kSrcSide || group == CRouteChannels::kDstSide;
  // Row k of the parameter belongs to channel k, and the shorter of the two counts ends the loop.
  for (u32 k = 0; k < rowCount && k < channels.Count(); ++k) {
    const CRouteChannels::SChannel& c = channels[k];
    const u32 row = firstRow + k;
    if (group == CRouteChannels::kSrcType) m_adapt.StoreValue(row, c.srcType);
    if (group == CRouteChannels::kDstType) m_adapt.StoreValue(row, c.dstType);
    // The port types above are stored even for a channel whose row stays inactive. Here the row is
    // switched on only if the channel's mask has the group's bit; nothing is switched off, since
    // the pass has already cleared the rows.
    if ((c.rows & group) && (!side || sidesTakePart)) m_adapt.SetActive(row, true);
  }
  return true;
}

void CModelBuild::SetModelValue(u32 paramId, u32 key, float value) {
  const u32 row = Find(paramId, key);
  // An unchanged value returns early, so observers hear only of real changes.
  if (row >= m_adapt.RowCount() || m_adapt.StoredValue(row) == value) return;
  m_adapt.StoreValue(row, value);
  // The value is stored before the call, so an observer that reads the row back sees the new one.
  if (IUnitParCallback* store = m_adapt.Store()) store->OnParamChanged(0, row, value, nullptr);
}

std::wstring FormatCardPort(const wchar_t* base, u32 card, u32 port) {
  // Base "Madi", card 2 and port 1 give "Madi Card 2 - 1".
  return std::wstring(base) + L" Card " + std::to_wstring(card) + L" - " + std::to_wstring(port);
}

std::wstring FormatCard(const wchar_t* base, u32 card) {
  return std::wstring(base) + L" Card " + std::to_wstring(card);
}
