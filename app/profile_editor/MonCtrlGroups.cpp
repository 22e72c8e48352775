// The groups page's rules: unit selection, monitor switch, the group tree and its menu, and the
// page's reactions to the model and the units.

#include "app/profile_editor/MonCtrlGroups.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "DevInfo.h"
#include "IKvGroups.h"
#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "UnitRecord.h"
#include "app/inventory/SockCont.h"
#include "app/profile_editor/MonitorRows.h"
#include "shared/Conversions.h"
#include "shared/UnitTables.h"

namespace {

// The unit parameters that make up the text of a unit's entry in the combo. OnUnitParChanged
// refills the combo when one of them changes.
constexpr u32 kRowUnitSerial = 0x1000020;
constexpr u32 kRowUnitName = 0x1000028;
constexpr u32 kRowUnitId = 0x1000038;

// The format must hold exactly one %s. Text beyond 255 characters is cut off.
std::string Printf(const char* format, const std::string& a) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a.c_str());
  return buffer;
}

// Whether the unit type can be a profile's main unit: any the unit table holds but the compact
// converters, which serve as remotes only.
bool IsProfileUnitType(const std::wstring& type) {
  return FindUnitType(type) >= 0 && !IsCompactConverter(type);
}

// BuildTree asks with ROLE_SOURCES plus 0 to 3, in the order sources, outputs, fold down, meters,
// so the default stands for the last of them.
const char* PartLabel(unsigned role) {
  switch (role) {
    case ROLE_SOURCES:
      return "Sources";
    case ROLE_OUTPUTS:
      return "Outputs";
    case ROLE_FOLD_DOWN:
      return "Fold down";
    default:
      return "Meters";
  }
}

}  // namespace

// The monitor parameters of profile 0 are fetched once and kept; without a group model or a
// profile manager they stay null, and the menus and commands then do nothing. The page's link
// between tree and model is the table m_items, which gives each tree item its group id and role.
// Handlers look items up there, change the model, and let the notifications below bring the tree
// up to date.
CMonCtrlGroups::CMonCtrlGroups(IMonCtrlSheet* sheet, IKvGroups* groups, IKvProfMan* profileManager,
                               SMonCtrlEnv env)
    : m_sheet(sheet), m_groups(groups), m_profileManager(profileManager), m_env(std::move(env)) {
  if (groups && profileManager) m_monitorParams = profileManager->GetMonitorParams(0);
}

// Detaches from a window that is still there, so that its tree and list do not call back into a
// destroyed page. After an earlier OnDestroy this finds no window and has nothing left to undo.
CMonCtrlGroups::~CMonCtrlGroups() {
  OnDestroy();
}

const std::map<int, double>& CMonCtrlGroups::TreeWidths() {
  static const std::map<int, double> widths{{0, 0.45}, {1, 0.3}, {2, 0.25}};
  return widths;
}

// Shares of the list's width by column. The four columns that OnInitDialog makes take 0.25, 0.35,
// 0.25 and 0.15, which add up to the whole width.
const std::map<int, double>& CMonCtrlGroups::ListWidths() {
  static const std::map<int, double> widths{{0, 0.25}, {1, 0.35}, {2, 0.25}, {3, 0.15}, {4, 0.3}, {5, 0.2},
                                            {6, 0.2},  {7, 0.3},  {8, 0.2},  {9, 0.2},  {10, 0.2}};
  return widths;
}

std::string CMonCtrlGroups::ToText(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

// Asked for anew in each handler, since the window comes and goes; null means that there is none.
IColumnTree* CMonCtrlGroups::Tree() const {
  return m_window ? m_window->GetTree() : nullptr;
}
IDialogUi* CMonCtrlGroups::Ui() const {
  return m_window ? m_window->GetUi() : nullptr;
}

// ---- the window ------------------------------------------------------------------------------------

bool CMonCtrlGroups::OnInitDialog(IGroupsPageWindow* window) {
  m_window = window;
  m_items.assign(kMaxItems, SGroupTreeItem{});
  GuardHandler([&] {
    if (IColumnTree* tree = Tree()) {
      tree->SetEvents(this);
      tree->InsertColumn(0, "Groups");
      tree->InsertColumn(1, "Mode");
      tree->InsertColumn(2, "EuCon");
    }
    if (IReportList* list = window ? window->GetChannelList() : nullptr) {
      m_channelList.Attach(list, this);
      // The rows stand for the elements of a group in their order, so a click on a header must not
      // sort them.
      m_channelList.SetHeaderSorting(false);
      static const char* const kColumns[] = {"Role", "Channel", "Label", "Trim (dB)"};
      for (int c = 0; c < 4; ++c) list->InsertColumn(c, kColumns[c], 60);
      // Just the label and the trim can be edited in place; role and channel are not typed.
      m_channelList.SetColumnEditable(2, true);
      m_channelList.SetColumnEditable(3, true);
    }
    Layout();
    FillUnitCombo();
    BuildTree();
    FillChannelList();
    if (m_window && m_profileManager)
      m_window->SetCheck(IDC_GROUPS_ENABLE_MONITOR, m_profileManager->IsMonitorActive(0));
    if (IColumnTree* tree = Tree())
      if (const TreeItem first = tree->GetChildItem(0)) tree->EnsureVisible(first);
    // The sheet's other page learns of the unit that the fill above selected; without a selected
    // unit it is not called.
    if (SDevInfo* device = SelectedDevice(); device && m_sheet) m_sheet->UpdateSelvaPage(device);
  });
  return true;
}

// The tree's events are cut while the window pointer is still set, because Tree() goes through it.
// The emptied table also tells OnGroupChanged and the menu code that there is nothing to work on.
void CMonCtrlGroups::OnDestroy() {
  if (IColumnTree* tree = Tree()) tree->SetEvents(nullptr);
  m_channelList.Attach(nullptr, nullptr);
  m_window = nullptr;
  m_items.clear();
}

void CMonCtrlGroups::Layout() {
  GuardHandler([&] {
    if (IColumnTree* tree = Tree()) {
      const int width = tree->GetClientWidth();
      const int columns = tree->GetColumnCount();
      for (int c = 0; c < columns; ++c) {
        // The last column is given -2 in place of its share. The others take their part of the
        // client width: at 400 pixels the first two get 180 and 120.
        if (c == columns - 1) {
          tree->SetColumnWidth(c, -2);
          continue;
        }
        const auto it = TreeWidths().find(c);
        tree->SetColumnWidth(c, static_cast<int>(width * (it == TreeWidths().end() ? 0.0 : it->second)));
      }
    }
    if (IReportList* list = m_channelList.List()) {
      const int width = list->GetClientRect().Width();
      for (int c = 0; c < list->GetColumnCount(); ++c) {
        // Columns from the eleventh on would all take the share of column 10.
        const auto it = ListWidths().find(c < 11 ? c : 10);
        list->SetColumnWidth(c, static_cast<int>(width * (it == ListWidths().end() ? 0.0 : it->second)));
      }
      // An open cell editor lies over its cell, so it is placed again once the columns have their
      // new widths.
      m_channelList.PositionEditor();
    }
  });
}

// Return and Escape end an open edit, first one in the channel list, else a rename in the tree.
// With neither open the result is false and the key keeps its usual effect in the sheet.
bool CMonCtrlGroups::PreTranslateKey(bool isReturn, bool isEscape) {
  if (!isReturn && !isEscape) return false;
  bool handled = false;
  GuardHandler([&] {
    if (m_channelList.IsEditing()) {
      // The two calls take opposite flags: EndEdit is told whether to commit, EndLabelEdit below
      // whether to cancel. Return therefore passes true here and false there.
      m_channelList.EndEdit(isReturn);
      handled = true;
    } else if (IColumnTree* tree = Tree(); tree && tree->IsEditingLabel()) {
      tree->EndLabelEdit(isEscape);
      handled = true;
    }
  });
  return handled;
}

// ---- units -------------------------------------------------------------------------------------------

IKvParams* CMonCtrlGroups::ParamsOf(const SDevInfo* device) const {
  if (!device) return nullptr;
  SUnitRecord* record = m_env.unitRecordOf ? m_env.unitRecordOf(device) : UnitRecordOfDevice(device);
  return record ? record->params : nullptr;
}

// The status has to equal US_READY, not just contain it: a unit with any further flag set is not
// ready.
bool CMonCtrlGroups::IsReady(const SDevInfo* device) const {
  if (!device) return false;
  SUnitRecord* record = m_env.unitRecordOf ? m_env.unitRecordOf(device) : UnitRecordOfDevice(device);
  return record && record->statusFlags == US_READY;
}

// The combo entry's data is the device's index in the inventory, not the entry's position, since
// unsuitable devices are not listed. With device 0 left out, entry 0 carries index 1.
SDevInfo* CMonCtrlGroups::SelectedDevice() const {
  if (!m_window || !m_env.inventory) return nullptr;
  const int sel = m_window->ComboGetSelection();
  if (sel < 0) return nullptr;
  return m_env.inventory->GetDevice(static_cast<unsigned>(m_window->ComboGetData(sel)));
}

// Stricter than SelectedDevice: the unit must also be connected and have parameters. Use this one
// where the unit is worked with, and SelectedDevice where its entry is enough.
SDevInfo* CMonCtrlGroups::SelectedUnit() const {
  SDevInfo* device = SelectedDevice();
  return device && device->connected && ParamsOf(device) ? device : nullptr;
}

// An empty serial finds nothing, so a profile without a unit does not match a device that has no
// serial yet.
SDevInfo* CMonCtrlGroups::ConnectedUnit(const std::wstring& serial) const {
  if (!m_env.inventory || serial.empty()) return nullptr;
  const int count = m_env.inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* device = m_env.inventory->GetDevice(static_cast<unsigned>(i));
    if (device && device->serial == serial && device->connected && ParamsOf(device)) return device;
  }
  return nullptr;
}

// Rebuilds the combo from the inventory and selects the profile's unit. It runs after each change
// that can touch an entry's text, its presence or its readiness, so it starts from an empty combo
// and keeps nothing of the old selection.
void CMonCtrlGroups::FillUnitCombo() {
  if (!m_env.inventory || !m_groups || !m_window) return;
  GuardHandler([&] {
    m_window->ComboReset();
    int sel = -1, entries = 0;
    bool enable = false;
    const std::wstring profileUnit = m_groups->GetProfileUnitName();
    const int count = m_env.inventory->GetDeviceCount();
    for (int i = 0; i < count; ++i) {
      SDevInfo* device = m_env.inventory->GetDevice(static_cast<unsigned>(i));
      // Disconnected devices and types that cannot lead a profile get no entry, which is why
      // entries are counted apart from the device index.
      if (!device || !device->connected || !IsProfileUnitType(device->typeName)) continue;
      const bool ready = IsReady(device);
      char buffer[512];
      std::snprintf(buffer, sizeof buffer, "%s, ID: %u, SN: %s%s", ToText(device->name).c_str(),
                    static_cast<unsigned>(device->unitId), ToText(device->serial).c_str(),
                    ready ? "" : ", Disabled");
      m_window->ComboAdd(buffer, static_cast<u64>(i));
      // The name that the model gives for the profile's unit is compared with the device's serial.
      // The controls are usable just when that unit is listed and ready.
      if (device->serial == profileUnit) {
        sel = entries;
        enable = ready;
      }
      ++entries;
    }
    m_window->EnableControl(IDC_GROUPS_TREE, enable);
    m_window->EnableControl(IDC_GROUPS_ENABLE_MONITOR, enable);
    m_window->EnableControl(IDC_GROUPS_CHANNELS, enable);
    // If the profile's unit is not listed, no entry is selected and the tree, the switch and the
    // channel list stay disabled.
    if (sel >= 0) m_window->ComboSetSelection(sel);
  });
}

void CMonCtrlGroups::OnUnitSelChange() {
  if (!m_groups || !m_env.inventory) return;
  GuardHandler([&] {
    SDevInfo* device = SelectedDevice();
    if (!device || !IsReady(device)) return;  // a unit that is not ready is not taken
    const HRESULT hr = m_groups->SetProfileUnit(device->serial, false, -1);
    // HRESULT is signed, so it is cast before it is compared with the unsigned code. This result
    // means that the model refused the unit: the refill puts the selection back on the profile's
    // unit. Other results are not reported here.
    if (static_cast<u32>(hr) == 0x80000003u) {
      if (IDialogUi* ui = Ui())
        ui->MessageBox(
            L"Invalid unit selection\n\nThe selected unit is incompatible\nwith the current "
            L"profile.\n\nReturning to previous selection.",
            EPromptButtons::Ok, EPromptIcon::None);
      FillUnitCombo();
    }
  });
}

void CMonCtrlGroups::OnEnableMonitor() {
  if (!m_profileManager || !m_window) return;
  GuardHandler([&] {
    const bool on = m_window->GetCheck(IDC_GROUPS_ENABLE_MONITOR);
    // Taken once, so that the wait cursor is ended on the same object that began it.
    IDialogUi* ui = Ui();
    if (ui) ui->BeginWaitCursor();
    m_profileManager->SetMonitorActive(0, on, 0);
    if (ui) ui->EndWaitCursor();
  });
}

// The tree is not touched here: OnGroupChanged takes a group's items out when the model reports it
// with GE_REMOVED.
void CMonCtrlGroups::OnRemoveUnusedGroups() {
  if (m_groups) GuardHandler([&] { m_groups->RemoveUnusedGroups(); });
}

void CMonCtrlGroups::OnImportFromProfile() {
  if (m_sheet) GuardHandler([&] { m_sheet->OnImportFromProfile(); });
}

void CMonCtrlGroups::OnOpenDeviceList() {
  if (m_env.openDeviceList) GuardHandler([&] { m_env.openDeviceList(); });
}

// ---- the tree ----------------------------------------------------------------------------------------

void CMonCtrlGroups::ClearEntries() {
  for (SGroupTreeItem& entry : m_items) entry = SGroupTreeItem{};
}

const SGroupTreeItem* CMonCtrlGroups::EntryOf(TreeItem item) const {
  // Found by the table alone: an item kept across a model call or a menu's loop may be gone, and
  // the tree can tell nothing of a deleted item.
  if (!item) return nullptr;
  for (const SGroupTreeItem& entry : m_items)
    if (entry.item == item) return &entry;
  return nullptr;
}

// The role is part of the search because one group can have several items: an outputs group stands
// at the monitor's head and at its "Outputs" part, and a set can be a member in several places.
// Items whose group and role both agree are not told apart; the first in the table is returned.
TreeItem CMonCtrlGroups::FindItem(int groupId, unsigned role) const {
  for (const SGroupTreeItem& entry : m_items)
    if (entry.item && entry.groupId == groupId && entry.role == role) return entry.item;
  return 0;
}

// Describes an item by what it stands for, from the top level down, so that it can be found again
// after the tree was rebuilt. Set 7 as element 2 of outputs group 5 has the path {5, ROLE_HEAD},
// {5, ROLE_OUTPUTS}, {7, 2}.
std::vector<CMonCtrlGroups::SPathStep> CMonCtrlGroups::PathOf(TreeItem item) const {
  std::vector<SPathStep> path;
  IColumnTree* tree = Tree();
  for (; item && tree; item = tree->GetParentItem(item)) {
    const SGroupTreeItem* entry = EntryOf(item);
    if (!entry) return {};  // an item without an entry is found by nothing
    path.insert(path.begin(), SPathStep{entry->groupId, entry->role});
  }
  return path;
}

// Follows the path one level at a time, and each step must match in group and role. A member's
// role is its position, so a member that moved meanwhile is not found; the result is then 0 and
// the caller drops its command instead of acting on a neighbour.
TreeItem CMonCtrlGroups::FindPath(const std::vector<SPathStep>& path) const {
  IColumnTree* tree = Tree();
  if (!tree || path.empty()) return 0;
  TreeItem at = 0;
  for (const SPathStep& step : path) {
    TreeItem found = 0;
    for (TreeItem c = tree->GetChildItem(at); c && !found; c = tree->GetNextSiblingItem(c))
      if (const SGroupTreeItem* entry = EntryOf(c);
          entry && entry->groupId == step.groupId && entry->role == step.role)
        found = c;
    if (!found) return 0;
    at = found;
  }
  return at;
}

// Ends a rename with its typed text and returns the given item as the tree holds it afterwards.
// The path is taken first, since the new name goes to the model and the notifications may rebuild
// the item. Without an open rename the item comes back unchanged.
TreeItem CMonCtrlGroups::EndOpenRename(TreeItem item) {
  IColumnTree* tree = Tree();
  if (!tree || !tree->IsEditingLabel()) return item;
  const std::vector<SPathStep> path = PathOf(item);
  tree->EndLabelEdit(false);
  return item ? FindPath(path) : 0;
}

TreeItem CMonCtrlGroups::InsertTreeItem(TreeItem parent, const std::string& label, int groupId, unsigned role,
                                        bool renamable) {
  IColumnTree* tree = Tree();
  if (!tree) return 0;
  const TreeItem item = tree->InsertItem(parent, label);
  if (!item) return 0;
  // Items beyond the table are shown without an entry; no handler acts on them.
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    // Entries freed by DeleteTreeItem are used again, so the table does not fill up as parts are
    // rebuilt.
    if (m_items[i].item) continue;
    m_items[i] = SGroupTreeItem{item, groupId, role, renamable};
    // The item's data is its table position plus 1, so that 0 can mean "no entry": position 4 is
    // stored as 5.
    tree->SetItemData(item, static_cast<u64>(i) + 1);
    return item;
  }
  tree->SetItemData(item, 0);
  return item;
}

// Adds a part's member groups as its children. Elements of other kinds and members that the model
// no longer knows get no item.
void CMonCtrlGroups::InsertElementItems(TreeItem parent, const SGroup* group, unsigned role) {
  if (!group || !m_groups) return;
  for (u32 j = 0; j < group->count; ++j) {
    const SElement& element = group->elements[j];
    if (element.kind != EK_GROUP) continue;
    const SGroup* member = m_groups->GetGroup(static_cast<int>(element.ref), nullptr);
    if (!member) continue;
    // A monitor's sources take no output set and its outputs no input set.
    if (role == ROLE_SOURCES && member->type == GT_OUTPUT_SET) continue;
    if (role == ROLE_OUTPUTS && member->type == GT_INPUT_SET) continue;
    // The member's role is its element index within the parent, counted with the elements that
    // were skipped: if element 0 gets no item, the first child has role 1. RemoveElement and
    // MoveItem use this number as the position.
    const TreeItem child = InsertTreeItem(parent, ToText(member->name), member->id, j, true);
    RefreshTreeItem(child, member);
  }
}

// The model keeps a flat list of groups that share a monitor number. The first pass sorts them
// into one slot per monitor, the second makes the items from the slots. The item table is cleared
// together with the tree, or lookups would return entries of deleted items.
void CMonCtrlGroups::BuildTree() {
  if (!m_groups) return;
  IColumnTree* tree = Tree();
  if (!tree) return;
  GuardHandler([&] {
    tree->DeleteAllItems();
    ClearEntries();
    struct SSlot {
      int number = 16;                  // 16: free
      int parts[4] = {-1, -1, -1, -1};  // Sources, Outputs, Fold down, Meters
    };
    SSlot slots[16];
    int talkbackId = -1;
    int count = 0;
    SGroup* list = m_groups->GetGroupList(&count);
    for (int p = 0; list && p < count; ++p) {
      const SGroup& g = list[p];
      // The cast also catches negative numbers: -1 becomes a huge unsigned value and is skipped
      // like any number from 16 up.
      if (static_cast<unsigned>(g.number) >= 16) continue;
      if (g.type == GT_TALKBACK) {
        talkbackId = g.id;
        continue;
      }
      if (g.type <= 15) continue;
      // Looks first for the slot that already has this monitor's number, and takes a free one just
      // when there is none. Monitors thus appear in the order in which their first group stands in
      // the list.
      SSlot* slot = nullptr;
      for (SSlot& s : slots)
        if (s.number == g.number) {
          slot = &s;
          break;
        }
      if (!slot)
        for (SSlot& s : slots)
          if (s.number == 16) {
            s.number = g.number;
            slot = &s;
            break;
          }
      if (!slot) continue;  // all sixteen slots hold other monitors
      // Should two groups have the same type and number, the later one takes the place.
      switch (g.type) {
        case GT_SOURCES:
          slot->parts[0] = g.id;
          break;
        case GT_OUTPUTS:
          slot->parts[1] = g.id;
          break;
        case GT_FOLD_DOWN:
          slot->parts[2] = g.id;
          break;
        case GT_METERS:
          slot->parts[3] = g.id;
          break;
        default:
          break;
      }
    }
    // This item is there even when the model has no talkback group; it then carries id -1. It
    // cannot be renamed.
    InsertTreeItem(0, "Talkback", talkbackId, 0, false);
    for (const SSlot& slot : slots) {
      // The head is made with the first part that exists, so a slot whose groups are none of the
      // four kinds leaves no empty monitor in the tree. A monitor without an outputs group gets an
      // unnamed head with id -1.
      TreeItem head = 0;
      for (unsigned part = 0; part < 4; ++part) {
        const SGroup* group = slot.parts[part] >= 0 ? m_groups->GetGroup(slot.parts[part], nullptr) : nullptr;
        if (!group) continue;
        if (!head) {
          // The head carries the monitor's name, which is its outputs group's.
          const SGroup* outputs = slot.parts[1] >= 0 ? m_groups->GetGroup(slot.parts[1], nullptr) : nullptr;
          head = InsertTreeItem(0, outputs ? ToText(outputs->name) : std::string(),
                                outputs ? outputs->id : -1, ROLE_HEAD, true);
          if (outputs) RefreshTreeItem(head, outputs);
        }
        const unsigned role = ROLE_SOURCES + part;
        const TreeItem item = InsertTreeItem(head, PartLabel(role), group->id, role, false);
        RefreshTreeItem(item, group);
        InsertElementItems(item, group, role);
      }
    }
  });
}

// The text of a monitor's mode parameter, found by parameter id and monitor number. False covers
// each way of having no text: no parameters, no such row, no option texts or a value out of range.
bool CMonCtrlGroups::ModeText(u32 id, int number, std::string* text) const {
  if (!m_monitorParams || number < 0) return false;
  u32 row = 0;
  if (m_monitorParams->FindParam(id, static_cast<u32>(number), &row) != KV_OK) return false;
  SParamDesc desc;
  float value = 0.0f;
  if (m_monitorParams->GetParamDesc(row, &desc) != KV_OK || !desc.optionTexts) return false;
  if (m_monitorParams->GetValue(row, &value, nullptr) != KV_OK) return false;
  // The value becomes an array index next, so it has to lie between 0 and the parameter's maximum.
  // Written as a negation, the first test also turns away a NaN.
  if (!(value >= 0.0f) || value > desc.softMax) return false;
  *text = ToText(desc.optionTexts[static_cast<unsigned>(std::lround(value))]);
  return true;
}

// Fills the "Mode" and "EuCon" columns from the group's type and, for outputs, from where the item
// stands. The label in column 0 is not touched; OnGroupChanged renames items itself.
void CMonCtrlGroups::RefreshTreeItem(TreeItem item, const SGroup* group) {
  IColumnTree* tree = Tree();
  if (!tree || !item || !group) return;
  GuardHandler([&] {
    std::string text;
    switch (group->type) {
      case GT_SOURCES:
        // 16 and 48 are the values that RunGroupCommand sets for these two choices; any other
        // leaves the text as it is.
        if (group->option == 16) tree->SetItemText(item, 1, "Switched");
        if (group->option == 48) tree->SetItemText(item, 1, "Summed");
        break;
      case GT_OUTPUTS: {
        if (!m_monitorParams) break;
        // An outputs group shows up in three places. At the top level it is the monitor's head,
        // with monitor and EuCon mode; below a sources part it is a source and has no mode;
        // otherwise it is the "Outputs" part and shows the talkback mode.
        const TreeItem parent = tree->GetParentItem(item);
        if (parent) {
          const SGroupTreeItem* parentEntry = EntryOf(parent);
          const SGroup* parentGroup =
              parentEntry && m_groups ? m_groups->GetGroup(parentEntry->groupId, nullptr) : nullptr;
          if (parentGroup && parentGroup->type == GT_SOURCES) {
            // Another monitor's outputs used as a source.
            tree->SetItemText(item, 1, "");
            break;
          }
          tree->SetItemText(item, 1, ModeText(MP_TALKBACK_MODE, group->number, &text) ? text : "");
        } else {
          tree->SetItemText(item, 1, ModeText(MP_MONITOR_MODE, group->number, &text) ? text : "");
          text.clear();
          tree->SetItemText(item, 2, ModeText(MP_EUCON_MODE, group->number, &text) ? text : "");
        }
        break;
      }
      case GT_METERS:
        if (ModeText(MP_METER_MODE, group->number, &text)) tree->SetItemText(item, 1, text);
        break;
      case GT_INPUT_SET:
      case GT_OUTPUT_SET: {
        if (!m_groups) break;
        int formats = 0;
        const SGroupFormat* list = m_groups->GetFormatList(&formats);
        // A set shows the name of its input format. If no format has that id the column keeps its
        // text.
        for (int f = 0; list && f < formats; ++f)
          if (list[f].id == group->inFormat) {
            tree->SetItemText(item, 1, ToText(list[f].name));
            break;
          }
        break;
      }
      default:
        break;
    }
  });
}

// Removes an item with everything below it and frees the table entries. The children go one by
// one, because deleting just the parent would leave their entries pointing at items that no longer
// exist.
void CMonCtrlGroups::DeleteTreeItem(TreeItem item) {
  IColumnTree* tree = Tree();
  if (!tree || !item) return;
  std::vector<TreeItem> children;
  // The children are gathered before the first is deleted, since the walk needs the current item
  // to reach its next sibling.
  for (TreeItem c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) children.push_back(c);
  for (TreeItem c : children) DeleteTreeItem(c);
  const u64 data = tree->GetItemData(item);
  // The entry is cleared just when it still belongs to this item; a data value of 0, for an item
  // beyond the table, fails the test as well.
  if (data > 0 && data <= m_items.size() && m_items[data - 1].item == item)
    m_items[data - 1] = SGroupTreeItem{};
  tree->DeleteItem(item);
}

// ---- label editing -------------------------------------------------------------------------------

bool CMonCtrlGroups::OnTreeBeginLabelEdit(TreeItem item) {
  bool allow = false;
  GuardHandler([&] {
    const SGroupTreeItem* entry = EntryOf(item);
    // Monitors and member groups can be renamed. The parts and the talkback item have fixed labels
    // and refuse the edit.
    if (!entry || !entry->renamable) return;
    IColumnTree* tree = Tree();
    tree->SubclassEditLabel();
    tree->SetLabelEditText(tree->GetItemText(item, 0));
    allow = true;
  });
  return allow;
}

// A null text is a cancelled edit. True lets the tree keep the typed label; the model gets the
// same text as the group's new name.
bool CMonCtrlGroups::OnTreeEndLabelEdit(TreeItem item, const std::string* text) {
  // An emptied name is no name: the group keeps its own, as after a cancelled edit.
  if (!m_groups || !text || text->empty()) return false;
  bool accept = false;
  GuardHandler([&] {
    const SGroupTreeItem* entry = EntryOf(item);
    if (!entry || !entry->renamable) return;
    // Copied before the model is called, since the rename can come back as a notification that
    // changes the table this entry lives in. A head without an outputs group has id -1 and nothing
    // to rename.
    const int groupId = entry->groupId;
    if (groupId < 0) return;
    m_groups->SetGroupName(static_cast<unsigned>(groupId), CConversions::Utf8ToWideLenient(*text), false);
    accept = true;
  });
  return accept;
}

// ---- the group menu ------------------------------------------------------------------------------

void CMonCtrlGroups::AppendModePopup(CPopupMenu& menu, const std::string& title, u32 id, int number,
                                     u32 firstId) const {
  CPopupMenu& popup = menu.AppendSubMenu(title);
  if (!m_monitorParams || number < 0) return;
  u32 row = 0;
  if (m_monitorParams->FindParam(id, static_cast<u32>(number), &row) != KV_OK) return;
  SParamDesc desc;
  if (m_monitorParams->GetParamDesc(row, &desc) != KV_OK) return;
  float value = -1.0f;
  // If the value cannot be read it stays -1, which equals no entry, so nothing is checked.
  if (m_monitorParams->GetValue(row, &value, nullptr) != KV_OK) value = -1.0f;
  const long current = std::lround(value);
  // The maximum is a valid value itself: a maximum of 3 gives four entries, 0 to 3. Without option
  // texts the numbers stand in for them.
  for (long v = 0; v <= std::lround(desc.softMax); ++v) {
    const std::string text = desc.optionTexts ? ToText(desc.optionTexts[v]) : std::to_string(v);
    popup.AppendItem(firstId + static_cast<u32>(v), text, v == current ? MENU_CHECKED : 0u);
  }
}

// Lists the existing groups that can be added to a part. An entry's id carries the group's
// position in the model's list, not its group id; RunGroupCommand reads the list again and turns
// the position back into a group.
void CMonCtrlGroups::AppendExistingPopup(CPopupMenu& menu, const SGroup* part, bool sources) const {
  CPopupMenu popup;
  int count = 0;
  SGroup* list = m_groups->GetGroupList(&count);
  for (int p = 0; list && p < count; ++p) {
    const SGroup& g = list[p];
    if (g.type != (sources ? GT_INPUT_SET : GT_OUTPUT_SET)) continue;
    // An output set that the model would not accept in this part is shown grayed. Input sets are
    // offered without that question.
    const bool grayed = !sources && !m_groups->CanAddElement(g.id, EK_GROUP, 0, part, true);
    popup.AppendItem(ID_GROUP_ADD_EXISTING + static_cast<u32>(p), ToText(g.name), grayed ? MENU_GRAYED : 0u);
  }
  if (sources) {
    // A cue monitor may listen to the outputs of the ordinary monitors.
    float mode = 0.0f;
    u32 row = 0;
    // The part's own monitor must have mode 1 for this section, and each outputs group offered
    // must belong to a monitor with mode 0. A monitor whose mode cannot be read is left out.
    if (m_monitorParams->FindParam(MP_MONITOR_MODE, static_cast<u32>(part->number), &row) == KV_OK &&
        m_monitorParams->GetValue(row, &mode, nullptr) == KV_OK && std::lround(mode) == 1) {
      popup.AppendSeparator();
      for (int p = 0; list && p < count; ++p) {
        const SGroup& g = list[p];
        if (g.type != GT_OUTPUTS) continue;
        float other = -1.0f;
        if (m_monitorParams->FindParam(MP_MONITOR_MODE, static_cast<u32>(g.number), &row) != KV_OK ||
            m_monitorParams->GetValue(row, &other, nullptr) != KV_OK || std::lround(other) != 0)
          continue;
        popup.AppendItem(ID_GROUP_ADD_EXISTING + static_cast<u32>(p), ToText(g.name));
      }
    }
  }
  const std::string word = sources ? "source" : "set";
  // The entries are gathered in a menu of their own, because the submenu's grayed flag is given
  // when it is appended and depends on whether there are entries. They are moved into it
  // afterwards.
  const bool empty = popup.Empty();
  CPopupMenu& added = menu.AppendSubMenu(Printf("Add existing %s", word), empty ? MENU_GRAYED : 0u);
  added = std::move(popup);
}

// Bass management is offered for an output set in a monitor's "Outputs" part, so not for one below
// the meters, and just when its format has at least one subwoofer channel.
bool CMonCtrlGroups::OffersBassManagement(TreeItem item, const SGroup* set) const {
  if (set->type != GT_OUTPUT_SET) return false;
  if (const TreeItem parent = Tree()->GetParentItem(item)) {
    const SGroupTreeItem* parentEntry = EntryOf(parent);
    if (!parentEntry || parentEntry->role != ROLE_OUTPUTS) return false;
  }
  int formats = 0;
  const SGroupFormat* list = m_groups->GetFormatList(&formats);
  for (int f = 0; list && f < formats; ++f) {
    if (list[f].id != set->inFormat) continue;
    // The channel type is the code without its low byte: 0x601 shifted right by 8 is 6. A single
    // match is enough.
    for (int c = 0; list[f].layout && c < list[f].channelCount; ++c)
      if ((list[f].layout[c].code >> 8) == kSubwooferChannelType) return true;
    return false;
  }
  return false;
}

// Chooses the entries by group type and role. Roles below ROLE_HEAD are positions of members in
// their parent, ROLE_HEAD is the monitor itself, and those above are its parts, so the same
// outputs group gets three different menus. An empty menu means that none is opened, as for the
// talkback item.
CPopupMenu CMonCtrlGroups::BuildGroupMenu(TreeItem item) {
  CPopupMenu menu;
  if (!m_groups || !m_monitorParams || m_items.empty() || !Tree()) return menu;
  if (!item) {
    menu.AppendItem(ID_GROUP_ADD_MONITOR, "Add monitor");
    return menu;
  }
  const SGroupTreeItem* entry = EntryOf(item);
  if (!entry) return menu;
  const SGroup* group = m_groups->GetGroup(entry->groupId, nullptr);
  if (!group) return menu;
  const unsigned role = entry->role;
  auto moves = [&menu] {
    menu.AppendItem(ID_GROUP_MOVE_UP, "Move up");
    menu.AppendItem(ID_GROUP_MOVE_DOWN, "Move down");
    menu.AppendItem(ID_GROUP_MOVE_TOP, "Move to top");
    menu.AppendItem(ID_GROUP_MOVE_BOTTOM, "Move to bottom");
  };
  // The order of these branches matters little, as type and role keep them apart; what counts is
  // that each outputs branch names its role range.
  if (group->type == GT_OUTPUTS && role == ROLE_HEAD) {
    menu.AppendItem(ID_GROUP_ADD_MONITOR, "Add monitor");
    menu.AppendSeparator();
    menu.AppendItem(ID_GROUP_RENAME, "Rename");
    menu.AppendItem(ID_GROUP_REMOVE_MONITOR, "Remove monitor");
    menu.AppendSeparator();
    AppendModePopup(menu, "Set monitor mode", MP_MONITOR_MODE, group->number, ID_GROUP_MONITOR_MODE);
    AppendModePopup(menu, "Set EuCon mode", MP_EUCON_MODE, group->number, ID_GROUP_EUCON_MODE);
  } else if (group->type == GT_OUTPUTS && role < ROLE_HEAD) {
    menu.AppendItem(ID_GROUP_REMOVE_ELEMENT, "Remove set");
    menu.AppendSeparator();
    moves();
  } else if (group->type == GT_SOURCES && role > ROLE_HEAD) {
    menu.AppendItem(ID_GROUP_ADD_NEW, Printf("Add new %s", "source"));
    AppendExistingPopup(menu, group, true);
    menu.AppendSeparator();
    CPopupMenu& popup = menu.AppendSubMenu("Set source selection mode");
    popup.AppendItem(ID_GROUP_SWITCHED, "Switched");
    popup.AppendItem(ID_GROUP_SUMMED, "Summed");
  } else if ((group->type == GT_OUTPUTS || group->type == GT_METERS) && role > ROLE_HEAD) {
    menu.AppendItem(ID_GROUP_ADD_NEW, Printf("Add new %s", "set"));
    AppendExistingPopup(menu, group, false);
    menu.AppendSeparator();
    if (group->type == GT_OUTPUTS)
      AppendModePopup(menu, "Set talk back mode", MP_TALKBACK_MODE, group->number, ID_GROUP_TALKBACK_MODE);
    else
      AppendModePopup(menu, "Set meter mode", MP_METER_MODE, group->number, ID_GROUP_METER_MODE);
  } else if (group->type == GT_INPUT_SET || group->type == GT_OUTPUT_SET) {
    menu.AppendItem(ID_GROUP_RENAME, "Rename");
    menu.AppendItem(ID_GROUP_REMOVE_ELEMENT, "Remove set");
    menu.AppendSeparator();
    moves();
    menu.AppendSeparator();
    CPopupMenu& formats = menu.AppendSubMenu("Set group format");
    int count = 0;
    const SGroupFormat* list = m_groups->GetFormatList(&count);
    // The id is ID_GROUP_FORMAT plus the format's position in the list, at most 127. The format in
    // use is checked by the set's input format.
    for (int f = 0; list && f < count && f < 128; ++f)
      formats.AppendItem(ID_GROUP_FORMAT + static_cast<u32>(f), ToText(list[f].name),
                         list[f].id == group->inFormat ? MENU_CHECKED : 0u);
    if (OffersBassManagement(item, group)) {
      menu.AppendSeparator();
      menu.AppendItem(ID_GROUP_BASS_PRESET, "Bass management preset...");
      menu.AppendItem(ID_GROUP_REMOVE_BASS, "Remove bass management");
    }
  } else if (group->type == GT_FOLD_DOWN) {
    // Fold-down matrices share the id block of the "Add existing" entries, so the same branch of
    // RunGroupCommand adds them.
    CPopupMenu& popup = menu.AppendSubMenu(Printf("Add fold down %s", ""));
    int count = 0;
    SGroup* list = m_groups->GetGroupList(&count);
    for (int p = 0; list && p < count; ++p)
      if (list[p].type == GT_MATRIX)
        popup.AppendItem(ID_GROUP_ADD_EXISTING + static_cast<u32>(p), ToText(list[p].name));
  } else if (group->type == GT_MATRIX) {
    menu.AppendItem(ID_GROUP_REMOVE_ELEMENT, "Remove fold down");
  }
  return menu;
}

void CMonCtrlGroups::OnTreeRightClick(TreeItem item) {
  GuardHandler([&] {
    if (!m_groups || !m_monitorParams || m_items.empty()) return;
    IColumnTree* tree = Tree();
    if (!tree) return;
    // A right click ends an open rename with its typed text before the menu opens, as a click
    // elsewhere does; the name's change may rebuild the clicked item, which is found again.
    if (tree->IsEditingLabel()) {
      // Remembers whether an item was clicked at all: a click on empty space goes on with no item,
      // while a clicked item that went with the rename opens no menu.
      const TreeItem clicked = item;
      item = EndOpenRename(item);
      if (clicked && !item) return;
    }
    if (item) tree->SelectItem(item);
    OnGroupMenu(item);
  });
}

void CMonCtrlGroups::OnGroupMenu(TreeItem item) {
  GuardHandler([&] {
    const CPopupMenu menu = BuildGroupMenu(item);
    IDialogUi* ui = Ui();
    if (menu.Empty() || !ui) return;
    // The path is taken before the menu opens, while the handle is known to be good; afterwards it
    // could no longer be read from the item.
    const std::vector<SPathStep> path = PathOf(item);
    const u32 id = ui->TrackPopupMenu(menu);
    if (!id) return;
    // The menu's loop runs what waits meanwhile, and a model change may have rebuilt the item (a
    // new item may even have its handle): the command is for the item that stands for what was
    // clicked, found again, and for none when it went.
    if (item && !(item = FindPath(path))) return;
    RunGroupCommand(item, id);
  });
}

// Writes one mode of one monitor and does nothing when the parameter is missing. The tree's text
// is not set here: OnParChanged refreshes the items when the change is reported.
void CMonCtrlGroups::SetMode(u32 id, int number, int value) {
  if (!m_monitorParams || number < 0) return;
  u32 row = 0;
  if (m_monitorParams->FindParam(id, static_cast<u32>(number), &row) != KV_OK) return;
  m_monitorParams->SetValue(row, static_cast<float>(value), nullptr, 0, false, 0, 0, false, false);
}

// Appends a group to another as an element. Negative ids are dropped first, so the result of a
// failed AddGroup can be passed straight in.
void CMonCtrlGroups::AddGroupElement(int targetGroupId, unsigned targetRole, int addedGroupId) {
  if (targetGroupId < 0 || addedGroupId < 0) return;
  SElement element;
  element.kind = EK_GROUP;
  element.ref = static_cast<u32>(addedGroupId);
  const SDevInfo* unit = SelectedUnit();
  // The element carries the id of the selected unit, or 0 when no connected unit with parameters
  // is selected.
  element.unit = unit ? unit->unitId : 0;
  m_groups->AddElement(static_cast<unsigned>(targetGroupId), &element, false);
  // The model rebuilt the target's children meanwhile: its item is found again.
  if (const TreeItem item = FindItem(targetGroupId, targetRole); item && Tree()) Tree()->Expand(item);
}

// The outputs group comes first with the number -1, which leaves the choice to the model. The
// number it received is then given to the sources, meters and fold-down groups, and that shared
// number is what makes them one monitor in BuildTree.
void CMonCtrlGroups::AddMonitor() {
  const int id = m_groups->AddGroup(L"Monitor", GT_OUTPUTS, 0, 0, 32, -1, false);
  if (id < 0) return;
  const SGroup* monitor = m_groups->GetGroup(id, nullptr);
  if (!monitor) return;
  // The number is copied before more groups are added, so the later calls do not depend on the
  // pointer into the model.
  const int number = monitor->number;
  m_groups->AddGroup(L"Sources", GT_SOURCES, 0, 0, 16, number, false);
  m_groups->AddGroup(L"Meters", GT_METERS, 0, 0, 40, number, false);
  m_groups->AddGroup(L"Fold down", GT_FOLD_DOWN, 0, 0, 16, number, false);
  // The new monitor takes the first EuCon role no group's monitor holds yet.
  bool taken[6] = {};
  int count = 0;
  SGroup* list = m_groups->GetGroupList(&count);
  for (int p = 0; list && p < count; ++p) {
    u32 row = 0;
    float value = 0.0f;
    if (list[p].number < 0 ||
        m_monitorParams->FindParam(MP_EUCON_MODE, static_cast<u32>(list[p].number), &row) != KV_OK ||
        m_monitorParams->GetValue(row, &value, nullptr) != KV_OK)
      continue;
    const long v = std::lround(value);
    if (v >= 0 && v < 6) taken[v] = true;
  }
  int mode = 0;
  while (mode < 6 && taken[mode]) ++mode;
  // If 0, 1 and 3 are taken the new monitor gets 2; when all six are taken it gets 0.
  SetMode(MP_EUCON_MODE, number, mode < 6 ? mode : 0);
  BuildTree();
}

// Takes group ids and roles instead of tree items, because the move makes the model rebuild the
// children and their handles end there. The parent is therefore looked up both before and after
// the model call.
void CMonCtrlGroups::MoveItem(int groupId, unsigned role, int parentGroupId, unsigned parentRole, u32 id) {
  IColumnTree* tree = Tree();
  const TreeItem parent = FindItem(parentGroupId, parentRole);
  if (!tree || !parent || parentGroupId < 0) return;
  unsigned n = 0;
  for (TreeItem c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) ++n;
  // A member's role is its present position. Of four children, the one at 1 goes to 0 for up, 2
  // for down, 0 for top and 3 for bottom; at either end, a further step outward leaves the
  // position unchanged.
  unsigned pos = role;
  switch (id) {
    case ID_GROUP_MOVE_UP:
      if (pos != 0) --pos;
      break;
    case ID_GROUP_MOVE_DOWN:
      if (n > 0 && pos != n - 1) ++pos;
      break;
    case ID_GROUP_MOVE_TOP:
      pos = 0;
      break;
    default:
      pos = n > 0 ? n - 1 : 0;
      break;
  }
  m_groups->MoveElement(static_cast<unsigned>(parentGroupId), groupId, pos, false);
  // The children were rebuilt: select the moved group's item among the parent's new children.
  const TreeItem newParent = FindItem(parentGroupId, parentRole);
  if (!newParent) return;
  for (TreeItem c = tree->GetChildItem(newParent); c; c = tree->GetNextSiblingItem(c)) {
    const SGroupTreeItem* entry = EntryOf(c);
    if (entry && entry->groupId == groupId) {
      tree->SelectItem(c);
      break;
    }
  }
}

// Carries out a menu command on an item. Commands are told apart by ranges of ids, with the offset
// in the range as the argument. Each branch works from the copied ids, not from the entry, once it
// has called the model.
void CMonCtrlGroups::RunGroupCommand(TreeItem item, u32 id) {
  if (!m_groups || !m_monitorParams) return;
  GuardHandler([&] {
    // An open rename ends with its typed text before the command changes the tree; its end may
    // rebuild the command's item, which is found again (the command is dropped when it went).
    if (IColumnTree* tree = Tree(); tree && tree->IsEditingLabel()) {
      const TreeItem held = item;
      item = EndOpenRename(item);
      if (held && !item) return;
    }
    // Handled before the item is looked up, since this command also comes from a click on empty
    // space, where there is no item.
    if (id == ID_GROUP_ADD_MONITOR) {
      AddMonitor();
      return;
    }
    IColumnTree* tree = Tree();
    const SGroupTreeItem* entry = EntryOf(item);
    if (!tree || !entry) return;
    // What the command needs of the item is taken now: the model's notifications rebuild items.
    const int groupId = entry->groupId;
    const unsigned role = entry->role;
    int parentGroupId = -1;
    unsigned parentRole = 0;
    // Moving or removing a member is a change to its parent, so the parent's group is needed too.
    // It stays -1 for top-level items, and those commands then do nothing.
    if (const TreeItem parent = tree->GetParentItem(item))
      if (const SGroupTreeItem* parentEntry = EntryOf(parent)) {
        parentGroupId = parentEntry->groupId;
        parentRole = parentEntry->role;
      }
    const SGroup* group = m_groups->GetGroup(groupId, nullptr);
    if (!group) return;
    const u32 type = group->type;
    const int number = group->number;

    // Six EuCon modes, offsets 0 to 5, are accepted, and just from a monitor's head.
    if (id >= ID_GROUP_EUCON_MODE && id <= ID_GROUP_EUCON_MODE + 5 && type == GT_OUTPUTS &&
        role == ROLE_HEAD) {
      SetMode(MP_EUCON_MODE, number, static_cast<int>(id - ID_GROUP_EUCON_MODE));
      return;
    }
    if (id >= ID_GROUP_MOVE_UP && id <= ID_GROUP_MOVE_BOTTOM) {
      // Only members have a position that can be moved; the head and the parts stay where they
      // are.
      if (role < ROLE_HEAD && parentGroupId >= 0) MoveItem(groupId, role, parentGroupId, parentRole, id);
      return;
    }
    if (id == ID_GROUP_ADD_NEW) {
      // A sources part gets a new input set, any other part a new output set. The set is made as a
      // group of its own first and then added as an element.
      const bool sources = type == GT_SOURCES;
      const int added = sources ? m_groups->AddGroup(L"New input set", GT_INPUT_SET, 0x20, 0, 0, -1, false)
                                : m_groups->AddGroup(L"New output set", GT_OUTPUT_SET, 0x20, 0, 0, -1, false);
      AddGroupElement(groupId, role, added);
    } else if (id == ID_GROUP_REMOVE_ELEMENT) {
      // For a member the role is its element index in the parent, which is what the model needs
      // here.
      if (parentGroupId >= 0) m_groups->RemoveElement(static_cast<unsigned>(parentGroupId), role, false);
    } else if (id == ID_GROUP_REMOVE_MONITOR) {
      m_groups->RemoveGroup(static_cast<unsigned>(groupId), false);
    } else if (id == ID_GROUP_RENAME) {
      // This just opens the edit; the name reaches the model in OnTreeEndLabelEdit.
      tree->EditLabel(item);
    } else if (id == ID_GROUP_BASS_PRESET) {
      if (m_env.bassPreset) m_env.bassPreset(m_profileManager, groupId);
    } else if (id == ID_GROUP_REMOVE_BASS) {
      // Read once before the loop, so the loop does not look at the group while the model is
      // changing it.
      const u32 count = group->count;
      for (u32 i = 0; i < count; ++i) {
        m_groups->RemoveEqBand(static_cast<unsigned>(groupId), i, 1);
        m_groups->RemoveEqBand(static_cast<unsigned>(groupId), i, 0);
      }
      FillChannelList();
    } else if (id >= ID_GROUP_ADD_EXISTING && id < ID_GROUP_ADD_MONITOR) {
      int count = 0;
      SGroup* list = m_groups->GetGroupList(&count);
      const u32 position = id - ID_GROUP_ADD_EXISTING;
      // The position was taken when the menu was built, and the list may have become shorter while
      // it was open.
      if (!list || position >= static_cast<u32>(count)) return;
      AddGroupElement(groupId, role, list[position].id);
    } else if (id == ID_GROUP_SWITCHED || id == ID_GROUP_SUMMED) {
      m_groups->SetGroupOption(static_cast<unsigned>(groupId), id == ID_GROUP_SWITCHED ? 16 : 48, false);
    } else if (id >= ID_GROUP_FORMAT && id < ID_GROUP_TALKBACK_MODE) {
      int count = 0;
      const SGroupFormat* list = m_groups->GetFormatList(&count);
      const u32 index = id - ID_GROUP_FORMAT;
      // The position is checked against the current list, as the formats may have changed while
      // the menu was open.
      if (list && index < static_cast<u32>(count))
        m_groups->SetGroupFormats(static_cast<unsigned>(groupId), list[index].id, 0, false);
    } else if (id >= ID_GROUP_TALKBACK_MODE && id < ID_GROUP_METER_MODE) {
      SetMode(MP_TALKBACK_MODE, number, static_cast<int>(id - ID_GROUP_TALKBACK_MODE));
    } else if (id >= ID_GROUP_METER_MODE && id < ID_GROUP_MONITOR_MODE) {
      SetMode(MP_METER_MODE, number, static_cast<int>(id - ID_GROUP_METER_MODE));
    } else if (id >= ID_GROUP_MONITOR_MODE && id < ID_GROUP_EUCON_MODE) {
      SetMode(MP_MONITOR_MODE, number, static_cast<int>(id - ID_GROUP_MONITOR_MODE));
    }
  });
}

// The tree's new selection is read by the fill itself, so the item passed in is not needed.
void CMonCtrlGroups::OnTreeSelChanged(TreeItem) {
  GuardHandler([&] { FillChannelList(); });
}

// ---- notifications -----------------------------------------------------------------------------------

HRESULT CMonCtrlGroups::OnGroupChanged(unsigned event, int groupId, int element) {
  if (!m_groups || m_items.empty()) return E_ACCESSDENIED;
  IColumnTree* tree = Tree();
  if (!tree) return E_ACCESSDENIED;
  GuardHandler([&] {
    // Redrawing is held back while items are deleted and made anew, and turned on again as the
    // last step.
    tree->SetRedraw(false);
    const SGroup* group = m_groups->GetGroup(groupId, nullptr);
    // Walks by index over a table of fixed size: the calls in the loop clear and fill entries, but
    // do not move them.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      if (!m_items[i].item || m_items[i].groupId != groupId) continue;
      // Copied out, because deleting and rebuilding items below overwrites table entries.
      const TreeItem item = m_items[i].item;
      const unsigned role = m_items[i].role;
      if (event & GE_REMOVED) {
        DeleteTreeItem(item);
        continue;
      }
      // A head or a member shows the group's name. The parts have roles above ROLE_HEAD and keep
      // their fixed labels such as "Outputs".
      if ((event & GE_NAME) && group && role <= ROLE_HEAD) tree->SetItemText(item, 0, ToText(group->name));
      // Just parts, and members that hold groups themselves, have their children rebuilt. The
      // elements of input and output sets belong in the channel list, and the children of a head
      // are the four parts, which an element change must not remove.
      if ((event & (GE_ELEMENT | GE_STRUCTURE)) && group && group->type != GT_INPUT_SET &&
          group->type != GT_OUTPUT_SET && group->type != GT_TALKBACK && role != ROLE_HEAD) {
        // The part stays open, and a selected member stays selected, as they were; a member that
        // moved is found by its group, and when it went, its part takes the selection, as it
        // would in a tree that moves a deleted item's selection on.
        const bool expanded = tree->IsExpanded(item);
        const TreeItem selected = tree->GetSelectedItem();
        bool reselect = false;
        int selectedGroup = -1;
        unsigned selectedRole = 0;
        std::vector<TreeItem> children;
        for (TreeItem c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
          children.push_back(c);
          // The selected child's group and role are saved now, as deleting the children clears
          // their entries.
          if (const SGroupTreeItem* entry = c == selected ? EntryOf(c) : nullptr) {
            reselect = true;
            selectedGroup = entry->groupId;
            selectedRole = entry->role;
          }
        }
        for (TreeItem c : children) DeleteTreeItem(c);
        InsertElementItems(item, group, role);
        if (expanded) tree->Expand(item);
        if (reselect) {
          TreeItem same = 0, moved = 0;
          for (TreeItem c = tree->GetChildItem(item); c && !same; c = tree->GetNextSiblingItem(c))
            if (const SGroupTreeItem* entry = EntryOf(c); entry && entry->groupId == selectedGroup) {
              if (entry->role == selectedRole) same = c;
              if (!moved) moved = c;
            }
          // The same group at the same position comes first, then the same group elsewhere, then
          // the part. If group 7 went from position 2 to 0, the item at 0 is selected; if it is a
          // member twice, the one still at 2 wins.
          tree->SelectItem(same ? same : moved ? moved : item);
        }
      }
      if (event & GE_FORMAT) RefreshTreeItem(item, group);
      if ((event & GE_OPTION) && role == ROLE_SOURCES) RefreshTreeItem(item, group);
    }
    const SGroupTreeItem* selected = EntryOf(tree->GetSelectedItem());
    if (selected && selected->groupId == groupId) {
      // When the event is an element change and nothing else, and names the element, just its
      // channel and label cells are written again. A combination of flags or an unnamed element
      // refills the whole list.
      if (event == GE_ELEMENT && group && element >= 0) {
        for (int column : {1, 2}) RefreshChannelCell(element, column, group, 0);
      } else {
        FillChannelList();
      }
    }
    tree->SetRedraw(true);
  });
  return 0;
}

// Only a change of the units of profile 0 matters here. The refill comes before SelectedDevice,
// which reads the combo. If no unit is selected afterwards, the result is E_FAIL and the sheet is
// not told.
HRESULT CMonCtrlGroups::OnProfileChanged(unsigned flags, unsigned profile) {
  if (profile != 0 || !(flags & PC_UNITS)) return 0;
  HRESULT result = E_FAIL;
  GuardHandler([&] {
    FillUnitCombo();
    if (SDevInfo* device = SelectedDevice()) {
      if (m_sheet) m_sheet->UpdateSelvaPage(device);
      result = 0;
    }
  });
  return result;
}

// The details are not looked at: any change of the unit list rebuilds the combo.
HRESULT CMonCtrlGroups::OnUnitListChanged(unsigned, const SUnitEntry*) {
  FillUnitCombo();
  return 0;
}

HRESULT CMonCtrlGroups::OnUnitStateChanged(std::wstring name, int) {
  if (!m_groups) return E_POINTER;
  GuardHandler([&] {
    // Besides the profile unit's, a listed unit's readiness decides whether it can be chosen: its
    // entry follows the change too.
    bool listed = name == m_groups->GetProfileUnitName();
    // Stops at the first match. The combo's entries are searched, not the whole inventory, so a
    // change of a unit that is not listed causes no refill.
    for (int i = 0; !listed && m_window && m_env.inventory && i < m_window->ComboGetCount(); ++i)
      if (const SDevInfo* device =
              m_env.inventory->GetDevice(static_cast<unsigned>(m_window->ComboGetData(i))))
        listed = device->serial == name;
    if (listed) FillUnitCombo();
  });
  return 0;
}

// The index counts in the unit's own parameter set, so it is resolved there and not in the monitor
// parameters. A missing device is no error and gives 0; a missing model or parameter set gives 11.
tKvResult CMonCtrlGroups::OnUnitParChanged(SSerialInfo*, SDevInfo* device, int event, unsigned index, float,
                                           const std::wstring*) {
  if (!m_groups) return 11;
  if (!device) return 0;
  IKvParams* params = ParamsOf(device);
  if (!params) return 11;  // no link, or no unit on it
  GuardHandler([&] {
    SParamDesc desc;
    if (params->GetParamDesc(index, &desc) != KV_OK) return;
    // These three are shown in the combo's text. Compact converters have no entry there, so their
    // changes need no refill.
    if ((desc.paramId == kRowUnitSerial || desc.paramId == kRowUnitName || desc.paramId == kRowUnitId) &&
        !IsCompactConverter(device->typeName))
      FillUnitCombo();
    // The rest of the page follows just the selected unit, and only while it is connected.
    if (device == SelectedUnit()) OnSelectedUnitParChanged(event, desc);
  });
  return 0;
}

// A change in the monitor parameters. Each one is first passed to OnMonitorParChanged; the four
// modes also appear as text in the tree, so the items that show them are refreshed after that.
tKvResult CMonCtrlGroups::OnParChanged(int, u32 index, float, const std::wstring*) {
  if (!m_groups || !m_monitorParams) return 11;
  GuardHandler([&] {
    SParamDesc desc;
    if (m_monitorParams->GetParamDesc(index, &desc) != KV_OK) return;
    OnMonitorParChanged(index, desc);
    u32 type = 0;
    if (desc.paramId == MP_TALKBACK_MODE || desc.paramId == MP_MONITOR_MODE || desc.paramId == MP_EUCON_MODE)
      type = GT_OUTPUTS;
    else if (desc.paramId == MP_METER_MODE)
      type = GT_METERS;
    if (!type) return;
    int count = 0;
    SGroup* list = m_groups->GetGroupList(&count);
    for (int p = 0; list && p < count; ++p) {
      // A mode parameter's key is the monitor number, which leads to the group of that monitor
      // whose items show the mode.
      if (list[p].type != type || list[p].number != static_cast<int>(desc.key)) continue;
      const SGroup* group = &list[p];
      // All items of the group are refreshed, since an outputs group has both a head and a part,
      // and each shows different modes.
      for (const SGroupTreeItem& entry : m_items)
        if (entry.item && entry.groupId == group->id) RefreshTreeItem(entry.item, group);
      // The first group with this type and number is the monitor's; the search ends there.
      break;
    }
  });
  return 0;
}
