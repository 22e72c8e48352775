// The desktop-controller page: the layer list, the switch list with its colour cells, the two
// menus and the notifications the sheet passes on.

#include "app/profile_editor/MonCtrlSelva.h"

#include <cstdio>

#include "IKvGroups.h"
#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "app/profile_editor/KeyAssignMenu.h"
#include "shared/MonitorTables.h"
#include "shared/UnitTables.h"

namespace {

// LayoutColumns passes this in place of a pixel width, for the layer column and for a colour
// column that would come out too narrow.
constexpr int kFitHeader = -2;  // a width that makes a list column fit its header
constexpr int kColourMinWidth = 50;

// Indexed by layer number, 0 to 7; the rows built from it carry layer + 1 as item data.
const char* const kLayerLabels[kDeskRows] = {"Control Room 1", "Control Room 2", "Control Room 3",
                                             "Control Room 4", "Cue 1",          "Cue 2",
                                             "Cue 3",          "Cue 4"};

bool IsDeskType(const std::wstring& type) {
  return UnitFamilyOf(type) == tUnitFamily::Desk;
}

std::string Narrow(const std::wstring& text) {
  return CConversions::WideToUtf8Lenient(text);
}

}  // namespace

// ---- the colour cells --------------------------------------------------------------------------

void CMonCtrlSelva::CColorList::Attach(IReportList* list, ColourChooser chooser) {
  // Taking over the list's events means clicks and right clicks on the switch list arrive here
  // first, not at the page. Cells of an earlier list are dropped, and a null list with a null
  // chooser unbinds everything, as OnDestroy does.
  m_list = list;
  m_chooser = std::move(chooser);
  m_buttons.clear();
  if (m_list) m_list->SetEvents(this);
}

int CMonCtrlSelva::CColorList::InsertItem(int row, const std::string& text) {
  if (!m_list) return -1;
  const int at = m_list->InsertItem(row, text);
  // The cells of the rows below move down with them.
  std::map<int, SButton> moved;
  // Cells are keyed by row number, so the map is rebuilt instead of shifted in place, where one
  // cell would overwrite the next. Inserting at row 1 of three rows moves cells 1 and 2 to 2 and
  // 3, and row 1 starts with a hidden cell.
  for (const auto& [r, button] : m_buttons) moved[r >= at ? r + 1 : r] = button;
  moved[at] = SButton{};
  m_buttons = std::move(moved);
  return at;
}

void CMonCtrlSelva::CColorList::DeleteAllItems() {
  if (m_list) m_list->DeleteAllItems();
  m_buttons.clear();
}

// A row that was not added through InsertItem has no cell and is ignored. An unchanged state
// returns early, which spares the list a redraw.
void CMonCtrlSelva::CColorList::SetRowColour(int row, bool visible, COLORREF colour) {
  auto it = m_buttons.find(row);
  if (it == m_buttons.end()) return;
  if (it->second.visible == visible && it->second.colour == colour) return;
  it->second = SButton{colour, visible};
  if (m_list) m_list->Redraw();
}

bool CMonCtrlSelva::CColorList::IsColourShown(int row) const {
  auto it = m_buttons.find(row);
  return it != m_buttons.end() && it->second.visible;
}

COLORREF CMonCtrlSelva::CColorList::GetRowColour(int row) const {
  auto it = m_buttons.find(row);
  return it != m_buttons.end() ? it->second.colour : 0;
}

bool CMonCtrlSelva::CColorList::GetCellColours(int row, int column, COLORREF* background, COLORREF* text) {
  // On false the list gets no colours from here and the outputs stay untouched. On true,
  // background and text get the same colour, so the cell shows as a plain block of it.
  if (column != m_colourColumn || !IsColourShown(row)) return false;
  *background = GetRowColour(row);
  *text = GetRowColour(row);
  return true;
}

void CMonCtrlSelva::CColorList::OnListClick(int row, int column) {
  if (column != m_colourColumn || !IsColourShown(row) || !m_chooser) return;
  // The chooser starts from the row's present colour, and a cancelled choice changes nothing. The
  // choice travels as a command id: row 3 is sent as 259, and OnCommand subtracts 256 to get the
  // row back.
  COLORREF chosen = GetRowColour(row);
  if (m_chooser(chosen, &chosen)) OnCommand(kFirstButton + static_cast<u32>(row), chosen);
}

void CMonCtrlSelva::CColorList::OnListRightClick(int row, int) {
  m_page.OnSwitchContextMenu(row);
}

// Rejects ids below 256 and rows past the end of the list. The cell is not recoloured here: the
// page writes the colour to the configuration, and the cell follows when UpdateSwitchRow runs for
// that control.
bool CMonCtrlSelva::CColorList::OnCommand(u32 id, COLORREF colour) {
  if (id < kFirstButton || !m_list) return false;
  const int row = static_cast<int>(id - kFirstButton);
  if (row >= m_list->GetItemCount()) return false;
  m_page.SetRowColour(row, colour);
  return true;
}

// ---- the page ----------------------------------------------------------------------------------

CMonCtrlSelva::CMonCtrlSelva(IKvGroups* groups, IKvProfMan* profileManager, SRemotePageEnv env)
    : CRemoteKeyPage(groups, profileManager, std::move(env)) {}

CMonCtrlSelva::~CMonCtrlSelva() {
  // The window's controls must not report to a page that is gone.
  OnDestroy();
}

bool CMonCtrlSelva::OnInitDialog(IReportList* layers, IReportList* switches, IDialogUi* ui,
                                 ColourChooser chooser) {
  m_layers = layers;
  m_switches = switches;
  m_ui = ui;
  // Both lists are needed. The colour list must be attached before FillLayerList below, because
  // that fill goes on to the switch list, whose rows are inserted through m_colorList.
  if (!HasWindow()) return false;
  m_colorList.Attach(m_switches, std::move(chooser));
  const char* columns[] = {"Switch", "Monitor", "Group", "Element", "Function", "Colour"};
  for (int c = 0; c < 6; ++c) m_switches->InsertColumn(c, columns[c], 80);
  m_colorList.SetColourColumn(kColourColumn);
  m_layers->SetEvents(this);
  m_layers->InsertColumn(0, "Layer Definitions", 100);
  FillLayerList();
  LayoutColumns();
  return true;
}

// Events are detached while the pointers are still there. Afterwards HasWindow is false, so late
// notifications return early, and a second call, such as the destructor's after the window's,
// finds only null pointers.
void CMonCtrlSelva::OnDestroy() {
  if (m_layers) m_layers->SetEvents(nullptr);
  if (m_switches) m_switches->SetEvents(nullptr);
  m_colorList.Attach(nullptr, nullptr);
  m_layers = nullptr;
  m_switches = nullptr;
  m_ui = nullptr;
}

void CMonCtrlSelva::LayoutColumns() {
  if (!HasWindow()) return;
  const int width = m_switches->GetClientRect().Width();
  // The five shares add up to 0.92. A width of 1000 gives 120 + 4 * 200 = 920 and leaves 80 for
  // the colour column; a width of 500 gives 460 and leaves 40, under kColourMinWidth, so that
  // column fits its header instead.
  const double shares[] = {0.12, 0.2, 0.2, 0.2, 0.2};
  int used = 0;
  for (int c = 0; c < 5; ++c) {
    m_switches->SetColumnWidth(c, static_cast<int>(width * shares[c]));
    used += static_cast<int>(width * shares[c]);
  }
  // The colour column takes what is left, at least its header's width.
  m_switches->SetColumnWidth(kColourColumn, width - used >= kColourMinWidth ? width - used : kFitHeader);
  m_layers->SetColumnWidth(0, kFitHeader);
}

// ---- layers ------------------------------------------------------------------------------------

void CMonCtrlSelva::FillLayerList() {
  if (!m_config || !HasWindow()) return;
  // The selected layer stays selected across the refill.
  const int selected = m_layers->GetNextSelected(-1);
  // Item data starts at 1, so 0 can stand for "nothing was selected".
  const u64 selectedData = selected >= 0 ? m_layers->GetItemData(selected) : 0;
  m_layers->DeleteAllItems();
  for (unsigned layer = 0; layer < kDeskRows; ++layer) {
    const int row = m_layers->InsertItem(m_layers->GetItemCount(), kLayerLabels[layer]);
    // The data must be set before UpdateLayerRow, which finds the row by it. That call then
    // replaces the plain label with one such as "Cue 1 (Active)"; without an inventory it returns
    // early and the plain label stays.
    m_layers->SetItemData(row, layer + 1);
    UpdateLayerRow(layer + 1);
  }
  // Selecting the row again reaches FillSwitchList through OnListItemChanged. With no row to
  // select, FillSwitchList is called directly and, finding no layer, leaves the switch list empty.
  const int again = selectedData ? FindRowByData(*m_layers, selectedData) : -1;
  if (again >= 0)
    m_layers->SetItemState(again, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                           LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  else
    FillSwitchList();
}

void CMonCtrlSelva::UpdateLayerRow(u64 data) {
  if (!m_config || !m_env.inventory || !HasWindow()) return;
  const int row = data ? FindRowByData(*m_layers, data) : m_layers->GetNextSelected(-1);
  if (row < 0) return;
  const u64 layerData = m_layers->GetItemData(row);
  // Keeps the index into kLayerLabels within 0 to 7.
  if (layerData < 1 || layerData > kDeskRows) return;
  const unsigned layer = static_cast<unsigned>(layerData - 1);
  char text[64];
  std::snprintf(text, sizeof text, "%s (%s)", kLayerLabels[layer],
                m_config->GetLayerActive(kGulmoDesk, layer) ? "Active" : "Inactive");
  m_layers->SetItemText(row, 0, text);
}

void CMonCtrlSelva::OnListItemChanged(const SListItemChange& change) {
  // Only a row that goes from unselected to selected refills the switches. A mere focus change, or
  // a row losing its selection, leaves the list as it is.
  if (change.row >= 0 && change.stateChanged && ((change.oldState ^ change.newState) & LIST_STATE_SELECTED) &&
      (change.newState & LIST_STATE_SELECTED))
    FillSwitchList();
}

bool CMonCtrlSelva::SelectedLayer(unsigned* layer) const {
  if (!HasWindow()) return false;
  const int row = m_layers->GetNextSelected(-1);
  if (row < 0) return false;
  const u64 data = m_layers->GetItemData(row);
  // Item data 1 to 8 maps to layers 0 to 7; on false the output is left untouched.
  if (data < 1 || data > kDeskRows) return false;
  *layer = static_cast<unsigned>(data - 1);
  return true;
}

void CMonCtrlSelva::OnPresetContextMenu(int row) {
  if (!m_env.inventory || !m_config || !m_groups || !HasWindow() || !m_ui) return;
  CPopupMenu menu;
  unsigned layer = 0;
  if (row >= 0 && row < m_layers->GetItemCount()) {
    // The clicked row is selected first, so that SelectedLayer below reads that row. A click on an
    // empty place adds no items, and the empty menu is not shown.
    m_layers->SetItemState(row, LIST_STATE_SELECTED | LIST_STATE_FOCUSED,
                           LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
    if (SelectedLayer(&layer)) {
      menu.AppendItem(ID_SELVA_ACTIVE, "Active",
                      m_config->GetLayerActive(kGulmoDesk, layer) ? MENU_CHECKED : 0u);
      menu.AppendSeparator();
      menu.AppendItem(ID_SELVA_DEFAULT_PRESET, "Default preset");
      menu.AppendItem(ID_SELVA_DEFAULT_ALL, "Default All preset");
    }
  }
  if (menu.Empty()) return;
  switch (m_ui->TrackPopupMenu(menu)) {
    case ID_SELVA_DEFAULT_PRESET:
      m_config->AssignDefaultKeys(kGulmoDesk, static_cast<int>(layer), -1);
      break;
    case ID_SELVA_DEFAULT_ALL:
      // Differs from the single preset only in the layer argument, -1 instead of the selected
      // layer.
      m_config->AssignDefaultKeys(kGulmoDesk, -1, -1);
      break;
    case ID_SELVA_ACTIVE:
      // The state is read again after the menu closes, so the current value is flipped. The row's
      // text is not touched here; it follows with the GC_LAYER notification.
      m_config->SetLayerActive(kGulmoDesk, layer, !m_config->GetLayerActive(kGulmoDesk, layer));
      break;
    default:
      break;
  }
}

// ---- switches ----------------------------------------------------------------------------------

void CMonCtrlSelva::FillSwitchList() {
  if (!m_config || !m_groups || !m_monitorSet || !HasWindow()) return;
  // Cleared before the layer is looked up, so that no selected layer means an empty list.
  m_colorList.DeleteAllItems();
  unsigned layer = 0;
  if (!SelectedLayer(&layer)) return;
  for (unsigned control : kControls) {
    const int row = m_colorList.InsertItem(m_switches->GetItemCount(), Narrow(ControlElementNames[control]));
    // ShowAssignment finds the row by this control number, so it must be set before
    // UpdateSwitchRow. If the assignment can't be read, the row keeps just its name and a hidden
    // colour cell.
    m_switches->SetItemData(row, control);
    SKeyAssign assignment;
    if (m_config->GetKeyAssign(kGulmoDesk, layer, control, &assignment) == S_OK)
      UpdateSwitchRow(control, assignment);
  }
}

void CMonCtrlSelva::UpdateSwitchRow(unsigned control, const SKeyAssign& assignment) {
  const int row = ShowAssignment(control, assignment);
  if (row < 0) return;
  // The encoder's push and the external key have no LED.
  const bool hasLed = control != kEncoderPress && control != kExternal;
  // A negative assignment row hides the cell too; the colour is still stored with it.
  m_colorList.SetRowColour(row, hasLed && assignment.row >= 0, KeyColourToColorref(assignment.onColour));
}

void CMonCtrlSelva::SetRowColour(int row, COLORREF colour) {
  unsigned layer = 0;
  if (!m_config || !HasWindow() || !SelectedLayer(&layer)) return;
  const unsigned control = static_cast<unsigned>(m_switches->GetItemData(row));
  // The whole assignment is read, only its on-colour replaced, and the result written back. If the
  // read fails, nothing is written, so the control's function can't be lost to a default.
  SKeyAssign assignment;
  if (m_config->GetKeyAssign(kGulmoDesk, layer, control, &assignment) != S_OK) return;
  assignment.onColour = KeyColourFromColorref(colour);
  m_config->SetKeyAssign(kGulmoDesk, layer, control, assignment);
}

void CMonCtrlSelva::OnSwitchContextMenu(int row) {
  unsigned layer = 0;
  if (!SelectedLayer(&layer)) return;
  unsigned control = 0;
  // A nonzero result also means m_config is set, since TrackAssignMenu returns 0 without it; the
  // calls below rely on that.
  const u32 chosen = TrackAssignMenu(row, kEncoder, &control);
  if (!chosen) return;
  SKeyAssign read{KM_RAW, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1};
  // A failed read resets every field, so that nothing the call may have left behind goes into the
  // new assignment.
  if (m_config->GetKeyAssign(kGulmoDesk, layer, control, &read) != S_OK)
    read = {KM_RAW, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1};
  m_config->SetKeyAssign(kGulmoDesk, layer, control, AssignmentFromMenuId(chosen, read));
}

// ---- notifications -----------------------------------------------------------------------------

HRESULT CMonCtrlSelva::OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                                          const SKeyAssign* assignment) {
  if (!HasWindow() || remote != kGulmoDesk || layer >= kDeskRows) return 0;
  if (event == GC_LAYER) {
    UpdateLayerRow(layer + 1);
  } else if (event == GC_KEY && assignment && key >= 0) {
    unsigned selected = 0;
    // The switch list shows one layer, so a key change in another is skipped; FillSwitchList reads
    // it from the configuration once that layer is selected.
    if (SelectedLayer(&selected) && selected == layer)
      UpdateSwitchRow(static_cast<unsigned>(key), *assignment);
  }
  return 0;
}

tKvResult CMonCtrlSelva::OnUnitParChanged(SSerialInfo*, SDevInfo* device, int, unsigned index, float,
                                          const std::wstring*) {
  tKvResult result = 0;
  // When this is true the device is known to be non-null, which the type test below needs.
  if (!IsIdentityChange(device, index, &result)) return result;
  if (IsDeskType(device->typeName)) UpdateLayerRow();
  return 0;
}

HRESULT CMonCtrlSelva::OnProfileChanged(unsigned flags, unsigned profile) {
  // Only profile 0 counts here, the one whose monitor parameters the base class fetched.
  if (profile == 0 && (flags & PC_UNITS)) FillLayerList();
  return 0;
}
