// The hardware-remote page: remotes and layers in the tree, the keys of a layer in the list, the
// two menus and the notifications the sheet passes on.

#include "app/profile_editor/MonCtrlGulmo.h"

#include <algorithm>
#include <cstdio>

#include "IGuiParams.h"
#include "IKvGroups.h"
#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "app/profile_editor/KeyAssignMenu.h"
#include "shared/ChannelTables.h"
#include "shared/MonitorTables.h"
#include "shared/UnitTables.h"

namespace {

// Both ids are looked up with key 0 each time they are used, and the reads and writes then go
// through the row that FindParam returns, not through the id.
constexpr u32 kUnitName = 0x1000038;
constexpr u32 kLedIntensity = 0x200019;
constexpr int kIdentifyTime = 10;
constexpr int kFitHeader = -2;  // a width that makes a list column fit its header
constexpr int kFunctionMinWidth = 60;

// Decides for the whole page which units count as remotes: the device menu, the unit lookup and
// the name notifications all ask here, so they agree.
bool IsRemoteType(const std::wstring& type) {
  return IsCompactConverter(type);
}

// Besides KV_NOT_APPLICABLE this takes the whole run of codes from KV_INACTIVE to KV_NOT_FOUND, so
// it depends on their numeric order. Any other failure code does not count as unavailable.
bool Unavailable(tKvResult r) {
  return r == KV_NOT_APPLICABLE || (r >= KV_INACTIVE && r <= KV_NOT_FOUND);
}

std::string Narrow(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

}  // namespace

// A lookup result with three outcomes: all null when no listed device has the serial number,
// device alone when the unit is not a ready remote, or all set. params and commands are set
// together, so testing one of them is enough.
struct CMonCtrlGulmo::SRemoteUnit {
  SDevInfo* device = nullptr;
  // Set only while the unit is a ready remote with both faces.
  IKvParams* params = nullptr;
  IGuiParams* commands = nullptr;
};

CMonCtrlGulmo::CMonCtrlGulmo(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env)
    : CRemoteKeyPage(groups, profileManager, std::move(env)) {}

CMonCtrlGulmo::~CMonCtrlGulmo() {
  // The window's controls must not report to a page that is gone.
  OnDestroy();
}

bool CMonCtrlGulmo::OnInitDialog(IPageTree* tree, IReportList* switches, IDialogUi* ui) {
  m_tree = tree;
  m_switches = switches;
  m_ui = ui;
  if (!HasWindow()) return false;
  m_tree->SetEvents(this);
  m_switches->SetEvents(this);
  // The columns must exist before LayoutColumns sizes them and before FillTree writes an item's ID
  // and serial number into columns 1 and 2.
  m_tree->InsertColumn(0, "Name", 100);
  m_tree->InsertColumn(1, "ID", 40);
  m_tree->InsertColumn(2, "Serial number", 100);
  const char* columns[] = {"Switch", "Monitor", "Group", "Element", "Function"};
  for (int c = 0; c < 5; ++c) m_switches->InsertColumn(c, columns[c], 80);
  LayoutColumns();
  FillTree();
  return true;
}

// May run twice, as when the destructor follows the window's own teardown: the second call finds
// null pointers and does nothing.
void CMonCtrlGulmo::OnDestroy() {
  if (m_tree) m_tree->SetEvents(nullptr);
  if (m_switches) m_switches->SetEvents(nullptr);
  m_tree = nullptr;
  m_switches = nullptr;
  m_ui = nullptr;
}

void CMonCtrlGulmo::LayoutColumns() {
  if (!HasWindow()) return;
  const int tree = m_tree->GetClientWidth();
  // Both widths are cut to whole pixels and the third column gets the remainder, so the three fill
  // the client width: 301 gives 165, 30 and 106.
  const int name = static_cast<int>(tree * 0.55), id = static_cast<int>(tree * 0.1);
  m_tree->SetColumnWidth(0, name);
  m_tree->SetColumnWidth(1, id);
  m_tree->SetColumnWidth(2, std::max(0, tree - name - id));
  const int list = m_switches->GetClientRect().Width();
  const double shares[] = {0.12, 0.22, 0.22, 0.22};
  int used = 0;
  // The truncated widths are summed, not the shares, so the remainder is exact. A width of 400
  // gives 48, 88, 88 and 88 and leaves 88 for the last column; 200 gives 24 and three times 44 and
  // leaves 44, which is under the minimum, so the header's width is used.
  for (int c = 0; c < 4; ++c) {
    m_switches->SetColumnWidth(c, static_cast<int>(list * shares[c]));
    used += static_cast<int>(list * shares[c]);
  }
  // The last column takes what is left, at least its header's width.
  m_switches->SetColumnWidth(4, list - used >= kFunctionMinWidth ? list - used : kFitHeader);
}

// ---- the tree ----------------------------------------------------------------------------------

void CMonCtrlGulmo::FillTree() {
  if (!m_config || !HasWindow()) return;
  // The selection comes back after the refill when its item is still there.
  const TreeItem selected = m_tree->GetSelection();
  // The data is remembered because the item itself dies with the refill. All ones stands for no
  // selection, a value that no remote or layer item carries.
  const u64 selectedData = selected ? m_tree->GetItemData(selected) : ~u64{0};
  m_tree->DeleteAllItems();
  const std::wstring* names = m_config->GetRemoteNames();
  for (unsigned slot = 0; names && slot < kGulmoRemotes; ++slot) {
    // An empty name marks a free slot and gets no item. The later remotes keep their own slot
    // number in their data, so an item's position in the tree must not be taken for its slot.
    if (names[slot].empty()) continue;
    const TreeItem remote = m_tree->AppendItem(0, "-", RemoteItemData(slot));
    UpdateTreeItem(remote);
    for (unsigned layer = 0; layer < kGulmoLayers; ++layer)
      UpdateTreeItem(m_tree->AppendItem(remote, "Layer", LayerItemData(slot, layer)));
    m_tree->Expand(remote);
  }
  // Selecting the item leaves the switch list to OnTreeSelChanged. When nothing can be selected
  // again, the list is refilled directly, which clears the keys of a layer that is gone.
  const TreeItem again = FindTreeItemByData(*m_tree, selectedData);
  if (again)
    m_tree->SelectItem(again);
  else
    FillSwitchList();
}

// Rewrites the texts of one existing item from the model. A null item is ignored, so callers can
// pass the result of a search without testing it.
void CMonCtrlGulmo::UpdateTreeItem(TreeItem item) {
  if (!m_config || !m_env.inventory || !HasWindow() || !item) return;
  const u64 data = m_tree->GetItemData(item);
  const unsigned slot = static_cast<unsigned>(data & 0xFF);
  // The low byte of the data is the slot and the part above it is the layer plus one, so a
  // remote's data stays under 256. Data 514 is 2 * 256 + 2: slot 2, and 2 - 1 = layer 1, shown as
  // "Layer 2".
  if (data >= 256) {
    const unsigned layer = static_cast<unsigned>(data >> 8) - 1;
    char text[64];
    std::snprintf(text, sizeof text, "Layer %u (%s)", layer + 1,
                  m_config->GetLayerActive(slot, layer) ? "Active" : "Inactive");
    m_tree->SetItemText(item, 0, text);
    return;
  }
  const std::wstring* names = m_config->GetRemoteNames();
  if (!names || slot >= kGulmoRemotes || names[slot].empty()) return;
  // The dashes go in first so that a remote whose unit is no longer in the inventory does not keep
  // an old name and ID. The serial number comes from the profile and is shown either way.
  m_tree->SetItemText(item, 0, "-");
  m_tree->SetItemText(item, 1, "-");
  m_tree->SetItemText(item, 2, Narrow(names[slot]));
  const int count = m_env.inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    const SDevInfo* device = m_env.inventory->GetDevice(static_cast<unsigned>(i));
    // The serial number ties a slot to a unit; name and ID are only shown. The first device that
    // matches is taken.
    if (!device || device->serial != names[slot]) continue;
    m_tree->SetItemText(item, 0, Narrow(device->name));
    m_tree->SetItemText(item, 1, std::to_string(static_cast<unsigned>(device->unitId)));
    break;
  }
}

void CMonCtrlGulmo::OnTreeSelChanged(TreeItem) {
  FillSwitchList();
}

void CMonCtrlGulmo::OnTreeRightClick(TreeItem item) {
  OnContextMenu(item);
}

// True only for a layer item. With no selection or a remote selected it returns false and leaves
// both outputs as they were.
bool CMonCtrlGulmo::SelectedLayer(unsigned* slot, unsigned* layer) const {
  if (!HasWindow()) return false;
  const TreeItem item = m_tree->GetSelection();
  if (!item) return false;
  const u64 data = m_tree->GetItemData(item);
  // The upper part of the data is the layer plus one, so a value equal to kGulmoLayers is still
  // the last layer and only a greater one is refused.
  if (data < 256 || (data >> 8) > kGulmoLayers) return false;
  *slot = static_cast<unsigned>(data & 0xFF);
  *layer = static_cast<unsigned>(data >> 8) - 1;
  return true;
}

CMonCtrlGulmo::SRemoteUnit CMonCtrlGulmo::FindRemoteUnit(const std::wstring& serial) const {
  SRemoteUnit unit;
  if (!m_env.inventory || serial.empty()) return unit;
  const int count = m_env.inventory->GetDeviceCount();
  for (int i = 0; i < count && !unit.device; ++i) {
    SDevInfo* device = m_env.inventory->GetDevice(static_cast<unsigned>(i));
    if (device && device->serial == serial) unit.device = device;
  }
  // The record is tested before the type name, because unit.device is read only once a record was
  // found.
  const SUnitRecord* record = RemoteUnitRecord(m_env, unit.device);
  // A unit that is listed but not ready keeps its device and gets neither face. The context menu
  // then leaves out Rename, Identify and the LED entries for it.
  if (record && record->statusFlags == US_READY && IsRemoteType(unit.device->typeName) && record->params &&
      record->guiParams) {
    unit.params = record->params;
    unit.commands = record->guiParams;
  }
  return unit;
}

// The caller must have checked the inventory. Remotes that are not ready are listed too, but
// grayed.
void CMonCtrlGulmo::AppendDeviceMenu(CPopupMenu& menu) const {
  menu.AppendItem(ID_GULMO_UNATTACHED, Narrow(UnattachedText));
  menu.AppendSeparator();
  const int count = m_env.inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* device = m_env.inventory->GetDevice(static_cast<unsigned>(i));
    if (!device || !IsRemoteType(device->typeName)) continue;
    char text[512];
    std::snprintf(text, sizeof text, "%s, ID: %u, SN: %s", Narrow(device->name).c_str(),
                  static_cast<unsigned>(device->unitId), Narrow(device->serial).c_str());
    const SUnitRecord* record = RemoteUnitRecord(m_env, device);
    const bool ready = record && record->statusFlags == US_READY;
    // The id carries the inventory index, counting the devices skipped above: with remotes at 0
    // and 2 the ids are ID_GULMO_FIRST_DEVICE plus 0 and plus 2. RunAction subtracts the base to
    // get the device back, so numbering the shown entries instead would attach the wrong unit.
    menu.AppendItem(ID_GULMO_FIRST_DEVICE + static_cast<u32>(i), text, ready ? 0u : MENU_GRAYED);
  }
}

void CMonCtrlGulmo::AppendLedMenu(CPopupMenu& menu, IKvParams& unit) const {
  u32 row = 0;
  SParamDesc desc;
  // The submenu is created only after these tests, so a unit without the row, without option texts
  // or with the setting unavailable gets no empty "LED intensity" entry.
  if (unit.FindParam(kLedIntensity, 0, &row) != KV_OK || unit.GetParamDesc(row, &desc) != KV_OK ||
      !desc.optionTexts || Unavailable(unit.CheckValue(row, desc.defaultValue, 0)))
    return;
  // Stays at -1 when the read delivers nothing, which equals no option index, so no entry is
  // checked.
  float current = -1.0f;
  unit.GetValue(row, &current, nullptr);
  CPopupMenu& sub = menu.AppendSubMenu("LED intensity");
  const int last = static_cast<int>(desc.max);
  // The option index is both the value to set and the offset of the id. The second bound keeps the
  // ids below ID_GULMO_LED_END, where RunAction stops taking them for LED commands.
  for (int v = 0; v <= last && v < static_cast<int>(ID_GULMO_LED_END - ID_GULMO_LED); ++v)
    sub.AppendItem(ID_GULMO_LED + static_cast<u32>(v), Narrow(desc.optionTexts[v]),
                   static_cast<int>(current) == v ? MENU_CHECKED : 0u);
}

// Builds one of three menus: empty space offers only adding a remote, a remote offers attaching
// and its unit's commands, a layer offers its state and copy and paste. The choice goes to
// RunAction with the item as found after the menu closed.
void CMonCtrlGulmo::OnContextMenu(TreeItem item) {
  if (!m_env.inventory || !m_config || !m_groups || !HasWindow() || !m_ui) return;
  // The item is known by its data: the tree may be refilled while the menu is prepared and up.
  const u64 data = item ? m_tree->GetItemData(item) : 0;
  if (m_tree->IsEditingLabel()) {
    // A right click ends an open rename with its typed text before the menu opens, as a click
    // elsewhere does; the name's change may refill the tree, and the item is found again.
    m_tree->EndLabelEdit(false);
    if (!HasWindow()) return;
    if (item && !(item = FindTreeItemByData(*m_tree, data))) return;
  }
  if (item) m_tree->SelectItem(item);
  // The item has to be tested as well as the data: without an item the data is 0, which is also
  // the data of the remote in slot 0.
  const bool layerItem = item && data >= 256;
  const unsigned slot = item ? static_cast<unsigned>(data & 0xFF) : 0;
  const std::wstring* names = m_config->GetRemoteNames();
  CPopupMenu menu;
  if (!layerItem) {
    AppendDeviceMenu(menu.AppendSubMenu(item ? "Attach" : "Add new GULMO"));
  }
  if (item && !layerItem) {
    menu.AppendItem(ID_GULMO_REMOVE, "Remove");
    const SRemoteUnit unit = names && slot < kGulmoRemotes ? FindRemoteUnit(names[slot]) : SRemoteUnit{};
    if (unit.params) {
      menu.AppendItem(ID_GULMO_RENAME, "Rename");
      menu.AppendItem(ID_GULMO_IDENTIFY, "Identify");
      AppendLedMenu(menu, *unit.params);
    }
    // Needs only an occupied slot, not a connected unit, because the preset is written to the
    // profile's key configuration.
    if (names && slot < kGulmoRemotes && !names[slot].empty()) {
      menu.AppendSeparator();
      menu.AppendItem(ID_GULMO_DEFAULT_PRESET, "Default preset");
    }
  }
  if (layerItem) {
    const unsigned layer = static_cast<unsigned>(data >> 8) - 1;
    menu.AppendItem(ID_GULMO_ACTIVE, "Active", m_config->GetLayerActive(slot, layer) ? MENU_CHECKED : 0u);
    menu.AppendSeparator();
    menu.AppendItem(ID_GULMO_COPY_LAYER, "Copy layer");
    menu.AppendItem(ID_GULMO_PASTE_LAYER, "Paste layer", m_copiedLayer ? 0u : MENU_GRAYED);
  }
  const u32 chosen = m_ui->TrackPopupMenu(menu);
  // Zero means the menu was dismissed. An id the menu does not hold is dropped as well.
  if (!chosen || !menu.Find(chosen) || !HasWindow()) return;
  // The menu's loop runs what waits meanwhile, and a refill may have replaced the item: the
  // action is for the item of the same data, and is dropped when it went.
  if (item && !(item = FindTreeItemByData(*m_tree, data))) return;
  RunAction(chosen, item);
}

// Carries out one menu command. Ids that carry a number are recognised by their range first, and
// the single commands follow in the switch.
void CMonCtrlGulmo::RunAction(u32 id, TreeItem item) {
  if (!HasWindow()) return;
  // An open rename ends with its typed text before the action changes anything; its end may
  // refill the tree, and the item is found again (the action is dropped when it went).
  const u64 data = item ? m_tree->GetItemData(item) : 0;
  if (m_tree->IsEditingLabel()) {
    m_tree->EndLabelEdit(false);
    if (!HasWindow() || (item && !(item = FindTreeItemByData(*m_tree, data)))) return;
  }
  // The model's notifications may rebuild the tree while an action runs: everything the action
  // needs of its item is read first.
  const unsigned slot = static_cast<unsigned>(data & 0xFF);
  const unsigned layer = data >= 256 ? static_cast<unsigned>(data >> 8) - 1 : 0;
  const std::wstring* names = m_config->GetRemoteNames();
  // The serial number is copied, since the name array belongs to the model and the calls below may
  // change it.
  const std::wstring serial = names && slot < kGulmoRemotes ? names[slot] : std::wstring();
  // This bounded range has to be tested before the device range below, which has no upper end and
  // would take any id above its start.
  if (id >= ID_GULMO_LED && id < ID_GULMO_LED_END) {
    const SRemoteUnit unit = FindRemoteUnit(serial);
    u32 row = 0;
    if (unit.params && unit.params->FindParam(kLedIntensity, 0, &row) == KV_OK)
      unit.params->SetValue(row, static_cast<float>(id - ID_GULMO_LED), nullptr, 0, false, 0, 0, false,
                            false);
    return;
  }
  if (id >= ID_GULMO_UNATTACHED) {
    std::wstring name;
    if (id > ID_GULMO_UNATTACHED)
      if (const SDevInfo* device = m_env.inventory->GetDevice(id - ID_GULMO_FIRST_DEVICE))
        name = device->serial;
    // The last argument tells the two uses apart: the remote's slot when the menu was opened on a
    // remote (Attach), -1 when it was opened on empty space (Add).
    m_groups->SetProfileUnit(name, true, item ? static_cast<int>(slot) : -1);
    return;
  }
  switch (id) {
    case ID_GULMO_REMOVE:
      m_groups->RemoveRemote(slot);
      break;
    case ID_GULMO_RENAME:
      // Only opens the editor. The new name is written to the unit in OnTreeEndLabelEdit.
      if (m_tree && item) m_tree->EditLabel(item);
      break;
    case ID_GULMO_IDENTIFY:
      if (const SRemoteUnit unit = FindRemoteUnit(serial); unit.commands)
        unit.commands->Identify(kIdentifyTime);
      break;
    case ID_GULMO_DEFAULT_PRESET: {
      // Layer n takes the defaults of the n-th monitor that exists.
      int next = 0;
      // Gaps in the monitor numbers use up no layer: if monitors 0, 3 and 5 exist, layers 0, 1 and
      // 2 get them in that order. The loop ends when the layers run out, and layers left without a
      // monitor are not touched.
      for (int monitor = 0; monitor < 16 && next < static_cast<int>(kGulmoLayers); ++monitor)
        if (m_groups->FindGroupByNumber(GT_OUTPUTS, monitor))
          m_config->AssignDefaultKeys(slot, next++, monitor);
      break;
    }
    case ID_GULMO_ACTIVE:
      // The tree text is not changed here; OnGulmoConfChanged redraws the layer's item on a
      // GC_LAYER event.
      m_config->SetLayerActive(slot, layer, !m_config->GetLayerActive(slot, layer));
      break;
    case ID_GULMO_COPY_LAYER: {
      unsigned count = 0;
      auto copy = m_config->GetLayerKeys(slot, layer, &count);
      m_copiedLayer = std::move(copy);
      // Keys and count are replaced together, and the count is 0 whenever there are no keys. A
      // copy that yields nothing also discards the earlier one, which grays "Paste layer".
      m_copiedCount = m_copiedLayer ? count : 0;
      break;
    }
    case ID_GULMO_PASTE_LAYER:
      // The page keeps ownership of the copied keys and lends only the pointer, so one copy can be
      // pasted several times and into layers of other remotes.
      if (m_copiedLayer) m_config->SetLayerKeys(slot, layer, m_copiedCount, m_copiedLayer.get());
      break;
    default:
      break;
  }
}

// Only remotes can be renamed; layer items have data from 256 up and are refused.
bool CMonCtrlGulmo::OnTreeBeginLabelEdit(TreeItem item) {
  return HasWindow() && item && m_tree->GetItemData(item) < 256;
}

// Writes the typed name to the unit itself. False tells the tree to refuse the text, true to
// accept it.
bool CMonCtrlGulmo::OnTreeEndLabelEdit(TreeItem item, const std::string* text) {
  // An emptied name is no name: the unit keeps its own, as after a cancelled edit.
  if (!text || text->empty() || !HasWindow() || !item || !m_config || !m_env.inventory) return false;
  const u64 data = m_tree->GetItemData(item);
  const std::wstring* names = m_config->GetRemoteNames();
  // A remote's data is its slot number and can index the names directly. The range test also turns
  // away layer items.
  if (data >= kGulmoRemotes || !names || names[data].empty()) return false;
  // The editor takes 7-bit characters only; a text that still holds others is refused whole.
  for (unsigned char c : *text)
    if (!LabelEditAccepts(c)) return false;
  // The unit is looked up again, because it may have gone or stopped being ready while the editor
  // was open.
  const SRemoteUnit unit = FindRemoteUnit(names[data]);
  u32 row = 0;
  if (!unit.params || unit.params->FindParam(kUnitName, 0, &row) != KV_OK) return false;
  std::wstring name = Utf8StringToWide(*text);
  unit.params->SetValue(row, 0.0f, &name, 0, false, 0, 0, false, false);
  return true;
}

// ---- the switch list ---------------------------------------------------------------------------

void CMonCtrlGulmo::FillSwitchList() {
  if (!m_config || !m_groups || !m_monitorSet || !HasWindow()) return;
  // Cleared before the selection is tested, so selecting a remote or nothing leaves an empty list.
  m_switches->DeleteAllItems();
  unsigned slot = 0, layer = 0;
  if (!SelectedLayer(&slot, &layer)) return;
  for (unsigned key = 0; key < kGulmoKeys; ++key) {
    // The layer key gets no row, so from there on row and key numbers differ by one: the key after
    // it sits in the row that has the layer key's own number. The key number is therefore kept as
    // the row's item data.
    if (key == kLayerKey) continue;
    const int row = m_switches->InsertItem(m_switches->GetItemCount(), Narrow(RemoteKeyNames[key]));
    m_switches->SetItemData(row, key);
    SKeyAssign assignment;
    // When the assignment cannot be read, the row stays with only the key's name.
    if (m_config->GetKeyAssign(slot, layer, key, &assignment) == S_OK) UpdateSwitchRow(key, assignment);
  }
}

void CMonCtrlGulmo::UpdateSwitchRow(unsigned key, const SKeyAssign& assignment) {
  ShowAssignment(key, assignment);
}

void CMonCtrlGulmo::OnSwitchContextMenu(int row) {
  unsigned slot = 0, layer = 0;
  // Slot and layer are read before the menu runs, so the assignment goes to the layer it was
  // opened on even if the selection changes meanwhile.
  if (!SelectedLayer(&slot, &layer)) return;
  unsigned key = 0;
  const u32 chosen = TrackAssignMenu(row, kLevelKey, &key);
  if (!chosen) return;
  m_config->SetKeyAssign(slot, layer, key,
                         AssignmentFromMenuId(chosen, SKeyAssign{KM_RAW, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1}));
}

// ---- notifications -----------------------------------------------------------------------------

HRESULT CMonCtrlGulmo::OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                                          const SKeyAssign* assignment) {
  // The desktop controller's rows are another page's.
  if (!HasWindow() || remote >= kGulmoRemotes || layer >= kGulmoLayers) return 0;
  // A layer event redraws that layer's tree item whether or not it is selected. A key event
  // matters only for the layer on show; the others are read afresh by FillSwitchList when they are
  // selected.
  if (event == GC_LAYER) {
    UpdateTreeItem(FindTreeItemByData(*m_tree, LayerItemData(remote, layer)));
  } else if (event == GC_KEY && assignment && key >= 0) {
    unsigned slot = 0, selected = 0;
    if (SelectedLayer(&slot, &selected) && slot == remote && selected == layer)
      UpdateSwitchRow(static_cast<unsigned>(key), *assignment);
  }
  return 0;
}

tKvResult CMonCtrlGulmo::OnUnitParChanged(SSerialInfo*, SDevInfo* device, int, unsigned index, float,
                                          const std::wstring*) {
  tKvResult result = 0;
  // The device may be used only past this test. Otherwise the result that IsIdentityChange filled
  // in is handed back.
  if (!IsIdentityChange(device, index, &result)) return result;
  if (!IsRemoteType(device->typeName) || !m_config) return 0;
  const std::wstring* names = m_config->GetRemoteNames();
  // The loop goes on after a match, so every slot that holds this serial number is updated.
  for (unsigned slot = 0; names && slot < kGulmoRemotes; ++slot)
    if (!names[slot].empty() && names[slot] == device->serial)
      UpdateTreeItem(FindTreeItemByData(*m_tree, RemoteItemData(slot)));
  return 0;
}

HRESULT CMonCtrlGulmo::OnProfileChanged(unsigned flags, unsigned profile) {
  // Only a change of the units in profile 0 needs the whole tree rebuilt. Layer and key changes
  // arrive through OnGulmoConfChanged and are drawn in place.
  if (profile == 0 && (flags & PC_UNITS)) FillTree();
  return 0;
}
