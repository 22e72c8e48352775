// The device list's rules: fills, cell updates, renames, connecting by check box, the layout of
// its three lists, and the unit commands of its context menu.

#include "app/devices/SerialList.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CardRecord.h"
#include "IGuiParams.h"
#include "IKvParams.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/PortRefusal.h"
#include "app/inventory/SockCont.h"
#include "shared/UnitTables.h"

namespace {

// Ids of the unit's parameter rows, handed to FindParam with a key. The unit's own rows are read
// with key 0, the card rows with one key per card place.
[[maybe_unused]] constexpr u32 kModelRow = 0x1000000;
constexpr u32 kSerialRow = 0x1000020;
constexpr u32 kUnitIdRow = 0x1000028;
constexpr u32 kUnitTypeRow = 0x1000030;
constexpr u32 kUnitNameRow = 0x1000038;
constexpr u32 kCardStatusRow = 0x1000048;
constexpr u32 kCardNameRow = 0x1000050;
constexpr u32 kCardTypeRow = 0x1000058;
constexpr u32 kCardSerialRow = 0x1000060;
constexpr u32 kCardFirmwareRow = 0x1000068;
// Power supply rows are read with keys 0 and 1 and fan rows with keys 0 to 2. HardwareStatus shows
// them counted from 1, so key 0 is "PSU 1" or "Fan 1".
constexpr u32 kPsuRow = 0x800e8;
constexpr u32 kFanRow = 0x800f0;
constexpr u32 kHealthRow = 0x800f8;
constexpr unsigned kCardKeys = 22;
// Result of the cell updates when the port or device has no row or the column does not exist. The
// high bit is set, so FAILED() is true for it.
constexpr HRESULT kNoRow = static_cast<HRESULT>(0x80000003u);

// Cell updates start from this text and replace it only when a read succeeds, so a value that
// cannot be read shows as a dash.
constexpr const char* kDash = "-";

// Null for a port that is not open, since the unit record hangs on the port's connection. Callers
// must test the result.
SUnitRecord* RecordOfPort(const SSerialInfo* port) {
  return port && port->dataCom ? port->dataCom->unitRecord : nullptr;
}

// False when the row is missing or its value cannot be read. indexOut is already set once the row
// is found, even if reading the value then fails.
bool ReadValue(IKvParams* params, u32 id, u32 key, float* value, u32* indexOut = nullptr) {
  u32 index = 0;
  if (!params || params->FindParam(id, key, &index) != KV_OK) return false;
  if (indexOut) *indexOut = index;
  return params->GetValue(index, value, nullptr) == KV_OK;
}

// Leaves *text as it was on failure. Callers rely on this: they put a dash or an empty string in
// first and may ignore the result.
bool ReadText(IKvParams* params, u32 id, u32 key, std::string* text) {
  u32 index = 0;
  std::wstring wide;
  float value = 0.0f;
  if (!params || params->FindParam(id, key, &index) != KV_OK) return false;
  if (params->GetValue(index, &value, &wide) != KV_OK) return false;
  *text = CSerialList::ToListText(wide);
  return true;
}

std::string Format(const char* format, unsigned a) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

// Column widths as parts of 740 of the client width; -1: the rest up to the header's end.
constexpr int kSerialWidths[] = {288, 122, 70, 50, 110, -1};
// These seven parts add up to 670, so a client width of 740 leaves 70 free on the right. No column
// here takes the rest.
constexpr int kIpWidths[] = {118, 122, 100, 70, 50, 110, 100};
// The first five parts add up to 415. At a client width of 740 the last column gets 325, the same
// width kCardStartWidths gives it.
constexpr int kCardWidths[] = {105, 40, 50, 115, 105, -1};
constexpr int kCardStartWidths[] = {105, 40, 50, 115, 105, 325};

// Sets one column per array entry, so an array must have as many entries as its list has columns.
// At a client width of 1480 a part of 288 becomes 576 pixels. The product is taken in long long so
// it cannot overflow, and a rest column is never narrower than 0.
template <std::size_t N>
void SetWidths(IReportList* list, const int (&parts)[N]) {
  if (!list) return;
  const int w = list->GetClientRect().Width();
  int used = 0;
  for (std::size_t c = 0; c < N; ++c) {
    const int width =
        parts[c] < 0 ? std::max(0, w - used) : static_cast<int>(static_cast<long long>(parts[c]) * w / 740);
    list->SetColumnWidth(static_cast<int>(c), width);
    used += width;
  }
}

// Keeps the rows of a list that is filled anew where the user scrolled them: the toolkit's list
// starts again at its top when its rows are taken away, and the next click at the same spot would
// reach another unit.
class CKeepScroll {
 public:
  // Must be created before the rows are deleted, because it measures the first row where it lies
  // now. An empty list has no first row to measure, so nothing is restored for it later.
  explicit CKeepScroll(IReportList* list) : m_list(list), m_known(list && list->GetItemCount() > 0) {
    if (m_known) m_top = list->GetSubItemRect(0, 0).top;
  }
  // Runs when the fill function ends, after sorting and selecting. If the first row lay at -40
  // before and lies at 0 now, the list is scrolled by 0 - (-40) = 40. A list that came out empty
  // is left alone.
  ~CKeepScroll() {
    if (m_known && m_list->GetItemCount() > 0) m_list->Scroll(0, m_list->GetSubItemRect(0, 0).top - m_top);
  }
  // A copy would scroll the list a second time when it is destroyed.
  CKeepScroll(const CKeepScroll&) = delete;
  CKeepScroll& operator=(const CKeepScroll&) = delete;

 private:
  IReportList* m_list;
  bool m_known;
  int m_top = 0;  // where the first row lay, above the rows' window when scrolled down
};

}  // namespace

// ---- sorting ----

void CSerialList::CSortingListCtrl::Sort(int column, bool ascending, bool) {
  // The comparison gets item data, not rows, so the map must hold each item's row before the base
  // class starts to sort. Column and direction are kept for Resort, which repeats this order after
  // a fill.
  rowOfItem.clear();
  sortColumn = column;
  sortAscending = ascending;
  if (IReportList* list = List())
    for (int row = 0; row < list->GetItemCount(); ++row) rowOfItem[list->GetItemData(row)] = row;
  CEditListCtrl::Sort(column, ascending, false);
}

// Puts freshly filled rows into the order last chosen, and does nothing while no column has been
// chosen (-1). The map is built anew because the rows it knew were deleted by the fill.
void CSerialList::CSortingListCtrl::Resort() {
  IReportList* list = List();
  if (sortColumn == -1 || !list) return;
  rowOfItem.clear();
  for (int row = 0; row < list->GetItemCount(); ++row) rowOfItem[list->GetItemData(row)] = row;
  const int column = sortColumn;
  const bool ascending = sortAscending;
  // Descending order only turns the sign of the comparison, so equal texts stay equal in both
  // directions.
  list->SortItems([this, column, ascending](u64 a, u64 b) {
    const int r = OnCompareItems(a, b, column);
    return ascending ? r : -r;
  });
}

// Compares the cell texts byte by byte, numbers included: unit ID "10" sorts before "9", and
// capitals sort before small letters. Item data missing from the map counts as empty text and
// comes first in ascending order.
int CSerialList::CSortingListCtrl::OnCompareItems(u64 data1, u64 data2, int column) {
  IReportList* list = List();
  if (!list) return 0;
  const auto a = rowOfItem.find(data1), b = rowOfItem.find(data2);
  const std::string t1 = a != rowOfItem.end() ? list->GetItemText(a->second, column) : std::string();
  const std::string t2 = b != rowOfItem.end() ? list->GetItemText(b->second, column) : std::string();
  const int r = std::strcmp(t1.c_str(), t2.c_str());
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// ---- life ----

CSerialList::CSerialList(CInventoryMaster* inventory, IDialogUi* ui, SDeviceListEnv env)
    : m_inventory(inventory), m_ui(ui), m_env(std::move(env)) {
  // A rescan function given by the caller wins. Without one, Refresh goes to the inventory, and
  // without an inventory either, OnRefresh only updates the status line.
  if (!m_env.rescanDevices && m_inventory) m_env.rescanDevices = [this] { m_inventory->RescanDevices(); };
}

CSerialList::~CSerialList() = default;

std::string CSerialList::ToListText(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

// Sets up the three lists, then follows the inventory, fills, lays out and sorts. Columns must
// exist before the fills write cells into them. Returns false without a window; a single list that
// is missing is tolerated by the steps that use it.
bool CSerialList::OnInitDialog(IDeviceListWindow* window) {
  m_window = window;
  if (!m_window) return false;
  IReportList* serial = m_window->GetList(IDC_DEVLIST_SERIAL);
  IReportList* ip = m_window->GetList(IDC_DEVLIST_IP);
  IReportList* cards = m_window->GetList(IDC_DEVLIST_CARDS);
  m_serialList.Attach(serial, this);
  m_ipList.Attach(ip, this);
  m_cardList.Attach(cards, this);
  // The card rows stay in the order in which FillCardListInner adds them.
  m_cardList.SetHeaderSorting(false);

  static const char* const kSerialColumns[] = {"Serial port", "Status",    "Unit type",
                                               "Unit ID",     "Unit Name", "Serial number"};
  static const char* const kIpColumns[] = {"IP Address", "Status",    "HW Status",    "Unit type",
                                           "Unit ID",    "Unit Name", "Serial number"};
  static const char* const kCardColumns[] = {"Item",          "Slot",      "Status", "Type and version",
                                             "Serial Number", "FW version"};
  if (serial) {
    serial->EnableCheckBoxes(true);
    for (int c = 0; c < 6; ++c) serial->InsertColumn(c, kSerialColumns[c], 0);
  }
  if (ip) {
    ip->EnableCheckBoxes(true);
    for (int c = 0; c < 7; ++c) ip->InsertColumn(c, kIpColumns[c], 0);
  }
  if (cards)
    for (int c = 0; c < 6; ++c) cards->InsertColumn(c, kCardColumns[c], kCardStartWidths[c]);
  // Columns 3 and 4 here, and 4 and 5 in the IP list, are unit ID and unit name. OnEditListDone
  // and the cell updates use the same numbers, so moving a column means changing all of them.
  m_serialList.SetColumnEditable(3, true);
  m_serialList.SetColumnEditable(4, true);
  m_ipList.SetColumnEditable(4, true);
  m_ipList.SetColumnEditable(5, true);

  m_follow.Start(m_inventory, this, this);

  // Forced, so that the window's status line is set at the start even when there is no problem and
  // the kept text is already empty.
  ShowDiscoveryProblem(true);

  FillSerialList();
  FillIpList();
  FillCardList();
  LayoutLists();
  SetColumnWidths();

  // A setting that is missing or cannot be read counts as 0, which means the serial list is not
  // shown. Layout and check box are touched only if this differs from the current state.
  u32 value = 0;
  if (!m_env.readShowSerialDevices || !m_env.readShowSerialDevices(&value)) value = 0;
  if ((value != 0) != m_showSerialDevices) {
    m_showSerialDevices = value != 0;
    m_window->SetCheckBox(IDC_DEVLIST_SHOW_SERIAL, m_showSerialDevices);
    LayoutLists();
  }
  // Both lists start sorted by unit name. The calls also store the column that later fills return
  // to through Resort.
  m_ipList.Sort(5, true, false);
  m_serialList.Sort(4, true, false);
  return true;
}

// Shows the inventory's problem as a sentence: "port in use" becomes "Port in use." An empty text
// clears the line. Unless `always` is set, an unchanged text is not written again.
void CSerialList::ShowDiscoveryProblem(bool always) {
  if (!m_window) return;
  // Without the units' answer port no unit can be found from here; the list says why it stays
  // empty. Each look for units tries the port again, so the line can go at a Refresh or when the
  // units found by another look come into the list.
  std::string problem = m_inventory ? m_inventory->DiscoveryProblem() : std::string();
  if (!problem.empty()) {
    // toupper is defined only for unsigned char values and EOF, so a byte above 127 must not reach
    // it as a negative char.
    problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    problem += '.';
  }
  if (!always && problem == m_statusText) return;
  m_statusText = problem;
  m_window->SetStatusText(problem);
}

void CSerialList::OnDestroy() {
  for (CEditListCtrl* list :
       {static_cast<CEditListCtrl*>(&m_serialList), static_cast<CEditListCtrl*>(&m_ipList), &m_cardList})
    if (list->List()) list->List()->DeleteAllItems();
}

// ---- the window's events ----

void CSerialList::OnSize() {
  SetColumnWidths();
}

// Return and Escape are offered to an open edit in either unit list, with the flag telling which
// of the two it was. Other keys pass on untouched.
bool CSerialList::PreTranslateKey(bool isReturn, bool isEscape) {
  if (!isReturn && !isEscape) return false;
  return EndOpenEdit({&m_serialList, &m_ipList}, isReturn);
}

void CSerialList::OnRefresh() {
  GuardHandler([this] {
    if (m_env.rescanDevices) m_env.rescanDevices();
    ShowDiscoveryProblem(false);
  });
}

// The choice is stored on every call, but the lists are laid out again only when it really
// changes.
void CSerialList::OnShowSerialDevices(bool checked) {
  GuardHandler([this, checked] {
    if (m_env.writeShowSerialDevices) m_env.writeShowSerialDevices(checked ? 1u : 0u);
    if (checked != m_showSerialDevices) {
      m_showSerialDevices = checked;
      if (m_window) m_window->SetCheckBox(IDC_DEVLIST_SHOW_SERIAL, checked);
      LayoutLists();
    }
  });
}

// ---- layout ----

void CSerialList::LayoutLists() {
  if (!m_window) return;
  // In dialog units: with the serial list, three lists of height 95 and two gaps of 8 take 301.
  // Without it, two lists of height 146 and one gap take 300, so the dialog is filled about
  // equally in both cases.
  const SListRect units = m_showSerialDevices ? SListRect{7, 7, 467, 102} : SListRect{7, 7, 467, 153};
  const SListRect r = m_window->MapDialogRect(units);
  const int g = m_window->MapDialogRect(SListRect{0, 0, 0, 8}).bottom;
  const int L = r.left, T = r.top, R = r.right, B = r.bottom, h = B - T;
  if (m_showSerialDevices) {
    m_window->MoveControl(IDC_DEVLIST_SERIAL, SListRect{L, T, R, T + h});
    m_window->MoveControl(IDC_DEVLIST_IP, SListRect{L, B + g, R, B + g + h});
    // Top of the third list: two list heights and two gaps below T. With T = 7, B = 102 and g = 8
    // this is 204 + 16 - 7 = 213, the same as 102 + 8 + 95 + 8.
    const int y = 2 * B + 2 * g - T;
    m_window->MoveControl(IDC_DEVLIST_CARDS, SListRect{L, y, R, y + h});
  } else {
    // The list is shrunk to nothing rather than emptied. Its rows stay and go on being updated, so
    // they are current when it is shown again.
    m_window->MoveControl(IDC_DEVLIST_SERIAL, SListRect{0, 0, 0, 0});
    m_window->MoveControl(IDC_DEVLIST_IP, SListRect{L, T, R, T + h});
    m_window->MoveControl(IDC_DEVLIST_CARDS, SListRect{L, B + g, R, B + g + h});
  }
  // The editor is a field laid over its cell, so it has to be placed again once its list has
  // moved.
  for (CSortingListCtrl* list : {&m_serialList, &m_ipList})
    if (list->IsEditing()) list->PositionEditor();
}

void CSerialList::SetColumnWidths() {
  SetWidths(m_serialList.List(), kSerialWidths);
  SetWidths(m_ipList.List(), kIpWidths);
  SetWidths(m_cardList.List(), kCardWidths);
  // The cells moved: an open edit's field follows its cell.
  for (CSortingListCtrl* list : {&m_serialList, &m_ipList})
    if (list->IsEditing()) list->PositionEditor();
}

// ---- filling ----

void CSerialList::FillSerialList() {
  IReportList* list = m_serialList.List();
  if (!list || !m_inventory) return;
  // The rows are rebuilt: the selected unit is selected again, and a name or ID being typed goes
  // on over its unit's new row, when the unit is still listed.
  const std::wstring selected = RowKey(false, list->GetNextSelected(-1));
  // Both keys must be taken before the rows go, since RowKey reads the item data of rows that
  // still exist.
  const std::wstring edited = m_serialList.IsEditing() ? RowKey(false, m_serialList.GetResult().row) : L"";
  // Takes the open edit off its row while the rows are rebuilt. It gets a new row, or is ended, at
  // the bottom of this function.
  m_serialList.MoveEdit(-1);
  const CKeepScroll keep(list);
  list->DeleteAllItems();
  m_serialKeys.clear();
  const unsigned count = m_inventory->GetPortCount();
  for (unsigned i = 0; i < count; ++i) {
    SSerialInfo* port = m_inventory->GetPort(i);
    // One key is stored per port index, an empty one for a missing port, so that item data can
    // index this vector directly.
    m_serialKeys.push_back(port ? port->portName : std::wstring());
    if (!port) continue;
    const int row = list->InsertItem(list->GetItemCount(), ToListText(port->friendlyName));
    // The item data is the port's index in the inventory. Sorting moves rows but not this link, so
    // handlers go from a row to its port through the item data and never through the row number.
    list->SetItemData(row, i);
    list->SetCheck(row, port->dataCom != nullptr);
    for (int c = 1; c <= 5; ++c) UpdateSerialCell(i, c, false);
  }
  // Sorting comes before the rows are looked up by key, because it changes the row numbers.
  m_serialList.Resort();
  // Only the selected state is set, not the focus. OnItemChanged clears the other list's selection
  // only for a row that is also focused, so a refill does not disturb a selection there.
  if (const int row = RowOfKey(false, selected); row >= 0)
    list->SetItemState(row, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  // If the edited unit is no longer listed, the edit ends without commit and the typed text is
  // dropped.
  if (m_serialList.IsEditing()) {
    if (const int row = RowOfKey(false, edited); row >= 0)
      m_serialList.MoveEdit(row);
    else
      m_serialList.EndEdit(false);
  }
}

// Works as FillSerialList does, with device indices as item data and unit serials as keys. A
// serial stays with its unit when the inventory's order changes, which an index would not.
void CSerialList::FillIpList() {
  IReportList* list = m_ipList.List();
  if (!list || !m_inventory) return;
  // As in the serial list: the selection and an open edit follow their units.
  const std::wstring selected = RowKey(true, list->GetNextSelected(-1));
  const std::wstring edited = m_ipList.IsEditing() ? RowKey(true, m_ipList.GetResult().row) : L"";
  m_ipList.MoveEdit(-1);
  const CKeepScroll keep(list);
  list->DeleteAllItems();
  m_ipKeys.clear();
  const int count = m_inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* device = m_inventory->GetDevice(static_cast<unsigned>(i));
    m_ipKeys.push_back(device ? device->serial : std::wstring());
    if (!device) continue;
    std::string first;
    // For a connected unit the kind of the live link decides the first column. Otherwise the
    // environment is asked whether the serial belongs to a Thunderbolt device, and the IP address
    // is shown if not.
    if (device->connected)
      first = device->sockCont && device->sockCont->linkKind == CSockCont::LINK_THUNDERBOLT
                  ? "Thunderbolt"
                  : ToListText(device->ip);
    else
      first = m_env.isThunderboltDevice && m_env.isThunderboltDevice(device->serial) ? "Thunderbolt"
                                                                                     : ToListText(device->ip);
    const int row = list->InsertItem(list->GetItemCount(), first);
    list->SetItemData(row, static_cast<u64>(i));
    list->SetCheck(row, device->connected);
    for (int c = 1; c <= 6; ++c) UpdateIpCell(static_cast<unsigned>(i), c, false);
  }
  m_ipList.Resort();
  if (const int row = RowOfKey(true, selected); row >= 0)
    list->SetItemState(row, LIST_STATE_SELECTED, LIST_STATE_SELECTED);
  if (m_ipList.IsEditing()) {
    if (const int row = RowOfKey(true, edited); row >= 0)
      m_ipList.MoveEdit(row);
    else
      m_ipList.EndEdit(false);
  }
}

// Name of the unit in a row: the port name or the device serial. It comes from the keys stored by
// the last fill, not from the inventory, which may already hold other units when a refill begins.
// A row outside the list gives an empty key.
std::wstring CSerialList::RowKey(bool ipList, int row) const {
  const IReportList* list = (ipList ? m_ipList : m_serialList).List();
  const std::vector<std::wstring>& keys = ipList ? m_ipKeys : m_serialKeys;
  if (!list || row < 0 || row >= list->GetItemCount()) return {};
  const u64 data = list->GetItemData(row);
  return data < keys.size() ? keys[static_cast<std::size_t>(data)] : std::wstring();
}

// The reverse of RowKey, by searching the rows. An empty key gives -1, so "nothing selected" and
// "nothing edited" never match a row.
int CSerialList::RowOfKey(bool ipList, const std::wstring& key) const {
  const IReportList* list = (ipList ? m_ipList : m_serialList).List();
  if (!list || key.empty()) return -1;
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (RowKey(ipList, row) == key) return row;
  return -1;
}

// Writes one cell from the current state of the port. portIndex is the inventory's index, and the
// row is found through the item data. With checkOnly just the check box is set, to whether the
// port is open, and the column is ignored.
HRESULT CSerialList::UpdateSerialCell(unsigned portIndex, int column, bool checkOnly) {
  IReportList* list = m_serialList.List();
  if (!list || !m_inventory || portIndex >= static_cast<unsigned>(list->GetItemCount()) ||
      portIndex >= m_inventory->GetPortCount())
    return kNoRow;
  SSerialInfo* port = m_inventory->GetPort(portIndex);
  const int row = FindRowByData(*list, portIndex);
  if (!port || row < 0) return kNoRow;
  if (checkOnly) {
    list->SetCheck(row, port->dataCom != nullptr);
    return S_OK;
  }
  if (column < 0 || column > 5) return kNoRow;
  std::string text = kDash;
  SUnitRecord* record = RecordOfPort(port);
  IKvParams* params = record ? record->params : nullptr;
  switch (column) {
    case 0:
      text = ToListText(port->friendlyName);
      break;
    case 1: {
      int state = 0;
      // The unit's state has priority. Only when there is none, and the port is closed, does the
      // cell say why the last attempt to open it was refused.
      if (m_inventory->GetUnitState(port->portName, &state) == S_OK) {
        if (const char* stateText = UnitStateText(state)) text = stateText;
      } else if (const HRESULT refused = m_inventory->PortRefusal(port->portName);
                 !port->dataCom && FAILED(refused)) {
        text = PortRefusalText(refused);
      }
      break;
    }
    case 2:
      ReadText(params, kUnitTypeRow, 0, &text);
      break;
    case 3: {
      float value = 0.0f;
      // The fraction is cut off for display, so 12.7 shows as 12.
      if (ReadValue(params, kUnitIdRow, 0, &value))
        text = Format("%u", static_cast<unsigned>(static_cast<long long>(value)));
      break;
    }
    case 4:
      ReadText(params, kUnitNameRow, 0, &text);
      break;
    case 5:
      ReadText(params, kSerialRow, 0, &text);
      break;
  }
  list->SetItemText(row, column, text);
  return S_OK;
}

// Text for the "HW Status" column: "OK" for a ready unit, a dash otherwise, and in either case
// replaced by the list of failures if there are any, such as "PSU 1 Fail, Fan 3 Fail, Card 2
// Fail".
std::string CSerialList::HardwareStatus(SDevInfo* device, SUnitRecord* record) {
  std::string text = kDash;
  int state = 0;
  if (m_inventory->GetUnitState(device->serial, &state) == S_OK && state == USTATE_READY) text = "OK";
  IKvParams* params = record ? record->params : nullptr;
  if (!params) return text;
  std::string failures;
  auto add = [&failures](const std::string& failure) {
    if (!failures.empty()) failures += ", ";
    failures += failure;
  };
  // Finds a row and asks whether it applies to this unit. A power supply or fan whose row is
  // missing, not applicable or inactive is passed over and cannot be reported as failed.
  auto applicable = [params](u32 id, u32 key, u32* index) {
    if (params->FindParam(id, key, index) != KV_OK) return false;
    const tKvResult r = params->CheckValue(*index, 0.0f, 0);
    return r != KV_NOT_APPLICABLE && !(r >= KV_INACTIVE && r <= KV_NOT_FOUND);
  };
  for (u32 key = 0; key < 2; ++key) {
    u32 index = 0;
    if (!applicable(kPsuRow, key, &index)) continue;
    float value = 0.0f;
    // A value that cannot be read counts as 0, which reports no failure.
    if (params->GetValue(index, &value, nullptr) != KV_OK) value = 0.0f;
    if (value > 0.5f) add(Format("PSU %u Fail", key + 1));
  }
  for (u32 key = 0; key < 3; ++key) {
    u32 index = 0;
    if (!applicable(kFanRow, key, &index)) continue;
    float value = 0.0f;
    if (params->GetValue(index, &value, nullptr) != KV_OK) value = 0.0f;
    if (value > 0.5f) add(Format("Fan %u Fail", key + 1));
  }
  // Slots 1 to 8 have the keys 7 to 14, so slot 3 is read with key 9. A status of 2 or more is a
  // failure; FillCardListInner already lists a card from status 1 on.
  for (u32 slot = 1; slot <= 8; ++slot) {
    float value = 0.0f;
    if (ReadValue(params, kCardStatusRow, slot + 6, &value) && value > 1.5f)
      add(Format("Card %u Fail", slot));
  }
  if (!failures.empty()) text = failures;
  return text;
}

// Writes one cell, or with checkOnly just the check box. Type, ID, name and serial come from the
// device entry, so they show for units that are not connected too; hardware status needs a live
// link. An unknown column gives kNoRow and changes nothing.
HRESULT CSerialList::UpdateIpCell(unsigned deviceIndex, int column, bool checkOnly) {
  IReportList* list = m_ipList.List();
  if (!list || !m_inventory) return kNoRow;
  const int row = FindRowByData(*list, deviceIndex);
  SDevInfo* device = m_inventory->GetDevice(deviceIndex);
  if (row < 0 || !device) return kNoRow;
  if (checkOnly) {
    list->SetCheck(row, device->connected);
    return S_OK;
  }
  std::string text = kDash;
  SUnitRecord* record = UnitRecordOfDevice(device);
  switch (column) {
    case 0:
      // While connected, the link in use decides. For a unit that is not connected, its `tb` text
      // or the environment can mark it as Thunderbolt before the IP address is used.
      if (device->connected)
        text = device->sockCont && device->sockCont->linkKind == CSockCont::LINK_THUNDERBOLT
                   ? "Thunderbolt"
                   : ToListText(device->ip);
      else if (!device->tb.empty() ||
               (m_env.isThunderboltDevice && m_env.isThunderboltDevice(device->serial)))
        text = "Thunderbolt";
      else
        text = ToListText(device->ip);
      break;
    case 1: {
      int state = 0;
      if (m_inventory->GetUnitState(device->serial, &state) == S_OK)
        if (const char* stateText = UnitStateText(state)) text = stateText;
      break;
    }
    case 2:
      if (device->connected && device->sockCont) text = HardwareStatus(device, record);
      break;
    case 3:
      text = ToListText(device->typeName);
      break;
    case 4:
      text = Format("%u", static_cast<unsigned>(device->unitId));
      break;
    case 5:
      text = ToListText(device->name);
      break;
    case 6:
      text = ToListText(device->serial);
      break;
    default:
      return kNoRow;
  }
  list->SetItemText(row, column, text);
  return S_OK;
}

void CSerialList::FillCardList() {
  GuardHandler([this] { FillCardListInner(); });
}

// Shows the cards of the selected unit. A selection in the serial list goes first: if that unit
// has no cards to show, the list stays empty and the IP list is not asked. The old rows are
// removed in every case, so no cards of another unit remain.
void CSerialList::FillCardListInner() {
  IReportList* cards = m_cardList.List();
  if (!cards || !m_inventory) return;
  cards->DeleteAllItems();
  IReportList* serial = m_serialList.List();
  IReportList* ip = m_ipList.List();
  const int serialRow = serial ? serial->GetNextSelected(-1) : -1;
  if (serialRow >= 0) {
    SUnitRecord* record =
        RecordOfPort(m_inventory->GetPort(static_cast<unsigned>(serial->GetItemData(serialRow))));
    int count = 0;
    const SCardRecord* list = nullptr;
    // A closed port or a unit without a card list ends here with the list already emptied.
    if (!record || !record->guiParams || !record->guiParams->GetCardList(&count, &list) || !list) return;
    for (int i = 0; i < count; ++i) {
      const SCardRecord& card = list[i];
      const int row = cards->InsertItem(cards->GetItemCount(), card.name ? card.name : "");
      cards->SetItemData(row, static_cast<u64>(i));
      cards->SetItemText(row, 1, kDash);
      cards->SetItemText(row, 2, "OK");
      char buffer[32];
      // At least two hexadecimal digits: code 10 shows as 0x0A.
      std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(card.code));
      cards->SetItemText(row, 3, buffer);
      cards->SetItemText(row, 4, kDash);
      // The record's bytes after the card kind carry the firmware version, major then minor.
      std::snprintf(buffer, sizeof buffer, "%u.%02u", static_cast<unsigned>(card.data[1]),
                    static_cast<unsigned>(card.data[2]));
      // The minor number has two digits, so major 1 and minor 5 read as "1.05".
      cards->SetItemText(row, 5, buffer);
    }
    return;
  }
  const int ipRow = ip ? ip->GetNextSelected(-1) : -1;
  if (ipRow < 0) return;
  SDevInfo* device = m_inventory->GetDevice(static_cast<unsigned>(ip->GetItemData(ipRow)));
  if (!device || !device->connected || !device->sockCont) return;
  SUnitRecord* record = UnitRecordOfDevice(device);
  IKvParams* params = record ? record->params : nullptr;
  if (!params) return;
  for (u32 key = 0; key < kCardKeys; ++key) {
    float value = 0.0f;
    u32 index = 0;
    std::string status;
    if (params->FindParam(kCardStatusRow, key, &index) == KV_OK) {
      if (params->GetValue(index, &value, nullptr) != KV_OK) value = 0.0f;
      SParamDesc desc;
      // The value indexes the option texts, so it must first be shown to be at least 0 and, cut to
      // a whole number, no higher than the descriptor's maximum. Otherwise the status stays empty.
      if (params->GetParamDesc(index, &desc) == KV_OK && desc.valueType == VT_LIST && value >= 0.0f &&
          static_cast<float>(static_cast<unsigned>(value)) <= desc.max && desc.optionTexts)
        status = ToListText(desc.optionTexts[static_cast<unsigned>(value)]);
    }
    // A missing or unreadable status leaves the value at 0, so such a key gets no row. Written
    // with a negation, the test skips NaN as well.
    if (!(value > 0.5f)) continue;
    std::string item = kDash;
    ReadText(params, kCardNameRow, key, &item);
    const int row = cards->InsertItem(cards->GetItemCount(), item);
    cards->SetItemData(row, key);
    // Keys 7 to 14 are the numbered slots, so key 9 shows slot 3. Cards under other keys have no
    // slot number and get a dash.
    cards->SetItemText(row, 1, key >= 7 && key <= 14 ? Format("%u", key - 6) : std::string(kDash));
    cards->SetItemText(row, 2, status);
    std::string text;
    // Unlike the name, these three cells stay blank when their row cannot be read.
    if (ReadText(params, kCardTypeRow, key, &text)) cards->SetItemText(row, 3, text);
    if (ReadText(params, kCardSerialRow, key, &text)) cards->SetItemText(row, 4, text);
    if (ReadText(params, kCardFirmwareRow, key, &text)) cards->SetItemText(row, 5, text);
  }
}

// ---- the inventory's reports ----

HRESULT CSerialList::OnUnitListChanged(unsigned, const SUnitEntry*) {
  GuardHandler([this] {
    FillSerialList();
    FillIpList();
    FillCardList();
    SetColumnWidths();
    ShowDiscoveryProblem(false);
    // A unit connected anew (found in another firmware than its link knew, or again after it was
    // dropped) joins the list with its state and reports no change of it: the open firmware
    // update, which waits for the unit's states, is told the state the unit is listed with.
    if (m_openFirmwareUpdate && m_inventory) {
      int state = 0;
      if (m_inventory->GetUnitState(m_openFirmwareUpdate->GetDeviceSerial(), &state) == S_OK)
        m_openFirmwareUpdate->OnUnitEvent(state);
    }
  });
  return S_OK;
}

// `name` is a port name or a unit serial. Ports are searched first, and the first match ends the
// search. All cells of that row are written anew, since a new state can bring or take away the
// unit's record and with it every value shown.
HRESULT CSerialList::OnUnitStateChanged(std::wstring name, int state) {
  GuardHandler([&] {
    if (!m_inventory) return;
    for (unsigned i = 0; i < m_inventory->GetPortCount(); ++i) {
      SSerialInfo* port = m_inventory->GetPort(i);
      if (!port || port->portName != name) continue;
      // The check box is set separately, because a call with checkOnly writes no text.
      UpdateSerialCell(i, 0, true);
      for (int c = 1; c <= 5; ++c) UpdateSerialCell(i, c, false);
      FillCardList();
      return;
    }
    const int count = m_inventory->GetDeviceCount();
    for (int i = 0; i < count; ++i) {
      SDevInfo* device = m_inventory->GetDevice(static_cast<unsigned>(i));
      if (!device || device->serial != name) continue;
      const unsigned index = static_cast<unsigned>(i);
      UpdateIpCell(index, 0, true);
      UpdateIpCell(index, 1, false);
      UpdateIpCell(index, 0, false);
      for (int c = 2; c <= 6; ++c) UpdateIpCell(index, c, false);
      FillCardList();
      // Any state change of its unit closes an open network settings dialog as if cancelled,
      // whereas an open firmware update is told the new state and goes on.
      if (m_openNetworkSettings && m_openNetworkSettings->GetDeviceSerial() == name)
        m_openNetworkSettings->EndAsCancel();
      if (m_openFirmwareUpdate && m_openFirmwareUpdate->GetDeviceSerial() == name)
        m_openFirmwareUpdate->OnUnitEvent(state);
      return;
    }
  });
  return S_OK;
}

// Updates only the cell that shows the changed parameter. For a device, an index that cannot be
// resolved to a parameter returns KV_BAD_ARG; the serial port part leaves the result at KV_OK.
tKvResult CSerialList::OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index,
                                        float value, const std::wstring* text) {
  tKvResult result = KV_OK;
  GuardHandler([&] {
    if (!m_inventory) return;
    if (port) {
      SUnitRecord* record = RecordOfPort(port);
      SParamDesc desc;
      if (record && record->params && record->params->GetParamDesc(index, &desc) == KV_OK) {
        // Serial number, unit ID and unit name have a column in the serial list. Other parameters
        // give -1 and change nothing there.
        const int column = desc.paramId == kSerialRow     ? 5
                           : desc.paramId == kUnitIdRow   ? 3
                           : desc.paramId == kUnitNameRow ? 4
                                                          : -1;
        if (column >= 0)
          for (unsigned i = 0; i < m_inventory->GetPortCount(); ++i) {
            SSerialInfo* p = m_inventory->GetPort(i);
            if (p && p->portName == port->portName) {
              UpdateSerialCell(i, column, false);
              break;
            }
          }
      }
    }
    if (!device) return;
    SUnitRecord* record = device->sockCont ? UnitRecordOfDevice(device) : nullptr;
    SParamDesc desc;
    if (!record || !record->params || record->params->GetParamDesc(index, &desc) != KV_OK) {
      result = KV_BAD_ARG;
      return;
    }
    // Comes before the choice of a column, because the dialog must also hear of parameters that
    // the list does not show.
    if (m_openNetworkSettings && m_openNetworkSettings->GetDeviceSerial() == device->serial)
      m_openNetworkSettings->OnParamChanged(event, index, value, text);
    int column = -1;
    switch (desc.paramId) {
      case kPsuRow:
      case kFanRow:
      case kHealthRow:
      case kCardStatusRow:
        column = 2;
        break;
      case kSerialRow:
        column = 6;
        break;
      case kUnitIdRow:
        column = 4;
        break;
      case kUnitNameRow:
        column = 5;
        break;
      case kCardNameRow:
        // Card names appear only in the card list, so that list is filled anew and no cell of the
        // IP list is touched.
        FillCardList();
        return;
      default:
        return;
    }
    const int count = m_inventory->GetDeviceCount();
    for (int i = 0; i < count; ++i) {
      SDevInfo* d = m_inventory->GetDevice(static_cast<unsigned>(i));
      if (d && d->serial == device->serial) {
        UpdateIpCell(static_cast<unsigned>(i), column, false);
        break;
      }
    }
  });
  return result;
}

// ---- the lists' reports ----

void CSerialList::OnEditListClick(const SEditListClick& click) {
  GuardHandler([&] {
    if (click.row < 0 || !m_inventory) return;
    CSortingListCtrl* target = click.controlId == IDC_DEVLIST_SERIAL ? &m_serialList
                               : click.controlId == IDC_DEVLIST_IP   ? &m_ipList
                                                                     : nullptr;
    if (!target || !target->List() || click.row >= target->List()->GetItemCount()) return;
    const u64 data = target->List()->GetItemData(click.row);
    SUnitRecord* record = target == &m_serialList
                              ? RecordOfPort(m_inventory->GetPort(static_cast<unsigned>(data)))
                              : UnitRecordOfDevice(m_inventory->GetDevice(static_cast<unsigned>(data)));
    if (record && record->statusFlags == US_READY) target->BeginEdit(click.row, click.column);
  });
}

// Sends an entered unit ID or name to the unit. It does not write the cell itself;
// OnUnitParChanged does that when the unit reports the new value.
void CSerialList::OnEditListDone(bool commit, const SEditListResult& result) {
  GuardHandler([&] {
    if (!commit || result.row < 0 || !m_inventory) return;
    SUnitRecord* record = nullptr;
    int nameColumn = 0;
    if (result.controlId == IDC_DEVLIST_SERIAL && m_serialList.List()) {
      if (result.row >= m_serialList.List()->GetItemCount()) return;
      record = RecordOfPort(
          m_inventory->GetPort(static_cast<unsigned>(m_serialList.List()->GetItemData(result.row))));
      nameColumn = 4;
    } else if (result.controlId == IDC_DEVLIST_IP && m_ipList.List()) {
      if (result.row >= m_ipList.List()->GetItemCount()) return;
      record = UnitRecordOfDevice(
          m_inventory->GetDevice(static_cast<unsigned>(m_ipList.List()->GetItemData(result.row))));
      nameColumn = 5;
    }
    if (!record) return;
    u32 id = 0;
    // In both lists the unit ID column lies directly left of the name column, so one number per
    // list is enough to tell them apart.
    if (result.column == nameColumn - 1)
      id = kUnitIdRow;
    else if (result.column == nameColumn)
      id = kUnitNameRow;
    else
      return;
    // Checked again although OnEditListClick checked it, because the unit may have left the ready
    // state while the user was typing.
    if (record->statusFlags != US_READY || !record->params) return;
    IKvParams* params = record->params;
    u32 index = 0;
    if (params->FindParam(id, 0, &index) != KV_OK) return;
    if (id == kUnitIdRow) {
      SParamDesc desc;
      float value = 0.0f;
      if (params->GetParamDesc(index, &desc) != KV_OK) return;
      if (!ParseFloat(result.text.c_str(), &value)) return;
      // Values out of range are dropped, not clamped, and the test comes before rounding down.
      // With limits of 1 and 10, 4.7 is written as 4, while 10.5 is refused.
      if (value < desc.softMin || value > desc.softMax) return;
      params->SetValue(index, std::floor(value), nullptr, 0, false, 0, 0, false, false);
    } else {
      // An emptied name keeps the unit's name.
      if (result.text.empty()) return;
      std::wstring name = Utf8ToWideLenient(result.text);
      params->SetValue(index, 0.0f, &name, 0, false, 0, 0, false, false);
    }
  });
}

void CSerialList::OnEditListItemChanged(int controlId, const SListItemChange& change) {
  GuardHandler([&] {
    if (controlId == IDC_DEVLIST_IP)
      OnItemChanged(true, change);
    else if (controlId == IDC_DEVLIST_SERIAL)
      OnItemChanged(false, change);
  });
}

// Handles a selection or a check box change in either unit list. Selecting a row shows that unit's
// cards; ticking or clearing its box connects or disconnects the unit.
void CSerialList::OnItemChanged(bool ipList, const SListItemChange& change) {
  CSortingListCtrl& own = ipList ? m_ipList : m_serialList;
  CSortingListCtrl& other = ipList ? m_serialList : m_ipList;
  if (change.stateChanged && (change.newState & LIST_STATE_SELECTED)) {
    if ((change.newState & LIST_STATE_FOCUSED) && other.List()) {
      const int selected = other.List()->GetNextSelected(-1);
      // FillCardListInner looks at the serial list first, so a selection left there would hide the
      // cards of a unit just selected in the IP list. The clearing is itself a change without the
      // selected state and so does not come back into this block.
      if (selected >= 0) other.List()->SetItemState(selected, 0, LIST_STATE_SELECTED);
    }
    FillCardList();
  }
  // Only the user's clicks connect or disconnect: the check boxes that fills and updates set
  // follow the inventory and must not act on it.
  if (!change.checkChanged || !change.byUser || change.oldChecked == change.newChecked || !m_inventory)
    return;
  if (ipList) {
    SDevInfo* device = m_inventory->GetDevice(static_cast<unsigned>(change.data));
    if (!device) return;
    // Copied before connecting, because the inventory's devices may have changed by the time
    // AddUnit returns. The failure path finds the row and the device again by this serial.
    const std::wstring serial = device->serial;
    if (change.newChecked) {
      HRESULT hr = S_OK;
      {
        // The block ends the wait cursor before the message box can open.
        CWaitCursor wait(*m_ui);
        m_inventory->AddWantedDevice(serial);
        hr = m_inventory->AddUnit(nullptr, device);
      }
      if (hr != S_OK) {
        // As an uncheck: the row goes off and the device is no longer wanted. The connection may
        // have filled the list anew, with the devices in other places: the row is the one of the
        // unit's serial, not the one that now carries the ticked row's item data.
        if (own.List()) {
          const int row = RowOfKey(true, serial);
          if (row >= 0) own.List()->SetCheck(row, false);
        }
        m_inventory->RemoveWantedDevice(serial);
        // Looked up anew, since `device` may no longer point to a listed unit after the failed
        // attempt.
        if (SDevInfo* again = m_inventory->FindDevice(serial)) m_inventory->RemoveUnit(nullptr, again);
        m_ui->MessageBox(L"Cannot connect to unit", EPromptButtons::Ok, EPromptIcon::Warning);
      }
    } else {
      m_inventory->RemoveWantedDevice(serial);
      m_inventory->RemoveUnit(nullptr, device);
    }
  } else {
    SSerialInfo* port = m_inventory->GetPort(static_cast<unsigned>(change.data));
    if (!port) return;
    if (change.newChecked) {
      OpenPort(port);
    } else {
      // Clears the kept reason first, so the status cell does not go on showing an old refusal
      // after the user has unticked the port.
      m_inventory->ForgetPortRefusal(port->portName);
      m_inventory->RemoveUnit(port, nullptr);
    }
  }
}

// Shared by ticking the box and by double click. A port that is already open is left as it is, so
// a double click never reconnects a running unit.
void CSerialList::OpenPort(SSerialInfo* port) {
  if (!port || port->dataCom) return;
  // The inventory keeps why the port did not open (the row reads it) and reports nothing for a
  // port that stayed closed: the row is set here.
  if (SUCCEEDED(m_inventory->AddUnit(port, nullptr))) return;
  IReportList* list = m_serialList.List();
  for (unsigned i = 0; list && i < m_inventory->GetPortCount(); ++i) {
    if (m_inventory->GetPort(i) != port) continue;
    // Takes the tick off again, since the port is still closed, and then lets the status cell show
    // the reason for the refusal.
    UpdateSerialCell(i, 0, true);
    UpdateSerialCell(i, 1, false);
  }
}

// Opens the selected port; the row and column of the click are not used. Double clicks in the IP
// list do nothing.
void CSerialList::OnEditListDoubleClick(int controlId, int, int) {
  GuardHandler([&] {
    if (controlId != IDC_DEVLIST_SERIAL || !m_inventory || !m_serialList.List()) return;
    const int row = m_serialList.List()->GetNextSelected(-1);
    if (row < 0) return;
    if (SSerialInfo* port =
            m_inventory->GetPort(static_cast<unsigned>(m_serialList.List()->GetItemData(row))))
      OpenPort(port);
  });
}

void CSerialList::OnEditListRightClick(int controlId, int, int) {
  GuardHandler([&] {
    CSortingListCtrl* list = controlId == IDC_DEVLIST_SERIAL ? &m_serialList
                             : controlId == IDC_DEVLIST_IP   ? &m_ipList
                                                             : nullptr;
    if (!list || !list->List()) return;
    // A name or ID being typed ends with its text before the menu opens: a command may take its
    // unit away (a restart), and the unit's report of it may fill the lists anew.
    for (CSortingListCtrl* edited : {&m_serialList, &m_ipList})
      if (edited->IsEditing()) edited->EndEdit(true);
    // Ending an edit calls back into the list's handlers, so the list is checked again and the
    // selected row is read only now. A row number taken earlier could belong to another unit.
    if (!list->List()) return;
    const int row = list->List()->GetNextSelected(-1);
    if (row >= 0) OnContextMenu(row, controlId);
  });
}
