#pragma once

// The "Network settings" dialog's rules: the IPv4 settings of one network unit's main CPU and, when
// the unit has them, of the primary and secondary interfaces of its Dante entries (its own Dante
// interface and its Dante cards), with each entry's Dante name, Ethernet switch mode and pin-lock
// and domain status. A connected unit gets the changes as parameters and network-settings commands
// and is offered a restart; a unit that is not connected gets new main CPU settings through the
// address-setting broadcast.
//
// The dialog keeps the device's serial, not its record: the inventory may drop a device at any
// time, so the record is looked up again at every use, and a device that is gone counts as not
// connected. The window (wx/WxNetworkSettingsDialog, or a stand-in in tests) gives it its controls
// through INetworkSettingsWindow; boxes and the wait cursor go through IDialogUi. UI thread only.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/SerialList.h"
#include "app/dialogs/DialogUi.h"
#include "app/dialogs/HandlerGuard.h"
#include "shared/Conversions.h"

class CInventoryMaster;
class IKvParams;
struct SDevInfo;
struct SUnitRecord;

// Control ids of the dialog (resource 180).
enum : int {
  IDC_NET_OK = 1,
  IDC_NET_CANCEL = 2,
  IDC_NET_DANTE_SWITCH_MODE = 1061,
  IDC_NET_DANTE_CARD = 1062,
  IDC_NET_MAIN_IP = 1065,
  IDC_NET_MAIN_MASK = 1066,
  IDC_NET_MAIN_GATEWAY = 1067,
  IDC_NET_MAIN_AUTO = 1068,
  IDC_NET_MAIN_MANUAL = 1069,
  IDC_NET_PRI_IP = 1070,
  IDC_NET_PRI_MASK = 1071,
  IDC_NET_PRI_GATEWAY = 1072,
  IDC_NET_PRI_AUTO = 1073,
  IDC_NET_PRI_MANUAL = 1074,
  IDC_NET_PRI_DNS = 1075,
  IDC_NET_DANTE_GROUP = 1076,
  IDC_NET_DANTE_NAME = 1077,
  IDC_NET_SEC_IP = 1078,
  IDC_NET_SEC_MASK = 1079,
  IDC_NET_SEC_GATEWAY = 1080,
  IDC_NET_SEC_AUTO = 1081,
  IDC_NET_SEC_MANUAL = 1082,
  IDC_NET_SEC_DNS = 1083,
  IDC_NET_STATUS_GROUP = 1113,
  IDC_NET_STATUS_TEXT = 1114,
  IDC_NET_PRI_HEADING = 1120,
  IDC_NET_SEC_HEADING = 1121,
  IDC_NET_MAIN_GROUP = 1130,
};

using TIpOctets = std::array<int, 4>;

// A rectangle in pixels.
struct SScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The window of the network settings dialog, as its rules use it. Ids are those above.
class INetworkSettingsWindow {
 public:
  virtual bool IsChecked(int id) = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void ShowControl(int id, bool show) = 0;
  virtual void FocusControl(int id) = 0;
  // IP address fields: four parts of 0 to 255; a blank field has no part typed.
  virtual bool IsIpBlank(int id) = 0;
  virtual TIpOctets GetIp(int id) = 0;
  virtual void SetIp(int id, const TIpOctets& octets) = 0;
  virtual void SetIpPart(int id, int part, int value) = 0;
  // Drop-down lists (in the order the items were added) and the name edit; texts are UTF-8.
  virtual void ClearList(int id) = 0;
  virtual void AddListItem(int id, const std::string& text, u64 data) = 0;
  virtual int GetListSelection(int id) = 0;  // -1: none
  virtual void SetListSelection(int id, int index) = 0;
  virtual u64 GetListItemData(int id, int index) = 0;
  virtual std::string GetText(int id) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  // Rectangles of the dialog (id 0) and of its controls in one pixel frame whose origin is the
  // dialog's left top; the dialog's new width in pixels.
  virtual SScreenRect GetControlScreenRect(int id) = 0;
  virtual void SetDialogWidth(int width) = 0;
  // Ends the modal run with OK (1) or Cancel (2).
  virtual void CloseDialog(int result) = 0;

 protected:
  ~INetworkSettingsWindow() = default;
};

// What the dialog reaches besides the inventory.
struct SNetworkSettingsEnv {
  // The address-setting broadcast to a unit that is not connected; false when it was refused or
  // could not be sent (by default the inventory's broadcast).
  std::function<bool(const std::wstring& serial, bool automatic, const std::wstring& address,
                     const std::wstring& mask, const std::wstring& gateway, bool flag)>
      broadcastIpSettings;
};

class CNetworkSettings : public CConversions, public IOpenNetworkSettings {
 public:
  static constexpr unsigned kMaxEntries = 9;
  static constexpr unsigned kMaxInterfaces = 18;
  // The mask bits of UpdateControls.
  static constexpr unsigned kMainBit = 1;
  static constexpr unsigned kDanteBit = 2;

  CNetworkSettings(CInventoryMaster* inventory, IDialogUi* ui, SNetworkSettingsEnv env = {});
  virtual ~CNetworkSettings() = default;
  CNetworkSettings(const CNetworkSettings&) = delete;
  CNetworkSettings& operator=(const CNetworkSettings&) = delete;

  // The device to edit, by its serial; set before the dialog runs.
  void SetDevice(const SDevInfo* device);
  // The device as the inventory holds it now, or null when it is gone.
  SDevInfo* Device() const;

  // ---- the window's events ----
  bool OnInitDialog(INetworkSettingsWindow* window);
  // OK: validates and saves; the dialog ends unless validation failed.
  void OnOK();
  // A part of IP field 1065, 1070 or 1078 changed (first-octet rule on part 0).
  void OnIpFieldChanged(int id, int part, int value);
  // Mask field 1066, 1071 or 1079 gained the focus (mask suggestion).
  void OnMaskFocus(int id);
  // A radio button was clicked or the switch mode changed.
  void UpdateEnables();
  void OnDanteCardChanged();

  // ---- IOpenNetworkSettings ----
  std::wstring GetDeviceSerial() const override { return m_serial; }
  tKvResult OnParamChanged(int event, unsigned index, float value, const std::wstring* text) override;
  void EndAsCancel() override;

  // ---- rules ----
  void ReadFromUnit();
  void UpdateControls(unsigned mask);
  bool UpdateDanteStatus(unsigned entry);
  // Checks the typed settings from the given interface on (0 main, 1 Dante primary, 2 Dante
  // secondary); on a failure, the message and the focus on the offending field.
  bool Validate(int firstInterface, std::wstring* error);
  void StoreShownCard();

  // The first-octet rule: the accepted octet, and the message when it had to be corrected.
  static int CorrectFirstOctet(int octet, std::wstring* message);
  // The suggested mask for an address's first octet.
  static TIpOctets SuggestMask(int firstOctet);
  // The dotted text of an address ("%d.%d.%d.%d").
  static std::wstring IpText(const TIpOctets& octets);
  // An address from a text of four numbers; 0.0.0.0 when the text is not one.
  static TIpOctets ParseIp(const std::wstring& text);

  // ---- state, for the window and tests ----
  unsigned EntryCount() const { return m_entryCount; }
  unsigned ShownEntry() const { return m_shownEntry; }
  unsigned Slot(unsigned e) const { return m_slot[e]; }
  const std::wstring& DanteName(unsigned e) const { return m_danteName[e]; }
  int SwitchMode(unsigned e) const { return m_switchMode[e]; }
  bool Locked(unsigned e) const { return m_locked[e]; }
  bool Automatic(unsigned i) const { return m_automatic[i]; }
  const std::wstring& Address(unsigned i) const { return m_address[i]; }
  const std::wstring& Mask(unsigned i) const { return m_mask[i]; }
  const std::wstring& Gateway(unsigned i) const { return m_gateway[i]; }
  const std::wstring& Dns(unsigned i) const { return m_dns[i]; }
  bool HasDante() const { return m_hasDante; }
  bool SwitchModeSupported() const { return m_switchModeSupported; }
  const std::wstring& StatusText() const { return m_statusText; }
  bool Ended() const { return m_ended; }

 private:
  // The unit record and parameter set of a connected device with a link; null otherwise.
  SUnitRecord* LiveRecord() const;
  IKvParams* LiveParams() const;
  bool Readable(IKvParams* params, u32 id, u32 key, u32* index) const;
  bool ReadRow(u32 id, u32 key, float* value, std::wstring* text) const;
  void ReadInterface(unsigned iface, u32 key);
  int EntryOfSlot(unsigned slot) const;
  bool ValidShown() const { return m_shownEntry < m_entryCount && m_shownEntry < kMaxEntries; }
  bool SecondarySelected();
  void Warn(const std::wstring& text);
  void End(int result);
  void SaveConnected(bool automatic, const TIpOctets& address, const TIpOctets& mask,
                     const TIpOctets& gateway);

  CInventoryMaster* m_inventory;
  IDialogUi* m_ui;
  SNetworkSettingsEnv m_env;
  INetworkSettingsWindow* m_window = nullptr;
  std::wstring m_serial;

  unsigned m_entryCount = 0;
  unsigned m_shownEntry = 0;
  std::array<unsigned, kMaxEntries> m_slot{};
  std::array<std::wstring, kMaxEntries> m_danteName;
  std::array<int, kMaxEntries> m_switchMode{};
  std::array<bool, kMaxEntries> m_locked{};
  std::array<bool, kMaxEntries> m_secondaryRead{};
  std::array<bool, kMaxInterfaces> m_automatic{};
  std::array<std::wstring, kMaxInterfaces> m_address, m_mask, m_gateway, m_dns;
  bool m_hasDante = false;
  bool m_switchModeSupported = false;
  std::wstring m_statusText;
  bool m_ended = false;
};
