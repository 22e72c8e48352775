// The device list's wx window.

#include "app/devices/wx/WxDeviceListDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/devices/wx/WxFlashProg.h"
#include "app/devices/wx/WxNetworkSettingsDialog.h"
#include "app/dialogs/wx/ScreenFit.h"
#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/ThunderboltManager.h"
#include "app/shell/RegistrySettings.h"

namespace {

wxRect Units(wxWindow* window, int x, int y, int w, int h) {
  const wxPoint at = window->ConvertDialogToPixels(wxPoint(x, y));
  const wxSize size = window->ConvertDialogToPixels(wxSize(w, h));
  return wxRect(at, size);
}

}  // namespace

CWxDeviceListDialog::CWxDeviceListDialog(wxWindow* parent, CInventoryMaster* inventory, SDeviceListEnv env)
    : CWxEditingDialog(parent, wxID_ANY, "Device List") {
  SetClientSize(ConvertDialogToPixels(wxSize(474, 337)));
  auto place = [this](wxWindow* control, int x, int y, int w, int h) {
    control->SetSize(Units(this, x, y, w, h));
  };

  auto* close = new wxButton(this, IDC_DEVLIST_CLOSE, "Close");
  place(close, 7, 316, 50, 14);
  close->SetDefault();
  auto* refresh = new wxButton(this, IDC_DEVLIST_REFRESH, "Refresh");
  place(refresh, 65, 316, 50, 14);
  m_serial = new CWxReportList(this, IDC_DEVLIST_SERIAL, true);
  place(m_serial, 7, 7, 460, 95);
  m_ip = new CWxReportList(this, IDC_DEVLIST_IP, true);
  place(m_ip, 7, 110, 460, 95);
  m_cards = new CWxReportList(this, IDC_DEVLIST_CARDS, false);
  place(m_cards, 7, 213, 460, 95);
  // Between "Refresh" and "Show Serial Devices", in two lines at most; shown only with a text.
  m_status = new wxStaticText(this, IDC_DEVLIST_STATUS, "", wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE);
  place(m_status, 123, 313, 257, 18);
  m_status->Hide();
  m_showSerial = new wxCheckBox(this, IDC_DEVLIST_SHOW_SERIAL, "Show Serial Devices");
  place(m_showSerial, 388, 320, 79, 10);
  {
    // Where the dialog's font is larger than the layout's, the box grows to its text (the toolkit
    // cannot lay out a check box smaller than that): leftwards, keeping its right edge in line
    // with the lists, and about its middle.
    const wxRect r = m_showSerial->GetRect();
    const wxSize best = m_showSerial->GetBestSize();
    const int w = std::max(r.width, best.x), h = std::max(r.height, best.y);
    m_showSerial->SetSize(r.GetRight() + 1 - w, r.y + r.height / 2 - h / 2, w, h);
  }
  SetEscapeId(IDC_DEVLIST_CLOSE);
  SetAffirmativeId(IDC_DEVLIST_CLOSE);

  m_ui = std::make_unique<CWxDialogUi>(this);
  m_rules = std::make_unique<CSerialList>(inventory, m_ui.get(), std::move(env));

  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(IDC_DEVLIST_CLOSE); });
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnRefresh(); });
  m_showSerial->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent&) { m_rules->OnShowSerialDevices(m_showSerial->GetValue()); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    const bool isReturn = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    if (m_rules && m_rules->PreTranslateKey(isReturn, key == WXK_ESCAPE)) return;
    e.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // The toolkit also reports the size it had, when it lays the dialog out again after a list
    // was refilled (a click on a row refills the card list): the widths follow a new size only,
    // so that a list scrolled sideways is not thrown back to its start.
    if (GetClientSize() == m_sizedFor) return;
    m_sizedFor = GetClientSize();
    if (m_rules) m_rules->OnSize();
  });

  m_rules->OnInitDialog(this);
  ScrollWhereLargerThanScreen(this);
  m_sizedFor = GetClientSize();
  CentreOnParent();
}

CWxDeviceListDialog::~CWxDeviceListDialog() {
  // The rules leave the inventory and the lists while the list windows still exist.
  if (m_rules) m_rules->OnDestroy();
  m_rules.reset();
}

CWxReportList* CWxDeviceListDialog::ListWindow(int id) const {
  switch (id) {
    case IDC_DEVLIST_SERIAL:
      return m_serial;
    case IDC_DEVLIST_IP:
      return m_ip;
    case IDC_DEVLIST_CARDS:
      return m_cards;
    default:
      return nullptr;
  }
}

IReportList* CWxDeviceListDialog::GetList(int id) {
  CWxReportList* list = ListWindow(id);
  return list ? &list->Face() : nullptr;
}

SListRect CWxDeviceListDialog::MapDialogRect(const SListRect& units) {
  const wxPoint a = ConvertDialogToPixels(wxPoint(units.left, units.top));
  const wxPoint b = ConvertDialogToPixels(wxPoint(units.right, units.bottom));
  return SListRect{a.x, a.y, b.x, b.y};
}

void CWxDeviceListDialog::MoveControl(int id, const SListRect& rect) {
  wxWindow* control = FindWindow(id);
  if (!control) return;
  if (rect.Width() <= 0 || rect.Height() <= 0) {
    control->Hide();
    return;
  }
  control->SetSize(wxRect(PlaceInScrolledParent(control, wxPoint(rect.left, rect.top)),
                          wxSize(rect.Width(), rect.Height())));
  control->Show();
}

void CWxDeviceListDialog::SetCheckBox(int id, bool checked) {
  if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id))) box->SetValue(checked);
}

void CWxDeviceListDialog::SetStatusText(const std::string& text) {
  m_status->SetLabel(wxString::FromUTF8(text));
  m_status->Wrap(m_status->GetSize().GetWidth());
  m_status->Show(!text.empty());
}

SDeviceListEnv MakeDeviceListEnv(CInventoryMaster* inventory, std::function<bool()> programEnding) {
  SDeviceListEnv env;
  env.readShowSerialDevices = [](u32* value) {
    return CRegistrySettings::ReadSetting("DeviceListShowSerialDevices", value);
  };
  env.writeShowSerialDevices = [](u32 value) {
    CRegistrySettings::WriteRegistryValue(HKEY_CURRENT_USER, "Settings", "DeviceListShowSerialDevices",
                                          REG_DWORD, &value, std::string());
  };
  if (inventory) env.rescanDevices = [inventory] { inventory->RescanDevices(); };
  env.runNetworkSettings = [inventory](CSerialList& owner, SDevInfo* device) {
    RunNetworkSettings(owner, device, inventory);
  };
  env.isThunderboltDevice = [](const std::wstring& serial) { return IsThunderboltDevice(serial); };
  env.runFirmwareUpdate = [inventory, programEnding](CSerialList& list, SDevInfo* device) {
    RunFirmwareUpdate(wxGetActiveWindow(), inventory, list, device, programEnding);
  };
  return env;
}

void ShowDeviceList(wxWindow* parent, CInventoryMaster* inventory, SDeviceListEnv env) {
  CWxDeviceListDialog dialog(parent, inventory, std::move(env));
  dialog.ShowModal();
}
