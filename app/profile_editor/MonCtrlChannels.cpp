// The groups page's channel list: the channels of the selected set with their labels, trims and
// speaker filters, its edits and its channel menu.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "DevInfo.h"
#include "IKvGroups.h"
#include "IKvParams.h"
#include "app/profile_editor/MonCtrlGroups.h"
#include "app/profile_editor/MonitorRows.h"
#include "shared/Conversions.h"
#include "shared/MonitorTables.h"
#include "shared/UnitTables.h"

namespace {

// Rows of the profile unit.
constexpr u32 kIfaceList = 0x180000;     // + 8 x bank, key 0
constexpr u32 kSource = 0x180010;        // an output channel's source row
// Bank 0 holds the inputs and bank 1 the outputs, so the output rows sit at 0x180018 + 8 =
// 0x180020. The key of these rows is the channel counted from 0, while a set's element holds the
// channel plus 1.
constexpr u32 kChannelIface = 0x180018;  // + 8 x bank
constexpr u32 kInputLabel = 0x180028;
constexpr u32 kChannelText = 0x180029;  // + 8 x bank
constexpr u32 kOutputLabel = 0x180030;
constexpr u32 kBandOn = MP_BAND_ON;
constexpr u32 kBandType = MP_BAND_TYPE;
constexpr u32 kBandFrequency = MP_BAND_FREQUENCY;
constexpr u32 kBandSlope = MP_BAND_SLOPE;
constexpr u32 kMixOn = MP_MIX_ON;
constexpr u32 kMixLevel = MP_MIX_LEVEL;
constexpr u32 kSetBassActive = MP_SET_BASS_ACTIVE;
constexpr int kSubwooferType = kSubwooferChannelType;
// Bounds the subwoofers of a set, and with them the level columns 10 to 17 and the menu ids 2215
// to 2222.
constexpr int kMaxSubs = 8;
constexpr int kMaxInterfacePopups = 58;
// With ids starting at 5, the last channel gets 5 + 2047 = 2052, one below ID_CH_HP_TYPE. A larger
// count would run into the filter ids unless those move too.
constexpr int kChannels = 2048;

// Channel menu commands.
enum : u32 {
  // Ids start at 1 because OnChannelMenu takes a 0 from the popup as no command.
  ID_CH_RENAME = 1,
  ID_CH_REMOVE = 2,
  ID_CH_TRIM = 3,
  ID_CH_ADD_NEXT = 4,
  ID_CH_CHANNEL = 5,  // + channel, up to 2052
  // The filter type is added to the id. There is room for the types 0 to 49, 2053 to 2102, before
  // the slopes begin, and 0 stands for no filter.
  ID_CH_HP_TYPE = 2053,
  // The slope itself in dB/oct is added to the id: 24 dB/oct becomes 2103 + 24 = 2127. Slopes 0 to
  // 29 fit before the frequency id.
  ID_CH_HP_SLOPE = 2103,
  ID_CH_HP_FREQUENCY = 2133,
  ID_CH_LP_TYPE = 2134,
  ID_CH_LP_SLOPE = 2184,
  ID_CH_LP_FREQUENCY = 2214,
  ID_CH_SUB_LEVEL = 2215,  // + subwoofer, up to 2222
};

// Builds the key of a filter or mix row; for a mix row the subwoofer's index goes in as the band.
// OnMonitorParChanged takes such keys apart again as set, band and row, so the two must agree on
// the layout.
constexpr u32 BandKey(int set, int band, int row) {
  return SpeakerKey(set, band, row);
}

// Covers a span of result codes, so it depends on the order in which tKvResult declares them.
// Other results that are not KV_OK still count as usable here; code that needs a full yes compares
// with KV_OK itself.
bool Refused(tKvResult r) {
  return r == KV_NOT_APPLICABLE || (r >= KV_INACTIVE && r <= KV_NOT_FOUND);
}

// The format must take exactly one double. A longer result is cut to 63 characters.
std::string Fmt(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Units whose interface 3 numbers its upper half first: the first generation.
bool SplitsInterface3(const std::wstring& type) {
  return IsFirstGen(type);
}

// A talkback set shares bank 0 with the input sets, since its channels are inputs of the unit.
unsigned Bank(const SGroup* set) {
  return set->type == GT_OUTPUT_SET ? 1u : 0u;
}
u32 LabelRow(const SGroup* set) {
  return set->type == GT_OUTPUT_SET ? kOutputLabel : kInputLabel;
}

// The name of a filter type: the descriptor's text where it has texts, else the shared table's.
std::string FilterTypeText(const SParamDesc& desc, int value) {
  // The value indexes the text array directly, so callers must have it within the descriptor's
  // range first, as RefreshChannelCell does with softMin and softMax.
  if (desc.optionTexts) return CConversions::WideToUtf8Lenient(desc.optionTexts[value]);
  for (const FilterTypeDef& type : FilterTypeTable)
    if (type.code == value) return CConversions::WideToUtf8Lenient(type.name);
  return {};
}

// Tells whether a type can be named before it is offered in the menu. With texts in the descriptor
// each value counts as named; without them only the codes of the shared table do.
bool HasFilterTypeText(const SParamDesc& desc, int value) {
  if (desc.optionTexts) return true;
  for (const FilterTypeDef& type : FilterTypeTable)
    if (type.code == value) return true;
  return false;
}

}  // namespace

// Lends a channel numbering to ChannelLabel for one scope.
struct CMonCtrlGroups::SNumbersInUse {
  // Keeps a pointer to the numbering, not a copy: the numbering must be declared before this
  // object so that it is destroyed after it.
  SNumbersInUse(const SChannelNumbers*& slot, const SChannelNumbers& numbers) : slot(slot) {
    slot = &numbers;
  }
  // Resets the slot to null and not to what it held before, so two of these scopes on one slot
  // must not be nested.
  ~SNumbersInUse() { slot = nullptr; }
  // A copy would clear the slot when it goes, while the original scope still counts on the
  // numbering.
  SNumbersInUse(const SNumbersInUse&) = delete;
  SNumbersInUse& operator=(const SNumbersInUse&) = delete;
  const SChannelNumbers*& slot;
};

// ---- reading ------------------------------------------------------------------------------------------

const SGroup* CMonCtrlGroups::SelectedSet() const {
  IColumnTree* tree = Tree();
  if (!m_groups || !tree) return nullptr;
  const SGroupTreeItem* entry = EntryOf(tree->GetSelectedItem());
  const SGroup* set = entry ? m_groups->GetGroup(entry->groupId, nullptr) : nullptr;
  // Group types without a channel list give null, so callers need a single test for "nothing to
  // show".
  if (!set || (set->type != GT_INPUT_SET && set->type != GT_OUTPUT_SET && set->type != GT_TALKBACK))
    return nullptr;
  return set;
}

// Null comes back for a null set, a missing list and an unknown format id alike. A set can thus be
// shown without a format: its rows then have no speaker names.
const SGroupFormat* CMonCtrlGroups::FormatOf(const SGroup* set) const {
  int count = 0;
  const SGroupFormat* list = m_groups ? m_groups->GetFormatList(&count) : nullptr;
  for (int f = 0; list && set && f < count; ++f)
    if (list[f].id == set->inFormat) return &list[f];
  return nullptr;
}

// Collects the subwoofer indices of an output set in layout order. A layout code carries the
// speaker type above the low byte and the index within it, so a subwoofer code with low byte 2
// yields 2, shown to the user as sub 3.
std::vector<int> CMonCtrlGroups::SubIndices(const SGroup* set) const {
  std::vector<int> subs;
  const SGroupFormat* format = FormatOf(set);
  if (!format || !format->layout || set->type != GT_OUTPUT_SET) return subs;
  for (int c = 0; c < format->channelCount && static_cast<int>(subs.size()) < kMaxSubs; ++c)
    if ((format->layout[c].code >> 8) == kSubwooferType) subs.push_back(format->layout[c].code & 0xFF);
  return subs;
}

// Decides between the plain and the filter columns. Filters show for an output set with at least
// one subwoofer, and only where its tree item is at the top level or directly under an outputs
// group.
bool CMonCtrlGroups::IsFilterView(const SGroup* set, const std::vector<int>& subs) const {
  if (!set || set->type != GT_OUTPUT_SET || subs.empty()) return false;
  IColumnTree* tree = Tree();
  const TreeItem item = tree ? tree->GetSelectedItem() : 0;
  const TreeItem parent = item ? tree->GetParentItem(item) : 0;
  if (!parent) return true;
  const SGroupTreeItem* entry = EntryOf(parent);
  const SGroup* group = entry ? m_groups->GetGroup(entry->groupId, nullptr) : nullptr;
  return group && group->type == GT_OUTPUTS;
}

// The row index is handed out as soon as the row is found, even if reading its value then fails.
// The value is not touched when there is no such row, so callers set it to 0 beforehand and may
// ignore the result.
bool CMonCtrlGroups::ReadMonitor(u32 id, u32 key, float* value, u32* row) const {
  u32 index = 0;
  if (!m_monitorParams || m_monitorParams->FindParam(id, key, &index) != KV_OK) return false;
  if (row) *row = index;
  return m_monitorParams->GetValue(index, value, nullptr) == KV_OK;
}

// Does nothing when the row does not exist. The value is passed on as it is: clamping to the
// descriptor's range is up to the caller.
void CMonCtrlGroups::WriteMonitor(u32 id, u32 key, float value) {
  u32 index = 0;
  if (!m_monitorParams || m_monitorParams->FindParam(id, key, &index) != KV_OK) return;
  m_monitorParams->SetValue(index, value, nullptr, 0, false, 0, 0, false, false);
}

// Translates a level column to the subwoofer index that its keys use. With m_subColumns = {0, 2},
// column 11 gives 2 and column 12 gives -1.
int CMonCtrlGroups::SubIndexOfColumn(int column) const {
  const int i = column - 10;
  return i >= 0 && i < static_cast<int>(m_subColumns.size()) ? m_subColumns[static_cast<std::size_t>(i)] : -1;
}

// Numbers the channels of each interface from 1 in one pass, in channel order. If channels 0 to 3
// have the interface values 3, 3, 5, 3, their numbers are 1, 2, 1, 3.
CMonCtrlGroups::SChannelNumbers CMonCtrlGroups::NumberChannels(IKvParams* unit, unsigned bank) const {
  SChannelNumbers numbers;
  numbers.bank = bank;
  numbers.iface.assign(kChannels, -1);
  numbers.number.assign(kChannels, 1);
  if (!unit) return numbers;
  // Keyed by the unrounded value, which matches the equality test ChannelLabel uses when it counts
  // by itself. Both ways must give the same number.
  std::map<float, unsigned> seen;  // channels so far per interface value
  for (unsigned c = 0; c < static_cast<unsigned>(kChannels); ++c) {
    u32 row = 0;
    float v = 0.0f;
    // A skipped channel keeps interface -1. The menu compares with interfaces from 0 up, so it is
    // never offered there.
    if (unit->FindParam(kChannelIface + 8 * bank, c, &row) != KV_OK) continue;
    const tKvResult check = unit->CheckValue(row, 0.0f, 0);
    if (Refused(check) || unit->GetValue(row, &v, nullptr) != KV_OK) continue;
    unsigned& count = seen[v];
    numbers.number[c] = ++count;
    numbers.iface[c] = std::lround(v);
  }
  return numbers;
}

// Builds a text such as "Name, ch. 3 (text)". The result is empty when there is no unit or a
// needed row is missing, and "< invalid >" when the unit refuses the channel or its interface.
std::string CMonCtrlGroups::ChannelLabel(unsigned channel, unsigned bank) const {
  const SDevInfo* device = SelectedUnit();
  IKvParams* unit = ParamsOf(device);
  if (!unit) return {};
  u32 row = 0;
  if (unit->FindParam(kChannelIface + 8 * bank, channel, &row) != KV_OK) return {};
  if (Refused(unit->CheckValue(row, 0.0f, 0))) return "< invalid >";
  float value = 0.0f;
  unit->GetValue(row, &value, nullptr);
  const long iface = std::lround(value);
  unsigned number = 1;
  // The lent numbering serves only for its own bank. Without it each label would walk over all
  // lower channels, which adds up when a whole list or menu is labelled.
  if (m_numbers && m_numbers->bank == bank && channel < m_numbers->number.size()) {
    number = m_numbers->number[channel];
  } else {
    // Counts the lower channels on the same interface, passing over those the unit refuses, just
    // as NumberChannels does.
    for (unsigned c = 0; c < channel; ++c) {
      u32 other = 0;
      float v = 0.0f;
      if (unit->FindParam(kChannelIface + 8 * bank, c, &other) != KV_OK ||
          Refused(unit->CheckValue(other, 0.0f, 0)))
        continue;
      if (unit->GetValue(other, &v, nullptr) == KV_OK && v == value) ++number;
    }
  }
  // Channels from 512 up are numbered from 1: channel 512 becomes 1 and channel 600 becomes 89.
  // The lower half follows after 16, so its first channel on this interface becomes 17.
  if (iface == 3 && SplitsInterface3(device->typeName)) number = channel > 511 ? channel - 511 : number + 16;
  std::wstring name;
  u32 textRow = 0;
  // The channel's own text is optional: if its row is missing or not fully usable, the label
  // simply goes without the brackets.
  if (unit->FindParam(kChannelText + 8 * bank, channel, &textRow) == KV_OK &&
      unit->CheckValue(textRow, 0.0f, 0) == KV_OK) {
    float ignored = 0.0f;
    unit->GetValue(textRow, &ignored, &name);
  }
  u32 listRow = 0;
  SParamDesc desc;
  if (unit->FindParam(kIfaceList + 8 * bank, 0, &listRow) != KV_OK ||
      unit->GetParamDesc(listRow, &desc) != KV_OK)
    return {};
  // The range tests stand first because the interface indexes the option texts below, and because
  // the unit should only be asked about values inside the range.
  if (iface < std::lround(desc.min) || iface > std::lround(desc.max) ||
      unit->CheckValue(listRow, static_cast<float>(iface), 0) != KV_OK || !desc.optionTexts)
    return "< invalid >";
  const std::string ifaceText = ToText(desc.optionTexts[iface]);
  char buffer[512];
  if (name.empty()) {
    std::snprintf(buffer, sizeof buffer, "%s, ch. %u", ifaceText.c_str(), number);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s, ch. %u (%s)", ifaceText.c_str(), number, ToText(name).c_str());
  }
  return buffer;
}

// ---- filling ----------------------------------------------------------------------------------------

void CMonCtrlGroups::SetChannelColumns(bool filterView, const std::vector<int>& subIndices) {
  IReportList* list = m_channelList.List();
  if (!list) return;
  static const char* const kFilterColumns[] = {"HP Type", "HP Freq (Hz)", "HP Slope",
                                               "LP Type", "LP Freq (Hz)", "LP Slope"};
  // The plain view has the columns 0 to 3, so fewer than 5 means that the filter columns are not
  // there yet. They are inserted only on the change of view, not on each refill.
  if (filterView && list->GetColumnCount() < 5) {
    for (int c = 4; c < 10; ++c) list->InsertColumn(c, kFilterColumns[c - 4], 60);
    // Only the two frequencies, columns 5 and 8, are typed in. Types and slopes are picked from
    // the channel menu.
    m_channelList.SetColumnEditable(5, true);
    m_channelList.SetColumnEditable(8, true);
  } else if (!filterView && list->GetColumnCount() >= 5) {
    // Deletes from the right so that the indices of the columns still to go stay valid.
    for (int c = list->GetColumnCount() - 1; c >= 4; --c) list->DeleteColumn(c);
    m_subColumns.clear();
  }
  if (filterView) {
    const int n = static_cast<int>(subIndices.size());
    // Drops level columns left over from a set with more subwoofers before the remaining ones are
    // titled anew.
    for (int c = list->GetColumnCount() - 1; c >= 10 + n; --c) list->DeleteColumn(c);
    // Remembers which subwoofer each level column stands for. An edit reports only its column, and
    // SubIndexOfColumn looks the subwoofer up here.
    m_subColumns.assign(subIndices.begin(), subIndices.end());
    for (int i = 0; i < n; ++i) {
      char title[64];
      if (n >= 2 && n <= 7) {
        std::snprintf(title, sizeof title, "Level sub %u (dB)", static_cast<unsigned>(subIndices[i] + 1));
      } else {
        std::snprintf(title, sizeof title, "Level sub (dB)");
      }
      // The list face has no column retitling: a column is made anew with its title.
      if (10 + i < list->GetColumnCount()) list->DeleteColumn(10 + i);
      list->InsertColumn(10 + i, title, 60);
      // The column has just been created, so it has to be made editable again each time.
      m_channelList.SetColumnEditable(10 + i, true);
    }
  }
  Layout();
}

void CMonCtrlGroups::FillChannelList() {
  if (!m_groups) return;
  IReportList* list = m_channelList.List();
  if (!list) return;
  GuardHandler([&] {
    // An edit of another set's or unit's cell ends before the rows change: the typed text goes to
    // the cell it was typed for, and no field stays over rows it does not belong to.
    if (m_channelList.IsEditing()) {
      const SDevInfo* unit = SelectedUnit();
      const SGroup* shown = unit ? SelectedSet() : nullptr;
      if (!shown || shown->id != m_editSetId || unit->serial != m_editUnit) m_channelList.EndEdit(true);
    }
    list->DeleteAllItems();
    const SGroup* set = SelectedUnit() ? SelectedSet() : nullptr;
    // Without a unit or a set the list stays empty, and the columns go back to the plain view so
    // that no filter columns of the previous set remain.
    if (!set) {
      SetChannelColumns(false, {});
      return;
    }
    const SGroupFormat* format = FormatOf(set);
    const std::vector<int> subs = SubIndices(set);
    const bool filterView = IsFilterView(set, subs);
    SetChannelColumns(filterView, filterView ? subs : std::vector<int>{});
    const bool multi = set->inFormat == kMultiFormat;
    // The id and the count are copied because the loop looks the group up again by id instead of
    // relying on this pointer.
    const int groupId = set->id;
    const SChannelNumbers numbers = NumberChannels(ParamsOf(SelectedUnit()), Bank(set));
    // Labels made in the loop below take their numbers from this single pass. The loan ends with
    // the handler, before the numbering itself is destroyed.
    const SNumbersInUse inUse(m_numbers, numbers);
    const u32 count = set->count;
    for (u32 k = 0; k < count; ++k) {
      std::string role;
      if (multi) {
        role = "Ch. " + std::to_string(k + 1);
      } else if (format && format->layout && static_cast<int>(k) < format->channelCount) {
        role = ToText(format->layout[k].longName);
      }
      const int row = list->InsertItem(list->GetItemCount(), role);
      list->SetItemData(row, k);
      // A cell's refresh reads the model again: the set is looked up anew for each.
      for (int column = 1; column <= 3; ++column)
        RefreshChannelCell(row, column, m_groups->GetGroup(groupId, nullptr), 0);
      if (!filterView) continue;
      for (int column = 4; column <= 9; ++column)
        RefreshChannelCell(row, column, m_groups->GetGroup(groupId, nullptr), 0);
      for (std::size_t i = 0; i < subs.size(); ++i)
        RefreshChannelCell(row, 10 + static_cast<int>(i), m_groups->GetGroup(groupId, nullptr), subs[i]);
    }
    if (multi) {
      // A multi set can grow, so it ends with one row past its elements. Its item data and index
      // equal the count: choosing a channel there sets the element at that position.
      const int row = list->InsertItem(list->GetItemCount(), "");
      list->SetItemData(row, count);
      list->SetItemText(row, 1, "<add channel>");
    }
  });
}

// Redraws one cell from the model, and is used for filling as well as for change notifications.
// The subwoofer index matters only for columns from 10 up, where the caller has to pass the one
// that belongs to the column.
void CMonCtrlGroups::RefreshChannelCell(int row, int column, const SGroup* set, int subIndex) {
  IReportList* list = m_channelList.List();
  if (!list || !set || !m_monitorParams || row < 0 || column < 0) return;
  // Also keeps the "<add channel>" row out, whose index equals the count, and ignores filter
  // columns while the plain view is shown.
  if (static_cast<u32>(row) >= set->count || row >= list->GetItemCount() || column >= list->GetColumnCount())
    return;
  GuardHandler([&] {
    const SElement& element = set->elements[row];
    // A reference is the channel plus 1, so 0 is free to mean that no channel is assigned.
    const u32 ref = element.kind == EK_CHANNEL ? element.ref : 0;
    std::string text;
    if (column == 1) {
      text = ref ? ChannelLabel(ref - 1, Bank(set)) : "<assign channel>";
    } else if (column == 2) {
      IKvParams* unit = ParamsOf(SelectedUnit());
      u32 index = 0;
      std::wstring label;
      float ignored = 0.0f;
      if (unit && ref && unit->FindParam(LabelRow(set), ref - 1, &index) == KV_OK &&
          unit->GetValue(index, &ignored, &label) == KV_OK)
        text = ToText(label);
    } else if (column == 3) {
      // An element whose rows are not ready, or whose level cannot be read, shows 0.00.
      float trim = 0.0f;
      if (!element.rowsReady || m_monitorParams->GetValue(element.rowLevel, &trim, nullptr) != KV_OK)
        trim = 0.0f;
      text = Fmt("%.2f", trim);
    } else if (column >= 4 && column <= 9) {
      // Columns 4 to 6 are the high-pass, band 1, and 7 to 9 the low-pass, band 0.
      const int band = column <= 6 ? 1 : 0;
      const u32 key = BandKey(set->id, band, row);
      float on = 0.0f, value = 0.0f;
      u32 index = 0;
      // While the band is off the text stays empty, which clears all three of its cells.
      if (ReadMonitor(kBandOn, key, &on) && on > 0.5f) {
        // Both bands list type, frequency and slope in the same order: column 8 gives (8 - 4) % 3
        // = 1, the frequency.
        switch ((column - 4) % 3) {
          case 0: {
            SParamDesc desc;
            // The range test protects the lookup of the type's name, which may index an array with
            // the value.
            if (ReadMonitor(kBandType, key, &value, &index) &&
                m_monitorParams->GetParamDesc(index, &desc) == KV_OK && value >= desc.softMin &&
                value <= desc.softMax)
              text = FilterTypeText(desc, static_cast<int>(std::lround(value)));
            break;
          }
          case 1:
            if (ReadMonitor(kBandFrequency, key, &value)) text = Fmt("%.0f", value);
            break;
          default:
            if (ReadMonitor(kBandSlope, key, &value)) text = Fmt("%.0f dB/oct", value);
            break;
        }
      }
    } else if (column >= 10 && column < 10 + kMaxSubs) {
      const u32 key = BandKey(set->id, subIndex, row);
      float on = 0.0f, level = 0.0f;
      // A mix that is switched off shows as an empty cell, the counterpart of OnEditListDone,
      // where an empty text switches it off.
      if (ReadMonitor(kMixOn, key, &on) && on > 0.5f && ReadMonitor(kMixLevel, key, &level))
        text = Fmt("%.2f", level);
    }
    list->SetItemText(row, column, text);
  });
}

// ---- edits ----------------------------------------------------------------------------------------

void CMonCtrlGroups::OnEditListClick(const SEditListClick& click) {
  GuardHandler([&] {
    IColumnTree* tree = Tree();
    const SGroupTreeItem* entry = tree ? EntryOf(tree->GetSelectedItem()) : nullptr;
    if (!entry || click.row < 0) return;
    const int set = entry->groupId;
    float value = 0.0f;
    bool allowed = true;
    // A frequency can be edited only while its filter is on; otherwise the cell is blank and the
    // click does nothing.
    if (click.column == 5 || click.column == 8) {
      allowed =
          ReadMonitor(kBandOn, BandKey(set, click.column == 5 ? 1 : 0, click.row), &value) && value > 0.5f;
    } else if (click.column >= 10 && click.column < 10 + kMaxSubs) {
      // Here it is enough that the mix row exists. It may be off, since entering a level is what
      // switches it on.
      const int sub = SubIndexOfColumn(click.column);
      u32 row = 0;
      allowed = sub >= 0 && m_monitorParams &&
                m_monitorParams->FindParam(kMixOn, BandKey(set, sub, click.row), &row) == KV_OK;
    }
    if (allowed) BeginChannelEdit(click.row, click.column);
  });
}

// Commits an edit that is still open before starting the next, so OnEditListDone handles the old
// cell before OnEditListBegin replaces the remembered set and unit.
void CMonCtrlGroups::BeginChannelEdit(int row, int column) {
  if (m_channelList.IsEditing()) m_channelList.EndEdit(true);
  m_channelList.BeginEdit(row, column);
}

// Notes the set's id and the unit's serial instead of pointers, so that OnEditListDone can look
// both up again and notice if one is gone. FillChannelList compares them with the selection to end
// a stale edit.
void CMonCtrlGroups::OnEditListBegin(const SEditListResult&) {
  const SGroup* set = SelectedSet();
  const SDevInfo* unit = SelectedUnit();
  m_editSetId = set ? set->id : -1;
  m_editUnit = unit ? unit->serial : std::wstring();
}

void CMonCtrlGroups::OnEditListDone(bool commit, const SEditListResult& result) {
  if (!commit) return;  // a cancelled edit writes nothing
  GuardHandler([&] {
    // The set and the unit the edit was opened on, not those selected now: a click on another
    // set in the tree changes the selection before the edit hears that it lost the focus.
    IKvParams* unit = ParamsOf(ConnectedUnit(m_editUnit));
    const SGroup* set = m_groups ? m_groups->GetGroup(m_editSetId, nullptr) : nullptr;
    if (set && set->type != GT_INPUT_SET && set->type != GT_OUTPUT_SET && set->type != GT_TALKBACK)
      set = nullptr;
    // The set may have become shorter while the edit was open, or the row may be the "<add
    // channel>" one; neither has an element to write to.
    if (!unit || !set || result.row < 0 || static_cast<u32>(result.row) >= set->count) return;
    const int row = result.row;
    // The element is copied, so what follows does not depend on the group's memory once a write
    // has begun to change the model.
    const SElement element = set->elements[row];
    const int setId = set->id;
    const std::string& text = result.text;
    float value = 0.0f;
    if (result.column == 2) {
      // The label belongs to the unit's channel and not to the set's row, so a row without a
      // channel has nowhere to store it.
      const u32 ref = element.kind == EK_CHANNEL ? element.ref : 0;
      u32 index = 0;
      if (!ref || unit->FindParam(LabelRow(set), ref - 1, &index) != KV_OK ||
          Refused(unit->CheckValue(index, 0, 0)))
        return;
      std::wstring wide = CConversions::Utf8ToWideLenient(text);
      // Taken before the write, so that the set is not needed after it.
      const u32 labelId = LabelRow(set);
      unit->SetValue(index, 0.0f, &wide, 0, false, 0, 0, false, false);
      // The list shows what the unit took.
      RefreshLabelCells(labelId, ref - 1);
    } else if (result.column == 3) {
      SParamDesc desc;
      if (!m_monitorParams || !element.rowsReady ||
          m_monitorParams->GetParamDesc(element.rowLevel, &desc) != KV_OK)
        return;
      // A trim that does not parse sets 0 dB.
      if (CConversions::ParseFloat(text.c_str(), &value)) {
        // Typed values are limited to the soft range instead of being rejected.
        value = std::clamp(value, desc.softMin, desc.softMax);
      } else {
        value = 0.0f;
      }
      m_monitorParams->SetValue(element.rowLevel, value, nullptr, 0, false, 0, 0, false, false);
    } else if (result.column == 5 || result.column == 8) {
      u32 index = 0;
      SParamDesc desc;
      const u32 key = BandKey(setId, result.column == 5 ? 1 : 0, row);
      // Unlike the trim, a frequency that does not parse leaves the old value in place.
      if (!m_monitorParams || m_monitorParams->FindParam(kBandFrequency, key, &index) != KV_OK ||
          m_monitorParams->GetParamDesc(index, &desc) != KV_OK ||
          !CConversions::ParseFloat(text.c_str(), &value))
        return;
      m_monitorParams->SetValue(index, std::clamp(value, desc.softMin, desc.softMax), nullptr, 0, false, 0, 0,
                                false, false);
    } else if (result.column >= 10 && result.column < 10 + kMaxSubs) {
      const int sub = SubIndexOfColumn(result.column);
      if (sub < 0) return;
      const u32 key = BandKey(setId, sub, row);
      // Clearing the cell only switches the mix off; the stored level stays as it was.
      if (text.empty()) {
        WriteMonitor(kMixOn, key, 0.0f);
        return;
      }
      u32 index = 0;
      SParamDesc desc;
      if (!m_monitorParams || m_monitorParams->FindParam(kMixLevel, key, &index) != KV_OK ||
          m_monitorParams->GetParamDesc(index, &desc) != KV_OK ||
          !CConversions::ParseFloat(text.c_str(), &value))
        return;
      m_monitorParams->SetValue(index, std::clamp(value, desc.softMin, desc.softMax), nullptr, 0, false, 0, 0,
                                false, false);
      // Switched on only after the level is written, so that the mix does not start with the
      // previous level.
      WriteMonitor(kMixOn, key, 1.0f);
    }
  });
}

void CMonCtrlGroups::OnEditListItemChanged(int, const SListItemChange&) {}
void CMonCtrlGroups::OnEditListDoubleClick(int, int, int) {}
void CMonCtrlGroups::OnEditListRightClick(int, int, int) {
  // A right click ends an open edit with its typed text before the menu opens, as a click
  // elsewhere does: a command from the menu then works on rows that hold it.
  if (m_channelList.IsEditing()) GuardHandler([&] { m_channelList.EndEdit(true); });
  // Runs after the edit has been committed above, so the menu is built from the model as that edit
  // left it.
  OnChannelMenu();
}

// ---- the channel menu ------------------------------------------------------------------------------

void CMonCtrlGroups::AppendFilterEntries(CPopupMenu& menu, const SGroup* set, int row) {
  const SGroupFormat* format = FormatOf(set);
  const std::vector<int> subs = SubIndices(set);
  menu.AppendSeparator();
  // Rows outside the format's layout have no speaker and so no filters. The separator is already
  // in the menu by then.
  if (!format || row >= format->channelCount) return;
  const bool subRow = format->layout && (format->layout[row].code >> 8) == kSubwooferType;
  struct SBand {
    int band;
    const char* name;
    u32 typeId, slopeId, frequencyId;
  };
  // The band number goes into the keys and the three ids into the menu. RunChannelCommand maps the
  // ids back to the same bands, so both places have to change together.
  const SBand bands[] = {{1, "HP", ID_CH_HP_TYPE, ID_CH_HP_SLOPE, ID_CH_HP_FREQUENCY},
                         {0, "LP", ID_CH_LP_TYPE, ID_CH_LP_SLOPE, ID_CH_LP_FREQUENCY}};
  for (const SBand& b : bands) {
    if (b.band == 1 && subRow) continue;  // a subwoofer has no high-pass
    const u32 key = BandKey(set->id, b.band, row);
    float on = 0.0f, type = 0.0f, slope = 0.0f;
    ReadMonitor(kBandOn, key, &on);
    u32 typeRow = 0;
    const bool hasType = ReadMonitor(kBandType, key, &type, &typeRow);
    CPopupMenu& types = menu.AppendSubMenu(std::string(b.name) + " filter type");
    // Carries the bare type id, that is type 0, which RunChannelCommand turns into switching the
    // band off.
    types.AppendItem(b.typeId, "No filter", on < 0.5f ? MENU_CHECKED : 0u);
    SParamDesc desc;
    if (hasType && m_monitorParams->GetParamDesc(typeRow, &desc) == KV_OK) {
      // Types whose id would leave the entry's range are not offered.
      for (int t = 1; t <= std::lround(desc.softMax) && t < 50; ++t) {
        if (!HasFilterTypeText(desc, t) ||
            Refused(m_monitorParams->CheckValue(typeRow, static_cast<float>(t), 0)))
          continue;
        // The stored type is ticked only while the band is on; when it is off the tick is on "No
        // filter" instead.
        types.AppendItem(b.typeId + static_cast<u32>(t), FilterTypeText(desc, t),
                         t == std::lround(type) && on > 0.5f ? MENU_CHECKED : 0u);
      }
    }
    // Slope and frequency are offered only for a filter that is on.
    if (on <= 0.5f) continue;
    u32 slopeRow = 0;
    CPopupMenu& slopes = menu.AppendSubMenu(std::string(b.name) + " filter slope");
    SParamDesc slopeDesc;
    // A step of 0 or less is ruled out because the loop below would never get past the maximum.
    if (ReadMonitor(kBandSlope, key, &slope, &slopeRow) &&
        m_monitorParams->GetParamDesc(slopeRow, &slopeDesc) == KV_OK && slopeDesc.step > 0.0f) {
      for (float v = slopeDesc.softMin; v <= slopeDesc.softMax + 0.001f; v += slopeDesc.step) {
        // Steps are added as floats, hence the small tolerance in the loop's end and the rounding
        // here. A range of 6 to 24 in steps of 6 gives 6, 12, 18 and 24, and the high-pass ids
        // 2109, 2115, 2121 and 2127.
        const long vi = std::lround(v);
        // Slopes whose id would leave the entry's range are not offered.
        if (vi < 0 || vi >= 30 || m_monitorParams->CheckValue(slopeRow, static_cast<float>(vi), 0) != KV_OK)
          continue;
        char text[32];
        std::snprintf(text, sizeof text, "%u dB/oct", static_cast<unsigned>(vi));
        slopes.AppendItem(b.slopeId + static_cast<u32>(vi), text,
                          vi == std::lround(slope) ? MENU_CHECKED : 0u);
      }
    }
    float frequency = 0.0f;
    if (ReadMonitor(kBandFrequency, key, &frequency))
      menu.AppendItem(b.frequencyId, std::string(b.name) + " frequency");
  }
  for (std::size_t p = 0; p < subs.size(); ++p) {
    u32 index = 0;
    if (m_monitorParams->FindParam(kMixOn, BandKey(set->id, subs[p], row), &index) != KV_OK) continue;
    char text[32];
    if (subs.size() > 1) {
      std::snprintf(text, sizeof text, "Sub %u mix level", static_cast<unsigned>(subs[p] + 1));
    } else {
      std::snprintf(text, sizeof text, "Sub mix level");
    }
    // The id holds the position in the list, not the subwoofer's index. RunChannelCommand adds
    // that position to column 10, and SubIndexOfColumn finds the index again.
    menu.AppendItem(ID_CH_SUB_LEVEL + static_cast<u32>(p), text);
  }
}

// Builds the menu for the selected row and, if asked, collects the channels that could follow the
// one in the row above. An empty menu means there is nothing to open. The collected channels
// belong to this menu and have to be passed on with its command.
CPopupMenu CMonCtrlGroups::BuildChannelMenu(std::vector<unsigned>* collected) {
  CPopupMenu menu;
  if (collected) collected->clear();
  const SDevInfo* device = SelectedUnit();
  IKvParams* unit = ParamsOf(device);
  const SGroup* set = SelectedSet();
  IReportList* list = m_channelList.List();
  if (!m_groups || m_items.empty() || !unit || !set || !list) return menu;
  const unsigned bank = Bank(set);
  u32 listRow = 0;
  SParamDesc listDesc;
  if (unit->FindParam(kIfaceList + 8 * bank, 0, &listRow) != KV_OK ||
      unit->GetParamDesc(listRow, &listDesc) != KV_OK)
    return menu;
  const int r = list->GetNextSelected(-1);
  if (r < 0) return menu;

  int lockOwner = 0;
  m_groups->GetProfileUnit(&lockOwner);
  // False for the "<add channel>" row, which lies past the elements and must not be used to index
  // them.
  const bool inSet = static_cast<u32>(r) < set->count;
  // The channel of the row above is the starting point for suggestions. It stays 0, and nothing is
  // collected, in the first row, in the "<add channel>" row or below an unassigned row.
  const u32 prevRef =
      r > 0 && inSet && set->elements[r - 1].kind == EK_CHANNEL ? set->elements[r - 1].ref : 0;
  long prevIface = -1;
  if (prevRef) {
    u32 row = 0;
    float v = 0.0f;
    if (unit->FindParam(kChannelIface + 8 * bank, prevRef - 1, &row) == KV_OK &&
        unit->GetValue(row, &v, nullptr) == KV_OK)
      prevIface = std::lround(v);
  }
  // Holds references, that is channels plus 1, for the ticks on channels the set already uses.
  std::vector<u32> used;
  for (u32 k = 0; k < set->count; ++k)
    if (set->elements[k].kind == EK_CHANNEL && set->elements[k].ref) used.push_back(set->elements[k].ref);
  const bool multi = set->inFormat == kMultiFormat;
  const bool hasChannel = inSet && set->elements[r].kind == EK_CHANNEL && set->elements[r].ref != 0;
  if (hasChannel) {
    menu.AppendItem(ID_CH_RENAME, "Rename");
    menu.AppendItem(ID_CH_REMOVE, "Remove");
    menu.AppendItem(ID_CH_TRIM, "Trim level");
    menu.AppendSeparator();
  } else if (inSet && multi) {
    menu.AppendItem(ID_CH_REMOVE, "Remove");
    menu.AppendSeparator();
  }
  // The group the set belongs to in the tree (a monitor's Outputs part), for the loop check.
  const SGroup* target = nullptr;
  if (IColumnTree* tree = Tree())
    if (const SGroupTreeItem* parent = EntryOf(tree->GetParentItem(tree->GetSelectedItem())))
      target = m_groups->GetGroup(parent->groupId, nullptr);

  // The interface and number of every channel, read once for the whole menu.
  const SChannelNumbers numbers = NumberChannels(unit, bank);
  const std::vector<long>& ifaceOf = numbers.iface;
  const SNumbersInUse inUse(m_numbers, numbers);
  std::string firstText, collectIfaceText;
  bool collecting = false;
  int popups = 0;
  for (long i = 0; i <= std::lround(listDesc.max) && popups < kMaxInterfacePopups; ++i) {
    if (unit->CheckValue(listRow, static_cast<float>(i), 0) != KV_OK) continue;
    const std::string ifaceText = listDesc.optionTexts ? ToText(listDesc.optionTexts[i]) : std::to_string(i);
    CPopupMenu popup;
    std::vector<std::pair<unsigned, unsigned>> ranges{{0, kChannels}};
    // Puts the upper half first, so that the submenu lists the channels in the order of the
    // numbers ChannelLabel gives them.
    if (i == 3 && SplitsInterface3(device->typeName)) ranges = {{512, 1024}, {0, 512}};
    for (const auto& [from, to] : ranges) {
      // Tells whether the previous channel lies in this range. If so, collecting waits until it
      // has been passed; in a range without it, collecting starts at the first usable channel.
      const bool holdsPrev = prevRef && prevRef - 1 >= from && prevRef - 1 < to;
      for (unsigned c = from; c < to; ++c) {
        if (ifaceOf[c] != i) continue;
        std::string text = ChannelLabel(c, bank);
        u32 labelRow = 0;
        std::wstring label;
        float ignored = 0.0f;
        if (unit->FindParam(LabelRow(set), c, &labelRow) == KV_OK &&
            unit->GetValue(labelRow, &ignored, &label) == KV_OK && !label.empty())
          text += " - '" + ToText(label) + "'";
        bool grayed = false;
        if (set->type == GT_OUTPUT_SET) {
          u32 source = 0;
          // An output channel is greyed when the model would not accept it for this set and its
          // place in the tree, or when its source row is not free for the profile's lock owner.
          // Channels of input and talkback sets are not greyed.
          grayed = !m_groups->CanAddElement(set->id, EK_CHANNEL, static_cast<int>(c + 1), target, true) ||
                   unit->FindParam(kSource, c, &source) != KV_OK ||
                   unit->CheckValue(source, 0.0f, lockOwner) != KV_OK;
        }
        const bool checked = std::find(used.begin(), used.end(), c + 1) != used.end();
        popup.AppendItem(ID_CH_CHANNEL + c, text,
                         (checked ? MENU_CHECKED : 0u) | (grayed ? MENU_GRAYED : 0u));
        if (!prevRef || i != prevIface || grayed || !collected) continue;
        // The loop's channel counts from 0 and the reference from 1, so equality already means the
        // next channel: after reference 5, which is channel 4, collecting starts at channel 5.
        if (!collecting && (c >= prevRef || !holdsPrev)) {
          collecting = true;
          firstText = text;
          collectIfaceText = ifaceText;
        }
        if (collecting) collected->push_back(c);
      }
    }
    // An interface the unit lists while none of its channels is available at the moment (a
    // channel count of 0, a sample rate that leaves none) would open as an empty box.
    if (popup.Empty()) continue;
    menu.AppendSubMenu(ifaceText) = std::move(popup);
    // Only submenus that were really added count towards the limit.
    ++popups;
  }
  if (collected && !collected->empty()) {
    std::size_t n = collected->size();
    // A set of fixed size offers no more channels than it has rows from this one on: with 6 rows
    // and row 4 selected, 2 remain. A multi set is not limited here.
    if (!multi)
      n = std::min<std::size_t>(n, set->count > static_cast<u32>(r) ? set->count - static_cast<u32>(r) : 0);
    // The first suggestion is an ordinary channel command placed at the top, so it needs no
    // handling of its own.
    menu.InsertItem(0, ID_CH_CHANNEL + collected->front(), firstText);
    if (n > 1) {
      char text[256];
      std::snprintf(text, sizeof text, "Add next %d available %s channels", static_cast<int>(n),
                    collectIfaceText.c_str());
      menu.InsertItem(1, ID_CH_ADD_NEXT, text);
      menu.InsertSeparator(2);
    } else {
      menu.InsertSeparator(1);
    }
    // Cut to the number the entry announces, because "Add next" later assigns all that is left in
    // here.
    collected->resize(n);
  }
  u32 bassRow = 0;
  const std::vector<int> subs = SubIndices(set);
  // Filter entries need more than the filter view: the row must hold a channel, and the set must
  // have its bass row, keyed by the set's id in the upper 16 bits alone.
  if (IsFilterView(set, subs) && hasChannel && m_monitorParams &&
      m_monitorParams->FindParam(kSetBassActive, static_cast<u32>(set->id) << 16, &bassRow) == KV_OK)
    AppendFilterEntries(menu, set, r);
  return menu;
}

void CMonCtrlGroups::OnChannelMenu() {
  GuardHandler([&] {
    std::vector<unsigned> collected;
    const CPopupMenu menu = BuildChannelMenu(&collected);
    IDialogUi* ui = Ui();
    IReportList* list = m_channelList.List();
    if (menu.Empty() || !ui || !list) return;
    const int row = list->GetNextSelected(-1);
    // Only the id is kept across the popup, because the model can change while it is open and the
    // pointer may then no longer hold.
    const SGroup* set = SelectedSet();
    const int setId = set ? set->id : -1;
    const u32 id = ui->TrackPopupMenu(menu);
    // The rows are the selected set's elements: the command is for the set the menu was opened
    // on, and is dropped when the model's changes meanwhile took that set away from the list.
    set = SelectedSet();
    if (id && set && set->id == setId) RunChannelCommand(row, id, collected);
  });
}

// Carries out one menu command. The id ranges are tested in ascending order without gaps, so a new
// command needs an id outside them and a branch of its own. Renames, trims, frequencies and levels
// only open an edit; the value is written later in OnEditListDone.
void CMonCtrlGroups::RunChannelCommand(int row, u32 id, const std::vector<unsigned>& collected) {
  GuardHandler([&] {
    const SGroup* set = SelectedSet();
    IReportList* list = m_channelList.List();
    if (!set || !list || row < 0) return;
    const int setId = set->id;
    const SDevInfo* device = SelectedUnit();
    const int unitId = device ? device->unitId : 0;
    // Puts a channel, counted from 0, into a row as reference channel + 1. The set is named by its
    // id, so the call also works after earlier assignments have changed the model.
    auto assign = [&](int r, unsigned channel) {
      SElement element;
      element.kind = EK_CHANNEL;
      element.ref = channel + 1;
      element.unit = unitId;
      m_groups->SetElement(static_cast<unsigned>(setId), static_cast<unsigned>(r), &element, false);
    };
    // Type 0 is not written as a type: it switches the band off and leaves the stored type alone.
    auto setType = [&](int band, int t) {
      const u32 key = BandKey(setId, band, row);
      if (t == 0) {
        WriteMonitor(kBandOn, key, 0.0f);
        return;
      }
      WriteMonitor(kBandOn, key, 1.0f);
      WriteMonitor(kBandType, key, static_cast<float>(t));
    };
    if (id == ID_CH_RENAME) {
      BeginChannelEdit(row, 2);
    } else if (id == ID_CH_REMOVE) {
      // A default element stands for no channel and replaces whatever the row held.
      SElement none;
      m_groups->SetElement(static_cast<unsigned>(setId), static_cast<unsigned>(row), &none, false);
    } else if (id == ID_CH_TRIM) {
      BeginChannelEdit(row, 3);
    } else if (id == ID_CH_ADD_NEXT) {
      // Each assignment refills the list: every row is checked against the current count.
      for (std::size_t k = 0; k < collected.size(); ++k)
        if (row + static_cast<int>(k) < list->GetItemCount()) assign(row + static_cast<int>(k), collected[k]);
    } else if (id >= ID_CH_CHANNEL && id < ID_CH_HP_TYPE) {
      // Undoes the offset of the menu: id 5 is channel 0 and id 2052 is channel 2047.
      assign(row, id - ID_CH_CHANNEL);
    } else if (id >= ID_CH_HP_TYPE && id < ID_CH_HP_SLOPE) {
      setType(1, static_cast<int>(id - ID_CH_HP_TYPE));
    } else if (id >= ID_CH_HP_SLOPE && id < ID_CH_HP_FREQUENCY) {
      // What remains of the id is the slope itself: 2127 - 2103 = 24 dB/oct.
      WriteMonitor(kBandSlope, BandKey(setId, 1, row), static_cast<float>(id - ID_CH_HP_SLOPE));
    } else if (id == ID_CH_HP_FREQUENCY) {
      BeginChannelEdit(row, 5);
    } else if (id >= ID_CH_LP_TYPE && id < ID_CH_LP_SLOPE) {
      setType(0, static_cast<int>(id - ID_CH_LP_TYPE));
    } else if (id >= ID_CH_LP_SLOPE && id < ID_CH_LP_FREQUENCY) {
      WriteMonitor(kBandSlope, BandKey(setId, 0, row), static_cast<float>(id - ID_CH_LP_SLOPE));
    } else if (id == ID_CH_LP_FREQUENCY) {
      BeginChannelEdit(row, 8);
    } else if (id >= ID_CH_SUB_LEVEL && id < ID_CH_SUB_LEVEL + kMaxSubs) {
      BeginChannelEdit(row, 10 + static_cast<int>(id - ID_CH_SUB_LEVEL));
    }
  });
}

// ---- notifications of the list ------------------------------------------------------------------------

void CMonCtrlGroups::OnMonitorParChanged(u32 index, const SParamDesc& desc) {
  const SGroup* set = SelectedSet();
  IReportList* list = m_channelList.List();
  if (!set || !list) return;
  const u32 id = desc.paramId;
  const u32 key = desc.key;
  if (id == 0x3021010) {
    // A level row is recognised by its index, which the elements hold, and not by its key. The
    // search stops at the first element that uses it.
    for (u32 k = 0; k < set->count; ++k)
      if (set->elements[k].rowsReady && set->elements[k].rowLevel == index) {
        RefreshChannelCell(static_cast<int>(k), 3, set, 0);
        break;
      }
    return;
  }
  // The upper 16 bits are the set's id; changes to other sets are not on display.
  if ((key >> 16) != static_cast<u32>(set->id)) return;
  // The row is in the low 10 bits and the band in the 6 bits above them. The key 0x30402 is set 3,
  // band 1, row 2: the high-pass of the third row.
  const int row = static_cast<int>(key & 0x3FF);
  const int band = static_cast<int>((key >> 10) & 0x3F);
  if (id == kBandOn || id == kBandType || id == kBandFrequency || id == kBandSlope) {
    // Only the bands 0 and 1 have columns of their own.
    if (band > 1) return;
    const int first = band == 0 ? 7 : 4;
    for (int column = first; column < first + 3; ++column) RefreshChannelCell(row, column, set, 0);
  } else if (id == kMixOn || id == kMixLevel) {
    // For a mix row the band field is the subwoofer's index, while columns go by position in the
    // layout. With subwoofers {0, 2}, a change of 2 redraws column 11.
    const std::vector<int> subs = SubIndices(set);
    for (std::size_t i = 0; i < subs.size(); ++i)
      if (subs[i] == band) {
        RefreshChannelCell(row, 10 + static_cast<int>(i), set, band);
        break;
      }
  }
}

// Compares the label row first, because input and output channels share the same numbers: input 3
// must not redraw output 3. It goes through the whole set, as a channel may stand in more than one
// row.
void CMonCtrlGroups::RefreshLabelCells(u32 labelId, u32 channel) {
  const SGroup* set = SelectedSet();
  if (!set || LabelRow(set) != labelId) return;
  for (u32 k = 0; k < set->count; ++k)
    if (set->elements[k].kind == EK_CHANNEL && set->elements[k].ref == channel + 1)
      RefreshChannelCell(static_cast<int>(k), 2, set, 0);
}

void CMonCtrlGroups::OnSelectedUnitParChanged(int event, const SParamDesc& desc) {
  if (desc.paramId == kInputLabel || desc.paramId == kOutputLabel) {
    RefreshLabelCells(desc.paramId, desc.key);
  } else if (desc.paramId == kSource && event == PE_LOCK) {
    const SGroup* set = SelectedSet();
    IKvParams* unit = ParamsOf(SelectedUnit());
    if (!set || set->type != GT_OUTPUT_SET || !unit) return;
    int lockOwner = 0;
    m_groups->GetProfileUnit(&lockOwner);
    u32 row = 0;
    // When the lock is the profile unit's own, the channel cells are left as they are; only a
    // different owner leads to a redraw.
    if (unit->FindParam(kSource, desc.key, &row) != KV_OK ||
        unit->GetLockOwner(static_cast<int>(row)) == lockOwner)
      return;
    for (u32 k = 0; k < set->count; ++k)
      if (set->elements[k].kind == EK_CHANNEL && set->elements[k].ref == desc.key + 1)
        RefreshChannelCell(static_cast<int>(k), 1, set, 0);
  } else if ((desc.paramId == kChannelIface || desc.paramId == kChannelIface + 8) && event == PE_REREAD) {
    // One channel's move to another interface shifts the numbers of the channels after it, so
    // redrawing a single cell would not do. The second id is the row of bank 1.
    FillChannelList();
  }
}
