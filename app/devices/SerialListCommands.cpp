// The device list's unit commands: the context menu of a unit row, what each entry offers and
// when, the confirmations and the error boxes.

#include <cstdio>

#include "IGuiParams.h"
#include "IKvParams.h"
#include "app/devices/SerialList.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "shared/UnitTables.h"

namespace {

constexpr u32 kModelRow = 0x1000000;

// Tests a single bit, so a unit with other flags set still counts as responding; a null record
// does not.
bool Responding(const SUnitRecord* record) {
  return record && !(record->statusFlags & US_NOT_RESPONDING);
}

// Stricter than Responding: the flags must equal US_READY exactly, so one further flag makes the
// unit not ready.
bool Ready(const SUnitRecord* record) {
  return record && record->statusFlags == US_READY;
}

// Any result other than Yes counts as a refusal.
bool Confirm(IDialogUi& ui, const wchar_t* text) {
  return ui.MessageBox(text, EPromptButtons::YesNo, EPromptIcon::Question) == EPromptResult::Yes;
}

constexpr const wchar_t* kRestartQuestion =
    L"This will restart your unit.\n\nAre you sure you want to continue?";
constexpr const wchar_t* kRestoreQuestion =
    L"This will return all settings in your unit to the factory defaults.\n\nAre you sure you want to "
    L"continue?";

const wchar_t* LoadModeQuestion(bool recovery) {
  return recovery ? L"This will restart your unit in recovery mode.\n\nAre you sure you want to continue?"
                  : L"This will restart your unit in normal application mode.\n\nAre you sure you want to "
                    L"continue?";
}

}  // namespace

// Needs an open link, a nonzero appMode and a ready unit before the model is read at all. The
// model's text, not its number, decides, and a failed lookup or read means no.
bool CSerialList::CanIdentify(SDevInfo* device) {
  if (!device || !device->sockCont || device->appMode == 0) return false;
  SUnitRecord* record = UnitRecordOfDevice(device);
  if (!Ready(record) || !record->params) return false;
  u32 index = 0;
  if (record->params->FindParam(kModelRow, 0, &index) != KV_OK) return false;
  std::wstring model;
  float value = 0.0f;
  if (record->params->GetValue(index, &value, &model) != KV_OK) return false;
  return IsCompactConverter(model);
}

CPopupMenu CSerialList::BuildContextMenu(int row, int listId) {
  CPopupMenu menu;
  if (!m_inventory) return menu;
  const bool network = listId == IDC_DEVLIST_IP;
  CSortingListCtrl& control = network ? m_ipList : m_serialList;
  IReportList* list = control.List();
  if ((listId != IDC_DEVLIST_IP && listId != IDC_DEVLIST_SERIAL) || !list || row < 0 ||
      row >= list->GetItemCount())
    return menu;
  // The item data is an index into the inventory, not the row number, because sorting moves rows
  // without changing their data.
  const u64 data = list->GetItemData(row);
  SDevInfo* device = nullptr;
  SUnitRecord* record = nullptr;
  if (network) {
    // The inventory may have shrunk since the list was filled, so the index is checked again
    // before use.
    if (data >= static_cast<u64>(m_inventory->GetDeviceCount())) return menu;
    device = m_inventory->GetDevice(static_cast<unsigned>(data));
    if (!device) return menu;
    // A device without a link has no record here; it can still get the network settings entry
    // below.
    record = device->sockCont ? UnitRecordOfDevice(device) : nullptr;
  } else {
    if (data >= m_inventory->GetPortCount()) return menu;
    SSerialInfo* port = m_inventory->GetPort(static_cast<unsigned>(data));
    if (!port || !port->dataCom || !port->dataCom->unitRecord) return menu;
    record = port->dataCom->unitRecord;
  }
  const bool link = network && device->sockCont;
  const bool appMode = network && device->appMode != 0;

  if (network && CanIdentify(device)) {
    menu.AppendItem(ID_UNIT_IDENTIFY, "Identify");
    menu.AppendSeparator();
  }
  // An unconnected device is offered its settings even without a record. For a connected one the
  // link must be there and the unit responding.
  if (network && (!device->connected || (link && Responding(record))))
    menu.AppendItem(ID_UNIT_NETWORK_SETTINGS, "Network settings...");
  if (!record) return menu;
  // A serial row needs just the identity flag and an answering unit; a network row also needs the
  // link and a nonzero appMode.
  if ((record->statusFlags & US_IDENTITY) && Responding(record) && (!network || (link && appMode)))
    menu.AppendItem(ID_UNIT_SYNCHRONIZE, "Synchronize");
  bool serialModelOk = true;
  if (!network) {
    // Starts as false so that a missing parameter set, a failed lookup or a failed read leaves out
    // "Restore defaults" on a serial row.
    serialModelOk = false;
    u32 index = 0;
    float value = 0.0f;
    if (record->params && record->params->FindParam(kModelRow, 0, &index) == KV_OK &&
        record->params->GetValue(index, &value, nullptr) == KV_OK) {
      // The cast drops the fraction: 3.0 gives 3 and is accepted, 4.0 gives 4 and is not.
      const int model = static_cast<int>(value);
      serialModelOk = model == 2 || model == 3;
    }
  }
  // Asks for Ready, not Responding, so a unit with an extra flag may show "Synchronize" but not
  // this entry.
  if (Ready(record) && (network ? (link && appMode) : serialModelOk))
    menu.AppendItem(ID_UNIT_RESTORE_DEFAULTS, "Restore defaults");
  if (!network) return menu;
  // A unit that does not answer takes none of the rest: no separator is left alone at the end,
  // where a menu of nothing else would open as a sliver.
  const bool live = device->connected && link && Responding(record);
  if (!live) return menu;
  menu.AppendItem(ID_UNIT_RESTART, "Restart");
  menu.AppendSeparator();
  // The label follows the same appMode test that RunCommand makes again when the entry is chosen.
  menu.AppendItem(ID_UNIT_LOAD_MODE, appMode ? "Load recovery mode" : "Load application mode");
  menu.AppendItem(ID_UNIT_FIRMWARE_UPDATE, "Firmware Update...");
  return menu;
}

void CSerialList::OnContextMenu(int row, int listId) {
  GuardHandler([&] {
    const CPopupMenu menu = BuildContextMenu(row, listId);
    if (menu.Empty() || !m_ui) return;
    // The unit is held by its name, not by its row: the lists may be filled anew while the menu is
    // open, and the row then shows another unit or none.
    const bool network = listId == IDC_DEVLIST_IP;
    const std::wstring key = RowKey(network, row);
    const u32 chosen = m_ui->TrackPopupMenu(menu);
    // Zero means nothing was chosen; an id that the menu did not offer is dropped too.
    if (chosen == 0 || !menu.Find(chosen)) return;
    RunCommand(chosen, network, key);
  });
}

// True means the unit exists, not that it has a record: *record may still be null, and for a
// serial port *device always is. Both are cleared first, so a failed search leaves no old pointer
// behind.
bool CSerialList::FindUnit(bool network, const std::wstring& key, SDevInfo** device, SUnitRecord** record) {
  *device = nullptr;
  *record = nullptr;
  // An empty key stands for no row and must not match a port or device.
  if (!m_inventory || key.empty()) return false;
  if (network) {
    *device = m_inventory->FindDevice(key);
    if (!*device) return false;
    *record = (*device)->sockCont ? UnitRecordOfDevice(*device) : nullptr;
    return true;
  }
  for (unsigned i = 0; i < m_inventory->GetPortCount(); ++i) {
    SSerialInfo* port = m_inventory->GetPort(i);
    if (!port || port->portName != key) continue;
    *record = port->dataCom ? port->dataCom->unitRecord : nullptr;
    return true;
  }
  return false;
}

void CSerialList::RunCommand(u32 id, bool network, const std::wstring& key) {
  SDevInfo* device = nullptr;
  SUnitRecord* record = nullptr;
  if (!FindUnit(network, key, &device, &record)) return;
  // A question keeps a loop running in which the unit may go or be replaced: it is found again.
  auto ask = [&](const wchar_t* question) {
    // The lambda holds device and record by reference, so after a Yes both point at the unit as it
    // is now. After a No they are not refreshed and must not be used.
    return Confirm(*m_ui, question) && FindUnit(network, key, &device, &record);
  };
  switch (id) {
    case ID_UNIT_SYNCHRONIZE:
      if (record && record->guiParams) {
        const HRESULT hr = record->guiParams->Resync(true);
        // Any result but S_OK is reported, other success codes included.
        if (hr != S_OK)
          m_ui->MessageBox(ErrorCodeText(L"Synchronization error", static_cast<u32>(hr)), EPromptButtons::Ok,
                           EPromptIcon::Warning);
      }
      break;
    case ID_UNIT_RESTORE_DEFAULTS:
      // The record is tested before the question so that no question is put for a unit without
      // one; RestoreDefaults tests the refreshed pointer again.
      if (record && ask(kRestoreQuestion)) RestoreDefaults(record);
      break;
    case ID_UNIT_NETWORK_SETTINGS:
      if (device && m_env.runNetworkSettings) m_env.runNetworkSettings(*this, device);
      // Cleared once the modal run has returned, so that later unit events are not routed to a
      // dialog that has ended.
      m_openNetworkSettings = nullptr;
      break;
    case ID_UNIT_RESTART:
      if (!ask(kRestartQuestion)) break;
      // The record is tested only after the question, since the search inside it may have replaced
      // it or left it null.
      if (record && record->guiParams && record->guiParams->Restart(false) != S_OK)
        m_ui->MessageBox(L"Error restarting unit", EPromptButtons::Ok, EPromptIcon::Warning);
      break;
    case ID_UNIT_LOAD_MODE:
      if (device && record) {
        // Fixed before the question, so the mode the user agreed to is the one loaded even if
        // appMode changes meanwhile. With appMode 1, recovery is true and the unit is asked to
        // start in recovery mode.
        const bool recovery = device->appMode != 0;
        if (ask(LoadModeQuestion(recovery))) LoadMode(record, recovery);
      }
      break;
    case ID_UNIT_FIRMWARE_UPDATE:
      if (device && m_env.runFirmwareUpdate) m_env.runFirmwareUpdate(*this, device);
      m_openFirmwareUpdate = nullptr;
      break;
    case ID_UNIT_IDENTIFY:
      if (record && record->guiParams) record->guiParams->Identify(10);
      break;
    default:
      break;
  }
}

// A null record or one without guiParams is passed over silently; only a failed call shows a box.
void CSerialList::RestoreDefaults(SUnitRecord* record) {
  if (!record || !record->guiParams) return;
  const HRESULT hr = record->guiParams->RestoreDefaults();
  if (hr != S_OK)
    m_ui->MessageBox(ErrorCodeText(L"Error restoring defaults", static_cast<u32>(hr)), EPromptButtons::Ok,
                     EPromptIcon::Warning);
}

void CSerialList::LoadMode(SUnitRecord* record, bool recovery) {
  if (!record || !record->guiParams) return;
  // The flag goes straight through: true selects recovery mode, false the normal application mode.
  const HRESULT hr = record->guiParams->SetBootMode(recovery);
  if (hr != S_OK)
    m_ui->MessageBox(ErrorCodeText(L"Error restarting unit", static_cast<u32>(hr)), EPromptButtons::Ok,
                     EPromptIcon::Warning);
}
