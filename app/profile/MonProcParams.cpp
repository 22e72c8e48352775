// The monitor processing's parameter face: the definitions, the fixed rows, reads, checks and the
// write pipeline with its interlocks, its after-write dispatch and the rows it announces again.

#include "MonProcProf.h"
#include "shared/MonitorTables.h"

#include <algorithm>
#include <cmath>

namespace {

// The low 16 bits carry a row count or a count code for BuiltRows, and the higher bits carry
// flags. With MPF_COUNT_GIVEN the low bits are the count itself, so kPerMonitor yields 16 rows;
// without it they select a case, so kOneRow yields 1.
constexpr u32 kOneRow = 0x1;
constexpr u32 kPerMonitor = MPF_COUNT_GIVEN | 16;
constexpr u32 kStatusRow = PF_MODEL_LOCKED | 0x1;

// Definitions without a unit point here, so the unit pointer of a definition is never null.
const std::wstring kNoUnit;

struct SDefSpec {
  u32 id;
  u32 flags;
  u32 type;
  float min, max, def, step;
  const std::wstring* values;
};

// Rows a definition gets when the set is built.
unsigned BuiltRows(u32 flags) {
  // The count flag must be tested first: a given count of 2 means 2 rows, while code 2 without the
  // flag means 64.
  if (flags & MPF_COUNT_GIVEN) return flags & 0xFFFF;
  switch (flags & 0xFFFF) {
    case 1:
      return 1;
    case 2:
      return 64;
    case 3:
      return 32;
    default:
      return 0;
  }
}

// Inverse of the packing in ElementKey and BandKey: group in the upper 16 bits, band in bits 10 to
// 15, element below. The key 0x50803 unpacks to group 5, band 2, element 3.
int KeyGroup(u32 key) {
  return static_cast<int>(key >> 16);
}
int KeyBand(u32 key) {
  return static_cast<int>((key >> 10) & 0x3F);
}
// These results let a write through while the effective value may differ from the stored one, so
// WriteValue reads the row back through GetValue before it announces the value.
bool Warning(tKvResult r) {
  return r == KV_CONFLICT || r == KV_NOT_APPLICABLE || r == KV_SOFT_LIMIT;
}
// The range test depends on the declaration order of the result codes: whatever stands between
// KV_INACTIVE and KV_NOT_FOUND counts as not applicable. Inserting a code there changes GetValue
// and CheckValue.
bool NotApplicable(tKvResult r) {
  return r == KV_NOT_APPLICABLE || (r >= KV_INACTIVE && r <= KV_NOT_FOUND);
}

}  // namespace

// The table is built once, on first use. The order of specs is binding: entries 0 to 20 are the
// monitor rows BuildRows creates, 21 to 27 the element parameters and 28 to 38 the EQ and bass
// parameters. Each position also selects its text, so a new entry needs a matching text entry and
// new bounds in both loops.
const std::array<MonitorParamDef, 39>& CMonProcProf::Definitions() {
  static const std::array<MonitorParamDef, 39> defs = [] {
    const u32 F = MPF_FOLLOWS_MODEL;
    // clang-format off
    const SDefSpec specs[39] = {
        {kSpeakerLevel,  kPerMonitor, VT_FLOAT,  -100, 12,  0,   0.1f, nullptr},
        {kDimSpeakers,   kPerMonitor, VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kMuteSpeakers,  kPerMonitor, VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kDimLevel,      kOneRow,     VT_FLOAT,  -60,  0,   -20, 0.1f, nullptr},
        {kReferenceLock, kPerMonitor, VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kSourcesSummed, kPerMonitor, VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kDelayTime,     kPerMonitor, VT_FLOAT,  0,    800, 0,   0.01f, nullptr},
        {kDelayEnable,   kPerMonitor, VT_SWITCH, 0,    1,   1,   1,    nullptr},
        {kMonitorMode,   kPerMonitor, VT_LIST,   0,    1,   0,   1,    CueMasterNames},
        {kEuConMode,     kPerMonitor, VT_LIST,   0,    5,   0,   1,    MonitorOutputNames},
        {kTalkbackMode,  kPerMonitor, VT_LIST,   0,    5,   0,   1,    TalkbackModeNames},
        {kTalkbackLevel, kOneRow,     VT_FLOAT,  -100, 0,   -20, 0.1f, nullptr},
        {kTalkbackActive, kOneRow,    VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kMeterMode,     kPerMonitor, VT_LIST,   0,    1,   0,   1,    FaderPointNames},
        {kShowSourceMix, kPerMonitor, VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kSumError,      kStatusRow,  VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kSumFunctions,  kStatusRow,  VT_INT,    0,    32,  0,   1,    nullptr},
        {kSumInputs,     kStatusRow,  VT_INT,    0,    256, 0,   1,    nullptr},
        {kEqError,       kStatusRow,  VT_SWITCH, 0,    1,   0,   1,    nullptr},
        {kEqChannels,    kStatusRow,  VT_INT,    0,    1024, 0,  1,    nullptr},
        {kEqBiquads,     kStatusRow,  VT_INT,    0,    8192, 0,  1,    nullptr},

        {kElementActive, F, VT_SWITCH, 0,    1,   0, 1,     nullptr},
        {kElementLevel,  F, VT_FLOAT,  -100, 12,  0, 0.1f,  nullptr},
        {kElementMute,   F, VT_SWITCH, 0,    1,   0, 1,     nullptr},
        {kElementSolo,   F, VT_SWITCH, 0,    1,   0, 1,     nullptr},
        {kElementPhase,  F, VT_SWITCH, 0,    1,   0, 1,     nullptr},
        {kElementPan,    F, VT_FLOAT,  -100, 100, 0, 1,     nullptr},
        {kElementDelay,  F, VT_FLOAT,  0,    200, 0, 0.01f, nullptr},

        {kEqActive,      F, VT_SWITCH, 0,    1,     1,    1,     nullptr},
        {kEqType,        F, VT_LIST,   0,    50,    8,    1,     nullptr},
        {kEqFrequency,   F, VT_FLOAT,  20,   20000, 1000, 1,     nullptr},
        {kEqQ,           F, VT_FLOAT,  0.5f, 10,    0.5f, 0.01f, nullptr},
        {kEqGain,        F, VT_FLOAT,  -12,  12,    0,    0.1f,  nullptr},
        {kEqSlope,       F, VT_INT,    6,    24,    12,   6,     nullptr},
        {kBassActive,    F, VT_SWITCH, 0,    1,     1,    1,     nullptr},
        {kBassLevel,     F, VT_FLOAT,  -100, 12,    0,    0.1f,  nullptr},
        {kBassPhase,     F, VT_SWITCH, 0,    1,     0,    1,     nullptr},
        {kAllEqActive,   F, VT_SWITCH, 0,    1,     1,    1,     nullptr},
        {kSetBassActive, F, VT_SWITCH, 0,    1,     1,    1,     nullptr},
    };
    // clang-format on
    std::array<MonitorParamDef, 39> out{};
    for (unsigned i = 0; i < 39; ++i) {
      const SDefSpec& s = specs[i];
      // The offsets restart each text table at zero: entry 21 takes ElementParamTexts[0] and entry
      // 28 takes EqParamTexts[0].
      const ParamTextDef& t = i < 21   ? MonitorParamTexts[i]
                              : i < 28 ? ElementParamTexts[i - 21]
                                       : EqParamTexts[i - 28];
      MonitorParamDef& d = out[i];
      d.paramId = s.id;
      d.flags = s.flags;
      // Key 0 only fills the field in the shared definition; a row sets the key in its own copy.
      d.key = 0;
      d.valueType = s.type;
      // Soft limits start equal to the hard ones. SetStatusLimit later moves the soft maximum of a
      // single row, while CheckValue tests the hard limits.
      d.min = d.softMin = s.min;
      d.max = d.softMax = s.max;
      d.defaultValue = s.def;
      d.step = s.step;
      d.unit = t.unit.empty() ? &kNoUnit : &t.unit;
      // Names, units and option texts are held by pointer, so the text tables have to outlive the
      // definitions and the rows copied from them.
      d.name = &t.name;
      d.optionTexts = s.values;
    }
    return out;
  }();
  return defs;
}

// Group ids must fit in 16 bits, since higher bits are shifted out. For elements below 1024 this
// equals the BandKey of band 0, and only the parameter id then keeps two rows apart in the index.
u32 CMonProcProf::ElementKey(int groupId, int element) {
  return static_cast<u32>(groupId) << 16 | (static_cast<u32>(element) & 0xFFFF);
}

// Band is cut to 6 bits and element to 10, so larger numbers wrap into other keys instead of
// failing. BandKey(5, 2, 3) gives 0x50000 | 0x800 | 3 = 0x50803.
u32 CMonProcProf::BandKey(int groupId, int band, int element) {
  return static_cast<u32>(groupId) << 16 | (static_cast<u32>(band) & 0x3F) << 10 |
         (static_cast<u32>(element) & 0x3FF);
}

// --- rows ------------------------------------------------------------------------------------------

void CMonProcProf::BuildRows() {
  ClearRows();
  m_rows.reserve(10000);
  const auto& defs = Definitions();
  // Only the first 21 definitions get rows here: 12 per-monitor ones with 16 rows, 3 single ones
  // and 6 status ones, 201 rows in all. Their keys count from 0, so they have no group part and
  // land in the group 0 bucket of m_groupRows.
  for (unsigned d = 0; d < 21; ++d) {
    const unsigned count = BuiltRows(defs[d].flags);
    for (unsigned k = 0; k < count; ++k) {
      MonitorParamRow row;
      row.inUse = true;
      row.def = defs[d];
      row.def.key = k;
      row.applies = true;
      if (row.def.valueType == VT_STRING) {
        row.text = std::make_unique<std::wstring>();
      } else {
        row.value = row.def.defaultValue;
      }
      // One mark per list position, maximum included, and all of them available: a list from 0 to
      // 5 gets 6 marks. CheckValue refuses a position whose mark is 0.
      if (row.def.valueType == VT_LIST)
        row.marks = std::make_shared<std::vector<u8>>(static_cast<std::size_t>(row.def.max) + 1, u8{1});
      m_rows.push_back(std::move(row));
      // The row is indexed after the move into m_rows, because IndexRow reads its id, key and
      // in-use flag from there.
      IndexRow(static_cast<u32>(m_rows.size() - 1));
    }
  }
  // The "Eq Type" values name the filter types by their codes; other codes are unavailable.
  m_eqTypeNames = std::make_unique<std::wstring[]>(51);
  // The 51 entries cover codes 0 to 50, the same range as the kEqType definition. Codes in
  // FilterTypeTable index both arrays unchecked and must stay within it.
  m_eqTypeMarks = std::make_shared<std::vector<u8>>(51, u8{0});
  for (const FilterTypeDef& f : FilterTypeTable) {
    m_eqTypeNames[static_cast<std::size_t>(f.code)] = f.name;
    (*m_eqTypeMarks)[static_cast<std::size_t>(f.code)] = 1;
  }
}

// Rows and both indexes are emptied together, since the indexes hold row numbers that mean nothing
// once m_rows is cleared.
bool CMonProcProf::ClearRows() {
  m_rows.clear();
  m_rowIndex.clear();
  m_groupRows.clear();
  m_firstFree = 0;
  m_eqTypeMarks.reset();
  m_eqTypeNames.reset();
  return true;
}

// Returns the first unused row at or after the given index, or appends one. The row is neither
// marked nor indexed here: the caller sets inUse and the definition and then calls IndexRow, which
// ignores unused rows. Appending can move the storage, so references into m_rows must not be held
// across this call.
u32 CMonProcProf::TakeRow(u32 from) {
  // The caller takes the row it is given into use.
  const bool fromFirstFree = from <= m_firstFree;
  // No row below m_firstFree is free, so the search may start there at the earliest.
  for (u32 i = std::max(from, m_firstFree); i < m_rows.size(); ++i)
    if (!m_rows[i].inUse) {
      // The hint moves only if the search covered everything from it onwards. With rows 3 and 7
      // free and a hint of 3, a search from 5 returns 7 and has to leave the hint at 3, or row 3
      // would not be found again.
      if (fromFirstFree) m_firstFree = i;
      return i;
    }
  m_rows.emplace_back();
  if (fromFirstFree) m_firstFree = static_cast<u32>(m_rows.size() - 1);
  return static_cast<u32>(m_rows.size() - 1);
}

// The row stays in m_rows as an unused slot, so the indexes of other rows, which observers and
// group elements hold, don't shift.
void CMonProcProf::FreeRow(u32 index) {
  // This has to come before inUse is cleared, because UnindexRow returns at once for an unused row
  // and would leave stale entries behind.
  UnindexRow(index);
  m_firstFree = std::min(m_firstFree, index);
  MonitorParamRow& row = m_rows[index];
  row.inUse = false;
  row.text.reset();
  row.marks.reset();
  row.applies = false;
}

namespace {
// Parameter id in the upper half and row key in the lower, so equal keys of different parameters
// don't collide.
u64 RowIndexKey(u32 paramId, u32 key) {
  return u64{paramId} << 32 | key;
}
}  // namespace

// Several rows may share one id and key; they are all entered, and FindParam settles on the lowest
// row number.
void CMonProcProf::IndexRow(u32 index) {
  const MonitorParamRow& r = m_rows[index];
  if (!r.inUse) return;
  m_rowIndex.emplace(RowIndexKey(r.def.paramId, r.def.key), index);
  m_groupRows[r.def.key >> 16].push_back(index);
}

// Returns a copy, so a caller can free rows of the group while walking through it. UnindexRow
// disturbs the stored order, so callers who need ascending row numbers ask for sorting.
std::vector<u32> CMonProcProf::RowsOfGroup(u32 group, bool sorted) const {
  const auto it = m_groupRows.find(group);
  if (it == m_groupRows.end()) return {};
  std::vector<u32> rows = it->second;
  if (sorted) std::sort(rows.begin(), rows.end());
  return rows;
}

// Entries are looked up by the id and key the row holds now, so neither may change while the row
// is indexed.
void CMonProcProf::UnindexRow(u32 index) {
  const MonitorParamRow& r = m_rows[index];
  if (!r.inUse) return;
  auto [it, end] = m_rowIndex.equal_range(RowIndexKey(r.def.paramId, r.def.key));
  for (; it != end; ++it)
    if (it->second == index) {
      m_rowIndex.erase(it);
      break;
    }
  const auto group = m_groupRows.find(r.def.key >> 16);
  if (group == m_groupRows.end()) return;
  std::vector<u32>& rows = group->second;
  const auto at = std::find(rows.begin(), rows.end(), index);
  // The last entry fills the gap, which avoids shifting the list but gives up its order.
  if (at != rows.end()) {
    *at = rows.back();
    rows.pop_back();
  }
  if (rows.empty()) m_groupRows.erase(group);
}

// Turns the result of FindParam into a row number, with -1 for a missing row.
int CMonProcProf::FindRow(u32 paramId, u32 key) {
  u32 index = 0;
  return FindParam(paramId, key, &index) == KV_OK ? static_cast<int>(index) : -1;
}

// Reads the stored value, not the effective one GetValue reports. CheckApplicable builds on this,
// and since GetValue calls CheckApplicable, reading through GetValue here could recurse. A missing
// row leaves *value untouched.
bool CMonProcProf::ReadRow(u32 paramId, u32 key, float* value) {
  const int row = FindRow(paramId, key);
  if (row < 0) return false;
  *value = m_rows[static_cast<u32>(row)].value;
  return true;
}

// A missing row counts as off.
bool CMonProcProf::SwitchOn(u32 paramId, u32 key) {
  float v = 0.0f;
  return ReadRow(paramId, key, &v) && v > 0.5f;
}

int CMonProcProf::EffectiveInt(float v) const {
  // Callers bound v to a row's limits first; this only rounds.
  return static_cast<int>(std::floor(v + 0.5f));
}

// A handle is the observer's slot plus one, so a skipHandle of 0 leaves nobody out. A writer
// passes its own handle to avoid hearing its own change.
void CMonProcProf::Notify(int event, u32 index, float value, const std::wstring* text, u32 skipHandle) {
  for (unsigned s = 0; s < kMaxObservers; ++s) {
    IKvParCallback* cb = m_observers[s];
    if (cb && s + 1 != skipHandle) cb->OnParChanged(event, index, value, text);
  }
}

// Sends the effective value from GetValue, which can change without a write to this row, for
// example when a lock or a mode elsewhere makes it inapplicable.
void CMonProcProf::Reannounce(u32 index) {
  if (!ValidRow(index)) return;
  float v = 0.0f;
  GetValue(index, &v, nullptr);
  Notify(PE_REREAD, index, v, m_rows[index].text.get());
}

// Status rows carry PF_MODEL_LOCKED, which WriteValue refuses, so the processing's own results are
// stored directly. An equal value is not announced again.
void CMonProcProf::SetStatusValue(u32 paramId, float value) {
  const int row = FindRow(paramId, 0);
  if (row < 0 || m_rows[static_cast<u32>(row)].value == value) return;
  m_rows[static_cast<u32>(row)].value = value;
  Notify(PE_VALUE, static_cast<u32>(row), value, nullptr);
}

void CMonProcProf::SetStatusLimit(u32 paramId, float softMax) {
  const int row = FindRow(paramId, 0);
  if (row < 0 || m_rows[static_cast<u32>(row)].def.softMax == softMax) return;
  // Changes the row's own copy of the definition; the shared table keeps its limits.
  m_rows[static_cast<u32>(row)].def.softMax = softMax;
  Notify(PE_LIMITS, static_cast<u32>(row), m_rows[static_cast<u32>(row)].value, nullptr);
}

// --- IKvParams -------------------------------------------------------------------------------------

unsigned CMonProcProf::GetParamCount() {
  return static_cast<unsigned>(m_rows.size());
}

// On a miss *index gets the row count, one past the last row, so it can't be mistaken for a real
// row. With duplicates the lowest row number wins, whatever order the index holds them in.
tKvResult CMonProcProf::FindParam(u32 paramId, u32 key, u32* index) {
  auto [it, end] = m_rowIndex.equal_range(RowIndexKey(paramId, key));
  if (it == end) {
    if (index) *index = static_cast<u32>(m_rows.size());
    return KV_NOT_FOUND;
  }
  u32 first = it->second;
  for (++it; it != end; ++it) first = std::min(first, it->second);
  if (index) *index = first;
  return KV_OK;
}

tKvResult CMonProcProf::GetParamDesc(u32 index, SParamDesc* desc) {
  if (!desc || !ValidRow(index)) return KV_BAD_ARG;
  *desc = m_rows[index].def;
  return KV_OK;
}

std::string CMonProcProf::GetParamName(u32 index) {
  SParamDesc desc;
  if (GetParamDesc(index, &desc) != KV_OK || !desc.name) return {};
  std::string out;
  out.reserve(desc.name->size());
  // Keeps only the low byte of each character: names within Latin-1 keep their codes, others are
  // garbled.
  for (wchar_t c : *desc.name) out.push_back(static_cast<char>(static_cast<u32>(c) & 0xFF));
  return out;
}

tKvResult CMonProcProf::GetParamAux(u32, int*) {
  return KV_OK;
}

int CMonProcProf::GetLockOwner(int) {
  return 0;
}

tKvResult CMonProcProf::SetLockOwner(u32, int) {
  return KV_OK;
}

unsigned CMonProcProf::RegisterParCallback(IKvParCallback* cb) {
  return m_observers.Add(cb);
}

bool CMonProcProf::UnregisterParCallback(u32 handle) {
  return m_observers.Remove(handle);
}

// Tells whether a row has any effect given the state of other rows, and for slopes whether v suits
// the filter. CheckValue uses it to refuse writes, GetValue to mask values. It reads stored values
// and changes nothing.
tKvResult CMonProcProf::CheckApplicable(u32 index, float v) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  const MonitorParamRow& row = m_rows[index];
  const u32 key = row.def.key;
  switch (row.def.paramId) {
    case kSpeakerLevel: {
      float lock = 0.0f;
      // While the reference lock is on, or its row is missing, the level can't be set and GetValue
      // reports it as 0.
      return !ReadRow(kReferenceLock, key, &lock) || lock > 0.5f ? KV_NOT_APPLICABLE : KV_OK;
    }
    case kElementActive: {
      if (!m_groups) return KV_OK;
      const SGroup* g = m_groups->GetGroup(KeyGroup(key), nullptr);
      const u32 element = key & 0xFFFF;
      // Only source groups can hold a cascaded monitor; elements of other groups and numbers past
      // the end are not restricted here.
      if (!g || g->type != GT_SOURCES || element >= g->count) return KV_OK;
      const SElement& e = g->elements[element];
      const SGroup* ref = e.kind == EK_GROUP ? m_groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
      if (!ref || ref->type != GT_OUTPUTS) return KV_OK;
      float refMode = 0.0f, ownMode = 0.0f;
      if (!ReadRow(kMonitorMode, static_cast<u32>(ref->number), &refMode)) return KV_OK;
      // A cascaded monitor feeds a master only: this monitor must be the master, the other a cue.
      if (ReadRow(kMonitorMode, static_cast<u32>(g->number), &ownMode) && ownMode < 0.5f)
        return KV_NOT_APPLICABLE;
      return refMode > 0.5f ? KV_NOT_APPLICABLE : KV_OK;
    }
    case kElementSolo:
    case kElementPan: {
      const SGroup* g = m_groups ? m_groups->GetGroup(KeyGroup(key), nullptr) : nullptr;
      // kSourcesSummed sets option 48 when on and 16 when off, so solo and pan work in a summed
      // source group and stop applying once summing is off.
      return g && (g->option == 40 || g->option == 48) ? KV_OK : KV_NOT_APPLICABLE;
    }
    case kEqQ:
    case kEqGain: {
      float type = 0.0f;
      if (!ReadRow(kEqType, key, &type)) return KV_NOT_APPLICABLE;
      const int t = EffectiveInt(type);
      // Only these three filter types take Q and gain; for others the rows remain but don't apply.
      return t == 8 || t == 16 || t == 24 ? KV_OK : KV_NOT_APPLICABLE;
    }
    case kEqSlope: {
      float type = 0.0f;
      const bool readable = ReadRow(kEqType, key, &type);
      const int t = readable ? EffectiveInt(type) : -1;
      const int band = KeyBand(key);
      // From band 2 on, types 32 and 40 accept each slope within the limits. Bands 0 and 1, and
      // types 34 and 42, know only 12 and 24, so 18 there gives KV_CONFLICT, a warning and not a
      // refusal by applicability.
      if ((t == 32 || t == 40) && band >= 2) return KV_OK;
      if (t == 34 || t == 42 || band <= 1) return v == 12.0f || v == 24.0f ? KV_OK : KV_CONFLICT;
      return KV_NOT_APPLICABLE;
    }
    default:
      return KV_OK;
  }
}

// Checks run from general to specific: row applies, output or band allows it, other rows permit
// it, then the value's range. The first refusal is returned. A conflict is held back until the
// end, so an out-of-range value is reported as such.
tKvResult CMonProcProf::CheckValue(u32 index, float v, int) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  const MonitorParamRow& row = m_rows[index];
  if (!row.applies) return KV_INACTIVE;
  const u32 key = row.def.key;
  switch (row.def.paramId) {
    case kSpeakerLevel:
    case kDimSpeakers:
    case kMuteSpeakers:
    case kDimLevel: {
      // There is one dim level for all monitors, so its row is judged by the output of monitor 0.
      const u32 monitor = row.def.paramId == kDimLevel ? 0 : key;
      const SGroup* g = m_groups && monitor < kMonitors && m_outputs[monitor] >= 0
                            ? m_groups->GetGroup(m_outputs[monitor], nullptr)
                            : nullptr;
      if (!g || g->count == 0) return KV_INACTIVE;
      break;
    }
    case kEqType: {
      const int band = KeyBand(key);
      if (band <= 1) {
        // The range is tested before the conversion, since turning a huge or non-numeric float
        // into an int is undefined. Band 0 accepts types 32 and 34, band 1 accepts 40 and 42; the
        // default type 8 is refused in both.
        const int p = v >= 0.0f && v <= 50.0f ? EffectiveInt(v) : -1;
        const bool ok = band == 0 ? p == 32 || p == 34 : p == 40 || p == 42;
        if (!ok) return KV_NOT_APPLICABLE;
      }
      break;
    }
    default:
      break;
  }
  const tKvResult a = CheckApplicable(index, v);
  if (NotApplicable(a)) return a;
  if (row.def.valueType == VT_LIST) {
    // The rounded position is tested: with a maximum of 50, 50.4 becomes 50 and passes while 50.6
    // becomes 51 and is unavailable.
    const float p = std::floor(v + 0.5f);
    if (!(p >= 0.0f) || p > row.def.max) return KV_LIST_UNAVAILABLE;
    const std::size_t i = static_cast<std::size_t>(p);
    if (row.marks && (i >= row.marks->size() || !(*row.marks)[i])) return KV_LIST_UNAVAILABLE;
    return KV_OK;
  }
  // The negated form also turns away NaN, for which both comparisons are false.
  if (row.def.valueType != VT_STRING && !(v >= row.def.min && v <= row.def.max)) return KV_OUT_OF_RANGE;
  return a;
}

// Returns the effective value. Where other rows make the stored one inapplicable the caller sees
// 0, but the row keeps its value, which shows again once the condition ends.
tKvResult CMonProcProf::GetValue(u32 index, float* value, std::wstring* text) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  const MonitorParamRow& row = m_rows[index];
  if (row.def.flags & PF_NOT_READABLE) return KV_NOT_READABLE;
  if (row.def.valueType == VT_STRING) {
    if (!text) return KV_BAD_ARG;
    *text = row.text ? *row.text : std::wstring();
    if (value) *value = row.value;
    return KV_OK;
  }
  if (!value) return KV_BAD_ARG;
  *value = row.value;
  switch (row.def.paramId) {
    case kSpeakerLevel:
    case kElementActive:
    case kElementSolo:
    case kElementPan:
      if (NotApplicable(CheckApplicable(index, row.value))) *value = 0.0f;
      break;
    case kEqSlope: {
      float type = 0.0f;
      const bool readable = ReadRow(kEqType, row.def.key, &type);
      const int t = readable ? EffectiveInt(type) : -1;
      // Rounds the slope to one the filter can have without touching the row: 6 and 12 read as 12,
      // 18 and 24 as 24.
      if (t == 34 || t == 42 || KeyBand(row.def.key) <= 1) *value = row.value < 18.0f ? 12.0f : 24.0f;
      break;
    }
    default:
      break;
  }
  return KV_OK;
}

tKvResult CMonProcProf::SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways,
                                 u8 linkFlag, int owner, bool localOnly, bool force) {
  return WriteValue(index, value, text, skipHandle, sendAlways, linkFlag, owner, localOnly, force, true);
}

// Common path of all writes by callers and interlocks: refuse locked rows, apply interlocks,
// check, store, recompute, announce. Interlocks write with interlocks set to false, so they can't
// set off further ones. sendAlways carries on after a failed check and clamps, force also writes
// an unchanged value, and localOnly skips the recomputation.
tKvResult CMonProcProf::WriteValue(u32 index, float v, std::wstring* text, u32 skipHandle, bool sendAlways,
                                   u8, int owner, bool localOnly, bool force, bool interlocks) {
  if (!ValidRow(index)) return KV_BAD_ARG;
  {
    const u32 flags = m_rows[index].def.flags;
    if (flags & PF_READ_ONLY) return KV_READ_ONLY;
    if (flags & PF_HIDDEN) return KV_HIDDEN;
    if (flags & PF_MODEL_LOCKED) return KV_READ_ONLY;
  }
  const bool numeric = m_rows[index].def.valueType != VT_STRING;
  // Not a number has no place in a row, whatever the caller asks.
  if (numeric && std::isnan(v)) return KV_OUT_OF_RANGE;
  // Interlocks run before the check because they may replace v, and before the store because they
  // compare against the value the row still holds.
  if (interlocks) ApplyInterlocks(index, &v, text, sendAlways, owner);

  tKvResult r = CheckValue(index, v, 0);
  if (!KvStored(r) && !sendAlways) return r;

  MonitorParamRow& row = m_rows[index];
  const float old = row.value;
  switch (row.def.valueType) {
    case VT_INT:
    case VT_SWITCH:
    case VT_LIST:
      if (v == old && !force) return KV_UNCHANGED;
      // Clamping matters when sendAlways overrode a failed check. Rounding can bring back the old
      // value: a switch at 1 written with 0.8 passes the comparison above, becomes 1 again and
      // ends at the second unchanged test below.
      v = std::floor(std::fmin(std::fmax(v, row.def.min), row.def.max) + 0.5f);
      row.value = v;
      break;
    case VT_FLOAT:
      if (v == old && !force) return KV_UNCHANGED;
      v = std::fmin(std::fmax(v, row.def.min), row.def.max);
      row.value = v;
      break;
    default:
      if (!text || !row.text) return KV_BAD_ARG;
      if (*text == *row.text && !force) return KV_UNCHANGED;
      *row.text = *text;
      break;
  }
  // Observers and the processing get the effective value while the row keeps the requested one: a
  // slope of 18 on band 0 stays 18 in the row but goes out as 24.
  if (numeric && Warning(r)) GetValue(index, &v, nullptr);
  if (numeric && !force && v == old) return KV_UNCHANGED;
  // The row already holds the new value, because the recomputation reads the rows. Its result
  // replaces that of the check, so it decides whether the change is announced and what the caller
  // gets.
  if (!localOnly) r = OnValueWritten(index, &v, text);
  if (KvStored(r)) Notify(PE_VALUE, index, v, m_rows[index].text.get(), skipHandle);
  if (numeric && v != old) AnnounceDependents(index, old);
  return r;
}

// Rows that exclude each other are brought into line before the caller's own value is stored. Only
// *v and other rows change here; the row itself is left to WriteValue.
void CMonProcProf::ApplyInterlocks(u32 index, float* v, std::wstring*, bool, int owner) {
  if (!ValidRow(index)) return;
  const u32 id = m_rows[index].def.paramId;
  const u32 key = m_rows[index].def.key;
  if (id == kReferenceLock && *v > 0.5f) {
    // A locked monitor plays at its reference level.
    const int level = FindRow(kSpeakerLevel, key);
    if (level >= 0)
      WriteValue(static_cast<u32>(level), 0.0f, nullptr, 0, true, 0, owner, false, false, false);
    return;
  }
  if (id == kEuConMode) {
    if (!(*v >= 0.5f && *v <= 5.0f)) return;
    // A EuCon monitor role belongs to one monitor at a time.
    const float role = std::floor(*v + 0.5f);
    // Role 0 means none and may be shared. If monitor 1 holds role 2 and monitor 3 asks for it,
    // monitor 1 is set to 0 first, so the role is at no time held twice.
    for (u32 m = 0; m < kMonitors; ++m) {
      if (m == key) continue;
      const int other = FindRow(kEuConMode, m);
      if (other >= 0 && m_rows[static_cast<u32>(other)].value == role)
        WriteValue(static_cast<u32>(other), 0.0f, nullptr, 0, false, 0, owner, false, false, false);
    }
    return;
  }
  if (id != kElementActive || !m_groups) return;
  int count = 0;
  SGroup* list = m_groups->GetGroupList(&count);
  for (int p = 0; p < count; ++p) {
    SGroup& g = list[p];
    // Only options 16 and 32 switch between elements; a summed group, option 48, may have several
    // on together.
    if (g.option != 16 && g.option != 32) continue;
    u32 self = g.count;
    for (u32 i = 0; i < g.count; ++i)
      if (g.elements[i].rowsReady && g.elements[i].rowActive == index) self = i;
    if (self == g.count) continue;
    const int groupId = g.id;
    if (*v > 0.5f) {
      // One element of a switched group is on: the others go off without a recomputation.
      for (u32 i = 0; i < g.count; ++i) {
        // Each write calls observers, which may change the groups, so the group is fetched and its
        // count compared again on each pass.
        SGroup* cur = m_groups->GetGroup(groupId, nullptr);
        if (!cur || i >= cur->count) break;
        if (i != self && cur->elements[i].rowsReady)
          WriteValue(cur->elements[i].rowActive, 0.0f, nullptr, 0, false, 0, owner, true, true, false);
      }
    } else if (g.option == 32 && m_rows[index].value > 0.5f) {
      // The active element of an option-32 group is only replaced, never switched off.
      bool before = false;
      for (u32 i = 0; i < self && !before; ++i)
        before = g.elements[i].rowsReady && ValidRow(g.elements[i].rowActive) &&
                 m_rows[g.elements[i].rowActive].value > 0.5f;
      if (!before) *v = 1.0f;
    }
    return;
  }
}

// Mode 1, the master, computes as 1; mode 0 or a missing row computes as 2.
int CMonProcProf::MonitorComputeMode(int monitor) {
  float mode = 0.0f;
  return ReadRow(kMonitorMode, static_cast<u32>(monitor), &mode) && mode > 0.5f ? 1 : 2;
}

void CMonProcProf::Recompute(int monitor, unsigned scope) {
  ComputeMonitor(MonitorComputeMode(monitor), monitor, false, scope);
}

void CMonProcProf::RecomputeAll(unsigned scope) {
  for (int n = 0; n < static_cast<int>(kMonitors); ++n) Recompute(n, scope);
}

// Finds the output element that refers to the set and recomputes its monitor only if that element
// is on. The search ends at the first element found, on or off.
void CMonProcProf::RecomputeUserOfSet(int setId) {
  if (!m_groups) return;
  for (int n = 0; n < static_cast<int>(kMonitors); ++n) {
    const SGroup* out = m_outputs[static_cast<u32>(n)] >= 0
                            ? m_groups->GetGroup(m_outputs[static_cast<u32>(n)], nullptr)
                            : nullptr;
    if (!out) continue;
    for (u32 i = 0; i < out->count; ++i) {
      const SElement& e = out->elements[i];
      if (e.ref != static_cast<u32>(setId)) continue;
      if (e.rowsReady && ValidRow(e.rowActive) && m_rows[e.rowActive].value > 0.5f) Recompute(n, 7);
      return;
    }
  }
}

// Runs after the value is stored and picks the smallest recomputation the parameter needs. An
// inactive processor returns KV_NOT_APPLICABLE before the profile is marked as modified.
tKvResult CMonProcProf::OnValueWritten(u32 index, float* v, std::wstring*) {
  if (!m_groups || !ValidRow(index)) return KV_BAD_ARG;
  if (!m_active) return KV_NOT_APPLICABLE;
  if (m_profileModified) m_profileModified(true);
  const u32 id = m_rows[index].def.paramId;
  const u32 key = m_rows[index].def.key;
  // Group keys have the group id in the upper bits and so lie beyond the monitor range; they give
  // -1, which the per-monitor cases ignore.
  const int monitor = key < kMonitors ? static_cast<int>(key) : -1;
  auto talkbackMode = [this](int n) {
    float mode = 0.0f;
    return ReadRow(kTalkbackMode, static_cast<u32>(n), &mode) ? EffectiveInt(mode) : 0;
  };
  switch (id) {
    case kSpeakerLevel:
    case kDimSpeakers:
    case kMuteSpeakers:
      if (monitor >= 0) Recompute(monitor, 1);
      break;
    case kDimLevel: {
      const bool talkback = SwitchOn(kTalkbackActive, 0);
      bool from = false;
      for (int n = 0; n < static_cast<int>(kMonitors); ++n) {
        const int tb = talkbackMode(n);
        from = from || SwitchOn(kDimSpeakers, static_cast<u32>(n)) || (talkback && tb >= 3 && tb <= 5);
        if (from) Recompute(n, 1);
      }
      break;
    }
    case kSourcesSummed:
      // The option decides how ApplyInterlocks treats the sources: 48 lets several be on, 16 makes
      // them exclusive.
      if (monitor >= 0 && m_sources[static_cast<u32>(monitor)] >= 0)
        m_groups->SetGroupOption(static_cast<unsigned>(m_sources[static_cast<u32>(monitor)]),
                                 *v > 0.5f ? 48 : 16, false);
      break;
    case kDelayTime:
    case kDelayEnable:
      if (monitor >= 0) Recompute(monitor, 7);
      break;
    case kMonitorMode:
      if (monitor < 0) break;
      // A monitor turned master is computed in both modes, 2 first and then 1; a cue needs only 2.
      ComputeMonitor(2, monitor, false, 7);
      if (EffectiveInt(*v) == 1) ComputeMonitor(1, monitor, false, 7);
      break;
    case kTalkbackMode:
    case kMeterMode:
      if (monitor >= 0) Recompute(monitor, 3);
      break;
    case kTalkbackLevel:
      // The level matters only while talkback is on, and only for monitors in modes 3 to 5.
      // Switching talkback itself also recomputes modes 1 and 2.
      if (!SwitchOn(kTalkbackActive, 0)) break;
      for (int n = 0; n < static_cast<int>(kMonitors); ++n) {
        const int tb = talkbackMode(n);
        if (tb >= 3 && tb <= 5) Recompute(n, 1);
      }
      break;
    case kTalkbackActive:
      for (int n = 0; n < static_cast<int>(kMonitors); ++n) {
        const int tb = talkbackMode(n);
        if (tb >= 1 && tb <= 5) Recompute(n, 7);
      }
      break;
    case kElementActive:
    case kElementLevel:
    case kElementMute:
    case kElementSolo:
    case kElementPhase:
    case kElementPan: {
      const SGroup* g = m_groups->GetGroup(KeyGroup(key), nullptr);
      if (!g) break;
      // Groups of these types belong to the monitor in number, so one recomputation is enough; for
      // other types all monitors are recomputed.
      if (g->type > 15) {
        if (g->number >= 0 && g->number < static_cast<int>(kMonitors)) Recompute(g->number, 7);
      } else {
        RecomputeAll(7);
      }
      break;
    }
    case kElementDelay:
    case kEqActive:
    case kEqType:
    case kEqSlope:
    case kBassActive:
    case kBassLevel:
    case kBassPhase:
    case kAllEqActive:
    case kSetBassActive:
      RecomputeUserOfSet(KeyGroup(key));
      break;
    case kEqFrequency:
    case kEqQ:
    case kEqGain:
      // Frequency, Q and gain go to the band directly, without the monitor recomputation that a
      // change of type or slope causes.
      UpdateBandValue(index, *v);
      break;
    default:
      break;
  }
  return KV_OK;
}

// GetValue derives some rows from others, so a write here can change what they report without
// touching them. Those rows are announced again for observers to reread.
void CMonProcProf::AnnounceDependents(u32 index, float) {
  if (!ValidRow(index)) return;
  const u32 id = m_rows[index].def.paramId;
  const u32 key = m_rows[index].def.key;
  if (id == kReferenceLock) {
    const int level = FindRow(kSpeakerLevel, key);
    if (level >= 0) Reannounce(static_cast<u32>(level));
    return;
  }
  if (id == kMonitorMode && m_groups) {
    // Cascaded monitors apply by the modes of both monitors.
    std::vector<u32> rows;
    int count = 0;
    SGroup* list = m_groups->GetGroupList(&count);
    for (int p = 0; p < count; ++p) {
      const SGroup& g = list[p];
      if (g.type != GT_SOURCES) continue;
      const bool own = g.number == static_cast<int>(key);
      for (u32 i = 0; i < g.count; ++i) {
        const SElement& e = g.elements[i];
        const SGroup* ref =
            e.kind == EK_GROUP ? m_groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
        if (!ref || ref->type != GT_OUTPUTS || !e.rowsReady) continue;
        // The rows are collected first and announced after the loop, because observers run during
        // the announcement and could change the groups being walked. Both directions count:
        // sources of this monitor and places where it is itself a source.
        if (own || ref->number == static_cast<int>(key)) rows.push_back(e.rowActive);
      }
    }
    for (u32 r : rows) Reannounce(r);
    return;
  }
  if (id == kEqType) {
    const int t = EffectiveInt(m_rows[index].value);
    // These are the types whose slope reading can shift. With 18 stored on band 2, a change from
    // type 32 to 34 makes the slope read 24, though its row still holds 18.
    if (t != 32 && t != 34 && t != 40 && t != 42) return;
    const int slope = FindRow(kEqSlope, key);
    if (slope < 0) return;
    MonitorParamRow& s = m_rows[static_cast<u32>(slope)];
    if (NotApplicable(CheckApplicable(static_cast<u32>(slope), s.value))) {
      s.value = s.def.defaultValue;
      float v = s.value;
      OnValueWritten(static_cast<u32>(slope), &v, nullptr);
    }
    Reannounce(static_cast<u32>(slope));
  }
}
