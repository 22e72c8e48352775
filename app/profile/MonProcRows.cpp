// The monitor processing's rows that follow the group model: construction, element rows, speaker
// EQ bands and the group events.

#include "MonProcProf.h"

#include <algorithm>
#include <cmath>

namespace {

// The order has to match RowFields, because AddElementRows pairs entry i here with field i there,
// and treats entry 0 as the on/off row.
constexpr u32 kElementIds[7] = {CMonProcProf::kElementActive, CMonProcProf::kElementLevel,
                                CMonProcProf::kElementMute,   CMonProcProf::kElementSolo,
                                CMonProcProf::kElementPhase,  CMonProcProf::kElementPan,
                                CMonProcProf::kElementDelay};
constexpr int kLfeType = 6;  // channel type of the LFE channels

// The pointers lead into the element itself, so AddElementRows can store the new row indexes
// through them; they hold only as long as the element stays where it is.
std::array<u32*, 7> RowFields(SElement* e) {
  return {&e->rowActive, &e->rowLevel, &e->rowMute, &e->rowSolo, &e->rowPhase, &e->rowPan, &e->rowDelay};
}

// Converts a count held in a row; rows hold their limits, this only guards the conversion.
unsigned RowCount(float v) {
  // Written as a negated test so that NaN ends up as 0 along with zero and negative values.
  if (!(v > 0.0f)) return 0;
  // Converting a float beyond the unsigned range is undefined, so the cap stays just below 2^32:
  // 5.0e9 gives 4000000000.
  return v >= 4.0e9f ? 4000000000u : static_cast<unsigned>(v);
}

// The id must be one of those in Definitions(), since the search result is dereferenced without a
// test for "not found".
const MonitorParamDef& DefinitionOf(u32 id) {
  const auto& defs = CMonProcProf::Definitions();
  return *std::find_if(defs.begin(), defs.end(), [id](const MonitorParamDef& d) { return d.paramId == id; });
}

}  // namespace

std::unique_ptr<IMonitorProcessing> MakeMonitorProcessing(IKvGroups* groups,
                                                          std::function<void(bool)> profileModified) {
  return std::make_unique<CMonProcProf>(groups, std::move(profileModified));
}

CMonProcProf::CMonProcProf(IKvGroups* groups, std::function<void(bool)> profileModified)
    : m_groups(groups), m_profileModified(std::move(profileModified)) {
  // Zero is not usable as the empty mark, because the lookups in OnGroupChanged take an entry of 0
  // or more as a group id.
  m_sources.fill(-1);
  m_outputs.fill(-1);
  m_foldDown.fill(-1);
  m_meters.fill(-1);
  m_claims.reserve(kMaxClaims);
  m_banks[kRoutingBank].functions = 32;
  m_banks[kRoutingBank].slots.resize(256);
  m_eqChannels.reserve(128);
  // The rows have to exist before the callback is registered: group events look up rows such as
  // kSourcesSummed and write to them.
  BuildRows();
  if (m_groups) {
    m_grpHandle = m_groups->RegisterGrpCallback(this);
    // The model keeps one talkback input; its added event enters it here.
    m_groups->AddGroup(L"Talk back input", GT_TALKBACK, 128, 0, 0, -1, false);
  }
  // Comes last because OnGroupChanged reports the profile as modified for events it handles,
  // including the one from adding the talkback group; a newly built set is to start out
  // unmodified.
  if (m_profileModified) m_profileModified(false);
}

CMonProcProf::~CMonProcProf() {
  // Done before the rows go, so no group event can arrive at an emptied set. A handle of 0 stands
  // for no registration.
  if (m_groups && m_grpHandle) m_groups->UnregisterGrpCallback(m_grpHandle);
  ClearRows();
}

// Returns a pointer into the model's own list, or null when there is no model, no list or no such
// id; callers have to cope with null.
const SGroupFormat* CMonProcProf::FindFormat(int formatId) {
  int count = 0;
  SGroupFormat* formats = m_groups ? m_groups->GetFormatList(&count) : nullptr;
  for (int i = 0; formats && i < count; ++i)
    if (formats[i].id == formatId) return &formats[i];
  return nullptr;
}

// --- element rows ------------------------------------------------------------------------------------

tKvResult CMonProcProf::AddElementRows(int groupId, int element, SElement* rows) {
  if (!m_groups || !rows) return KV_BAD_ARG;
  const SGroup* g = m_groups->GetGroup(groupId, nullptr);
  if (!g || element < 0 || static_cast<u32>(element) >= g->count) return KV_BAD_ARG;
  // Elements of a matrix start off. In groups with a type above 15 only element 0 starts on,
  // unless the option is 40: with option 32, element 0 gets 1.0 and element 1 gets 0.0, while with
  // option 40 both get 1.0. In the remaining groups each element starts on.
  const bool on = !(g->type == GT_MATRIX || (g->type > 15 && g->option != 40 && element != 0));
  const auto fields = RowFields(rows);
  u32 scan = 0;
  for (unsigned i = 0; i < 7; ++i) {
    const u32 index = TakeRow(scan);
    // Each search begins after the row just taken, so the seven indexes rise, though reused gaps
    // can leave them apart from one another.
    scan = index + 1;
    MonitorParamRow& row = m_rows[index];
    // A reused row may still hold the text, marks or flags of its former use, so it is reset in
    // full. The reference is fetched anew in each round because TakeRow can append to m_rows and
    // move its rows.
    row = MonitorParamRow{};
    row.inUse = true;
    row.def = DefinitionOf(kElementIds[i]);
    row.def.key = ElementKey(groupId, element);
    // Only valid once the row is in use with its final id and key, as the index is built from
    // these.
    IndexRow(index);
    row.value = i == 0 ? (on ? 1.0f : 0.0f) : row.def.defaultValue;
    *fields[i] = index;
  }
  // Has to be set before the next call, which returns at once for an element whose rows are not
  // ready.
  rows->rowsReady = 1;
  SetElementApplicable(groupId, static_cast<unsigned>(element), rows, false);
  return KV_OK;
}

void CMonProcProf::RemoveElementRows(SElement* rows) {
  // An element without rows holds no row indexes of its own.
  if (!rows || !rows->rowsReady) return;
  for (u32* field : RowFields(rows)) {
    const u32 index = *field;
    // An index that no longer names a row in use is passed over instead of being freed a second
    // time.
    if (!ValidRow(index)) continue;
    // Value and text are taken out first because the announcement follows the freeing: observers
    // that read again find the row already gone, yet still receive its last content. The local
    // text keeps the string alive through Notify.
    const float value = m_rows[index].value;
    const std::unique_ptr<std::wstring> text = std::move(m_rows[index].text);
    FreeRow(index);
    Notify(PE_REREAD, index, value, text.get());
  }
  rows->rowsReady = 0;
}

// Gives the element's rows the key of its present group and position. The row indexes and values
// stay as they are, so only lookups by key see a difference.
tKvResult CMonProcProf::SetElementRowKeys(int groupId, unsigned elementIndex, SElement* element) {
  if (!element || !element->rowsReady) return KV_OK;
  for (u32* field : RowFields(element)) {
    if (*field >= m_rows.size()) continue;
    // The old entry is found by the old key, so it has to go before the key changes; otherwise a
    // stale entry would keep leading to this row.
    UnindexRow(*field);
    m_rows[*field].def.key = ElementKey(groupId, static_cast<int>(elementIndex));
    IndexRow(*field);
  }
  return KV_OK;
}

tKvResult CMonProcProf::SetRowGroupKeys(int groupId) {
  SGroup* g = m_groups ? m_groups->GetGroup(groupId, nullptr) : nullptr;
  if (!g) return KV_OK;
  // Each element's position in the group becomes the element part of its keys, so this suits a
  // changed group id as well as shifted elements.
  for (u32 i = 0; i < g->count; ++i) SetElementRowKeys(groupId, i, &g->elements[i]);
  return KV_OK;
}

// Decides by group type: Mute and Solo apply only in a Sources group, Delay only in an output set,
// and Pan only for a source that references a group whose inFormat is 0x10. An element without
// rows is left alone.
void CMonProcProf::SetElementApplicable(int groupId, unsigned elementIndex, SElement* element, bool notify) {
  const SGroup* g = m_groups ? m_groups->GetGroup(groupId, nullptr) : nullptr;
  if (!g || !element || elementIndex >= g->count || !element->rowsReady) return;
  const bool sources = g->type == GT_SOURCES;
  bool monoRef = false;
  if (sources && element->kind == EK_GROUP) {
    const SGroup* ref = m_groups->GetGroup(static_cast<int>(element->ref), nullptr);
    monoRef = ref && ref->inFormat == 0x10;
  }
  const std::pair<u32, bool> flags[] = {
      {element->rowActive, true},  {element->rowLevel, true},  {element->rowMute, sources},
      {element->rowSolo, sources}, {element->rowPan, monoRef}, {element->rowDelay, g->type == GT_OUTPUT_SET},
  };
  for (const auto& [index, applies] : flags) {
    // Rows whose flag already agrees are skipped, so observers hear of real changes only.
    if (!ValidRow(index) || m_rows[index].applies == applies) continue;
    m_rows[index].applies = applies;
    if (notify) Notify(PE_REREAD, index, m_rows[index].value, m_rows[index].text.get());
  }
}

// --- speaker EQ bands ----------------------------------------------------------------------------------

int CMonProcProf::AddEqBand(int groupId, int element, int band) {
  const SGroup* g = m_groups ? m_groups->GetGroup(groupId, nullptr) : nullptr;
  // Band keys hold the element in 10 bits.
  if (!g || element < 0 || static_cast<u32>(element) >= g->count || element > 0x3FF) return -1;
  const bool outputSet = g->type == GT_OUTPUT_SET;
  // Only an output set with a known format has a layout; without one no channel counts as LFE and
  // no bass rows are made.
  const SGroupFormat* format = outputSet ? FindFormat(g->inFormat) : nullptr;
  const bool layout = format && format->layout;

  // The existing bands of the speaker, and the set-wide rows of the group.
  int highest = -1;
  bool haveAllEq = false, haveSetBass = false;
  // The band takes 6 bits of the key, hence 64 places, although only bands below kMaxBands are
  // created here.
  std::vector<bool> bandExists(64, false);
  for (const u32 index : RowsOfGroup(static_cast<u32>(groupId), false)) {
    const MonitorParamRow& r = m_rows[index];
    // A band key is the group from bit 16 up, the band in bits 10 to 15 and the element in the low
    // 10 bits. Group 5, band 2, element 3 gives 0x50803.
    if (r.def.paramId == kEqActive && (r.def.key >> 16) == static_cast<u32>(groupId) &&
        (r.def.key & 0x3FF) == static_cast<u32>(element)) {
      const int b = static_cast<int>((r.def.key >> 10) & 0x3F);
      bandExists[static_cast<std::size_t>(b)] = true;
      highest = std::max(highest, b);
    }
    // Set-wide rows carry the group alone in their key. That equals the key of band 0 of element
    // 0, so the parameter id has to tell them apart.
    if (r.def.key == static_cast<u32>(groupId) << 16) {
      haveAllEq = haveAllEq || r.def.paramId == kAllEqActive;
      haveSetBass = haveSetBass || r.def.paramId == kSetBassActive;
    }
  }
  // A negative band asks for the next one after the highest, but never below 2, as 0 and 1 are the
  // crossover bands. With bands 1 and 4 present the result is 5; with none it is 2. Gaps are not
  // filled.
  const int b = band < 0 ? std::max(2, highest + 1) : band;
  // Asking for a band that exists is no error: its number comes back and nothing is created or
  // announced.
  if (b < 64 && bandExists[static_cast<std::size_t>(b)]) return b;
  // Bands run from 0 to 17, so when 17 is the highest, a request for the next one yields 18 and
  // fails.
  if (b >= kMaxBands) return -1;

  std::vector<int> lfes;  // index bytes of the layout's LFE channels (band 0)
  bool elementIsLfe = false;
  if (layout) {
    for (int c = 0; c < format->channelCount && lfes.size() < 8; ++c)
      if (format->layout[c].code >> 8 == kLfeType) lfes.push_back(format->layout[c].code & 0xFF);
    elementIsLfe = element < format->channelCount && format->layout[element].code >> 8 == kLfeType;
  }
  // The per-LFE bass rows come with band 0 alone; an empty list also keeps the set-wide bass row
  // from being made below.
  if (b != 0) lfes.clear();

  u32 scan = 0;
  // The returned reference is good only until the next call, since taking a row can move m_rows.
  // That is why track() turns it into an index right away.
  auto add = [&](u32 id, u32 key) -> MonitorParamRow& {
    const u32 index = TakeRow(scan);
    scan = index + 1;
    MonitorParamRow& row = m_rows[index];
    row = MonitorParamRow{};
    row.inUse = true;
    row.def = DefinitionOf(id);
    row.def.key = key;
    IndexRow(index);
    row.value = row.def.defaultValue;
    row.applies = true;
    if (id == kEqType) {
      // The names and the marks belong to the whole set: each type row points at the same names
      // and shares ownership of the marks.
      row.def.optionTexts = m_eqTypeNames.get();
      row.marks = m_eqTypeMarks;
    }
    return row;
  };
  std::vector<u32> created;
  auto track = [&](MonitorParamRow& row) { created.push_back(static_cast<u32>(&row - m_rows.data())); };

  const u32 key = BandKey(groupId, b, element);
  // The ids lie 8 apart, so this makes six rows under one key: active, type, frequency, Q, gain
  // and slope.
  for (u32 id = kEqActive; id <= kEqSlope; id += 8) {
    MonitorParamRow& row = add(id, key);
    if (b <= 1) {
      // The crossover bands: low-pass of the bass send, high-pass of the speaker's own path.
      if (id == kEqType) row.value = row.def.defaultValue = b == 0 ? 32.0f : 40.0f;
      if (id == kEqFrequency) {
        row.value = row.def.defaultValue = 80.0f;
        // Changes only the row's own copy of the definition; the other bands keep the limit from
        // Definitions().
        row.def.softMax = 200.0f;
      }
      // An LFE speaker starts with its own high-pass switched off; OnGroupChanged does the same
      // when a format change turns a speaker into an LFE.
      if (id == kEqActive && b == 1 && elementIsLfe) row.value = 0.0f;
    }
    track(row);
  }
  // In these keys the band bits hold the LFE's index byte instead of a band. Three ids per LFE
  // make six rows for a layout with two of them.
  for (u32 id = kBassActive; id <= kBassPhase; id += 8)
    for (int lfe : lfes) track(add(id, BandKey(groupId, lfe, element)));
  // One row serves the whole group, so it comes with the first user band of any speaker.
  // RemoveEqRows takes it away with the last one.
  if (b >= 2 && !haveAllEq) track(add(kAllEqActive, static_cast<u32>(groupId) << 16));
  if (!lfes.empty() && !haveSetBass) track(add(kSetBassActive, static_cast<u32>(groupId) << 16));

  // Announced only after all rows exist, so an observer reacting to the first finds the band
  // complete.
  for (u32 index : created) Notify(PE_REREAD, index, m_rows[index].value, nullptr);
  if (m_active) RecomputeUserOfSet(groupId);
  return b;
}

// Counts the on/off rows, of which a band has one. The two flags are only ever set to true, so the
// caller must clear them beforehand.
unsigned CMonProcProf::GetEqBandCount(int groupId, int element, bool* band0, bool* band1) {
  unsigned count = 0;
  for (const MonitorParamRow& r : m_rows) {
    if (!r.inUse || r.def.paramId != kEqActive || (r.def.key >> 16) != static_cast<u32>(groupId) ||
        (r.def.key & 0x3FF) != (static_cast<u32>(element) & 0x3FF))
      continue;
    ++count;
    const u32 band = (r.def.key >> 10) & 0x3F;
    if (band == 0 && band0) *band0 = true;
    if (band == 1 && band1) *band1 = true;
  }
  return count;
}

std::unique_ptr<SEqBand[]> CMonProcProf::GetEqBands(int groupId, int element, unsigned* count) {
  bool band0 = false, band1 = false;
  unsigned n = GetEqBandCount(groupId, element, &band0, &band1);
  // The crossover bands are left out of the result. A speaker with bands 0 to 3 counts 4, which
  // leaves 2 here.
  n -= (band0 ? 1u : 0u) + (band1 ? 1u : 0u);
  if (count) *count = n;
  if (n == 0) return nullptr;
  auto out = std::make_unique<SEqBand[]>(n);
  for (unsigned i = 0; i < n; ++i) {
    // Entry i stands for band i + 2, which relies on the user bands running without a gap from 2.
    const u32 key = BandKey(groupId, static_cast<int>(i) + 2, element);
    for (unsigned k = 0; k < 6; ++k) {
      const u32 id = kEqActive + 8 * k;
      float v = 0.0f;
      // A row that is not found leaves its id and value as make_unique initialised them.
      if (!ReadRow(id, key, &v)) continue;
      out[i].paramIds[k] = id;
      out[i].values[k] = v;
    }
  }
  return out;
}

// Only keys change: row indexes and values stay, and no recomputation is started. The target band
// should be free, since rows already there are not removed and would then share their key with the
// moved ones.
tKvResult CMonProcProf::MoveEqBand(int groupId, int element, int fromBand, int toBand) {
  const u32 from = BandKey(groupId, fromBand, element);
  const u32 to = BandKey(groupId, toBand, element);
  for (u32 i = 0; i < m_rows.size(); ++i) {
    MonitorParamRow& r = m_rows[i];
    // The id range matters because bass rows and set-wide rows can have the same key as a band and
    // must not move with it.
    if (!r.inUse || r.def.key != from || r.def.paramId < kEqActive || r.def.paramId > kEqSlope) continue;
    UnindexRow(i);
    r.def.key = to;
    IndexRow(i);
    Notify(PE_REREAD, i, r.value, nullptr);
  }
  return KV_OK;
}

// Removes one band of a speaker, or all of them when band is negative. Band 0 and a negative band
// take the speaker's bass rows along, since those belong to the bass send. Set-wide rows go once
// no speaker of the group needs them.
HRESULT CMonProcProf::RemoveEqRows(int groupId, int element, int band) {
  if (element < 0) return E_FAIL;
  const u32 group = static_cast<u32>(groupId);
  bool removed = false;
  auto remove = [&](u32 index) {
    const float value = m_rows[index].value;
    FreeRow(index);
    Notify(PE_REREAD, index, value, nullptr);
    removed = true;
  };
  // In index order: the rows are announced as they go.
  for (const u32 i : RowsOfGroup(group, true)) {
    const MonitorParamRow& r = m_rows[i];
    // Observers run between removals and may change rows, so each one is tested again. For element
    // 0 the set-wide rows match as well; the id tests below spare them.
    if (!r.inUse || (r.def.key & 0x3FF) != static_cast<u32>(element)) continue;
    const u32 id = r.def.paramId;
    const bool bandRow = id >= kEqActive && id <= kEqSlope &&
                         (band < 0 || ((r.def.key >> 10) & 0x3F) == static_cast<u32>(band));
    const bool bassRow = band < 1 && id >= kBassActive && id <= kBassPhase;
    if (bandRow || bassRow) remove(i);
  }
  // Looks at what is left for every speaker of the group, not just this one, as the set-wide rows
  // are shared.
  bool userBands = false, speakerBass = false;
  for (const u32 i : RowsOfGroup(group, false)) {
    const MonitorParamRow& r = m_rows[i];
    userBands = userBands || (r.def.paramId == kEqActive && ((r.def.key >> 10) & 0x3F) >= 2);
    speakerBass = speakerBass || r.def.paramId == kBassActive;
  }
  if (!userBands) {
    const int all = FindRow(kAllEqActive, group << 16);
    if (all >= 0) remove(static_cast<u32>(all));
  }
  if (!speakerBass) {
    const int setBass = FindRow(kSetBassActive, group << 16);
    if (setBass >= 0) {
      m_rows[static_cast<u32>(setBass)].applies = false;
      remove(static_cast<u32>(setBass));
    }
  }
  // One recomputation covers all the removals, and a call that found nothing costs none.
  if (removed) RecomputeAll(7);
  return S_OK;
}

// Reads the two status rows instead of counting: the amount used is the row's value and the amount
// available its soft maximum. Outputs whose row is missing are left untouched.
void CMonProcProf::GetSumUsage(unsigned* functionsUsed, unsigned* functionsAvailable, int* inputsUsed,
                               unsigned* inputsAvailable) {
  const int functions = FindRow(kSumFunctions, 0);
  if (functions >= 0) {
    const MonitorParamRow& r = m_rows[static_cast<u32>(functions)];
    if (functionsUsed) *functionsUsed = RowCount(r.value);
    if (functionsAvailable) *functionsAvailable = RowCount(r.def.softMax);
  }
  const int inputs = FindRow(kSumInputs, 0);
  if (inputs >= 0) {
    const MonitorParamRow& r = m_rows[static_cast<u32>(inputs)];
    // RowCount can return up to 4000000000, which an int cannot hold, so the count is capped at
    // 2147483647 first.
    if (inputsUsed) *inputsUsed = static_cast<int>(std::min(RowCount(r.value), 0x7FFFFFFFu));
    if (inputsAvailable) *inputsAvailable = RowCount(r.def.softMax);
  }
}

// --- group events -----------------------------------------------------------------------------------

HRESULT CMonProcProf::OnGroupChanged(unsigned bits, int groupId, int element) {
  if (!m_groups) return E_ACCESSDENIED;
  if (m_profileModified) m_profileModified(true);
  const u32 kMonitorCount = kMonitors;
  // For a removed group g stays null, which skips the updates from the group's content; only the
  // parts that work from the id run.
  SGroup* g = (bits & GE_REMOVED) ? nullptr : m_groups->GetGroup(groupId, nullptr);
  if (g) {
    if (bits & GE_OPTION) {
      const int option = g->option;
      if ((option == 16 || option == 32) && g->count > 0) {
        // Every element that is on is switched on again: the interlock keeps the first of them.
        for (u32 i = 0; i < g->count; ++i) {
          const SElement& e = g->elements[i];
          float v = 0.0f;
          if (e.rowsReady && GetValue(e.rowActive, &v, nullptr) == KV_OK && v > 0.5f)
            SetValue(e.rowActive, 1.0f, nullptr, 0, false, 0, 0, false, true);
          // A write can set off callbacks that change the model, so the group is fetched again
          // after it, and the loop ends if it has gone.
          if (!(g = m_groups->GetGroup(groupId, nullptr))) break;
        }
        // Option 32 needs one element on, so element 0 is switched on if none is. Option 16
        // accepts a group with all of them off.
        if (g && option == 32 && g->count > 0) {
          bool anyOn = false;
          for (u32 i = 0; i < g->count && !anyOn; ++i) {
            float v = 0.0f;
            anyOn = g->elements[i].rowsReady && GetValue(g->elements[i].rowActive, &v, nullptr) == KV_OK &&
                    v > 0.5f;
          }
          if (!anyOn && g->elements[0].rowsReady)
            SetValue(g->elements[0].rowActive, 1.0f, nullptr, 0, false, 0, 0, false, false);
        }
      }
      g = m_groups->GetGroup(groupId, nullptr);
      if (g && g->type == GT_SOURCES && g->number >= 0 && static_cast<u32>(g->number) < kMonitorCount) {
        // The row of the monitor with this number mirrors the option: 48 stores 1, anything else
        // 0.
        const int summed = FindRow(kSourcesSummed, static_cast<u32>(g->number));
        if (summed >= 0)
          SetValue(static_cast<u32>(summed), g->option == 48 ? 1.0f : 0.0f, nullptr, 0, false, 0, 0, false,
                   false);
      }
      if ((g = m_groups->GetGroup(groupId, nullptr)))
        for (u32 i = 0; i < g->count; ++i)
          if (g->elements[i].rowsReady) {
            Reannounce(g->elements[i].rowSolo);
            Reannounce(g->elements[i].rowPan);
          }
    }
    if ((bits & GE_FORMAT) && (g = m_groups->GetGroup(groupId, nullptr))) {
      // Pan applies according to the format of the group a source references, so a new format here
      // can change rows in any monitor's Sources group.
      for (u32 n = 0; n < kMonitorCount; ++n) {
        SGroup* s = m_sources[n] >= 0 ? m_groups->GetGroup(m_sources[n], nullptr) : nullptr;
        for (u32 i = 0; s && i < s->count; ++i)
          if (s->elements[i].kind == EK_GROUP && s->elements[i].ref == static_cast<u32>(groupId))
            SetElementApplicable(s->id, i, &s->elements[i], true);
      }
      if (g->type == GT_OUTPUT_SET) {
        const SGroupFormat* f = FindFormat(g->inFormat);
        std::vector<bool> lfe;
        for (int c = 0; f && f->layout && c < f->channelCount; ++c)
          lfe.push_back(f->layout[c].code >> 8 == kLfeType);
        const bool hasLfe = std::find(lfe.begin(), lfe.end(), true) != lfe.end();
        // Copied because the calls in the loop announce changes, after which g might no longer be
        // valid.
        const u32 count = g->count;
        for (u32 i = 0; i < count; ++i) {
          // Without an LFE, also when the format or its layout is unknown, there is no bass send,
          // so both crossover bands go from each speaker. Removing band 0 takes the bass rows too.
          if (!hasLfe) {
            RemoveEqRows(groupId, static_cast<int>(i), 1);
            RemoveEqRows(groupId, static_cast<int>(i), 0);
          } else if (i < lfe.size() && lfe[i]) {
            const int row = FindRow(kEqActive, BandKey(groupId, 1, static_cast<int>(i)));
            if (row >= 0) SetValue(static_cast<u32>(row), 0.0f, nullptr, 0, false, 0, 0, false, false);
          }
        }
      }
    }
    g = m_groups->GetGroup(groupId, nullptr);
    // The element may now reference something else, which decides whether its Pan row applies.
    if (g && (bits & GE_ELEMENT) && g->type == GT_SOURCES && element >= 0 &&
        static_cast<u32>(element) < g->count)
      SetElementApplicable(groupId, static_cast<unsigned>(element), &g->elements[element], true);
    if (g && (bits & (GE_STRUCTURE | GE_ADDED))) {
      // The group's number is the monitor it belongs to; groups outside 0 to 15 are not entered in
      // the tables. The talkback group needs no number.
      const bool numbered = g->number >= 0 && static_cast<u32>(g->number) < kMonitorCount;
      const u32 n = numbered ? static_cast<u32>(g->number) : 0;
      if (g->type == GT_TALKBACK) m_talkback = groupId;
      if (numbered) {
        switch (g->type) {
          case GT_OUTPUTS:
            m_outputs[n] = groupId;
            break;
          case GT_SOURCES: {
            m_sources[n] = groupId;
            // An added group brings its option without an option event, so the row is set here as
            // well.
            const int summed = FindRow(kSourcesSummed, n);
            if (summed >= 0)
              SetValue(static_cast<u32>(summed), g->option == 48 ? 1.0f : 0.0f, nullptr, 0, false, 0, 0,
                       false, false);
            break;
          }
          case GT_FOLD_DOWN:
            m_foldDown[n] = groupId;
            break;
          case GT_METERS:
            m_meters[n] = groupId;
            break;
          default:
            break;
        }
      }
    }
  }
  if (groupId < 0) return S_OK;

  if (groupId == m_talkback) {
    // Cleared before the recomputation, so that it no longer finds a talkback group. All monitors
    // are recomputed, since the one talkback group is shared by them.
    if (bits & GE_REMOVED) m_talkback = -1;
    if (m_active) RecomputeAll(7);
  } else {
    int monitor = -1;
    for (u32 n = 0; n < kMonitorCount && monitor < 0; ++n)
      if (m_sources[n] == groupId || m_outputs[n] == groupId || m_foldDown[n] == groupId ||
          m_meters[n] == groupId)
        monitor = static_cast<int>(n);
    if (monitor >= 0) {
      const u32 n = static_cast<u32>(monitor);
      if (bits & GE_REMOVED) {
        // Noted before the tables are cleared, because afterwards nothing shows which role the
        // group had. Only a lost Outputs group releases the monitor's resources.
        const bool wasOutputs = m_outputs[n] == groupId;
        for (auto* table : {&m_sources, &m_outputs, &m_foldDown, &m_meters})
          if ((*table)[n] == groupId) (*table)[n] = -1;
        if (wasOutputs) ReleaseMonitorResources(nullptr, monitor, false, 0);
      }
      // The monitor's own controls apply while it has outputs.
      const bool hasOutputs = m_outputs[n] >= 0;
      for (u32 id : {kSpeakerLevel, kDimSpeakers, kMuteSpeakers}) {
        const int row = FindRow(id, n);
        // Only a change between having outputs and having none is announced.
        if (row < 0 || m_rows[static_cast<u32>(row)].applies == hasOutputs) continue;
        m_rows[static_cast<u32>(row)].applies = hasOutputs;
        Reannounce(static_cast<u32>(row));
      }
      Recompute(monitor, 7);
      // A numeric comparison: it holds when the element flag or any higher one is set, whatever
      // lower flags come with it.
      if (bits >= GE_ELEMENT) {
        bool claimed = false;
        g = m_groups->GetGroup(groupId, nullptr);
        for (u32 i = 0; g && i < g->count; ++i) {
          SGroup* set = m_groups->GetGroup(static_cast<int>(g->elements[i].ref), nullptr);
          if (g->elements[i].kind != EK_GROUP || !set || set->type != GT_OUTPUT_SET) continue;
          ClaimOutputs(set, false);
          claimed = true;
          // Claiming can change the model, so the group is fetched again before the loop goes on
          // to its next element.
          g = m_groups->GetGroup(groupId, nullptr);
        }
        // With no output set referenced, claiming still runs once, without a set.
        if (!claimed) ClaimOutputs(nullptr, false);
      }
      return S_OK;
    }
    // Reached for a group in none of the tables, such as an output set that monitors only
    // reference, so no single monitor can be picked from its id.
    ComputeMonitor(0, 0, false, 7);
  }
  if (bits >= GE_ELEMENT) {
    g = (bits & GE_REMOVED) ? nullptr : m_groups->GetGroup(groupId, nullptr);
    // Handles a change to the output set itself; the branch above handles a monitor group that
    // references sets and has already returned.
    if (g && g->type == GT_OUTPUT_SET) ClaimOutputs(g, false);
    if (bits & GE_REMOVED) ClaimOutputs(nullptr, false);
  }
  return S_OK;
}

// Neither argument matters here: any change of the profile marks it as modified, and no rows are
// touched.
HRESULT CMonProcProf::OnProfileChanged(unsigned, unsigned) {
  if (m_profileModified) m_profileModified(true);
  return S_OK;
}
