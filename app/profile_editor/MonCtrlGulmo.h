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

#include "IKvGrpCallback.h"
#include "IKvGulmoConfig.h"
#include "IKvInventParamCB.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/ReportList.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "app/profile_editor/PageTree.h"
#include "app/profile_editor/RemotePageEnv.h"
#include "shared/Conversions.h"

class IKvGroups;
class IKvParams;
class IKvProfMan;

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

class CMonCtrlGulmo : public CMonCtrlPage,
                      public IKvGulmoConfCallback,
                      public IKvInventParamCB,
                      public IKvGrpCallback,
                      public CConversions,
                      public IPageTreeEvents,
                      public IReportListEvents {
 public:
  static constexpr unsigned kLevelKey = 12;  // the level encoder
  static constexpr unsigned kLayerKey = 10;  // steps through the layers; not assignable

  CMonCtrlGulmo(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env = {});
  ~CMonCtrlGulmo() override;
  CMonCtrlGulmo(const CMonCtrlGulmo&) = delete;
  CMonCtrlGulmo& operator=(const CMonCtrlGulmo&) = delete;

  std::string Title() const override { return "Gulmo"; }

  // The page's window was made: binds the tree and the list, sets their columns, lays them out
  // and fills the tree.
  bool OnInitDialog(IPageTree* tree, IReportList* switches, IDialogUi* ui);
  // The window is going; the page stays and ignores what comes until the next OnInitDialog.
  void OnDestroy();
  // Alive while the page is: a window that may outlive its page checks it before it calls back.
  std::weak_ptr<bool> AliveToken() const { return m_alive; }
  bool HasWindow() const { return m_tree && m_switches; }

  void FillTree();
  void UpdateTreeItem(TreeItem item);
  void FillSwitchList();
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
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;

  // ---- the tree's events ----
  void OnTreeSelChanged(TreeItem item) override;
  void OnTreeRightClick(TreeItem item) override;
  bool OnTreeBeginLabelEdit(TreeItem item) override;
  bool OnTreeEndLabelEdit(TreeItem item, const std::string* text) override;

  // ---- the list's events ----
  void OnListClick(int, int) override {}
  void OnListDoubleClick(int, int) override {}
  void OnListRightClick(int row, int) override { OnSwitchContextMenu(row); }
  void OnListItemChanged(const SListItemChange&) override {}
  void OnListColumnClick(int) override {}
  void OnListHeaderBeginTrack() override {}
  void OnListScrolled() override {}
  void OnEditorKillFocus() override {}
  bool WantsCellColours() override { return false; }
  bool GetCellColours(int, int, COLORREF*, COLORREF*) override { return false; }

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

  IKvGroups* m_groups;
  IKvProfMan* m_profileManager;
  IKvParams* m_monitorSet = nullptr;
  IKvGulmoConfig* m_config = nullptr;
  SRemotePageEnv m_env;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  IPageTree* m_tree = nullptr;
  IReportList* m_switches = nullptr;
  IDialogUi* m_ui = nullptr;
  // The layer that "Copy layer" took.
  std::unique_ptr<SKeyAssign[]> m_copiedLayer;
  unsigned m_copiedCount = 0;
};
