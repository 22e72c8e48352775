// The routing-presets dialog's assignment menus: output and input channels for the rows of the
// output list (with "the next channels" of the row above's type), and the source sets' names,
// priorities and triggers. Channels are grouped by type in submenus; every choice is written
// straight to the unit.

#include <algorithm>
#include <map>

#include "app/devices/RoutingPreset.h"
#include "app/devices/RoutingPresetRows.h"

using namespace rtpre;
using namespace rtpre_detail;

namespace {

// The channel items of one group, by type value, appended to the parent in type order under the
// type's value name. Types from kTypeMenus on have no submenu; their channels are not offered.
struct STypeMenus {
  std::map<int, CPopupMenu> byType;
  void Add(int type, u32 id, const std::string& text, unsigned flags) {
    // Channels of a negative type, or of type 58 and up, are dropped here without a report to the
    // caller, so code that also keeps its own list of offered channels has to apply the same
    // limit.
    if (type < 0 || type >= static_cast<int>(kTypeMenus)) return;
    byType[type].AppendItem(id, text, flags);
  }
  // Each group's menu is moved out into the parent, so one STypeMenus can be appended once; a
  // second call would find nothing usable left.
  void AppendTo(CPopupMenu& parent, const SParamDesc& typeList) {
    for (auto& [type, menu] : byType) {
      if (menu.Empty()) continue;
      std::string name;
      ValueName(typeList, type, &name);
      parent.AppendSubMenu(name) = std::move(menu);
    }
  }
};

}  // namespace

// The command ranges adjoin: 7..2054 for type 1, 2055..4102 for type 2, then 65536 ids from 4103
// for ports. Selections count from 1, so id 2055 (channel 0) gives type 2, bank 0, selection 1.
// When the id is not a trigger command, the trigger is left as it was.
bool CRoutingPreset::DecodeTriggerCommand(u32 id, STrigger* trigger) {
  if (id == ID_TRIGGER_OFF) {
    *trigger = STrigger{0, 0, 1};
  } else if (id >= ID_TRIGGER_TARN && id < ID_TRIGGER_TARN + kChannels) {
    *trigger = STrigger{1, 0, static_cast<int>(id - ID_TRIGGER_TARN) + 1};
  } else if (id >= ID_TRIGGER_CHANNEL && id < ID_TRIGGER_CHANNEL + kChannels) {
    *trigger = STrigger{2, 0, static_cast<int>(id - ID_TRIGGER_CHANNEL) + 1};
  } else if (id >= ID_TRIGGER_PORT && id - ID_TRIGGER_PORT < 0x10000u) {
    // Ports 1..9 go by selection alone; from 10 on, eight to a bank.
    const int n = static_cast<int>(id - ID_TRIGGER_PORT) + 1;
    // Entry 8 gives n = 9 and stays in bank 0 with selection 9. Entry 9 gives n = 10, bank 1,
    // selection 1; entry 16 gives bank 1, selection 8; entry 17 opens bank 2 at selection 1.
    // BuildSourceSetMenu inverts this to find the ticked port, so both must change together.
    if (n <= 9)
      *trigger = STrigger{3, 0, n};
    else
      *trigger = STrigger{3, (n - 10) / 8 + 1, ((n - 2) % 8) + 1};
  } else {
    return false;
  }
  return true;
}

// ---- the output list's menu ----

CRoutingPreset::SOutputsMenu CRoutingPreset::BuildOutputsMenu(int row, int column) {
  // Returned with valid still false when there is no unit or preset, or the cell takes no
  // assignment; RunOutputsCommand and the context menu handler both stop on that.
  SOutputsMenu m;
  IKvParams* params = GetSelectedUnit();
  const int preset = GetSelectedPreset();
  if (row < 0 || row >= static_cast<int>(kRows) || !params || preset < 0 || column < 1 || column > 5)
    return m;
  const u32 p = static_cast<u32>(preset);
  const u32 o = static_cast<u32>(row);
  const bool output = column == 1;
  m.targetId = output ? kOutput : kInput;
  // Column 1 is the output, columns 2 to 5 are source sets 0 to 3, each a block of 256 rows. For
  // preset 2, column 3, row 5 the input key is 2 * 1024 + 1 * 256 + 5 = 2309.
  m.key = output ? p * kRows + o : p * 4 * kRows + static_cast<u32>(column - 2) * kRows + o;
  m.row = row;
  m.valid = true;
  const unsigned current = ToUnsigned(ReadValue(params, m.targetId, m.key));
  // Row 0 has no row above: key - 1 would there belong to another set or preset. Stored values are
  // channel + 1, so 0 stands for an empty row here and in the comparisons below.
  const unsigned previous = o > 0 ? ToUnsigned(ReadValue(params, m.targetId, m.key - 1)) : 0;

  // The scans are kept between calls; dropping them first makes the menu show the unit's channels
  // as they are now.
  ForgetScans();
  SChannelScan& scan = Scan(params, output);
  STypeMenus menus;
  bool previousFound = false;
  int previousType = 0;
  struct SOffered {
    unsigned channel;
    int type;
    bool locked;
  };
  std::vector<SOffered> offered;
  for (unsigned c = 0; c < kChannels; ++c) {
    const SChannelScan::SChannel& ch = scan.channels[c];
    if (!ch.hasRow || !ch.available || !ch.accepted) continue;
    // STypeMenus would leave these types out anyway, but they must also stay out of the offered
    // list, or "the next channels" could assign a channel that the submenus don't show.
    if (ch.type < 0 || ch.type >= static_cast<int>(kTypeMenus)) continue;
    bool locked = false;
    u32 route = 0;
    // A lock is looked up for outputs alone. A locked output stays visible but grayed, and is
    // passed over when the following channels are collected; it can still serve as the row above's
    // channel.
    if (output && FindRow(params, kOutputRoute, c, &route))
      locked = params->GetLockOwner(static_cast<int>(route)) != 0;
    unsigned flags = current == c + 1 ? unsigned{MENU_CHECKED} : 0u;
    if (locked) flags |= MENU_GRAYED;
    menus.Add(ch.type, ID_OUT_CHANNEL + c, ChannelText(params, c, output, true), flags);
    if (c + 1 == previous) {
      previousFound = true;
      previousType = ch.type;
    }
    offered.push_back({c, ch.type, locked});
  }
  // The channels after the row above's channel, of its type; none when that channel is not offered.
  std::vector<unsigned> following;
  // The scan ran in channel order, so the result is ascending. With a stored 5 above (channel 4),
  // the candidates start at channel 5, since 5 + 1 > 5.
  if (previous > 0 && previousFound)
    for (const SOffered& f : offered)
      if (f.channel + 1 > previous && f.type == previousType && !f.locked) following.push_back(f.channel);

  const int count = static_cast<int>(ToUnsigned(ReadValue(params, kChannelCount, p)));
  // Counts this row too: with 8 channels, row 5 leaves 3 rows (5, 6 and 7). It goes to zero or
  // below for rows past the preset's channel count, hence the clamp before the list is cut.
  m.rowsLeft = count - row;
  m.following = following;
  if (m.following.size() > static_cast<std::size_t>(std::max(m.rowsLeft, 0)))
    m.following.resize(static_cast<std::size_t>(std::max(m.rowsLeft, 0)));
  if (!following.empty()) {
    if (row < count) m.menu.AppendItem(ID_OUT_NEXT, ChannelText(params, following.front(), output, true));
    // A single following channel is already covered by the item above, so the plural one needs at
    // least two.
    if (m.following.size() > 1) {
      std::string typeName;
      if (scan.listExists) ValueName(scan.listDesc, previousType, &typeName);
      m.menu.AppendItem(ID_OUT_NEXT_N, Format("Add next %d available %s channels",
                                              static_cast<int>(m.following.size()), typeName.c_str()));
    }
    m.menu.AppendSeparator();
  }
  bool removeItems = false;
  if (current > 0) {
    m.menu.AppendItem(ID_OUT_REMOVE, "Remove selected");
    removeItems = true;
  }
  if (m.rowsLeft > 1) {
    m.menu.AppendItem(ID_OUT_REMOVE_BELOW, "Remove selected and all below");
    removeItems = true;
  }
  if (removeItems) m.menu.AppendSeparator();
  menus.AppendTo(m.menu, scan.listDesc);
  return m;
}

// Writes to the row and key stored in the menu, not to the current selection, while the unit is
// looked up anew. The caller therefore has to make sure that the unit and preset haven't changed
// since the menu was built. Id 0 means nothing was chosen.
void CRoutingPreset::RunOutputsCommand(const SOutputsMenu& menu, u32 id) {
  IKvParams* params = GetSelectedUnit();
  if (!params || !menu.valid || id == 0) return;
  // The last row of this preset's output or input block. For key 2309 at row 5 it is 2309 + 250 =
  // 2559, still in the same source set; one key further would clear another block.
  const u32 last = menu.key + (kRows - 1 - static_cast<u32>(menu.row));
  switch (id) {
    case ID_OUT_NEXT:
      if (!menu.following.empty())
        WriteRow(params, menu.targetId, menu.key, static_cast<float>(menu.following.front() + 1));
      break;
    case ID_OUT_NEXT_N:
      // Consecutive channels of the list go to consecutive rows from the clicked one. The list was
      // cut to the rows left, so the run ends within the preset's channel count.
      for (std::size_t k = 0; k < menu.following.size(); ++k)
        WriteRow(params, menu.targetId, menu.key + static_cast<u32>(k),
                 static_cast<float>(menu.following[k] + 1));
      break;
    case ID_OUT_REMOVE:
      WriteRow(params, menu.targetId, menu.key, 0.0f);
      break;
    case ID_OUT_REMOVE_BELOW:
      // Runs to the end of the 256-row block, beyond the preset's channel count, so no assignment
      // remains in the rows that a larger count would bring in.
      for (u32 key = menu.key; key <= last; ++key) WriteRow(params, menu.targetId, key, 0.0f);
      break;
    default:
      // Undoes the menu's offset and adds 1 for the stored form: id 5 writes 1 for channel 0, id
      // 2052 writes 2048 for channel 2047.
      if (id >= ID_OUT_CHANNEL && id < ID_OUT_CHANNEL + kChannels)
        WriteRow(params, menu.targetId, menu.key, static_cast<float>(id - ID_OUT_CHANNEL + 1));
      break;
  }
}

void CRoutingPreset::OnOutputsContextMenu(int row, int column) {
  GuardHandler([&] {
    if (!m_ui) return;
    const SOutputsMenu menu = BuildOutputsMenu(row, column);
    if (!menu.valid || menu.menu.Empty()) return;
    // The serial number is kept rather than the parameter set pointer, because the selection or
    // the unit can change while the menu is open.
    const std::wstring unit = SelectedSerial();
    const int preset = GetSelectedPreset();
    const u32 id = m_ui->TrackPopupMenu(menu.menu);
    // The menu's rows are those of the unit and preset it was opened for, while they are shown.
    if (SelectedSerial() != unit || GetSelectedPreset() != preset) return;
    RunOutputsCommand(menu, id);
  });
}

// ---- the source-set list's menu ----

CPopupMenu CRoutingPreset::BuildSourceSetMenu(int row, int column) {
  CPopupMenu menu;
  IKvParams* params = GetSelectedUnit();
  const int preset = GetSelectedPreset();
  // Row 0 is the set's name, row 1 its priority and rows 2 to 5 its four triggers; columns 2 to 5
  // are the four sets.
  if (row < 0 || row > 5 || !params || preset < 0 || column < 2 || column > 5) return menu;
  const u32 p = static_cast<u32>(preset);
  const u32 s = static_cast<u32>(column - 2);
  if (row == 0) {
    menu.AppendItem(ID_SET_NAME, Format("Source Set %d Name", column - 1));
    return menu;
  }
  if (row == 1) {
    const unsigned priority = ToUnsigned(ReadValue(params, kPriority, p * 4 + s));
    // Priorities 1..4 get ids 2..5, and RunSourceSetCommand gets the value back as id - 1.
    for (u32 i = 1; i <= 4; ++i)
      menu.AppendItem(ID_SET_PRIORITY + i - 1, Format("%u", i), priority == i ? unsigned{MENU_CHECKED} : 0u);
    return menu;
  }
  // Four triggers to a set and sixteen to a preset: preset 1, column 4, row 3 gives 16 + 8 + 1 =
  // 25.
  const u32 key = p * 16 + s * 4 + static_cast<u32>(row - 2);
  u32 typeRow = 0;
  SParamDesc typeDesc;
  if (!FindRow(params, kTriggerType, key, &typeRow) || params->GetParamDesc(typeRow, &typeDesc) != KV_OK)
    return menu;
  const int type = ToInt(ReadValue(params, kTriggerType, key));
  const int bank = ToInt(ReadValue(params, kTriggerBank, key));
  const int selection = ToInt(ReadValue(params, kTriggerSelect, key));
  u32 bankRow = 0, selectRow = 0, tarnRow = 0, portRow = 0;
  const bool triggerRows =
      FindRow(params, kTriggerBank, key, &bankRow) && FindRow(params, kTriggerSelect, key, &selectRow);
  ForgetScans();
  SChannelScan& inputs = Scan(params, false);
  const bool channels = triggerRows && inputs.listExists;
  // A unit without the list of allowed trigger inputs offers no type-1 triggers.
  const bool tarn = FindRow(params, kTarnValid, 0, &tarnRow);
  SParamDesc portDesc;
  // Ports depend on the channel list and on the allowed-inputs row as well as on their own row, so
  // a unit without either of those offers no port submenu.
  const bool ports = channels && tarn && FindRow(params, kTriggerPorts, 0, &portRow) &&
                     params->GetParamDesc(portRow, &portDesc) == KV_OK;

  auto channelMenu = [&](int triggerType, u32 idBase, bool onlyTarn) {
    STypeMenus menus;
    for (unsigned c = 0; c < kChannels; ++c) {
      const SChannelScan::SChannel& ch = inputs.channels[c];
      if (!ch.hasRow || !ch.available || !ch.accepted) continue;
      // The unit is asked with the channel number counted from 0, whereas the selection stored in
      // a trigger is one higher.
      if (onlyTarn && params->CheckValue(tarnRow, static_cast<float>(c), 0) != KV_OK) continue;
      // Bank 0 is required because channel triggers are written with that bank.
      const bool ticked = type == triggerType && bank == 0 && selection == static_cast<int>(c) + 1;
      menus.Add(ch.type, idBase + c, ChannelText(params, c, false, true),
                ticked ? unsigned{MENU_CHECKED} : 0u);
    }
    return menus;
  };
  // The unit's own maximum decides how many trigger types appear, and a type whose submenu would
  // be empty is left out.
  for (int t = 0; t <= 3 && static_cast<double>(t) <= static_cast<double>(typeDesc.max); ++t) {
    std::string name;
    ValueName(typeDesc, t, &name);
    if (t == 0) {
      menu.AppendItem(ID_TRIGGER_OFF, name);
    } else if ((t == 1 && channels && tarn) || (t == 2 && channels)) {
      STypeMenus menus = channelMenu(t, t == 1 ? ID_TRIGGER_TARN : ID_TRIGGER_CHANNEL, t == 1);
      CPopupMenu sub;
      menus.AppendTo(sub, inputs.listDesc);
      if (!sub.Empty()) menu.AppendSubMenu(name) = std::move(sub);
    } else if (t == 3 && ports) {
      CPopupMenu sub;
      // The reverse of the port decoding: bank 1, selection 1 is entry 9, and bank 0, selection 9
      // is entry 8. A selection of 0 in bank 0 gives -1, which ticks nothing.
      const int current = bank == 0 ? selection - 1 : bank * 8 + selection;
      // The upper bound matches the range DecodeTriggerCommand accepts, so each port offered can
      // be decoded again.
      for (int e = 0; static_cast<double>(e) <= static_cast<double>(portDesc.max) && e < 0x10000; ++e) {
        if (params->CheckValue(portRow, static_cast<float>(e), 0) != KV_OK) continue;
        std::string port;
        ValueName(portDesc, e, &port);
        sub.AppendItem(ID_TRIGGER_PORT + static_cast<u32>(e), port,
                       type == 3 && e == current ? unsigned{MENU_CHECKED} : 0u);
      }
      if (!sub.Empty()) menu.AppendSubMenu(name) = std::move(sub);
    }
  }
  return menu;
}

void CRoutingPreset::RunSourceSetCommand(int row, int column, u32 id) {
  IKvParams* params = GetSelectedUnit();
  const int preset = GetSelectedPreset();
  if (id == 0 || row < 0 || row > 5 || !params || preset < 0 || column < 2 || column > 5) return;
  const u32 p = static_cast<u32>(preset);
  const u32 s = static_cast<u32>(column - 2);
  if (row == 0) {
    // Opens an edit in the list instead of writing; the name reaches the unit when that edit ends.
    if (id == ID_SET_NAME) BeginSetNameEdit(column);
  } else if (row == 1) {
    if (id >= ID_SET_PRIORITY && id < ID_SET_PRIORITY + 4)
      WriteRow(params, kPriority, p * 4 + s, static_cast<float>(id - 1));
  } else {
    STrigger trigger;
    if (DecodeTriggerCommand(id, &trigger))
      WriteTrigger(params, p * 16 + s * 4 + static_cast<u32>(row - 2), trigger);
  }
}

void CRoutingPreset::OnSourceSetContextMenu(int row, int column) {
  GuardHandler([&] {
    if (!m_ui) return;
    const CPopupMenu menu = BuildSourceSetMenu(row, column);
    if (menu.Empty()) return;
    const std::wstring unit = SelectedSerial();
    const int preset = GetSelectedPreset();
    const u32 id = m_ui->TrackPopupMenu(menu);
    // As the output list's menu: only for the unit and preset it was opened for.
    if (SelectedSerial() != unit || GetSelectedPreset() != preset) return;
    RunSourceSetCommand(row, column, id);
  });
}
