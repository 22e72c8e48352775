// The switch-list texts and the assignment menu of a remote key or a desktop-controller control.

#include "app/profile_editor/KeyAssignMenu.h"

#include "IKvGroups.h"
#include "IKvParams.h"
#include "shared/Conversions.h"
#include "shared/MonitorTables.h"

namespace {

// Rows of the monitor set that a key can drive.
enum : u32 {
  // These ids are looked up with a key: 0 for the common rows, the monitor number for a monitor's
  // own rows, and the group id in the upper half for rows of a set.
  kSpeakerLevel = 0x3020010,
  kDimSpeakers = 0x3020018,
  kMuteSpeakers = 0x3020020,
  kDimLevel = 0x3020028,
  kReferenceLock = 0x3020029,
  kSourcesSummed = 0x302002a,
  kDelayEnable = 0x302002c,
  kTalkbackLevel = 0x3020050,
  kTalkbackActive = 0x3020058,
  kElementActive = 0x3021000,
  kAllEqActive = 0x3022048,
  kSetBassActive = 0x3022050,
};

// Descriptor flags of the monitor set.
constexpr u32 kCommonRow = 0x1;
// KeyAssignTexts tests the element flag first, then the monitor flag, then the common one, and the
// first that is set decides how the key is read.
constexpr u32 kMonitorRow = 0x10000;
constexpr u32 kElementRow = 0x20000;
constexpr u32 kBandRowsFrom = 0x3022000;

// Monitors are numbered 0 to 15, and numbers without an Outputs group are skipped.
constexpr int kMonitors = 16;

std::string Narrow(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

// A descriptor without a name gives an empty text, not "-".
std::string DescName(const SParamDesc& desc) {
  return desc.name ? Narrow(*desc.name) : std::string();
}

// The result points into the list that GetFormatList returns, so it is used at once and not kept.
const SGroupFormat* FindFormat(IKvGroups& groups, int id) {
  int count = 0;
  const SGroupFormat* formats = groups.GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i)
    if (formats[i].id == id) return &formats[i];
  return nullptr;
}

std::string MonitorName(IKvGroups& groups, int number) {
  const SGroup* monitor = groups.FindGroupByNumber(GT_OUTPUTS, number);
  return monitor ? Narrow(monitor->name) : std::string("-");
}

// The group an element refers to, or null.
const SGroup* Referred(IKvGroups& groups, const SElement& element) {
  return element.kind == EK_GROUP ? groups.GetGroup(static_cast<int>(element.ref), nullptr) : nullptr;
}

// A row of key 0 or of a monitor whose descriptor can be read: its row and descriptor.
bool ReadRow(IKvParams& set, u32 id, u32 key, u32* row, SParamDesc* desc) {
  return set.FindParam(id, key, row) == KV_OK && set.GetParamDesc(*row, desc) == KV_OK;
}

void AppendRow(CPopupMenu& menu, int mode, u32 row, const std::string& text) {
  menu.AppendItem(AssignMenuId(mode, row), text);
}

// A submenu per group that the elements of `group` refer to, each with the element's level row
// (encoder) or on/off row (switch); for an Outputs group also the set's EQ switches and channels.
void AppendGroupMenu(CPopupMenu& parent, const char* title, IKvGroups& groups, IKvParams& set,
                     const SGroup* group, bool encoder, bool outputs) {
  // No submenu is added for a missing or empty group, so the menu shows no empty title for it.
  if (!group || group->count == 0) return;
  CPopupMenu& menu = parent.AppendSubMenu(title);
  for (u32 e = 0; e < group->count; ++e) {
    const SElement& element = group->elements[e];
    // Elements that don't refer to an existing group are skipped, as the submenu takes its name
    // from that group.
    const SGroup* ref = Referred(groups, element);
    if (!ref) continue;
    CPopupMenu& sub = menu.AppendSubMenu(Narrow(ref->name));
    SParamDesc desc;
    const u32 row = encoder ? element.rowLevel : element.rowActive;
    // The element's row numbers are used only once rowsReady is set.
    if (element.rowsReady && set.GetParamDesc(row, &desc) == KV_OK)
      AppendRow(sub, KM_MULTI, row, DescName(desc));
    if (!outputs || encoder || ref->count == 0) continue;
    // The set's own switches are found under its id with element 0: set 5 has key 0x50000. A row
    // that doesn't accept the value 0 is left out.
    for (u32 id : {kAllEqActive, kSetBassActive}) {
      u32 setRow = 0;
      SParamDesc setDesc;
      if (set.FindParam(id, static_cast<u32>(ref->id) << 16, &setRow) == KV_OK &&
          set.CheckValue(setRow, 0.0f, 0) == KV_OK && set.GetParamDesc(setRow, &setDesc) == KV_OK)
        AppendRow(sub, KM_MULTI, setRow, DescName(setDesc));
    }
    sub.AppendSeparator();
    const SGroupFormat* format = FindFormat(groups, ref->inFormat);
    if (!format || !format->layout) continue;
    // Bounded by both counts, because the names come from the format and the rows from the
    // elements: 8 elements with a 6-channel format give 6 entries.
    for (u32 c = 0; c < ref->count && c < static_cast<u32>(format->channelCount); ++c) {
      const SElement& channel = ref->elements[c];
      // The entry shows the channel's long name instead of the row's description; KeyAssignTexts
      // gives the same name for such a row.
      if (channel.rowsReady) AppendRow(sub, KM_MULTI, channel.rowActive, Narrow(format->layout[c].longName));
    }
  }
}

}  // namespace

// Works back from the row to its place in the menu: the descriptor's flags tell how to read its
// key, and the key leads to the group and element. Fields that can't be resolved keep their "-".
SKeyAssignTexts KeyAssignTexts(IKvGroups& groups, IKvParams& set, const SKeyAssign& assignment) {
  SKeyAssignTexts texts;
  SParamDesc desc;
  if (assignment.row < 0 || set.GetParamDesc(static_cast<u32>(assignment.row), &desc) != KV_OK) return texts;
  bool functionSet = false;
  if (desc.flags & kElementRow) {
    const int groupId = static_cast<int>(desc.key >> 16);
    // Band rows carry the band above the element.
    const u32 element = desc.paramId >= kBandRowsFrom ? (desc.key & 0x3FF) : (desc.key & 0xFFFF);
    const SGroup* group = groups.GetGroup(groupId, nullptr);
    if (group && group->type == GT_OUTPUT_SET) {
      // An output set's texts name the monitor that uses it, so the Outputs groups are searched
      // for an element referring to the set. If several do, the lowest monitor number is shown.
      for (int m = 0; m < kMonitors; ++m) {
        const SGroup* monitor = groups.FindGroupByNumber(GT_OUTPUTS, m);
        if (!monitor) continue;
        bool refers = false;
        for (u32 e = 0; e < monitor->count && !refers; ++e)
          refers = monitor->elements[e].kind == EK_GROUP &&
                   static_cast<int>(monitor->elements[e].ref) == group->id;
        if (refers) {
          texts.monitor = Narrow(monitor->name);
          break;
        }
      }
      texts.group = "Outputs";
      texts.element = Narrow(group->name);
      // For a channel's on/off row the channel name becomes the function. Other rows of the set,
      // such as its EQ switches, take the descriptor's name further down.
      if (desc.paramId == kElementActive) {
        const SGroupFormat* format = FindFormat(groups, group->inFormat);
        if (format && format->layout && element < static_cast<u32>(format->channelCount)) {
          texts.function = Narrow(format->layout[element].longName);
          functionSet = true;
        }
      }
    } else if (group) {
      switch (group->type) {
        case GT_OUTPUTS:
          texts.monitor = Narrow(group->name);
          texts.group = "Outputs";
          break;
        case GT_SOURCES:
          texts.monitor = MonitorName(groups, group->number);
          texts.group = "Sources";
          break;
        case GT_FOLD_DOWN:
          texts.monitor = MonitorName(groups, group->number);
          texts.group = "Fold down";
          break;
        default:
          texts.monitor = MonitorName(groups, group->number);
          break;
      }
      // The element number comes from the key, so it is checked against the group before it is
      // used as an index.
      if (element < group->count)
        if (const SGroup* ref = Referred(groups, group->elements[element])) texts.element = Narrow(ref->name);
    }
  } else if (desc.flags & kMonitorRow) {
    // For a monitor row the whole key is the monitor number.
    texts.monitor = MonitorName(groups, static_cast<int>(desc.key));
  } else if (desc.flags & kCommonRow) {
    texts.monitor = "< common >";
  }
  if (!functionSet) {
    texts.function = DescName(desc);
    // This row is offered under more than one key mode, so the mode is added to tell them apart.
    // The range test keeps the table index within 0 to 4.
    if (desc.paramId == kTalkbackActive && assignment.mode >= 0 && assignment.mode < 5)
      texts.function += ", " + Narrow(RemoteKeyModeNames[assignment.mode]);
  }
  return texts;
}

// Rows that can't be found or described are left out of the menu. The row number inside each id is
// what AssignmentFromMenuId later takes out again.
void BuildKeyAssignMenu(CPopupMenu& menu, IKvGroups& groups, IKvParams& set, bool encoder) {
  menu.AppendItem(kAssignUnassigned, "Unassigned");
  menu.AppendSeparator();
  u32 row = 0;
  SParamDesc desc;
  if (encoder) {
    for (u32 id : {kDimLevel, kTalkbackLevel})
      if (ReadRow(set, id, 0, &row, &desc)) AppendRow(menu, KM_MULTI, row, DescName(desc));
  } else if (ReadRow(set, kTalkbackActive, 0, &row, &desc)) {
    // Both entries lead to the same row; the mode in the top byte of the id is what differs.
    AppendRow(menu, KM_LATCH, row, DescName(desc) + ", " + Narrow(RemoteKeyModeNames[KM_LATCH]));
    AppendRow(menu, KM_RAW, row, DescName(desc) + ", " + Narrow(RemoteKeyModeNames[KM_RAW]));
  }
  static constexpr u32 kEncoderOwn[] = {kSpeakerLevel};
  static constexpr u32 kSwitchOwn[] = {kDimSpeakers, kMuteSpeakers, kReferenceLock, kDelayEnable,
                                       kSourcesSummed};
  for (int m = 0; m < kMonitors; ++m) {
    const SGroup* monitor = groups.FindGroupByNumber(GT_OUTPUTS, m);
    if (!monitor) continue;
    CPopupMenu& sub = menu.AppendSubMenu(Narrow(monitor->name));
    // Looks up the row under this monitor's number and offers it only if the set accepts the row's
    // own default value. It overwrites the shared row and desc on each call.
    const auto appendOwn = [&](u32 id) {
      if (ReadRow(set, id, static_cast<u32>(m), &row, &desc) &&
          set.CheckValue(row, desc.defaultValue, 0) == KV_OK)
        AppendRow(sub, KM_MULTI, row, DescName(desc));
    };
    if (encoder)
      for (u32 id : kEncoderOwn) appendOwn(id);
    else
      for (u32 id : kSwitchOwn) appendOwn(id);
    sub.AppendSeparator();
    AppendGroupMenu(sub, "Sources", groups, set, groups.FindGroupByNumber(GT_SOURCES, m), encoder, false);
    if (encoder) continue;
    AppendGroupMenu(sub, "Outputs", groups, set, monitor, encoder, true);
    AppendGroupMenu(sub, "Fold down", groups, set, groups.FindGroupByNumber(GT_FOLD_DOWN, m), encoder, false);
  }
}

SKeyAssign AssignmentFromMenuId(u32 id, SKeyAssign base) {
  // Reverses AssignMenuId: mode 2 and row 100 give 0x02000066, whose low part 102 less 2 is row
  // 100 again. The offset keeps row 0 at 2, clear of the id for "Unassigned". A row must stay at
  // or below 0xFFFFFD, or adding 2 would spill into the mode byte.
  base.mode = static_cast<int>(id >> 24);
  base.hold = 0;
  base.row = id < 2 ? -1 : static_cast<int>(id & 0xFFFFFF) - 2;
  return base;
}
