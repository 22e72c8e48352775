/*
 * Keeps the rows of a network unit's parameters: their values, texts, list availability, lock
 * owners, ranges and labels. InitParamTable expands the groups of the row source into consecutive
 * rows, one entry per parameter, and then sizes the side stores; lookups by id fail until it has
 * succeeded. FindParam turns a parameter id and key into the row index that the other calls take.
 * A write runs through SetValue, which coerces, checks, stores, sends and relabels in that order.
 * CopyRows and RestoreRows save the row state and put it back into a table of the same layout.
 */
#include "IpUnitAdapt.h"

#include "IKvParCallback.h"
#include "IUnitParCallback.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr u32 kOptionMode = 0x80070;
constexpr u32 kRedundancy = 0x80071;
constexpr u32 kAdatOutMode = 0x80121;
constexpr u32 kAdatInStat = 0x80122;
constexpr u32 kInChannelName = 0x100010;
constexpr u32 kOutChannelName = 0x100018;

// (int)(v + 0.5) truncated toward zero, as values are rounded for lists and integer rows;
// saturated, and NaN gives INT_MIN so that it fails every range test.
int RoundHalfUp(float v) {
  // Adding in double keeps the half exact for large floats, and the limits are tested first
  // because casting an out-of-range value to int is undefined. Examples: 2.5 gives 3, -0.7 becomes
  // -0.2 and gives 0.
  const double x = static_cast<double>(v) + 0.5;
  if (std::isnan(x)) return INT_MIN;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

}  // namespace

// The family is derived from m_model because the argument has been moved from by then; members
// initialise in declaration order, so m_model has to be declared ahead of m_family.
CIpUnitAdapt::CIpUnitAdapt(std::wstring model, IUnitParCallback* store, const SIpRowSource& source)
    : m_source(source), m_model(std::move(model)), m_family(UnitFamilyOf(m_model)), m_store(store) {}

CIpUnitAdapt::~CIpUnitAdapt() {
  ClearRows();
}

// The ready flag drops first, so lookups by id fail from here until a new build completes.
// Clearing a vector keeps its capacity, hence the requests to shrink the large ones.
void CIpUnitAdapt::ClearRows() {
  m_valuesReady = false;
  m_rowCount = 0;
  m_groupCount = 0;
  m_params.clear();
  m_entryById.clear();
  m_blockParam.clear();
  m_blockParam.shrink_to_fit();
  m_values.clear();
  m_values.shrink_to_fit();
  m_state.clear();
  m_state.shrink_to_fit();
  m_texts = {};
  m_textCount = 0;
  m_avail.clear();
  m_owners.clear();
  m_ranges.clear();
  RangesChanged();
  m_labels = CPortLabels();
}

// Has to follow a change to m_ranges: RestoreRows takes equal stamps as proof of equal ranges and
// then skips the copy.
void CIpUnitAdapt::RangesChanged() {
  // One count for every adapter: a copy taken of another unit never carries a stamp of this one.
  static std::atomic<u64> stamps{0};
  m_rangesStamp = ++stamps;
}

// ---- Building the rows ----

bool CIpUnitAdapt::InitParamTable() {
  // A rebuild starts from an empty table, and a failed one leaves it empty.
  ClearRows();
  u64 total = 0;
  for (const SIpRowSource::SGroup& g : m_source.groups) total += SIpRowSource::RowCount(g.networkCode);
  // The sum is kept in 64 bits so that it cannot wrap before this test. Row numbers are 32 bits
  // wide, and m_rowCount itself doubles as the "no such row" result.
  if (total > 0xFFFFFFF0u) return false;
  m_groupCount = static_cast<u32>(m_source.groups.size());
  m_rowCount = static_cast<u32>(total);
  if (!FillParamRows()) {
    ClearRows();
    return false;
  }
  IndexRowBlocks();
  m_entryById.reserve(m_params.size());
  // Pairs of id and entry position, sorted for the binary search in ParamEntryOf. Should an id
  // occur twice, its earliest entry is the one found.
  for (u32 i = 0; i < m_params.size(); ++i) m_entryById.emplace_back(m_params[i].desc.paramId, i);
  std::sort(m_entryById.begin(), m_entryById.end());

  // Values, texts and availability, laid out per parameter.
  u32 textCount = 0;
  // Texts get one slot per row, lists one availability bit per row and list entry; textBase and
  // availBase say where a parameter's share begins.
  u64 availBits = 0;
  for (SParamEntry& e : m_params) {
    if (e.desc.valueType == VT_STRING) {
      e.textBase = textCount;
      textCount += e.rowCount;
    } else if (e.desc.valueType == VT_LIST) {
      // The stride comes from the catalogue maximum and stays fixed: a maximum of 3 gives 4 bits
      // per row, so 10 rows take 40 bits. A wider range set later by SetRowRange gets no further
      // bits, and IsAvailable refuses the entries beyond the stride.
      const int n = RoundHalfUp(e.desc.max + 0.5f);  // (int)(max + 1)
      e.availStride = n > 0 ? static_cast<u32>(n) : 0;
      e.availBase = availBits;
      availBits += static_cast<u64>(e.availStride) * e.rowCount;
    }
  }
  m_values.assign(m_rowCount, 0.0f);
  m_textCount = textCount;
  // Zero state means inactive, unowned and without a range of its own. The bits below start at
  // zero too, so no list entry can be chosen until it is made available.
  m_state.assign(m_rowCount, 0);
  m_avail.assign((availBits + 63) / 64, 0);
  for (const SParamEntry& e : m_params) {
    for (u32 k = 0; k < e.rowCount; ++k) {
      if (e.desc.valueType == VT_STRING) {
        std::wstring text;
        InitStringValue(e.desc.paramId, &text);
        // Empty texts take no place in the map; GetValue reads a missing slot as an empty text.
        if (!text.empty()) m_texts[e.textBase + k] = std::move(text);
      } else
        m_values[e.firstRow + k] = e.desc.defaultValue;
    }
  }
  m_valuesReady = true;
  return true;
}

// Lays the groups out one after another: a group of n rows occupies rows r to r + n - 1, and a
// row's key is its distance from the first. Entries thus stay in row order, which IndexRowBlocks
// relies on.
bool CIpUnitAdapt::FillParamRows() {
  u32 r = 0;
  for (const SIpRowSource::SGroup& g : m_source.groups) {
    const u32 n = SIpRowSource::RowCount(g.networkCode);
    // A parameter without rows gets no entry, so lookups do not find it.
    if (n == 0) continue;
    SIpRowSource::SParam p;
    if (!m_source.findParam || !m_source.findParam(g.paramId, &p) || !p.desc) return false;
    // Entry positions are stored as u16 in m_blockParam, which limits their number. The second
    // test stops the rows from outgrowing the total counted by InitParamTable.
    if (m_params.size() >= 0xFFFF || static_cast<u64>(r) + n > m_rowCount) return false;

    SParamEntry e;
    e.desc = *p.desc;
    e.desc.paramId = g.paramId;  // an info record starts with its name code
    e.desc.key = 0;
    e.rowClass = p.rowClass;
    e.hasInfo = p.hasInfo;
    e.firstRow = r;
    e.rowCount = n;
    e.rowLabels = CPortLabels::HasRowLabels(g.paramId);
    e.indexed = true;
    m_params.push_back(e);
    if (e.rowLabels) {
      const float mx = e.desc.max;
      // A maximum of 3 means 4 labels. A negative, huge or NaN maximum fails the range test and
      // gives none, which also keeps the cast defined.
      const u32 count = mx >= 0.0f && mx < 65535.0f ? static_cast<u32>(mx) + 1 : 0;
      for (u32 k = 0; k < n; ++k)
        m_labels.Build(r + k, g.paramId, count, e.desc.optionTexts, m_model, m_source);
    }
    r += n;
  }
  return r == m_rowCount;
}

// Other ids leave the text as the caller passed it.
tKvResult CIpUnitAdapt::InitStringValue(u32 paramId, std::wstring* text) {
  if (!text) return KV_BAD_ARG;
  if (paramId == kInChannelName) *text = L"< AD >";
  if (paramId == kOutChannelName) *text = L"< DA >";
  return KV_OK;
}

// ---- IUnitParams ----

unsigned CIpUnitAdapt::GetParamCount() {
  return m_valuesReady ? m_rowCount : 0;
}

// Parameters taken out of the index are not found here, though their rows still exist. With
// KV_NOT_FOUND the index is set to m_rowCount, one past the last row; with KV_BAD_ARG it is not
// written.
tKvResult CIpUnitAdapt::FindParam(u32 paramId, u32 key, u32* index) {
  if (!index || !m_valuesReady || m_rowCount == 0) return KV_BAD_ARG;
  const u32 i = ParamEntryOf(paramId);
  if (i < m_params.size() && m_params[i].indexed && key < m_params[i].rowCount) {
    *index = m_params[i].firstRow + key;
    return KV_OK;
  }
  *index = m_rowCount;
  return KV_NOT_FOUND;
}

tKvResult CIpUnitAdapt::GetParamDesc(u32 index, SParamDesc* desc) {
  if (!desc || !ValidRow(index)) return KV_BAD_ARG;
  *desc = RowDesc(index);
  return KV_OK;
}

tKvResult CIpUnitAdapt::GetParamAux(u32 index, int* value) {
  if (!value || !ValidRow(index)) return KV_BAD_ARG;
  *value = static_cast<int>(Entry(index).rowClass);
  return KV_OK;
}

// Which pointer is required depends on the type: text for strings, value for the rest.
// AdjustReadValue runs last and can change what was read.
tKvResult CIpUnitAdapt::GetValue(u32 index, float* value, std::wstring* text) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  const SParamEntry& e = Entry(index);
  if (e.desc.flags & PF_NOT_READABLE) return KV_NOT_READABLE;
  if (e.desc.valueType == VT_STRING) {
    if (!text) return KV_BAD_ARG;
    // Looked up with find so that reading an empty text adds no slot to the map.
    const auto t = m_texts.find(e.textBase + (index - e.firstRow));
    if (t != m_texts.end())
      *text = t->second;
    else
      text->clear();
  } else {
    if (!value) return KV_BAD_ARG;
    *value = m_values[index];
  }
  return AdjustReadValue(index, value, text);
}

// The tests run from general to specific, and the first refusal is returned: inactive row, foreign
// lock, list or range, then the model's own rules. An owner of 0 means unlocked; a locked row
// refuses a caller passing 0 as well.
tKvResult CIpUnitAdapt::CheckValue(u32 index, float value, int owner) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  if (!IsActive(index)) return KV_INACTIVE;
  const int current = Owner(index);
  if (current != 0 && current != owner) return KV_READ_ONLY;
  const u32 type = RowValueType(index);
  if (type == VT_LIST) {
    // A list value is judged by the entry it rounds to: 1.6 stands for entry 2, which has to lie
    // within the row's current range and be marked available.
    const int p = RoundHalfUp(value);
    if (p < 0 || p >= ListCount(index) || !IsAvailable(index, static_cast<u32>(p)))
      return KV_LIST_UNAVAILABLE;
  } else if (type == VT_INT || type == VT_FLOAT || type == VT_SWITCH) {
    // The hard limits alone are tested here, taken from the row's own range where one was set.
    const SRowRange range = RowRange(index);
    if (!(value >= range.min && value <= range.max)) return KV_OUT_OF_RANGE;  // NaN is refused too
  }
  return CheckModelValue(index, value, owner);
}

tKvResult CIpUnitAdapt::SetValue(u32 index, float value, std::wstring* text, bool sendAlways, bool coerce,
                                 int owner, bool localOnly, bool force) {
  // Coercion comes before the lock and range tests so that these judge the value that would be
  // stored. It works on the caller's text itself, and MakeWireSafe below changes that text too.
  if (!ValidRow(index)) return KV_BAD_ARG;
  if (coerce) CoerceValue(index, &value, text, sendAlways, owner);
  if (RowFlags(index) & PF_MODEL_LOCKED) return KV_READ_ONLY;
  tKvResult r = CheckValue(index, value, owner);
  // The three results let through beside KV_OK still store the value; it then goes to the unit
  // only when sendAlways is set.
  if (r != KV_OK && r != KV_CONFLICT && r != KV_NOT_APPLICABLE && r != KV_SOFT_LIMIT) return r;

  const int n = RoundHalfUp(value);
  float old = 0.0f;
  // The value kept is not the unit's: the same value again is still to reach it.
  const bool repeat = !force && !IsHeldBack(index);
  switch (RowValueType(index)) {
    case VT_INT:
    case VT_SWITCH:
    case VT_LIST:
      old = m_values[index];
      // Both sides are rounded, so 2.4 over a stored 2 counts as unchanged. Returning here skips
      // sending and relabelling as well.
      if (n == RoundHalfUp(old) && repeat) return KV_UNCHANGED;
      m_values[index] = static_cast<float>(n);
      OnValueStored(index, n);
      break;
    case VT_FLOAT:
      old = m_values[index];
      // A difference below about 0.005 counts as no change: over a stored 1.0, 1.004 is dropped
      // and 1.01 is stored. The value is kept unrounded.
      if (value - 0.005f <= old && old < value + 0.005f && repeat) return KV_UNCHANGED;
      m_values[index] = value;
      OnValueStored(index, n);
      break;
    case VT_STRING: {
      if (!text) return KV_BAD_ARG;
      std::wstring* stored = StoredText(index);
      // For texts it is sendAlways, not force, that gets an unchanged text through to the unit.
      if (*stored == *text && !sendAlways && !IsHeldBack(index)) return KV_UNCHANGED;
      MakeWireSafe(*text);
      *stored = *text;
      break;
    }
    default:
      break;
  }
  if (!localOnly) {
    // A value stored but not sent is marked held back, which makes the same value pass the
    // unchanged test next time. A local write leaves the mark as it was. When a send takes place,
    // its result replaces that of the check.
    const bool send = r == KV_OK || sendAlways;
    SetHeldBack(index, !send);
    if (send) r = SendParam(index);
  }
  // Runs after the store because labels can depend on the new value; old is the value before the
  // write, or 0 for a text.
  BuildLabels(index, old);
  return r;
}

bool CIpUnitAdapt::SetLockOwner(u32 index, int owner) {
  if (!ValidRow(index)) return false;
  const int current = Owner(index);
  if (current >= 256) return false;  // the unit model's own locks are not the users' to change
  SetOwner(index, owner);
  // Reports a change of owner, so setting the current owner again returns false.
  return owner != current;
}

int CIpUnitAdapt::GetLockOwner(u32 index) {
  return ValidRow(index) ? Owner(index) : 0;
}

// Serial-side operations: a network unit has no card list, option records or raw block.
bool CIpUnitAdapt::GetCardList(int*, const SCardRecord**) {
  // Success is reported without writing the out parameters, here and in GetEntryTable and
  // GetRawBlock, so a caller has to initialise them first.
  return true;
}
bool CIpUnitAdapt::GetEntryTable(const SCardRecord5**, int*) {
  return true;
}
bool CIpUnitAdapt::SendCardRecords(const SCardRecord5*, u32) {
  return true;
}
HRESULT CIpUnitAdapt::GetRawBlock(int*, const u8**) {
  return S_OK;
}
HRESULT CIpUnitAdapt::SendRawBlock(u32, const u8*) {
  return S_OK;
}

int CIpUnitAdapt::OnUnitMessage(int, const u8*, int) {
  return 0;
}
bool CIpUnitAdapt::SendCurrentBlock() {
  return true;
}
bool CIpUnitAdapt::SetConfiguration(const u8*, const SCardRecord*, int) {
  return true;
}

// ---- Model hooks ----
// The unit model's checks, coercion, dependent values, labels and read adjustments are in
// IpUnitAdaptRules.cpp; the send is the protocol's.

tKvResult CIpUnitAdapt::SendParam(u32) {
  // Sends nothing and reports success, which SetValue passes on to its caller unless an override
  // takes over.
  return KV_OK;
}

// ---- Port labels ----

bool CIpUnitAdapt::OptionChangeOf(u32 row, CPortLabels::SOptionChange* c) {
  // Describes one option module for the label builders, starting from either its mode row or its
  // redundancy row. When the result is false, some fields may already have been written.
  if (!c || !ValidRow(row)) return false;
  const u32 id = RowParamId(row);
  const u32 key = RowKey(row);
  u32 other;
  if (id == kOptionMode) {
    c->optionChange = true;
    c->key = key;
    c->m = key;
    c->v = RoundHalfUp(m_values[row]);
    // Mode keys 0 and 1 share redundancy row 0, and a key k from 2 up uses row k - 1, so key 3
    // reads row 2. A missing redundancy row counts as 0.
    c->red = FindParam(kRedundancy, key < 2 ? 0 : key - 1, &other) == KV_OK ? m_values[other] : 0.0f;
    c->q = key < 2 ? key + 1 : 1;
    return true;
  }
  if (id == kRedundancy) {
    c->optionChange = false;
    c->key = key;
    // The way back from redundancy row to mode key: row 0 leads to key 0, row 2 to key 3. Key 1 is
    // not reached from here because it shares row 0.
    c->m = key == 0 ? 0 : key + 1;
    if (FindParam(kOptionMode, c->m, &other) != KV_OK) return false;
    c->v = RoundHalfUp(m_values[other]);
    c->red = m_values[row];
    c->q = 1;
    return true;
  }
  return false;
}

bool CIpUnitAdapt::RelabelRouteList(u32 listId, const CPortLabels::SOptionChange& c) {
  u32 row;
  if (FindParam(listId, 0, &row) != KV_OK) return false;
  return m_labels.SetEntry(row, CPortLabels::RouteEntry(c), CPortLabels::RouteText(c));
}

bool CIpUnitAdapt::RelabelTriggerList(const CPortLabels::SOptionChange& c) {
  u32 row;
  // Modules from 2 up have no entry to rewrite in the trigger list.
  if (c.m >= 2 || FindParam(CPortLabels::kTriggerPort, 0, &row) != KV_OK) return false;
  return m_labels.SetEntry(row, CPortLabels::TriggerEntry(c), CPortLabels::TriggerText(c));
}

bool CIpUnitAdapt::RelabelSyncList(u32 listId, const CPortLabels::SOptionChange& c) {
  u32 row;
  if (!CPortLabels::ConcernsModule(c) || FindParam(listId, 0, &row) != KV_OK) return false;
  std::wstring defaultText;
  // The default text sits at different places: for m = 1, a second generation unit reads entry 7
  // of the separate sync list, other families entry 16 of the row's own list. An index outside the
  // list leaves the default empty.
  if (m_family == tUnitFamily::SecondGen) {
    const u32 i = c.m + 6;
    if (m_source.syncSourceListNew && i < m_source.syncSourceListNewCount)
      defaultText = m_source.syncSourceListNew[i];
  } else {
    const u32 i = c.m + 15;
    const std::wstring* list = CatalogueList(row);
    if (list && static_cast<int>(i) < ListCount(row)) defaultText = list[i];
  }
  return m_labels.SetEntry(row, CPortLabels::SyncEntry(c, m_family), CPortLabels::SyncText(c, defaultText));
}

void CIpUnitAdapt::RelabelAdatPorts(u32 row) {
  if (!ValidRow(row)) return;
  const u32 id = RowParamId(row);
  if (id != kAdatOutMode && id != kAdatInStat) return;
  const float value = m_values[row];
  if (value != 0.0f && value != 1.0f) return;  // only ADAT and SPDIF name a port
  const u32 v = static_cast<u32>(value);
  const std::wstring* list = CatalogueList(row);
  if (!list || static_cast<int>(v) >= ListCount(row)) return;
  const u32 u = RowKey(row);
  // Ports are numbered from 1 in the text: key 1 with the list text "ADAT" gives "ADAT 2".
  const std::wstring text = list[v] + L" " + std::to_wstring(u + 1);

  auto rewrite = [&](u32 listId, u32 entry) {
    u32 listRow;
    if (FindParam(listId, 0, &listRow) == KV_OK) m_labels.SetEntry(listRow, entry, text);
  };
  // The output mode names a destination, the input status the port as a source in several lists.
  // The offsets are where the ports begin in each list: for input key 1 these are route entry 5,
  // trigger entry 1 and sync and rate entry 4.
  if (id == kAdatOutMode) {
    rewrite(CPortLabels::kRouteDestinations, u + 4);
  } else {
    rewrite(CPortLabels::kRouteSources, u + 4);
    if (IsLateSecondGen()) rewrite(CPortLabels::kTriggerPort, u);
    rewrite(CPortLabels::kSyncInput, u + 3);
    rewrite(CPortLabels::kSampleRateAdapt, u + 3);
  }
}

bool CIpUnitAdapt::RelabelPhdRow(u32 phdRow, int digiLinkMode) {
  if (!ValidRow(phdRow) || RowParamId(phdRow) != CPortLabels::kPhdEmulationMode) return false;
  const std::wstring* list = CatalogueList(phdRow);
  const float value = m_values[phdRow];
  // The value comes from the unit: one that names no entry relabels nothing.
  if (!list || !(value >= 0.0f) || value >= static_cast<float>(ListCount(phdRow))) return false;
  const u32 b = static_cast<u32>(value);
  // A nonzero digiLinkMode puts "2x" before entry 0 alone; with mode 0 that entry gets its plain
  // text back.
  const std::wstring text = (digiLinkMode != 0 && b == 0) ? L"2x" + list[0] : list[b];
  return m_labels.SetEntry(phdRow, b, text);
}

void CIpUnitAdapt::Notify(int event, u32 row, float value) {
  if (m_store) m_store->OnParamChanged(event, row, value, nullptr);
}

void CIpUnitAdapt::NotifyReread(u32 paramId, u32 key, bool onlyIfActive) {
  u32 row;
  if (FindParam(paramId, key, &row) != KV_OK) return;
  if (onlyIfActive && !IsActive(row)) return;
  float value = 0.0f;
  // A text, or a row that cannot be read, is announced with value 0, so the observer has to fetch
  // the content itself.
  if (RowValueType(row) != VT_STRING && GetValue(row, &value, nullptr) != KV_OK) value = 0.0f;
  Notify(PE_REREAD, row, value);
}

void CIpUnitAdapt::NotifyListTexts(u32 paramId, u32 key) {
  u32 row;
  if (FindParam(paramId, key, &row) == KV_OK) Notify(PE_REREAD, row, 0.0f);
}

// Drops commas, apostrophes, control characters and DEL, and replaces characters above 0xFF by a
// question mark: "Mic,1'" becomes "Mic1". The text can get shorter but not longer.
void CIpUnitAdapt::MakeWireSafe(std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    const u32 c = static_cast<u32>(ch);
    if (c == L',' || c == L'\'' || c < 0x20 || c == 0x7F) continue;
    out.push_back(c > 0xFF ? L'?' : ch);
  }
  text.swap(out);
}

// ---- Row access ----

u32 CIpUnitAdapt::ParamEntryOf(u32 paramId) const {
  // Pairing the id with 0 puts the search at the first entry of that id. The result is
  // m_params.size() when there is none, and callers test for that before indexing.
  const auto it = std::lower_bound(m_entryById.begin(), m_entryById.end(), std::make_pair(paramId, u32{0}));
  if (it != m_entryById.end() && it->first == paramId) return it->second;
  return static_cast<u32>(m_params.size());
}

// Unlike FindParam this also finds rows of parameters taken out of the index; m_rowCount means
// there is no such row.
u32 CIpUnitAdapt::LocateRow(u32 paramId, u32 key) const {
  const u32 i = ParamEntryOf(paramId);
  if (i >= m_params.size() || key >= m_params[i].rowCount) return m_rowCount;
  return m_params[i].firstRow + key;
}

SParamDesc CIpUnitAdapt::RowDesc(u32 row) const {
  const SParamEntry& e = Entry(row);
  SParamDesc d = e.desc;
  d.key = row - e.firstRow;
  if (ConvertedByOtherRow(row)) d.flags |= PF_CONVERTED_BY_ROW;
  // The size test covers the time before InitParamTable has sized m_state, when no row has a range
  // of its own. The kRanged bit promises an entry in m_ranges, as at() throws without one.
  if (m_state.size() > row && (m_state[row] & kRanged)) {
    const SRowRange& r = m_ranges.at(row);
    d.min = r.min;
    d.max = r.max;
    d.softMin = r.softMin;
    d.softMax = r.softMax;
    d.defaultValue = r.defaultValue;
  }
  if (e.rowLabels) {
    if (const std::wstring* labels = m_labels.Find(row)) d.optionTexts = labels;
  }
  return d;
}

// The row is not checked here, so the caller has to pass a valid one.
CIpUnitAdapt::SRowRange CIpUnitAdapt::RowRange(u32 row) const {
  if (m_state[row] & kRanged) return m_ranges.at(row);
  const SParamDesc& d = Entry(row).desc;
  return {d.min, d.max, d.softMin, d.softMax, d.defaultValue};
}

void CIpUnitAdapt::SetRowRange(u32 row, const SRowRange& range) {
  if (!ValidRow(row)) return;
  m_ranges[row] = range;
  RangesChanged();
  m_state[row] |= kRanged;
}

void CIpUnitAdapt::SetSoftLimits(u32 row, float softMin, float softMax) {
  if (!ValidRow(row)) return;
  // The first call for a row copies its catalogue limits into a range of its own, so the hard
  // limits and default survive the change.
  SRowRange r = RowRange(row);
  r.softMin = softMin;
  r.softMax = softMax;
  SetRowRange(row, r);
}

// Asking for a text creates its slot when missing, so the pointer can be written through; null
// means an invalid row or one that is not a text.
std::wstring* CIpUnitAdapt::StoredText(u32 row) {
  if (!ValidRow(row)) return nullptr;
  const SParamEntry& e = Entry(row);
  if (e.desc.valueType != VT_STRING) return nullptr;
  return &m_texts[e.textBase + (row - e.firstRow)];
}

void CIpUnitAdapt::IndexRowBlocks() {
  // Rounds up so that a partly filled last block counts: with blocks of 64 rows, 130 rows would
  // make 3.
  m_blockParam.assign((static_cast<u64>(m_rowCount) + (1u << kRowBlockShift) - 1) >> kRowBlockShift, 0);
  u32 entry = 0;
  for (u32 block = 0; block < m_blockParam.size(); ++block) {
    // Notes for each block the entry that holds its first row. As entries lie in row order, the
    // search moves forward and does not restart per block.
    const u32 row = block << kRowBlockShift;
    while (m_params[entry].firstRow + m_params[entry].rowCount <= row) ++entry;
    m_blockParam[block] = static_cast<u16>(entry);
  }
}

// Sets or clears the bit alone. kOwned and kRanged go with a map entry, so they are changed
// through SetOwner and SetRowRange instead.
void CIpUnitAdapt::SetStateFlag(u32 row, u8 flag, bool on) {
  if (!ValidRow(row)) return;
  if (on)
    m_state[row] |= flag;
  else
    m_state[row] &= static_cast<u8>(~flag);
}

void CIpUnitAdapt::SetHeldBack(u32 row, bool heldBack) {
  SetStateFlag(row, kHeldBack, heldBack);
}

void CIpUnitAdapt::SetActive(u32 row, bool active) {
  SetStateFlag(row, kActive, active);
}

int CIpUnitAdapt::ListCount(u32 row) const {
  const int n = RoundHalfUp(RowRange(row).max + 0.5f);  // (int)(max + 1)
  return n > 0 ? n : 0;
}

bool CIpUnitAdapt::IsAvailable(u32 row, u32 v) const {
  if (!ValidRow(row)) return false;
  const SParamEntry& e = Entry(row);
  if (v >= e.availStride) return false;
  // Bits run row after row within a parameter: with stride 4, entry 1 of the row with key 2 is bit
  // 2 x 4 + 1 = 9 from availBase.
  const u64 bit = e.availBase + static_cast<u64>(row - e.firstRow) * e.availStride + v;
  return (m_avail[bit / 64] >> (bit % 64)) & 1u;
}

void CIpUnitAdapt::SetAvailable(u32 row, u32 v, bool available) {
  if (!ValidRow(row)) return;
  const SParamEntry& e = Entry(row);
  if (v >= e.availStride) return;
  const u64 bit = e.availBase + static_cast<u64>(row - e.firstRow) * e.availStride + v;
  if (available)
    m_avail[bit / 64] |= u64{1} << (bit % 64);
  else
    m_avail[bit / 64] &= ~(u64{1} << (bit % 64));
}

// Works on the half-open span from .. to - 1 without checking it against the size of m_avail. For
// 60 .. 70 the head mask covers bits 60 to 63 of the first word and the tail mask bits 0 to 5 of
// the next.
void CIpUnitAdapt::SetAvailBits(u64 from, u64 to, bool available) {
  if (from >= to) return;
  const u64 firstWord = from / 64, lastWord = (to - 1) / 64;
  const u64 head = ~u64{0} << (from % 64);
  const u64 tail = ~u64{0} >> (63 - (to - 1) % 64);
  auto apply = [this, available](u64 word, u64 mask) {
    if (available)
      m_avail[word] |= mask;
    else
      m_avail[word] &= ~mask;
  };
  if (firstWord == lastWord) {
    apply(firstWord, head & tail);
    return;
  }
  apply(firstWord, head);
  std::fill(m_avail.begin() + static_cast<std::ptrdiff_t>(firstWord + 1),
            m_avail.begin() + static_cast<std::ptrdiff_t>(lastWord), available ? ~u64{0} : u64{0});
  apply(lastWord, tail);
}

// Adds availability and takes none away: entries from count upward keep their state, so a
// shrinking list needs ClearAvailable first. The clamp to the stride keeps the next row's bits
// untouched.
void CIpUnitAdapt::SetAvailableUpTo(u32 row, u32 count) {
  if (!ValidRow(row)) return;
  const SParamEntry& e = Entry(row);
  const u64 from = e.availBase + static_cast<u64>(row - e.firstRow) * e.availStride;
  SetAvailBits(from, from + std::min(count, e.availStride), true);
}

void CIpUnitAdapt::ClearAvailable(u32 row) {
  if (!ValidRow(row)) return;
  const SParamEntry& e = Entry(row);
  const u64 from = e.availBase + static_cast<u64>(row - e.firstRow) * e.availStride;
  SetAvailBits(from, from + e.availStride, false);
}

void CIpUnitAdapt::SetRowsActive(u32 first, u32 count, bool active) {
  if (!m_valuesReady || first >= m_rowCount) return;
  // Compares against the rows left instead of adding first, so a huge count means "to the last
  // row" and cannot wrap.
  const u32 end = count < m_rowCount - first ? first + count : m_rowCount;
  // Eight row states at a time: a unit has far more rows than a build activates.
  u32 r = first;
  for (; end - r >= 8; r += 8) {
    // The copy through memcpy avoids alignment and aliasing trouble. The mask holds kActive in
    // each byte, so the other flags of the eight rows survive and byte order does not matter.
    u64 states;
    std::memcpy(&states, &m_state[r], 8);
    states = active ? states | kActiveInEveryByte : states & ~kActiveInEveryByte;
    std::memcpy(&m_state[r], &states, 8);
  }
  for (; r < end; ++r) m_state[r] = active ? m_state[r] | kActive : m_state[r] & static_cast<u8>(~kActive);
}

// Makes the rows inactive and their list entries unavailable; values, texts, owners and ranges
// stay as they are.
void CIpUnitAdapt::ClearRowsFrom(u32 first, u32 count) {
  if (!m_valuesReady || first >= m_rowCount) return;
  const u32 end = count < m_rowCount - first ? first + count : m_rowCount;
  SetRowsActive(first, end - first, false);
  // Availability bits lie per parameter, row after row.
  for (u32 r = first; r < end;) {
    // One parameter at a time, since its rows share a single stretch of bits that can be cleared
    // in one go.
    const SParamEntry& e = Entry(r);
    const u32 stop = std::min(end, e.firstRow + e.rowCount);
    if (e.desc.valueType == VT_LIST)
      SetAvailBits(e.availBase + static_cast<u64>(r - e.firstRow) * e.availStride,
                   e.availBase + static_cast<u64>(stop - e.firstRow) * e.availStride, false);
    r = stop;
  }
}

bool CIpUnitAdapt::AnyActive(u32 first, u32 count) const {
  if (!m_valuesReady || first >= m_rowCount) return false;
  const u32 end = count < m_rowCount - first ? first + count : m_rowCount;
  return NextActiveRow(first, end) < end;
}

// Returns end, cut down to the row count, when no active row is found.
u32 CIpUnitAdapt::NextActiveRow(u32 from, u32 end) const {
  if (!m_valuesReady) return end;
  end = std::min(end, m_rowCount);
  u32 r = from;
  // The test r < end comes first because the unsigned difference would wrap for a start past the
  // end. This loop stops at a group of eight with an active row; the next one finds the exact row
  // or scans the remainder.
  for (; r < end && end - r >= 8; r += 8) {
    u64 states;
    std::memcpy(&states, &m_state[r], 8);
    if (states & kActiveInEveryByte) break;
  }
  for (; r < end; ++r)
    if (m_state[r] & kActive) return r;
  return end;
}

int CIpUnitAdapt::Owner(u32 row) const {
  // The state bit spares unowned rows the map lookup, and it has to agree with m_owners because
  // at() throws on a missing row.
  if (!(m_state[row] & kOwned)) return 0;
  return m_owners.at(row);
}

void CIpUnitAdapt::SetOwner(u32 row, int owner) {
  if (!ValidRow(row)) return;
  if (owner == 0) {
    m_owners.erase(row);
    m_state[row] &= static_cast<u8>(~kOwned);
  } else {
    m_owners[row] = owner;
    m_state[row] |= kOwned;
  }
}

// Of the parameter entries just the index flag is copied; descriptors and layout are not, so the
// copy fits a table built from the same rows.
void CIpUnitAdapt::CopyRows(SRowsCopy* c) const {
  c->firmwareVersion = m_firmwareVersion;
  c->indexed.resize(m_params.size());
  for (size_t i = 0; i < m_params.size(); ++i) c->indexed[i] = m_params[i].indexed;
  c->values = m_values;
  c->state = m_state;
  c->textCount = m_textCount;
  c->texts = m_texts;
  c->avail = m_avail;
  c->owners = m_owners;
  c->ranges = m_ranges;
  c->rangesStamp = m_rangesStamp;
  c->labels.CopyFrom(m_labels);
}

bool CIpUnitAdapt::RestoreRows(const SRowsCopy& c, const std::vector<u32>* textRows) {
  // A copy of another size is refused before anything is changed. Sizes are all that is compared,
  // so the caller has to see that the copy belongs to this table.
  if (!m_valuesReady || c.values.size() != m_values.size() || c.indexed.size() != m_params.size() ||
      c.state.size() != m_state.size() || c.textCount != m_textCount || c.avail.size() != m_avail.size())
    return false;
  m_firmwareVersion = c.firmwareVersion;
  for (size_t i = 0; i < m_params.size(); ++i) m_params[i].indexed = c.indexed[i];
  // Same sizes: the element copies reuse the storage (and the texts theirs).
  std::copy(c.values.begin(), c.values.end(), m_values.begin());
  // The state bytes carry the kOwned and kRanged bits, so owners and ranges have to be restored
  // along with them below.
  std::copy(c.state.begin(), c.state.end(), m_state.begin());
  // Texts are put back in place (a text handed out by StoredText stays where it is).
  const auto restoreText = [&](u32 slot) {
    const auto from = c.texts.find(slot);
    if (from != c.texts.end()) {
      m_texts[slot] = from->second;
    } else {
      const auto to = m_texts.find(slot);
      // A slot the copy lacks is emptied, not erased, which keeps pointers to the text valid.
      if (to != m_texts.end()) to->second.clear();
    }
  };
  if (!textRows) {
    // Every slot that was ever given a text is in m_texts, and most of them are empty again.
    for (auto& [slot, text] : m_texts)
      if (!text.empty() && !c.texts.count(slot)) text.clear();
    for (const auto& [slot, text] : c.texts) m_texts[slot] = text;
  } else {
    // With a row list just these texts are restored, so it has to name the text rows changed since
    // the copy was taken. Rows outside the table and rows of other types are skipped.
    for (u32 row : *textRows) {
      if (row >= m_rowCount) continue;
      const SParamEntry& e = Entry(row);
      if (e.desc.valueType == VT_STRING) restoreText(e.textBase + (row - e.firstRow));
    }
  }
  std::copy(c.avail.begin(), c.avail.end(), m_avail.begin());
  m_owners = c.owners;
  // A copy of every range costs more than many an input (hundreds of rows have one).
  if (c.rangesStamp != m_rangesStamp) {
    m_ranges = c.ranges;
    // Taking over the stamp lets a second restore of the same copy skip the ranges, as long as
    // none is changed in between.
    m_rangesStamp = c.rangesStamp;
  }
  m_labels.CopyFrom(c.labels);
  return true;
}

bool CIpUnitAdapt::IsIndexed(u32 paramId) const {
  const u32 i = ParamEntryOf(paramId);
  return i < m_params.size() && m_params[i].indexed;
}

// Hides a parameter from FindParam while its rows, values and flags remain, so AddToIndex can
// bring it back unchanged. Unknown ids are ignored by both.
void CIpUnitAdapt::RemoveFromIndex(u32 paramId) {
  const u32 i = ParamEntryOf(paramId);
  if (i < m_params.size()) m_params[i].indexed = false;
}

void CIpUnitAdapt::AddToIndex(u32 paramId) {
  const u32 i = ParamEntryOf(paramId);
  if (i < m_params.size()) m_params[i].indexed = true;
}
