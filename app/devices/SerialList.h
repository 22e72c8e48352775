#pragma once

// The "Device List" dialog's rules: every serial port and every discovered network unit of the
// inventory with its state, hardware health and cards; a check box connects or disconnects a unit,
// unit ID and name are renamed in place, and a right click offers the unit's commands. It keeps no
// unit state: every refresh reads the inventory and the units' parameter sets again, and it
// follows the inventory through its two observer faces from OnInitDialog until it is destroyed.
//
// The window (wx/WxDeviceListDialog, or a stand-in in tests) gives it the three report lists and
// the few window operations below; boxes, menus and the wait cursor go through IDialogUi. UI thread
// only; nothing thrown leaves a handler.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "IKvInventCallback.h"
#include "IKvInventParamCB.h"
#include "app/devices/InventoryFollow.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/EditListCtrl.h"
#include "app/dialogs/HandlerGuard.h"
#include "shared/Conversions.h"

class CInventoryMaster;
struct SDevInfo;
struct SSerialInfo;
struct SUnitRecord;

// Control ids of the dialog (resource 169).
enum : int {
  IDC_DEVLIST_CLOSE = 1,
  IDC_DEVLIST_SERIAL = 1047,
  IDC_DEVLIST_CARDS = 1048,
  IDC_DEVLIST_IP = 1063,
  IDC_DEVLIST_REFRESH = 1064,
  IDC_DEVLIST_STATUS = 1065,
  IDC_DEVLIST_SHOW_SERIAL = 1144,
};

// Unit command ids of the context menu.
enum : u32 {
  ID_UNIT_SYNCHRONIZE = 32811,
  ID_UNIT_RESTORE_DEFAULTS = 32814,
  ID_UNIT_NETWORK_SETTINGS = 32818,
  ID_UNIT_RESTART = 32820,
  ID_UNIT_LOAD_MODE = 32821,
  ID_UNIT_FIRMWARE_UPDATE = 32822,
  ID_UNIT_IDENTIFY = 32823,
};

// An open network settings dialog, as the device list routes its device's changes to it.
class IOpenNetworkSettings {
 public:
  virtual std::wstring GetDeviceSerial() const = 0;
  virtual tKvResult OnParamChanged(int event, unsigned index, float value, const std::wstring* text) = 0;
  // Ends the dialog as if Cancel had been pressed.
  virtual void EndAsCancel() = 0;

 protected:
  ~IOpenNetworkSettings() = default;
};

// An open firmware update dialog, as the device list routes its device's state changes to it, and
// at each change of the unit list the state the device is listed with.
class IOpenFirmwareUpdate {
 public:
  virtual std::wstring GetDeviceSerial() const = 0;
  virtual void OnUnitEvent(int state) = 0;

 protected:
  ~IOpenFirmwareUpdate() = default;
};

// The window of the device list, as its rules use it.
class IDeviceListWindow {
 public:
  // The report list of a control id (1047, 1063, 1048).
  virtual IReportList* GetList(int id) = 0;
  // Dialog units to pixels (the dialog's font).
  virtual SListRect MapDialogRect(const SListRect& units) = 0;
  // Moves and sizes a control (pixels, dialog client coordinates).
  virtual void MoveControl(int id, const SListRect& rect) = 0;
  virtual void SetCheckBox(int id, bool checked) = 0;
  // The line beside the buttons that says why units cannot be listed; empty: no line.
  virtual void SetStatusText(const std::string& text) = 0;

 protected:
  ~IDeviceListWindow() = default;
};

class CSerialList;

// What the device list reaches outside the inventory. Empty functions do nothing (reads: absent).
struct SDeviceListEnv {
  // The DWORD "DeviceListShowSerialDevices" of the settings; false when absent.
  std::function<bool(u32*)> readShowSerialDevices;
  std::function<void(u32)> writeShowSerialDevices;
  // "Refresh": a discovery pass (by default the inventory's).
  std::function<void()> rescanDevices;
  // Whether a Thunderbolt device of that serial is attached.
  std::function<bool(const std::wstring&)> isThunderboltDevice;
  // The two sub-dialogs: run modally for the device; while one runs it tells the list through
  // SetOpenNetworkSettings / SetOpenFirmwareUpdate. Empty: the entries do nothing.
  std::function<void(CSerialList&, SDevInfo*)> runNetworkSettings;
  std::function<void(CSerialList&, SDevInfo*)> runFirmwareUpdate;
};

class CSerialList : public CConversions,
                    public IKvInventCallback,
                    public IKvInventParamCB,
                    public IEditListParent {
 public:
  // The unit lists: sorted by a single column, kept across refills, compared as 8-bit texts.
  class CSortingListCtrl : public CEditListCtrl {
   public:
    void Sort(int column, bool ascending, bool add) override;
    int OnCompareItems(u64 data1, u64 data2, int column) override;
    // Sorts again by the kept column and direction (nothing before the first sort), leaving an
    // open edit open: a refill puts its new rows in order under it.
    void Resort();

   private:
    int sortColumn = -1;
    bool sortAscending = true;
    std::map<u64, int> rowOfItem;
  };

  CSerialList(CInventoryMaster* inventory, IDialogUi* ui, SDeviceListEnv env = {});
  virtual ~CSerialList();
  CSerialList(const CSerialList&) = delete;
  CSerialList& operator=(const CSerialList&) = delete;

  // Binds the lists of the window, registers with the inventory, fills and lays out.
  bool OnInitDialog(IDeviceListWindow* window);
  // The dialog's window is going: all rows are deleted (the registrations stay until destruction).
  void OnDestroy();

  // ---- the window's events ----
  void OnSize();
  // A key pressed anywhere in the dialog: true when it was Return or Escape for an open edit
  // (the edit ended and the key is swallowed).
  bool PreTranslateKey(bool isReturn, bool isEscape);
  void OnRefresh();
  void OnShowSerialDevices(bool checked);

  // ---- IKvInventCallback / IKvInventParamCB ----
  HRESULT OnUnitStateChanged(std::wstring name, int state) override;
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override;
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring* text) override;

  // ---- IEditListParent ----
  void OnEditListDone(bool commit, const SEditListResult& result) override;
  void OnEditListClick(const SEditListClick& click) override;
  void OnEditListItemChanged(int controlId, const SListItemChange& change) override;
  void OnEditListDoubleClick(int controlId, int row, int column) override;
  void OnEditListRightClick(int controlId, int row, int column) override;

  // ---- filling ----
  void FillSerialList();
  void FillIpList();
  void FillCardList();
  HRESULT UpdateSerialCell(unsigned portIndex, int column, bool checkOnly);
  HRESULT UpdateIpCell(unsigned deviceIndex, int column, bool checkOnly);
  void LayoutLists();
  void SetColumnWidths();
  static std::string ToListText(const std::wstring& text);

  // ---- unit commands ----
  // The menu of a row of list 1047 or 1063, tracked; the chosen command runs.
  void OnContextMenu(int row, int listId);
  // The menu's entries for that row, without tracking it (empty: no menu).
  CPopupMenu BuildContextMenu(int row, int listId);
  bool CanIdentify(SDevInfo* device);
  void RestoreDefaults(SUnitRecord* record);
  void LoadMode(SUnitRecord* record, bool recovery);

  // ---- the sub-dialogs while they run ----
  void SetOpenNetworkSettings(IOpenNetworkSettings* dialog) { m_openNetworkSettings = dialog; }
  void SetOpenFirmwareUpdate(IOpenFirmwareUpdate* dialog) { m_openFirmwareUpdate = dialog; }

  CSortingListCtrl& SerialList() { return m_serialList; }
  CSortingListCtrl& IpList() { return m_ipList; }
  CEditListCtrl& CardList() { return m_cardList; }
  bool GetShowSerialDevices() const { return m_showSerialDevices; }

 private:
  void FillCardListInner();
  // The line under the lists: why no unit can be found from here (the answer port is another
  // program's), or nothing. Set anew only when it changed, unless `always`.
  void ShowDiscoveryProblem(bool always);
  std::string HardwareStatus(SDevInfo* device, SUnitRecord* record);
  void OnItemChanged(bool ipList, const SListItemChange& change);
  // The unit a row shows, as the last fill of its list left it: the port name (serial list) or
  // the serial number (network list); empty for no row. The inventory's indexes, which the rows
  // carry, shift when units come and go; these names do not.
  std::wstring RowKey(bool ipList, int row) const;
  // The row of the current rows that shows that unit, or -1.
  int RowOfKey(bool ipList, const std::wstring& key) const;
  // The unit of a port name or serial number as the inventory holds it now; false when it is gone.
  bool FindUnit(bool network, const std::wstring& key, SDevInfo** device, SUnitRecord** record);
  // Runs a menu command on the unit of that port name or serial number, found again after each
  // question to the user (the lists may be filled anew meanwhile); nothing when it is gone.
  void RunCommand(u32 id, bool network, const std::wstring& key);
  // Opens a port the user ticked or double-clicked. A port that cannot be opened is unticked and
  // its row says why until the port is opened or unticked.
  void OpenPort(SSerialInfo* port);

  CInventoryMaster* m_inventory;
  IDialogUi* m_ui;
  SDeviceListEnv m_env;
  IDeviceListWindow* m_window = nullptr;
  IOpenNetworkSettings* m_openNetworkSettings = nullptr;
  IOpenFirmwareUpdate* m_openFirmwareUpdate = nullptr;
  bool m_showSerialDevices = false;
  std::string m_statusText;  // what the line under the lists says
  CSortingListCtrl m_serialList;
  CSortingListCtrl m_ipList;
  CEditListCtrl m_cardList;
  std::vector<std::wstring> m_serialKeys;  // by a serial row's item data: the port name
  std::vector<std::wstring> m_ipKeys;      // by a network row's item data: the serial number
  CInventoryFollow m_follow;               // last: it lets go first
};
