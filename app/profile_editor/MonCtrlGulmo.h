#pragma once

// The hardware-remote page of the monitor-profile sheet ("Gulmo"): the profile's hardware remotes
// (up to 16 slots) with their four key layers in a tree, and the keys of the selected layer in a
// list. Remotes are attached, removed, renamed and identified, their LED intensity set, layers
// switched, filled with defaults, copied and pasted, and every key of a layer assigned to a
// monitor function, all through the profile's remote configuration and group model.
//
// The page keeps no profile state: it redraws what the model reports through the sheet's
// notifications. Its window (wx/WxMonCtrlGulmo, or stand-ins in tests) hands it the tree, the list
// and the dialog UI; menus come back as chosen ids. UI thread only.

#include <memory>
#include <string>

#include "app/profile_editor/PageTree.h"
#include "app/profile_editor/RemoteKeyPage.h"

// Control ids of the page (resource 195).
enum : int {
  IDC_GULMO_TREE = 1086,
  IDC_GULMO_SWITCHES = 1093,
};

// Command ids of the tree's menu.
enum : u32 {
  ID_GULMO_REMOVE = 1,
  ID_GULMO_RENAME = 2,
  ID_GULMO_IDENTIFY = 3,
  ID_GULMO_DEFAULT_PRESET = 8,
  ID_GULMO_ACTIVE = 9,
  ID_GULMO_COPY_LAYER = 10,
  ID_GULMO_PASTE_LAYER = 11,
  ID_GULMO_UNATTACHED = 12,
  ID_GULMO_FIRST_DEVICE = 13,  // + the device's index in the inventory
  // "LED intensity": value v is ID_GULMO_LED + v, a range no other command of the menu reaches.
  ID_GULMO_LED = 0x100000,
  ID_GULMO_LED_END = 0x200000,
};

class CMonCtrlGulmo : public CRemoteKeyPage, public IPageTreeEvents, public CReportListEvents {
 public:
  static constexpr unsigned kLevelKey = 12;  // the level encoder
  static constexpr unsigned kLayerKey = 10;  // steps through the layers; not assignable

  CMonCtrlGulmo(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env = {});
  ~CMonCtrlGulmo() override;

  std::string Title() const override { return "Gulmo"; }

  // The page's window was made: binds the tree and the list, sets their columns, lays them out
  // and fills the tree.
  bool OnInitDialog(IPageTree* tree, IReportList* switches, IDialogUi* ui);
  // The window is going; the page stays and ignores what comes until the next OnInitDialog.
  void OnDestroy();
  bool HasWindow() const override { return m_tree && m_switches; }

  void FillTree();
  void UpdateTreeItem(TreeItem item);
  void FillSwitchList() override;
  void UpdateSwitchRow(unsigned key, const SKeyAssign& assignment);
  void LayoutColumns();
  // The tree's menu for the item under the mouse (0: an empty place).
  void OnContextMenu(TreeItem item);
  // The switch list's menu for the row under the mouse.
  void OnSwitchContextMenu(int row);

  // ---- the sheet's notifications ----
  HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                             const SKeyAssign* assignment) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // ---- the tree's events ----
  void OnTreeSelChanged(TreeItem item) override;
  void OnTreeRightClick(TreeItem item) override;
  bool OnTreeBeginLabelEdit(TreeItem item) override;
  bool OnTreeEndLabelEdit(TreeItem item, const std::string* text) override;

  // ---- the list's events ----
  void OnListRightClick(int row, int) override { OnSwitchContextMenu(row); }

  // The item data of a remote's item and of one of its layers.
  static constexpr u64 RemoteItemData(unsigned slot) { return slot; }
  static constexpr u64 LayerItemData(unsigned slot, unsigned layer) { return slot + (layer + 1) * 256u; }

 private:
  struct SRemoteUnit;
  // The slot and layer of the selected tree item when it is a layer item.
  bool SelectedLayer(unsigned* slot, unsigned* layer) const;
  // The inventory device of a stored serial, with its unit's faces when it is ready.
  SRemoteUnit FindRemoteUnit(const std::wstring& serial) const;
  void RunAction(u32 id, TreeItem item);
  void AppendDeviceMenu(CPopupMenu& menu) const;
  void AppendLedMenu(CPopupMenu& menu, IKvParams& unit) const;

  IPageTree* m_tree = nullptr;
  // The layer that "Copy layer" took.
  std::unique_ptr<SKeyAssign[]> m_copiedLayer;
  unsigned m_copiedCount = 0;
};
