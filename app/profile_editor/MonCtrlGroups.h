#pragma once

// The "Groups" page of the monitor-profile sheet: the profile's main unit, the monitor processing
// switch, and the tree of the profile's groups (the talkback input and each monitor with its
// Sources, Outputs, Fold down and Meters parts and their member sets) with the monitors' modes
// and a context menu that builds monitors, member sets and fold-down selections. The right half is
// the channel list of the set selected in the tree.
//
// The page keeps no copy of the model: it rebuilds what it shows whenever the model announces a
// change through the sheet. The model calls back into the page from inside the page's own calls,
// so no handler keeps a tree item across a model call; it finds the item again by its entry.
// The window (wx/WxMonCtrlGroups, or a stand-in in tests) gives the controls. UI thread only;
// nothing thrown leaves a handler.

#include <map>
#include <string>
#include <vector>

#include "IKvGroups.h"
#include "IKvGrpCallback.h"
#include "IKvInventCallback.h"
#include "IKvInventParamCB.h"
#include "IKvParCallback.h"
#include "app/dialogs/ColumnTree.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/HandlerGuard.h"
#include "app/profile_editor/MonCtrlConf.h"
#include "app/profile_editor/MonCtrlPage.h"

class IKvGroups;
class IKvParams;
class IKvProfMan;
struct SDevInfo;
struct SGroup;

// Control ids of the page.
enum : int {
  IDC_GROUPS_UNIT_LABEL = 1083,
  IDC_GROUPS_UNIT = 1061,
  IDC_GROUPS_ENABLE_MONITOR = 1085,
  IDC_GROUPS_DEVICE_LIST = 1065,
  IDC_GROUPS_TREE = 1084,
  IDC_GROUPS_CHANNELS = 1131,
  IDC_GROUPS_REMOVE_UNUSED = 1064,
  IDC_GROUPS_IMPORT = 1071,
};

// Commands of the group menu.
enum : u32 {
  ID_GROUP_ADD_NEW = 1,
  ID_GROUP_REMOVE_ELEMENT = 2,
  ID_GROUP_REMOVE_MONITOR = 3,
  ID_GROUP_RENAME = 4,
  ID_GROUP_BASS_PRESET = 5,
  ID_GROUP_REMOVE_BASS = 6,
  ID_GROUP_ADD_EXISTING = 7,  // + the group's table position, up to 262
  ID_GROUP_ADD_MONITOR = 263,
  ID_GROUP_SWITCHED = 264,
  ID_GROUP_SUMMED = 265,
  ID_GROUP_FORMAT = 266,         // + the format's index, up to 393
  ID_GROUP_TALKBACK_MODE = 394,  // + value, up to 399
  ID_GROUP_METER_MODE = 400,     // + value, 401
  ID_GROUP_MONITOR_MODE = 402,   // + value, 403
  ID_GROUP_EUCON_MODE = 404,     // + value, up to 409, on a monitor's head
  ID_GROUP_MOVE_UP = 405,        // 405 to 408 on other items
  ID_GROUP_MOVE_DOWN = 406,
  ID_GROUP_MOVE_TOP = 407,
  ID_GROUP_MOVE_BOTTOM = 408,
};

// Roles of tree items that are no element of their parent's group.
enum : unsigned {
  ROLE_HEAD = 0x8000,
  ROLE_SOURCES = 0x8001,
  ROLE_OUTPUTS = 0x8002,
  ROLE_FOLD_DOWN = 0x8003,
  ROLE_METERS = 0x8004,
};

// Monitor-processing rows the page shows and sets.
enum : u32 {
  MP_MONITOR_MODE = 0x3020042,
  MP_EUCON_MODE = 0x3020043,
  MP_TALKBACK_MODE = 0x3020048,
  MP_METER_MODE = 0x3020060,
};

// What the page's tree items stand for, one entry per item.
struct SGroupTreeItem {
  TreeItem item = 0;  // 0: the entry is free
  int groupId = -1;   // the group the item stands for; -1 when free or when there is none
  unsigned role = 0;  // the element's index in the parent's group, or one of ROLE_...
  bool renamable = false;
};

// The page's window, as its rules use it.
class IGroupsPageWindow {
 public:
  virtual IColumnTree* GetTree() = 0;
  virtual IReportList* GetChannelList() = 0;
  virtual IDialogUi* GetUi() = 0;
  // The unit combo: entries of 8-bit texts with an item data each.
  virtual void ComboReset() = 0;
  virtual void ComboAdd(const std::string& text, u64 data) = 0;
  virtual void ComboSetSelection(int index) = 0;  // -1: none
  virtual int ComboGetSelection() const = 0;
  virtual int ComboGetCount() const = 0;
  virtual u64 ComboGetData(int index) const = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool GetCheck(int id) const = 0;

 protected:
  ~IGroupsPageWindow() = default;
};

class CMonCtrlGroups : public CMonCtrlPage,
                       public IKvGrpCallback,
                       public IKvInventCallback,
                       public IKvParCallback,
                       public IKvInventParamCB,
                       public IColumnTreeEvents,
                       public IEditListParent {
 public:
  static constexpr unsigned kMaxItems = 512;

  CMonCtrlGroups(IMonCtrlSheet* sheet, IKvGroups* groups, IKvProfMan* profileManager, SMonCtrlEnv env);
  ~CMonCtrlGroups() override;
  CMonCtrlGroups(const CMonCtrlGroups&) = delete;
  CMonCtrlGroups& operator=(const CMonCtrlGroups&) = delete;

  std::string Title() const override { return "Groups"; }

  // ---- the window ----
  bool OnInitDialog(IGroupsPageWindow* window);
  void OnDestroy();
  void Layout();
  // A key pressed on the page: true when it was Return or Escape for an open edit (swallowed).
  bool PreTranslateKey(bool isReturn, bool isEscape);
  void OnUnitSelChange();
  void OnEnableMonitor();
  void OnRemoveUnusedGroups();
  void OnImportFromProfile();
  void OnOpenDeviceList();

  // ---- the tree ----
  void FillUnitCombo();
  void BuildTree();
  void RefreshTreeItem(TreeItem item, const SGroup* group);
  void DeleteTreeItem(TreeItem item);
  // The group menu of an item (0: empty space), without tracking it.
  CPopupMenu BuildGroupMenu(TreeItem item);
  // The right click: the menu is tracked and the chosen command runs.
  void OnGroupMenu(TreeItem item);
  void RunGroupCommand(TreeItem item, u32 id);
  // The entry of an item; null when the item has none.
  const SGroupTreeItem* EntryOf(TreeItem item) const;
  // The first item whose entry stands for that group and role; 0 when none.
  TreeItem FindItem(int groupId, unsigned role) const;
  // What an item stands for, from the top of the tree down to it: the group and role of its
  // entry and of each entry above it. A rebuilt item stands for the same as before when its path
  // is the same; FindPath finds it (0 when no item has that path).
  struct SPathStep {
    int groupId;
    unsigned role;
  };
  std::vector<SPathStep> PathOf(TreeItem item) const;
  TreeItem FindPath(const std::vector<SPathStep>& path) const;
  // Ends an open rename with its typed text, as leaving its field does; its end may rebuild the
  // tree, and `item`, which the caller holds, is returned as found again (0 when it went).
  TreeItem EndOpenRename(TreeItem item);

  // ---- the channel list ----
  void FillChannelList();
  void RefreshChannelCell(int row, int column, const SGroup* set, int subIndex);
  void SetChannelColumns(bool filterView, const std::vector<int>& subIndices);
  // The "Channel" text of unit channel `channel` of the bank (0 inputs, 1 outputs).
  std::string ChannelLabel(unsigned channel, unsigned bank) const;
  // The channel menu of the list's selected row, without tracking it; collected receives the
  // channels "Add next" assigns.
  CPopupMenu BuildChannelMenu(std::vector<unsigned>* collected);
  void OnChannelMenu();
  void RunChannelCommand(int row, u32 id, const std::vector<unsigned>& collected);
  // Opens the edit of a cell of the selected set's channel list; an edit still open ends first
  // (the list would only move its field, and the typed text would be lost).
  void BeginChannelEdit(int row, int column);
  // The sub index of a sub-level column; -1 for another column.
  int SubIndexOfColumn(int column) const;

  // ---- notifications ----
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override;
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override;
  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;

  // ---- IColumnTreeEvents ----
  void OnTreeRightClick(TreeItem item) override;
  void OnTreeSelChanged(TreeItem item) override;
  bool OnTreeBeginLabelEdit(TreeItem item) override;
  bool OnTreeEndLabelEdit(TreeItem item, const std::string* text) override;

  // ---- IEditListParent ----
  void OnEditListDone(bool commit, const SEditListResult& result) override;
  void OnEditListClick(const SEditListClick& click) override;
  void OnEditListItemChanged(int controlId, const SListItemChange& change) override;
  void OnEditListDoubleClick(int controlId, int row, int column) override;
  void OnEditListRightClick(int controlId, int row, int column) override;
  void OnEditListBegin(const SEditListResult& cell) override;

  // The device of the selected combo entry; null when none is selected or it is gone.
  SDevInfo* SelectedDevice() const;
  // The selected device when it is connected and has a parameter set; null otherwise.
  SDevInfo* SelectedUnit() const;
  CEditListCtrl& ChannelList() { return m_channelList; }
  const std::vector<SGroupTreeItem>& Entries() const { return m_items; }

  static const std::map<int, double>& TreeWidths();
  static const std::map<int, double>& ListWidths();

 private:
  IColumnTree* Tree() const;
  IDialogUi* Ui() const;
  bool IsReady(const SDevInfo* device) const;
  IKvParams* ParamsOf(const SDevInfo* device) const;
  TreeItem InsertTreeItem(TreeItem parent, const std::string& label, int groupId, unsigned role,
                          bool renamable);
  void InsertElementItems(TreeItem parent, const SGroup* group, unsigned role);
  void ClearEntries();
  // The value text of a mode row at a monitor number; false when it cannot be read.
  bool ModeText(u32 id, int number, std::string* text) const;
  void AppendModePopup(CPopupMenu& menu, const std::string& title, u32 id, int number, u32 firstId) const;
  void AppendExistingPopup(CPopupMenu& menu, const SGroup* part, bool sources) const;
  void SetMode(u32 id, int number, int value);
  void AddGroupElement(int targetGroupId, unsigned targetRole, int addedGroupId);
  void AddMonitor();
  void MoveItem(int groupId, unsigned role, int parentGroupId, unsigned parentRole, u32 id);
  bool OffersBassManagement(TreeItem item, const SGroup* set) const;
  static std::string ToText(const std::wstring& text);
  // The set of the selected tree item when it is an input, output or talkback set; null otherwise.
  const SGroup* SelectedSet() const;
  bool IsFilterView(const SGroup* set, const std::vector<int>& subs) const;
  std::vector<int> SubIndices(const SGroup* set) const;
  const SGroupFormat* FormatOf(const SGroup* set) const;
  bool ReadMonitor(u32 id, u32 key, float* value, u32* row = nullptr) const;
  void WriteMonitor(u32 id, u32 key, float value);
  void OnMonitorParChanged(u32 index, const SParamDesc& desc);
  void OnSelectedUnitParChanged(int event, const SParamDesc& desc);
  // Reads the label of the selected unit's channel (by its label row's id and key) into the
  // rows of the selected set that hold the channel.
  void RefreshLabelCells(u32 labelId, u32 channel);
  void AppendFilterEntries(CPopupMenu& menu, const SGroup* set, int row);
  // The interface of every channel of a bank (-1: none or not applicable) and each channel's number
  // on its interface, read once for a whole fill or menu instead of once per channel.
  struct SChannelNumbers {
    unsigned bank = 0;
    std::vector<long> iface;
    std::vector<unsigned> number;
  };
  SChannelNumbers NumberChannels(IKvParams* unit, unsigned bank) const;
  struct SNumbersInUse;
  // The connected device of that serial number with a parameter set; null otherwise.
  SDevInfo* ConnectedUnit(const std::wstring& serial) const;

  IMonCtrlSheet* m_sheet;
  IKvGroups* m_groups;
  IKvProfMan* m_profileManager;
  SMonCtrlEnv m_env;
  IKvParams* m_monitorParams = nullptr;
  IGroupsPageWindow* m_window = nullptr;
  std::vector<SGroupTreeItem> m_items;  // kMaxItems once the window is initialised
  CEditListCtrl m_channelList;
  std::vector<int> m_subColumns;               // the sub index of column 10 + i
  const SChannelNumbers* m_numbers = nullptr;  // while a fill or a menu runs
  // The set and the unit the open channel-list edit was opened on: its end writes there, whatever
  // the tree and the unit box show by then.
  int m_editSetId = -1;
  std::wstring m_editUnit;
};
