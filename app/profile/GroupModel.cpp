// The group model: formats, groups, elements and the observers of their changes.
//
// Observers and the monitor processing are called synchronously from inside the operations and
// may call back into the model. The group records never move, but their contents do when a group
// before them is removed, so every operation finds its group again by id after such a call
// instead of holding on to a record.

#include "GroupModel.h"

#include "IKvParams.h"
#include "shared/ChannelTables.h"

#include <algorithm>
#include <utility>

// Keeps the groups in one array filled without gaps from the front, and the formats in another
// that starts with the presets. A group's elements follow from its two formats: changes of format
// go through Reformat, which carries old elements over where it can, while single elements are
// added and removed one at a time. When monitor processing is attached, these operations also have
// it add, rekey or remove the rows behind the elements, and then tell the observers unless asked
// to be silent. Groups refer to sets by group id, so RemoveGroup first clears the references to a
// group and then the group itself.
const unsigned ChannelTypeMaxCount[14] = {1, 1, 1, 1, 1, 1, 8, 1, 12, 12, 8, 8, 12, 12};

namespace {

// These types share a numbering of 0 to 15 in AddGroup, counted separately for each type.
bool IsMonitorGroupType(u32 type) {
  return type == GT_SOURCES || type == GT_OUTPUTS || type == GT_METERS || type == GT_FOLD_DOWN;
}

}  // namespace

// Preset formats keep the layout pointers of GroupFormatTable, so their entries in m_customLayouts
// stay null. That array runs parallel to m_formats and owns the layouts of custom formats alone.
CGroupModel::CGroupModel(std::function<void(bool)> profileModified)
    : m_profileModified(std::move(profileModified)),
      m_groups(std::make_unique<SGroup[]>(kMaxGroups)),
      m_formats(std::make_unique<SGroupFormat[]>(kMaxFormats)),
      m_customLayouts(std::make_unique<std::unique_ptr<ChannelDef[]>[]>(kMaxFormats)) {
  for (unsigned i = 0; i < kMaxFormats; ++i) m_formats[i] = SGroupFormat{0, L"", 0, nullptr};
  for (unsigned i = 0; i < kPresetFormats; ++i) m_formats[i] = GroupFormatTable[i];
  m_formatCount = kPresetFormats;
}

CGroupModel::~CGroupModel() = default;

// --- helpers -------------------------------------------------------------------------------------

SGroup* CGroupModel::FindGroup(int groupId, unsigned* position) {
  // On a miss the position becomes m_groupCount, one past the last record, so it must not be used
  // as an index unless the result is non-null.
  for (unsigned p = 0; p < m_groupCount; ++p) {
    if (m_groups[p].id == groupId) {
      if (position) *position = p;
      return &m_groups[p];
    }
  }
  if (position) *position = m_groupCount;
  return nullptr;
}

int CGroupModel::FindFormatPosition(int formatId) const {
  // Id 0 stands for "no format" and also marks the free slots, so it is not looked up.
  if (formatId == 0) return -1;
  for (unsigned p = 0; p < m_formatCount; ++p)
    if (m_formats[p].id == formatId) return static_cast<int>(p);
  return -1;
}

const SGroupFormat* CGroupModel::FindFormat(int formatId) const {
  const int p = FindFormatPosition(formatId);
  return p < 0 ? nullptr : &m_formats[p];
}

// The group id takes the bits from 16 up, the band six bits from bit 10, the element the lowest
// ten. Group 3, band 2, element 5 gives 0x30000 + 0x800 + 5 = 0x30805. Bands from 64 and elements
// from 1024 would wrap onto other keys.
u32 CGroupModel::EqBandKey(int groupId, int band, int element) {
  return static_cast<u32>(groupId) << 16 | (static_cast<u32>(band) & 0x3Fu) << 10 |
         (static_cast<u32>(element) & 0x3FFu);
}

u32 CGroupModel::NextGroupId() {
  // After the counter wraps, ids that a long-lived group still holds are skipped; with at most
  // kMaxGroups groups a free id is always found.
  for (;;) {
    ++m_groupIdCounter;
    // The count restarts at 1, because a reference of 0 means an empty element.
    if (m_groupIdCounter > kMaxGroupId) m_groupIdCounter = 1;
    if (!FindGroup(static_cast<int>(m_groupIdCounter))) return m_groupIdCounter;
  }
}

// Reads as 0, which callers take as switched off, when there is no monitor processing, no
// parameter store or no rows for the element yet.
float CGroupModel::ActiveValue(const SElement& element) {
  float value = 0.0f;
  IKvParams* params = m_monProc ? m_monProc->GetParams() : nullptr;
  if (params && element.rowsReady) params->GetValue(element.rowActive, &value, nullptr);
  return value;
}

void CGroupModel::NotifyGroups(unsigned event, int groupId, int element) {
  for (unsigned i = 0; i < kMaxObservers; ++i)
    if (IKvGrpCallback* cb = m_observers[i]) cb->OnGroupChanged(event, groupId, element);
}

void CGroupModel::NotifyProfile(unsigned flags, unsigned profile) {
  for (unsigned i = 0; i < kMaxObservers; ++i)
    if (IKvGrpCallback* cb = m_observers[i]) cb->OnProfileChanged(flags, profile);
}

void CGroupModel::ProfileModified(bool modified) {
  if (m_profileModified) m_profileModified(modified);
}

// Moves every later record down one place, so the order is kept and the array has no gap: removing
// position 1 of 4 moves 2 to 1 and 3 to 2, then clears 3. A pointer to a later record now shows
// its successor. The caller must have removed the elements' rows beforehand, since this drops only
// the record.
void CGroupModel::RemoveGroupRecord(unsigned position) {
  for (unsigned q = position; q + 1 < m_groupCount; ++q) m_groups[q] = std::move(m_groups[q + 1]);
  m_groups[m_groupCount - 1] = SGroup{};
  --m_groupCount;
}

// Gives either a complete layout or null, so one bad code rejects the whole format. The high byte
// of a code picks the row and the rest the channel in it: 0x0602 is row 6, index 2, allowed
// because that row has 8 channels, and its names end in 3.
std::unique_ptr<ChannelDef[]> CGroupModel::BuildLayout(unsigned channelCount, const int* codes) {
  auto layout = std::make_unique<ChannelDef[]>(channelCount);
  for (unsigned i = 0; i < channelCount; ++i) {
    const int code = codes[i];
    if (code < 0) return nullptr;
    const int type = code & 0xFF00;
    const unsigned row = static_cast<unsigned>(type) >> 8;
    // Subtracting the masked part keeps any bits above the low 16 in the index, so 0x10602 gives
    // index 0x10002 and fails the range test instead of passing as 0x0602.
    const unsigned index = static_cast<unsigned>(code - type);
    if (row >= std::size(ChannelTypeMaxCount) || index >= ChannelTypeMaxCount[row]) return nullptr;
    const ChannelDef& names = ChannelTypeTable[row];
    layout[i].code = code;
    // Rows with a single channel keep the bare name; in the others the number counts from 1.
    if (ChannelTypeMaxCount[row] > 1) {
      layout[i].longName = names.longName + L" " + std::to_wstring(index + 1);
      layout[i].shortName = names.shortName + std::to_wstring(index + 1);
    } else {
      layout[i].longName = names.longName;
      layout[i].shortName = names.shortName;
    }
  }
  return layout;
}

// --- queries -------------------------------------------------------------------------------------

SGroup* CGroupModel::GetGroupList(int* count) {
  // This is the live array, not a copy: removing a group shifts what the later entries hold.
  if (count) *count = static_cast<int>(m_groupCount);
  return m_groups.get();
}

SGroup* CGroupModel::FindGroupByNumber(int type, int number) {
  for (unsigned p = 0; p < m_groupCount; ++p) {
    SGroup& g = m_groups[p];
    // Several groups of a type can share number 0, since SetGroupNumber resets displaced groups to
    // it; the first in array order is returned.
    if (g.type == static_cast<u32>(type) && g.number == number) return &g;
  }
  return nullptr;
}

SGroup* CGroupModel::GetGroup(int groupId, unsigned* position) {
  return FindGroup(groupId, position);
}

SGroupFormat* CGroupModel::GetFormatList(int* count) {
  if (count) *count = static_cast<int>(m_formatCount);
  return m_formats.get();
}

unsigned CGroupModel::GetExpandedElements(int groupId, std::unique_ptr<SElement[]>* elements) {
  SGroup* g = groupId < 0 ? nullptr : FindGroup(groupId);
  // On this failure the caller's pointer is left as it was, while an existing but empty group
  // yields an allocated array of length zero.
  if (!g || !elements) return 0;
  std::vector<SElement> out;
  for (u32 i = 0; i < g->count; ++i) {
    const SElement& e = g->elements[i];
    if (e.kind != EK_GROUP) {
      out.push_back(e);
      continue;
    }
    // Expansion goes one level deep: the elements of the referenced group are copied as they are.
    // One channel plus a reference to a group of three gives four elements, and a reference to a
    // missing group adds nothing.
    if (const SGroup* ref = FindGroup(static_cast<int>(e.ref)))
      out.insert(out.end(), ref->elements.get(), ref->elements.get() + ref->count);
  }
  *elements = std::make_unique<SElement[]>(out.size());
  std::copy(out.begin(), out.end(), elements->get());
  return static_cast<unsigned>(out.size());
}

// Collects the ids of input and output sets that no element of a group of type GT_SOURCES or
// higher refers to.
std::vector<unsigned> CGroupModel::GetUnusedGroups() {
  std::vector<unsigned> unused;
  for (unsigned p = 0; p < m_groupCount; ++p) {
    const SGroup& set = m_groups[p];
    if (set.type != GT_INPUT_SET && set.type != GT_OUTPUT_SET) continue;
    bool used = false;
    for (unsigned q = 0; q < m_groupCount && !used; ++q) {
      const SGroup& g = m_groups[q];
      if (g.type < GT_SOURCES) continue;
      for (u32 i = 0; i < g.count && !used; ++i) used = g.elements[i].ref == static_cast<u32>(set.id);
    }
    if (!used) unused.push_back(static_cast<unsigned>(set.id));
  }
  return unused;
}

HRESULT CGroupModel::RemoveUnusedGroups() {
  // The ids are gathered before the first removal, so the shifting of records does not disturb the
  // loop. A group that cannot be removed is passed over.
  for (unsigned id : GetUnusedGroups()) RemoveGroup(id, false);
  return S_OK;
}

// --- groups --------------------------------------------------------------------------------------

int CGroupModel::AddGroup(std::wstring name, unsigned type, int inFormat, int outFormat, int option,
                          int number, bool silent) {
  if (m_groupCount >= kMaxGroups) return -1;
  int id = -1;
  // There is one talkback group at most: adding another reuses the existing record and its id, and
  // gives it the new name, option and formats.
  if (type == GT_TALKBACK) {
    for (unsigned p = 0; p < m_groupCount && id < 0; ++p)
      if (m_groups[p].type == GT_TALKBACK) id = m_groups[p].id;
  }
  if (id < 0) {
    if (number < 0) {
      number = 0;
      if (IsMonitorGroupType(type)) {
        // 16 means that no number was free and is turned down below. If groups of this type hold 0
        // and 1, the new one gets 2; with 0 to 15 all taken the call returns -1. Other types get
        // 0.
        number = 16;
        for (int n = 0; n < 16; ++n) {
          bool taken = false;
          for (unsigned p = 0; p < m_groupCount && !taken; ++p)
            taken = m_groups[p].type == type && m_groups[p].number == n;
          if (!taken) {
            number = n;
            break;
          }
        }
      }
    }
    if (number > 15) return -1;
    SGroup& rec = m_groups[m_groupCount];
    rec = SGroup{};
    rec.id = static_cast<int>(NextGroupId());
    rec.number = number;
    // The record has to be counted before FindGroup below, which searches counted records only.
    ++m_groupCount;
    id = rec.id;
  }
  SGroup* g = FindGroup(id);
  g->name = std::move(name);
  g->type = type;
  g->option = option;
  // The input format is left alone, so a talkback group added again with its present input format
  // and no output format passes SetGroupFormats without a rebuild and keeps its elements.
  g->outFormat = 0;
  g->columns = 0;
  // When not silent, this may send a format event for the new id before GE_ADDED goes out.
  SetGroupFormats(static_cast<unsigned>(id), inFormat, outFormat, silent);
  if (!silent) NotifyGroups(GE_ADDED, id, -1);
  return id;
}

int CGroupModel::AddGroupCopy(const SGroup* source) {
  if (!source) return -1;
  const u32 sourceCount = source->elements ? source->count : 0;
  // A source with elements is added silently, so that observers first hear of the copy once its
  // elements are filled in.
  const int id = AddGroup(source->name, source->type, source->inFormat, source->outFormat, source->option,
                          source->number, sourceCount > 0);
  if (id < 0) return -1;
  SGroup* g = FindGroup(id);
  // Reformat sizes a new Multi group from its own element count, which is 0, so the array has to
  // be made here: copying a Multi group of five elements allocates five.
  if (g && g->count == 0 && sourceCount > 0) {
    g->elements = std::make_unique<SElement[]>(sourceCount);
    g->count = sourceCount;
  }
  // The copy may have more or fewer elements than the source, depending on its formats; the common
  // leading ones are filled.
  for (u32 i = 0; g && i < std::min(g->count, sourceCount); ++i) {
    SElement& e = g->elements[i];
    // What the element refers to is copied, but not its rows: those belong to the source, and
    // removing either group would take them from the other.
    e.kind = source->elements[i].kind;
    e.ref = source->elements[i].ref;
    e.unit = source->elements[i].unit;
    // Elements that Reformat has already given rows keep them; this serves the array allocated
    // above.
    if (!e.rowsReady && m_monProc) {
      m_monProc->AddElementRows(id, static_cast<int>(i), &e);
      g = FindGroup(id);
    }
  }
  if (g && m_monProc) m_monProc->ValidateSetReferences(g);
  NotifyGroups(GE_STRUCTURE | GE_ADDED, id, -1);
  return id;
}

HRESULT CGroupModel::SetGroupFormats(unsigned groupId, int inFormat, int outFormat, bool silent) {
  const SGroup* g = FindGroup(static_cast<int>(groupId));
  if (!g) return E_KV_INVALID;
  // Ids are compared, not definitions, so a changed channel count under the same id goes unnoticed
  // here. ModifyFormat calls Reformat directly for that reason.
  if (g->inFormat == inFormat && g->outFormat == outFormat) return S_OK;
  return Reformat(groupId, inFormat, outFormat, FindFormat(g->inFormat), FindFormat(g->outFormat), silent);
}

// curIn and curOut describe how the present elements are arranged. They are passed in rather than
// looked up because ModifyFormat has by then put the new definition under the same id. The order
// is fixed: build the new array, remove the rows of dropped elements, swap the arrays, rekey moved
// cells, add missing rows, notify.
HRESULT CGroupModel::Reformat(unsigned groupId, int inFormat, int outFormat, const SGroupFormat* curIn,
                              const SGroupFormat* curOut, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g) return E_KV_INVALID;

  const SGroupFormat* newIn = FindFormat(inFormat);
  const SGroupFormat* newOut = outFormat != 0 ? FindFormat(outFormat) : nullptr;
  u32 width = 0;
  u32 newCount = 0;
  // With both formats of fixed size a matrix has one cell per input and output: 6 inputs and 2
  // outputs give width 2 and 12 cells. Without an output format the count is that of the inputs.
  // An unknown input format leaves the count at 0 and so empties the group.
  if (newIn) {
    const u32 base = inFormat == kMultiFormat ? g->count : static_cast<u32>(newIn->channelCount);
    width = outFormat == kMultiFormat ? g->columns : (newOut ? static_cast<u32>(newOut->channelCount) : 0);
    newCount = width ? base * width : base;
  }

  // The new elements, and which old element each one carries over.
  const u32 oldCount = g->elements ? g->count : 0;
  std::unique_ptr<SElement[]> fresh = newCount ? std::make_unique<SElement[]>(newCount) : nullptr;
  std::vector<bool> kept(oldCount, false);
  std::vector<bool> moved(newCount, false);
  if (g->type == GT_MATRIX) {
    // Cells are matched through all four layouts; if one is missing, every cell starts fresh.
    const bool canCopy = width && newIn && newOut && newIn->layout && newOut->layout && curIn && curOut &&
                         curIn->layout && curOut->layout;
    for (u32 c = 0; c < newCount; ++c) {
      fresh[c].kind = EK_CELL;
      // Cells run row by row, inputs down and outputs across: at width 2, cell 7 is input 3,
      // output 1. The bound keeps the row inside the new layout.
      if (!canCopy || c / width >= static_cast<u32>(newIn->channelCount)) continue;
      const int inCode = newIn->layout[c / width].code;
      const int outCode = newOut->layout[c % width].code;
      int h = -1, t = -1;
      for (int k = 0; k < curOut->channelCount && h < 0; ++k)
        if (curOut->layout[k].code == outCode) h = k;
      for (int k = 0; k < curIn->channelCount && t < 0; ++k)
        if (curIn->layout[k].code == inCode) t = k;
      if (h < 0 || t < 0) continue;
      // The match is by channel code, not by place. If the outputs change from codes A, B to B, A,
      // new cell 0 takes old cell 1: h = 1, t = 0, so 1 + 0 * 2 = 1. The old column count must be
      // used here, which is why the record is not updated until later.
      const u32 cell = static_cast<u32>(h) + static_cast<u32>(t) * g->columns;
      // A cell is carried over once: two new cells sharing one set of rows would lose them twice.
      if (cell >= oldCount || kept[cell]) continue;
      fresh[c] = g->elements[cell];
      kept[cell] = true;
      moved[c] = true;
    }
  } else {
    // Outside a matrix, elements are kept by index: going from 8 channels to 6 keeps 0 to 5 and
    // drops 6 and 7. Their indices do not change, so they are not marked as moved.
    for (u32 i = 0; i < std::min(newCount, oldCount); ++i) {
      fresh[i] = g->elements[i];
      kept[i] = true;
    }
  }

  // Old elements that were not carried over lose their rows and EQ bands.
  for (u32 i = 0; i < oldCount; ++i) {
    if (kept[i]) continue;
    g = FindGroup(id);
    if (!g || i >= g->count) break;
    // This happens while the old array is still in place and before any rekeying, because i counts
    // old positions. Later the same index could name a carried-over cell and the wrong EQ bands
    // would go.
    if (m_monProc) m_monProc->RemoveElementRows(&g->elements[i]);
    if (m_monProc) m_monProc->RemoveEqRows(id, static_cast<int>(i), -1);
  }

  g = FindGroup(id);
  if (!g) return E_KV_INVALID;
  if (newIn) {
    g->inFormat = inFormat;
    g->outFormat = newOut ? outFormat : 0;
  } else {
    g->inFormat = 0;
    g->outFormat = 0;
  }
  g->elements = std::move(fresh);
  g->count = newCount;
  g->columns = width;

  if (m_monProc) {
    for (u32 c = 0; c < newCount; ++c) {
      g = FindGroup(id);
      if (!g || c >= g->count) break;
      // Moved cells are rekeyed in a pass of their own, so no rows are added while a moved cell is
      // still filed under its old index.
      if (moved[c]) m_monProc->SetElementRowKeys(id, c, &g->elements[c]);
    }
    for (u32 i = 0; i < newCount; ++i) {
      g = FindGroup(id);
      if (!g || i >= g->count) break;
      // Carried-over elements brought their rows along and are skipped.
      if (!g->elements[i].rowsReady) m_monProc->AddElementRows(id, static_cast<int>(i), &g->elements[i]);
    }
  }
  // An equal element count is reported as a mere format change; otherwise observers are also told
  // that the structure changed.
  if (!silent) NotifyGroups(newCount == oldCount ? GE_FORMAT : GE_STRUCTURE | GE_FORMAT, id, -1);
  return S_OK;
}

HRESULT CGroupModel::SetGroupName(unsigned groupId, std::wstring name, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g) return E_KV_INVALID;
  g->name = std::move(name);
  // The type is read before observers run, as one of them may remove the group.
  const u32 type = g->type;
  if (!silent) NotifyGroups(GE_NAME, id, -1);
  if (type == GT_INPUT_SET || type == GT_OUTPUT_SET || type == GT_MATRIX || type == GT_OUTPUTS) {
    // Elements that show the group's name.
    for (unsigned p = 0; p < m_groupCount; ++p) {
      // Counts are read afresh on each pass, since an observer called from this loop can change
      // groups and elements.
      for (u32 i = 0; i < m_groups[p].count; ++i)
        if (m_groups[p].elements[i].ref == groupId)
          NotifyGroups(GE_ELEMENT, m_groups[p].id, static_cast<int>(i));
    }
  }
  return S_OK;
}

HRESULT CGroupModel::SetGroupNumber(unsigned groupId, int number) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g) return E_FAIL;
  const u32 type = g->type;
  // A number other than 0 belongs to one group of a type. If A holds 2 and B is set to 2, A first
  // falls back to 0 with its own event, then B gets 2. Setting 0 displaces nobody.
  if (number != 0) {
    for (unsigned p = 0; p < m_groupCount; ++p) {
      SGroup& other = m_groups[p];
      if (other.id == id || other.type != type || other.number != number) continue;
      other.number = 0;
      NotifyGroups(GE_NUMBER, other.id, -1);
    }
  }
  g = FindGroup(id);
  if (!g) return S_OK;
  g->number = number;
  NotifyGroups(GE_NUMBER, id, -1);
  return S_OK;
}

HRESULT CGroupModel::SetGroupOption(unsigned groupId, int option, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g) return E_KV_INVALID;
  if (g->option == option) return S_OK;
  g->option = option;
  if (!silent) NotifyGroups(GE_OPTION, id, -1);
  return S_OK;
}

HRESULT CGroupModel::RemoveGroup(unsigned groupId, bool silent) {
  const int id = static_cast<int>(groupId);
  if (!FindGroup(id)) return E_KV_INVALID;

  // Monitor groups lose their references to it.
  for (unsigned p = 0; p < m_groupCount; ++p) {
    // Types below GT_SOURCES are passed over: their element references are not searched for group
    // ids here.
    if (m_groups[p].type < GT_SOURCES) continue;
    const int holder = m_groups[p].id;
    // The index stands still after a removal because the next element has moved into it: clearing
    // 7 from 7, 7, 9 removes index 0 twice and then steps past 9. A failed removal ends the loop,
    // which would otherwise try the same index forever.
    for (u32 i = 0;;) {
      SGroup* h = FindGroup(holder);
      if (!h || i >= h->count) break;
      if (h->elements[i].ref == groupId) {
        if (FAILED(RemoveElement(static_cast<unsigned>(holder), i, silent))) break;
      } else {
        ++i;
      }
    }
  }

  // Its own elements, last first.
  for (;;) {
    SGroup* g = FindGroup(id);
    if (!g || g->count == 0) break;
    // Removed silently, so observers get one GE_REMOVED for the group instead of an event per
    // element. Working from the end leaves the remaining indices unchanged.
    if (FAILED(RemoveElement(groupId, g->count - 1, true))) break;
  }

  unsigned position = 0;
  SGroup* g = FindGroup(id, &position);
  if (!g) return S_OK;
  // Both are needed below, after the record has been cleared.
  const int number = g->number;
  const u32 type = g->type;
  RemoveGroupRecord(position);
  if (!silent) NotifyGroups(GE_REMOVED, id, -1);

  if (type == GT_OUTPUTS) {
    // The monitor goes with its other groups.
    for (unsigned p = 0; p < m_groupCount;) {
      const SGroup& other = m_groups[p];
      if ((other.type == GT_SOURCES || other.type == GT_METERS || other.type == GT_FOLD_DOWN) &&
          other.number == number) {
        // The types removed here do not enter this branch themselves, so the recursion ends after
        // one level. The position advances only on failure, as a success moves the next record
        // into it.
        if (FAILED(RemoveGroup(static_cast<unsigned>(other.id), silent))) ++p;
      } else {
        ++p;
      }
    }
    if (m_monProc) m_monProc->ResetMonitorRows(number);
  }
  return S_OK;
}

// --- formats -------------------------------------------------------------------------------------

int CGroupModel::AddFormat(unsigned channelCount, std::wstring name, const int* channelCodes) {
  if (channelCount == 0 || !channelCodes || m_formatCount >= kMaxFormats) return -1;
  // Built before anything is changed, so a bad code leaves the format table and the counter
  // untouched.
  std::unique_ptr<ChannelDef[]> layout = BuildLayout(channelCount, channelCodes);
  if (!layout) return -1;
  ++m_customCounter;
  // RemoveFormat does not set the counter back, so adding a format after a removal does not reuse
  // the removed id.
  const int id = kFirstCustomFormat + static_cast<int>(m_customCounter);
  SGroupFormat& f = m_formats[m_formatCount];
  f.id = id;
  f.name = std::move(name);
  f.channelCount = static_cast<int>(channelCount);
  f.layout = layout.get();
  // m_formats holds a plain pointer to the layout and m_customLayouts owns it at the same
  // position. Moving the owner does not move the array, so the pointer stays valid.
  m_customLayouts[m_formatCount] = std::move(layout);
  ++m_formatCount;
  ProfileModified(true);
  return id;
}

// Preset formats are refused. With a channel count of 0 or no codes only the name changes;
// otherwise the layout is replaced too, and a bad code fails the call before anything has changed.
bool CGroupModel::ModifyFormat(int formatId, unsigned channelCount, std::wstring name,
                               const int* channelCodes) {
  if (formatId < kFirstCustomFormat) return false;
  int p = FindFormatPosition(formatId);
  if (p < 0) return false;
  unsigned event = GE_FORMAT;
  // The old layout stays alive until the groups of the format have been rebuilt from it.
  SGroupFormat old = m_formats[p];
  std::unique_ptr<ChannelDef[]> oldLayout;
  if (channelCount > 0 && channelCodes) {
    std::unique_ptr<ChannelDef[]> layout = BuildLayout(channelCount, channelCodes);
    if (!layout) return false;
    // With the same channel count but other codes, groups keep their elements in place and hear
    // GE_FORMAT alone.
    if (channelCount != static_cast<unsigned>(m_formats[p].channelCount)) event = GE_STRUCTURE | GE_FORMAT;
    m_formats[p].layout = layout.get();
    m_formats[p].channelCount = static_cast<int>(channelCount);
    oldLayout = std::move(m_customLayouts[p]);
    m_customLayouts[p] = std::move(layout);
  }
  m_formats[p].name = std::move(name);
  // Ids are collected rather than positions, since the calls below may run callbacks that remove
  // groups.
  std::vector<int> users;
  for (unsigned q = 0; q < m_groupCount; ++q)
    if (m_groups[q].inFormat == formatId || m_groups[q].outFormat == formatId)
      users.push_back(m_groups[q].id);
  // Every reader indexes a group's layout by its elements: a new channel count gives the groups of
  // the format as many elements as their new formats have channels, keeping the ones that remain.
  if (event != GE_FORMAT) {
    for (int id : users) {
      const SGroup* g = FindGroup(id);
      if (!g) continue;
      // Looking up the modified id would give the new layout, so the saved one is used for it; the
      // group's other format has not changed and is looked up.
      const SGroupFormat* in = g->inFormat == formatId ? &old : FindFormat(g->inFormat);
      const SGroupFormat* out = g->outFormat == formatId ? &old : FindFormat(g->outFormat);
      Reformat(static_cast<unsigned>(id), g->inFormat, g->outFormat, in, out, true);
    }
  }
  // Observers are told after every group has been rebuilt, so they do not meet one whose element
  // count disagrees with its format.
  for (int id : users)
    if (FindGroup(id)) NotifyGroups(event, id, -1);
  ProfileModified(true);
  return true;
}

bool CGroupModel::RemoveFormat(int formatId) {
  if (formatId < kFirstCustomFormat || FindFormatPosition(formatId) < 0) return false;
  // Groups that use the format are removed with it, each with its events, before the format's
  // entry goes.
  for (unsigned q = 0; q < m_groupCount;) {
    const SGroup& g = m_groups[q];
    if (g.inFormat == formatId || g.outFormat == formatId) {
      if (FAILED(RemoveGroup(static_cast<unsigned>(g.id), false))) ++q;
    } else {
      ++q;
    }
  }
  // Looked up again because observers called during the removals may have shifted or removed
  // formats.
  const int p = FindFormatPosition(formatId);
  if (p >= 0) {
    for (unsigned q = static_cast<unsigned>(p); q + 1 < m_formatCount; ++q) {
      m_formats[q] = std::move(m_formats[q + 1]);
      // Both arrays must shift together, or a format would lose its layout when another entry's
      // owner is reset.
      m_customLayouts[q] = std::move(m_customLayouts[q + 1]);
    }
    m_formats[m_formatCount - 1] = SGroupFormat{0, L"", 0, nullptr};
    m_customLayouts[m_formatCount - 1].reset();
    --m_formatCount;
  }
  ProfileModified(true);
  return true;
}

// --- elements ------------------------------------------------------------------------------------

int CGroupModel::AddElement(unsigned groupId, const SElement* element, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!element || !g) return -1;
  if (element->kind == EK_GROUP) {
    // A group is not entered twice: its present index is returned and nothing changes.
    for (u32 i = 0; i < g->count; ++i)
      if (g->elements[i].ref == element->ref) return static_cast<int>(i);
  }
  const u32 index = g->count;
  auto grown = std::make_unique<SElement[]>(index + 1);
  std::copy(g->elements.get(), g->elements.get() + index, grown.get());
  // The row fields keep their defaults, so that AddElementRows creates rows for the new element.
  grown[index].kind = element->kind;
  grown[index].ref = element->ref;
  grown[index].unit = element->unit;
  g->elements = std::move(grown);
  g->count = index + 1;
  if (m_monProc) {
    m_monProc->AddElementRows(id, static_cast<int>(index), &g->elements[index]);
    if ((g = FindGroup(id))) m_monProc->ValidateSetReferences(g);
  }
  if (!silent) NotifyGroups(GE_STRUCTURE | GE_ELEMENT, id, static_cast<int>(index));
  // The result is the new element count, not the index: appending to three elements returns 4.
  return static_cast<int>(index + 1);
}

int CGroupModel::SetElement(unsigned groupId, unsigned index, const SElement* element, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  // The cast catches negative values passed as unsigned. An index equal to the count is let
  // through, because in a Multi group it means append.
  if (!element || !g || static_cast<int>(index) < 0 || index > g->count) return -1;
  if (index == g->count) return g->inFormat == kMultiFormat ? AddElement(groupId, element, silent) : -1;
  // A Multi group shrinks by writing a reference of 0.
  if (element->ref == 0 && g->inFormat == kMultiFormat) {
    RemoveElement(groupId, index, false);
    return -1;
  }
  SElement& e = g->elements[index];
  // The element keeps its rows; just what it refers to changes. The -1 at the end says that
  // nothing was appended, not that the write failed.
  e.kind = element->kind;
  e.ref = element->ref;
  e.unit = element->unit;
  if (m_monProc) m_monProc->ValidateSetReferences(g);
  if (!silent) NotifyGroups(GE_ELEMENT, id, static_cast<int>(index));
  return -1;
}

HRESULT CGroupModel::RemoveElement(unsigned groupId, unsigned index, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g || static_cast<int>(index) < 0 || index >= g->count) return E_KV_INVALID;
  if (m_monProc) {
    // The rows are released while the element is still in the array, as the array is about to be
    // replaced.
    m_monProc->RemoveElementRows(&g->elements[index]);
    m_monProc->RemoveEqRows(id, static_cast<int>(index), -1);
    g = FindGroup(id);
    if (!g || index >= g->count) return E_KV_INVALID;
  }
  if (g->count == 1) {
    // An empty group has a null array, so the shrinking below is left to groups with two or more
    // elements.
    g->elements.reset();
    g->count = 0;
  } else {
    auto shrunk = std::make_unique<SElement[]>(g->count - 1);
    std::copy(g->elements.get(), g->elements.get() + index, shrunk.get());
    // Removing index 1 of 4 copies element 0 and then elements 2 and 3 into places 1 and 2.
    std::copy(g->elements.get() + index + 1, g->elements.get() + g->count, shrunk.get() + index);
    g->elements = std::move(shrunk);
    --g->count;
    if (m_monProc) {
      // The elements behind the gap have new indices, so the group's row keys are set again before
      // the state of its elements is read.
      m_monProc->SetRowGroupKeys(id);
      g = FindGroup(id);
      // A group of option 32 always keeps one element switched on.
      if (g && g->option == 32 && g->count > 0) {
        bool anyOn = false;
        for (u32 i = 0; i < g->count && !anyOn; ++i) anyOn = ActiveValue(g->elements[i]) > 0.5f;
        IKvParams* params = m_monProc->GetParams();
        if (!anyOn && params && g->elements[0].rowsReady)
          params->SetValue(g->elements[0].rowActive, 1.0f, nullptr, 0, false, 0, 0, false, false);
      }
    }
  }
  if (!silent) NotifyGroups(GE_STRUCTURE | GE_ELEMENT, id, static_cast<int>(index));
  return S_OK;
}

HRESULT CGroupModel::RemoveElementsByRef(unsigned groupId, int ref, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g || ref < 0) return E_KV_INVALID;
  // Types below GT_SOURCES are refused, as in MoveElement.
  if (g->type < GT_SOURCES) return E_FAIL;
  for (u32 i = 0;;) {
    g = FindGroup(id);
    if (!g || i >= g->count) break;
    // Every element with this reference goes, not just the first.
    if (g->elements[i].ref == static_cast<u32>(ref)) {
      if (FAILED(RemoveElement(groupId, i, silent))) break;
    } else {
      ++i;
    }
  }
  return S_OK;
}

// Finds the first match; on failure the caller's index is not written.
HRESULT CGroupModel::FindElement(int groupId, int ref, unsigned* index) {
  SGroup* g = FindGroup(groupId);
  if (!g || ref < 0 || g->count == 0) return E_KV_INVALID;
  for (u32 i = 0; i < g->count; ++i) {
    if (g->elements[i].ref == static_cast<u32>(ref)) {
      if (index) *index = i;
      return S_OK;
    }
  }
  return E_KV_INVALID;
}

HRESULT CGroupModel::MoveElement(unsigned groupId, int ref, unsigned newIndex, bool silent) {
  const int id = static_cast<int>(groupId);
  SGroup* g = FindGroup(id);
  if (!g || ref < 0 || newIndex >= g->count) return E_KV_INVALID;
  if (g->type < GT_SOURCES) return E_FAIL;
  unsigned p = 0;
  const HRESULT hr = FindElement(id, ref, &p);
  if (FAILED(hr)) return hr;
  if (p == newIndex) return S_OK;
  SElement* e = g->elements.get();
  // newIndex is the final place, whichever way the element moves. In A, B, C, D, moving A to 2
  // gives B, C, A, D, and moving D to 1 gives A, D, B, C.
  if (p < newIndex)
    std::rotate(e + p, e + p + 1, e + newIndex + 1);
  else
    std::rotate(e + newIndex, e + p, e + p + 1);
  // Rows travel with their elements in the rotation, so their keys must be set to the new indices.
  if (m_monProc) m_monProc->SetRowGroupKeys(id);
  // The event carries the index the element had before the move.
  if (!silent) NotifyGroups(GE_STRUCTURE | GE_ELEMENT, id, static_cast<int>(p));
  return S_OK;
}

// --- use of groups and elements --------------------------------------------------------------------

bool CGroupModel::IsElementUsed(int ref, unsigned kind, int* number, bool* active) {
  for (unsigned p = 0; p < m_groupCount; ++p) {
    const SGroup& g = m_groups[p];
    // Kind 1 looks for a channel inside output sets; any other kind looks for a set inside the
    // outputs and meters groups.
    const bool searched = kind == 1 ? g.type == GT_OUTPUT_SET : g.type == GT_OUTPUTS || g.type == GT_METERS;
    if (!searched) continue;
    for (u32 i = 0; i < g.count; ++i) {
      const SElement& e = g.elements[i];
      if (e.ref == 0 || e.ref != static_cast<u32>(ref)) continue;
      // The stricter test applies only when the caller asks for the active state. Otherwise a
      // channel in a set that no monitor uses still counts as used. Without monitor processing the
      // active flag is not written.
      if (active && m_monProc) {
        bool on = ActiveValue(e) > 0.5f;
        if (kind == 1) {
          // A channel counts only when its set is in use itself.
          bool setOn = false;
          if (!IsElementUsed(g.id, 2, nullptr, &setOn)) continue;
          // A channel is active when both its own element and its set are on: an element at 1 in a
          // set switched to 0 gives false.
          on = on && setOn;
        }
        *active = on;
      }
      if (number) *number = g.number;
      return true;
    }
  }
  return false;
}

std::vector<u32> CGroupModel::GetUsedElementRefs(unsigned kind) {
  std::vector<u32> refs;
  for (unsigned p = 0; p < m_groupCount; ++p) {
    const SGroup& g = m_groups[p];
    const bool searched = kind == 1 ? g.type == GT_OUTPUT_SET : g.type == GT_OUTPUTS || g.type == GT_METERS;
    if (!searched || g.count == 0) continue;
    // As IsElementUsed asked for the active state: a channel counts only when its set is in use.
    bool setOn = false;
    if (kind == 1 && m_monProc && !IsElementUsed(g.id, 2, nullptr, &setOn)) continue;
    for (u32 i = 0; i < g.count; ++i)
      if (g.elements[i].ref != 0) refs.push_back(g.elements[i].ref);
  }
  // Sorting puts equal references side by side, which unique needs: 5, 3, 5 becomes 3, 5.
  std::sort(refs.begin(), refs.end());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  return refs;
}

// Kind 2 asks whether the whole set groupId may join the target, kind 1 whether the channel ref
// may join that set while the target uses it. Other kinds and a reference of 0 are allowed.
bool CGroupModel::CanAddElement(int groupId, unsigned kind, int ref, const SGroup* target, bool sameSet) {
  const SGroup* g = FindGroup(groupId);
  if (!g || !target) return false;
  if (kind == 2) {
    if (IsElementUsed(groupId, 2, nullptr, nullptr)) return false;
    // A set may join only if each of its channels may. The set itself is known to be unused at
    // this point, so the same-set test is switched off.
    for (u32 i = 0; i < g->count; ++i)
      if (!CanAddElement(groupId, 1, static_cast<int>(g->elements[i].ref), target, false)) return false;
    return true;
  }
  if (kind != 1 || ref == 0 || m_groupCount == 0) return true;
  for (unsigned p = 0; p < m_groupCount; ++p) {
    const SGroup& monitor = m_groups[p];
    if (monitor.type != GT_OUTPUTS && monitor.type != GT_METERS) continue;
    for (u32 i = 0; i < monitor.count; ++i) {
      const SGroup* set = FindGroup(static_cast<int>(monitor.elements[i].ref));
      if (!set) continue;
      bool holds = false;
      for (u32 k = 0; k < set->count && !holds; ++k) holds = set->elements[k].ref == static_cast<u32>(ref);
      if (!holds) continue;
      // A channel already in use may be shared only between sets of one monitor's outputs. If it
      // sits in a set of outputs number 0, a target of type GT_OUTPUTS with number 0 is accepted
      // and one with number 1 refused. Meters on either side refuse it, as does a second entry in
      // the same set when sameSet is given.
      if ((sameSet && set->id == groupId) || target->type == GT_METERS || monitor.type == GT_METERS ||
          (monitor.type == GT_OUTPUTS && monitor.number != target->number))
        return false;
    }
  }
  return true;
}

// --- speaker EQ bands ----------------------------------------------------------------------------

int CGroupModel::AddEqBand(unsigned groupId, unsigned element, int band) {
  const int id = static_cast<int>(groupId);
  const SGroup* g = FindGroup(id);
  // Bands are added only for an element that exists, so no band is filed under an index beyond the
  // group's end.
  if (!m_monProc || !g || element >= g->count) return -1;
  return m_monProc->AddEqBand(id, static_cast<int>(element), band);
}

HRESULT CGroupModel::RemoveEqBand(unsigned groupId, unsigned element, int band) {
  if (!m_monProc) return E_ACCESSDENIED;
  const int id = static_cast<int>(groupId);
  const int el = static_cast<int>(element);
  if (el < 0) return E_FAIL;
  IKvParams* params = m_monProc->GetParams();
  u32 row = 0;
  // This must be asked before the removal, which deletes the row. Bands 0 and 1 have fixed places
  // and close no gap. With user bands 2, 3 and 4, removing 3 moves 4 down to 3; removing a band
  // that did not exist moves nothing.
  const bool userBandExisted =
      band >= 2 && params && params->FindParam(0x3022000, EqBandKey(id, band, el), &row) == KV_OK;
  m_monProc->RemoveEqRows(id, el, band);
  if (userBandExisted) {
    // The user bands above close the gap, so that user bands stay numbered from 2 without holes
    // and a band list read afterwards describes no band that is gone.
    for (int k = band + 1; k < 18; ++k)
      if (params->FindParam(0x3022000, EqBandKey(id, k, el), &row) == KV_OK)
        m_monProc->MoveEqBand(id, el, k, k - 1);
  }
  return S_OK;
}

unsigned CGroupModel::GetEqBandCount(unsigned groupId, unsigned element, bool* band0, bool* band1) {
  if (!m_monProc) return 0;
  return m_monProc->GetEqBandCount(static_cast<int>(groupId), static_cast<int>(element), band0, band1);
}

std::unique_ptr<SEqBand[]> CGroupModel::GetEqBands(unsigned groupId, unsigned element, unsigned* count) {
  // Without monitor processing the caller's count is not written, so the null result has to be
  // tested first.
  if (!m_monProc) return nullptr;
  return m_monProc->GetEqBands(static_cast<int>(groupId), static_cast<int>(element), count);
}

// --- observers and capacity ------------------------------------------------------------------------

unsigned CGroupModel::RegisterGrpCallback(IKvGrpCallback* cb) {
  return m_observers.Add(cb);
}

bool CGroupModel::UnregisterGrpCallback(unsigned handle) {
  return m_observers.Remove(handle);
}

unsigned CGroupModel::GetCapacity(unsigned* maxFunctions, unsigned* usedFunctions, unsigned* maxInputs,
                                  int* usedInputs) {
  unsigned fMax = 0, fUsed = 0, iMax = 0;
  int iUsed = 0;
  // Without monitor processing all figures stay 0, and the result reports no room.
  if (m_monProc) m_monProc->GetSumUsage(&fUsed, &fMax, &iUsed, &iMax);
  if (maxFunctions) *maxFunctions = fMax;
  if (usedFunctions) *usedFunctions = fUsed;
  if (maxInputs) *maxInputs = iMax;
  if (usedInputs) *usedInputs = iUsed;
  // Bit 1 means room for functions, bit 2 room for inputs: 100 of 128 functions and 16 of 16
  // inputs used gives 1.
  unsigned room = 0;
  if (fUsed < fMax) room |= 1;
  // Compared as signed numbers, so that a negative usage would not turn into a huge unsigned one.
  if (iUsed < static_cast<int>(iMax)) room |= 2;
  return room;
}

// --- closing -------------------------------------------------------------------------------------

void CGroupModel::ClearProfileGroups() {
  for (unsigned p = 0; p < m_groupCount;) {
    const int id = m_groups[p].id;
    if (m_groups[p].type == GT_TALKBACK) {
      // The talkback group stays and is only emptied, always from index 0. A failed removal leaves
      // the loop, which would not end otherwise.
      while (SGroup* g = FindGroup(id)) {
        if (g->count == 0 || FAILED(RemoveElement(static_cast<unsigned>(id), 0, false))) break;
      }
      ++p;
    } else if (FAILED(RemoveGroup(static_cast<unsigned>(id), false))) {
      ++p;
    }
  }
  // Runs after the groups, which refer to formats by id. All custom formats go, so their slots are
  // cleared in place without shifting. Free slots have id 0 and are skipped, which keeps the count
  // from being lowered for them.
  for (unsigned p = kPresetFormats; p < kMaxFormats; ++p) {
    if (m_formats[p].id < kFirstCustomFormat) continue;
    m_formats[p] = SGroupFormat{0, L"", 0, nullptr};
    m_customLayouts[p].reset();
    --m_formatCount;
  }
}
