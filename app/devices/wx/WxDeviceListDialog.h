#pragma once

// The "Device List" window in wx (474 x 337 dialog units): the serial-unit, network-unit and card
// lists, "Close", "Refresh", a line saying why no unit can be found (when that is so) and "Show
// Serial Devices", laid out by the device list's rules, which it
// owns and feeds with its events. ShowDeviceList is what the main window's command runs. A name
// being edited in place when the window closes ends with its typed text (WxEditingDialog.h).

#include <functional>
#include <memory>

#include "app/devices/SerialList.h"
#include "app/dialogs/wx/WxEditingDialog.h"

class CInventoryMaster;
class CWxDialogUi;
class CWxReportList;
class wxButton;
class wxCheckBox;
class wxStaticText;

class CWxDeviceListDialog final : public CWxEditingDialog, public IDeviceListWindow {
 public:
  CWxDeviceListDialog(wxWindow* parent, CInventoryMaster* inventory, SDeviceListEnv env);
  ~CWxDeviceListDialog() override;

  CSerialList& Rules() { return *m_rules; }
  CWxReportList* ListWindow(int id) const;

  // ---- IDeviceListWindow ----
  IReportList* GetList(int id) override;
  SListRect MapDialogRect(const SListRect& units) override;
  void MoveControl(int id, const SListRect& rect) override;
  void SetCheckBox(int id, bool checked) override;
  void SetStatusText(const std::string& text) override;

 private:
  CWxReportList* m_serial = nullptr;
  CWxReportList* m_ip = nullptr;
  CWxReportList* m_cards = nullptr;
  wxCheckBox* m_showSerial = nullptr;
  wxStaticText* m_status = nullptr;
  wxSize m_sizedFor;  // the client size the column widths were last set for
  std::unique_ptr<CWxDialogUi> m_ui;
  std::unique_ptr<CSerialList> m_rules;
};

// The device list's surroundings in the program: the setting "DeviceListShowSerialDevices" of the
// settings store, the inventory's discovery pass, and the attached Thunderbolt devices.
// `programEnding` tells the dialogs it opens whether the program ends (SFlashProgEnv::programEnding).
SDeviceListEnv MakeDeviceListEnv(CInventoryMaster* inventory, std::function<bool()> programEnding = {});

// Runs the device list modally and returns when it was closed (parent may be null: centred on the
// screen). The main window's "Device List..." command calls it with MakeDeviceListEnv(inventory,
// programEnding), which holds the hooks of the network settings and firmware update dialogs, and
// programEnding the program's own end (CKorvanApp::IsEnding).
void ShowDeviceList(wxWindow* parent, CInventoryMaster* inventory, SDeviceListEnv env);
