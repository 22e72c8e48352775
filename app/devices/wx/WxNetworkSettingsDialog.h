#pragma once

// The "Network settings" window in wx (633 x 266 dialog units): the main CPU group, the Dante group
// with its entry list, name, switch mode, two interface columns and the status text, OK and Cancel.
// It owns the dialog's rules and feeds them its events. RunNetworkSettings is what the device list's
// "Network settings..." entry runs.

#include <wx/dialog.h>

#include <map>
#include <memory>

#include "app/devices/NetworkSettings.h"

class CInventoryMaster;
class CSerialList;
class CWxDialogUi;
class CWxIpField;
class wxChoice;
class wxRadioButton;

class CWxNetworkSettingsDialog final : public wxDialog, public INetworkSettingsWindow {
 public:
  CWxNetworkSettingsDialog(wxWindow* parent, CInventoryMaster* inventory, const SDevInfo* device,
                           SNetworkSettingsEnv env = {});
  ~CWxNetworkSettingsDialog() override;

  CNetworkSettings& Rules() { return *m_rules; }
  CWxIpField* IpField(int id) const;

  // ---- INetworkSettingsWindow ----
  bool IsChecked(int id) override;
  void SetCheck(int id, bool checked) override;
  void EnableControl(int id, bool enable) override;
  void ShowControl(int id, bool show) override;
  void FocusControl(int id) override;
  bool IsIpBlank(int id) override;
  TIpOctets GetIp(int id) override;
  void SetIp(int id, const TIpOctets& octets) override;
  void SetIpPart(int id, int part, int value) override;
  void ClearList(int id) override;
  void AddListItem(int id, const std::string& text, u64 data) override;
  int GetListSelection(int id) override;
  void SetListSelection(int id, int index) override;
  u64 GetListItemData(int id, int index) override;
  std::string GetText(int id) override;
  void SetText(int id, const std::string& text) override;
  SScreenRect GetControlScreenRect(int id) override;
  void SetDialogWidth(int width) override;
  void CloseDialog(int result) override;

  // The result the rules ended with (0 while open).
  int Result() const { return m_result; }

 private:
  wxChoice* Choice(int id) const;

  std::map<int, CWxIpField*> m_ipFields;
  // Per radio button, the hidden button of its group that is checked while neither of the pair is.
  std::map<int, wxRadioButton*> m_neither;
  std::map<int, std::vector<u64>> m_listData;
  std::unique_ptr<CWxDialogUi> m_ui;
  std::unique_ptr<CNetworkSettings> m_rules;
  int m_result = 0;
};

// Runs the dialog modally for the device; while it runs the device list routes the device's
// reports to it.
void RunNetworkSettings(CSerialList& owner, SDevInfo* device, CInventoryMaster* inventory);
