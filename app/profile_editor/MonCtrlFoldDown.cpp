// The fold-down page's rules: the list of matrices, the format combos and the level grid.

#include "app/profile_editor/MonCtrlFoldDown.h"

#include <cstdio>
#include <iterator>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "shared/MonitorTables.h"

namespace {

// The two parameters behind each grid cell: whether the cell is on, and its level. RefreshMatrix
// reads them and OnCellEditDone writes them, both finding the rows through ElementRow.
constexpr u32 kElementActive = 0x3021000;
constexpr u32 kElementLevel = 0x3021010;

// Used for both refreshed and edited cells, so a value looks the same either way: 0.5 reads
// "0.50". Only the text is rounded, not the stored value.
std::string LevelText(float level) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(level));
  return text;
}

// The result points into the model's own list and is not a copy; null when the id is unknown or
// there is no list.
const SGroupFormat* FindFormatIn(IKvGroups* groups, int id) {
  int count = 0;
  SGroupFormat* formats = groups->GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i)
    if (formats[i].id == id) return &formats[i];
  return nullptr;
}

}  // namespace

CMonCtrlFoldDown::CMonCtrlFoldDown(IKvGroups* groups, IKvProfMan* profileManager)
    : m_groups(groups), m_profileManager(profileManager) {
  if (m_groups && m_profileManager) m_monitorParams = m_profileManager->GetMonitorParams(0);
}

CMonCtrlFoldDown::~CMonCtrlFoldDown() = default;

bool CMonCtrlFoldDown::OnInitDialog(IFoldDownWindow* window, IDialogUi* ui) {
  m_window = window;
  m_ui = ui;
  IReportList* list = window ? window->GetList() : nullptr;
  m_list.Attach(list, this);
  m_list.SetColumnEditable(0, true);  // the rename edits the row's label
  m_list.SetHeaderSorting(false);
  // The column is added only to a list that has none, so a list that already has it does not get a
  // second.
  if (list && list->GetColumnCount() == 0) list->InsertColumn(0, "Fold down", 100);
  if (IGridCtrl* grid = window ? window->GetGrid() : nullptr) {
    // A starting size only; RefreshMatrix sets the real one from the matrix's formats. The fixed
    // row and column hold the channel names.
    grid->SetColumnCount(10);
    grid->SetRowCount(10);
    grid->SetFixedColumnCount(1);
    grid->SetFixedRowCount(1);
  }
  FillList();
  RefreshMatrix();
  SizeListColumn();
  return true;
}

// Forgets the window but not the model, so a later call stops at the null tests on the list,
// m_window or m_ui.
void CMonCtrlFoldDown::OnDestroyWindow() {
  m_list.Attach(nullptr, nullptr);
  m_window = nullptr;
  m_ui = nullptr;
}

int CMonCtrlFoldDown::SelectedRow() const {
  IReportList* list = m_list.List();
  return list ? list->GetNextSelected(-1) : -1;
}

// Goes from row to group by the id in the row's data, because the list holds matrices only and its
// row numbers differ from the model's. The row is reported even when the result is null, and is -1
// when nothing is selected.
SGroup* CMonCtrlFoldDown::SelectedGroup(int* rowOut) const {
  const int row = SelectedRow();
  if (rowOut) *rowOut = row;
  if (row < 0 || !m_groups) return nullptr;
  return m_groups->GetGroup(static_cast<int>(m_list.List()->GetItemData(row)), nullptr);
}

void CMonCtrlFoldDown::SizeListColumn() {
  IReportList* list = m_list.List();
  if (!list || list->GetColumnCount() == 0) return;
  // One column: it takes the list's width, which holds its header and its rows.
  const int width = list->GetClientRect().Width();
  if (width > 0) list->SetColumnWidth(0, width);
}

void CMonCtrlFoldDown::FillList() {
  IReportList* list = m_list.List();
  if (!list) return;
  // An open edit belongs to a row about to be deleted, so it is cancelled before the rows go.
  if (m_list.IsEditing()) m_list.EndEdit(false);
  list->DeleteAllItems();
  if (m_groups) {
    int count = 0;
    SGroup* groups = m_groups->GetGroupList(&count);
    for (int i = 0; groups && i < count; ++i) {
      if (groups[i].type != GT_MATRIX) continue;
      const int row = list->InsertItem(list->GetItemCount(), WideToUtf8Lenient(groups[i].name));
      // The id passes through u32 so that a negative one is not sign-extended to 64 bits.
      // OnGroupChanged builds its search value the same way, and the two must match.
      list->SetItemData(row, static_cast<u64>(static_cast<u32>(groups[i].id)));
    }
  }
  // Refilling can change the selection, so the grid and combos are brought into line with it.
  RefreshMatrix();
}

// Gives the parameter row of one matrix element, from the rows stored in the element when they are
// ready and otherwise by a search in the model. False means there is no such element or parameter,
// and the row must not be used.
bool CMonCtrlFoldDown::ElementRow(const SGroup& group, unsigned element, u32 paramId, u32* row) const {
  if (element >= group.count || !m_monitorParams) return false;
  const SElement& e = group.elements[element];
  if (e.rowsReady) {
    *row = paramId == kElementActive ? e.rowActive : e.rowLevel;
    return true;
  }
  // The group id fills the upper 16 bits and the element the lower: group 5, element 3 gives
  // 0x00050003.
  const u32 key = static_cast<u32>(group.id) << 16 | (element & 0xFFFF);
  return m_monitorParams->FindParam(paramId, key, row) == KV_OK;
}

void CMonCtrlFoldDown::RefreshMatrix() {
  if (!m_monitorParams || !m_window || !m_groups) return;
  IComboBox* input = m_window->GetCombo(IDC_FOLDDOWN_INPUT);
  IComboBox* output = m_window->GetCombo(IDC_FOLDDOWN_OUTPUT);
  IGridCtrl* grid = m_window->GetGrid();
  if (!input || !output || !grid) return;
  // Everything is emptied before the checks below, so each early return leaves the page blank
  // instead of showing the previous matrix.
  input->ResetContent();
  output->ResetContent();
  grid->DeleteAllItems();

  const SGroup* group = SelectedGroup();
  if (!group || group->count == 0 || group->columns == 0) return;

  int count = 0;
  SGroupFormat* formats = m_groups->GetFormatList(&count);
  int inIndex = -1, outIndex = -1;
  for (int i = 0; formats && i < count; ++i) {
    const SGroupFormat& f = formats[i];
    if (f.id == kMultiFormat) continue;
    const std::string name = WideToUtf8Lenient(f.name);
    // The combo's own index is remembered, not i, because the skipped format makes the two differ.
    const int a = input->AddString(name);
    input->SetItemData(a, static_cast<u64>(static_cast<u32>(f.id)));
    const int b = output->AddString(name);
    output->SetItemData(b, static_cast<u64>(static_cast<u32>(f.id)));
    if (f.id == group->inFormat) inIndex = a;
    if (f.id == group->outFormat) outIndex = b;
  }
  input->SetCurSel(inIndex);
  output->SetCurSel(outIndex);
  // A format that is not on offer leaves its combo without a selection and the grid empty, since
  // the channels cannot be laid out.
  if (inIndex < 0 || outIndex < 0) return;

  const SGroupFormat* in = FindFormatIn(m_groups, group->inFormat);
  const SGroupFormat* out = FindFormatIn(m_groups, group->outFormat);
  if (!in || !out || !in->layout || !out->layout) return;
  const int rows = in->channelCount, columns = out->channelCount;
  // One more than the channel counts, for the row and column of names.
  grid->SetColumnCount(columns + 1);
  grid->SetRowCount(rows + 1);
  grid->SetFixedColumnCount(1);
  grid->SetFixedRowCount(1);
  for (int c = 0; c < columns; ++c) grid->SetItemText(0, c + 1, WideToUtf8Lenient(out->layout[c].shortName));
  for (int r = 0; r < rows; ++r) grid->SetItemText(r + 1, 0, WideToUtf8Lenient(in->layout[r].shortName));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Elements lie row by row, inputs down and outputs across. With six inputs and two outputs,
      // input 2 and output 1 (from zero) give 2 * 2 + 1 = 5. OnCellEditDone reverses this and must
      // keep the same order.
      const unsigned e = static_cast<unsigned>(r * columns + c);
      // The formats may span more cells than the group has elements; the extra cells stay blank.
      if (e >= group->count) continue;
      u32 activeRow = 0, levelRow = 0;
      float active = 0.0f, level = 0.0f;
      // A cell whose active parameter cannot be found or read counts as off.
      if (!ElementRow(*group, e, kElementActive, &activeRow) ||
          m_monitorParams->GetValue(activeRow, &active, nullptr) != KV_OK)
        active = 0.0f;
      if (ElementRow(*group, e, kElementLevel, &levelRow))
        m_monitorParams->GetValue(levelRow, &level, nullptr);
      // An empty cell means off, while "0.00" is an active cell at level zero. Editing follows the
      // same rule.
      grid->SetItemText(r + 1, c + 1, active > 0.5f ? LevelText(level) : std::string());
    }
  }
  const int width = grid->MeasureText(" XXXXX ");
  for (int c = 0; c <= columns; ++c) grid->SetColumnWidth(c, width);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) grid->SetItemCentred(r, c);
}

void CMonCtrlFoldDown::OnCellEditDone(int row, int column) {
  if (row <= 0 || column <= 0 || !m_monitorParams || !m_window) return;
  IGridCtrl* grid = m_window->GetGrid();
  const SGroup* group = SelectedGroup();
  if (!grid || !group || group->count == 0) return;
  // The inverse of the layout in RefreshMatrix, less the heading row and column. In a grid of
  // three columns, row 3 and column 2 give 1 + 2 * 2 = 5. It relies on the grid still having the
  // size RefreshMatrix gave it.
  const int index = (column - 1) + (grid->GetColumnCount() - 1) * (row - 1);
  if (index < 0 || static_cast<u32>(index) >= group->count) return;
  const unsigned e = static_cast<unsigned>(index);
  u32 activeRow = 0, levelRow = 0;
  // Both rows are looked up before the first write: notifications arrive synchronously, and this
  // way the group need not be read again once the model has begun to change.
  const bool haveActive = ElementRow(*group, e, kElementActive, &activeRow);
  const bool haveLevel = ElementRow(*group, e, kElementLevel, &levelRow);

  const std::string text = grid->GetItemText(row, column);
  float active = 0.0f, level = 0.0f;
  SParamDesc desc;
  float parsed = 0.0f;
  // Empty text, or text that is no number, leaves both values at 0 and so switches the cell off. A
  // number switches it on, held within the parameter's soft limits: with a softMax of 10, typing
  // 12 stores 10.
  if (!text.empty() && haveLevel && m_monitorParams->GetParamDesc(levelRow, &desc) == KV_OK &&
      ParseFloat(text.c_str(), &parsed)) {
    level = parsed;
    if (level > desc.softMax) level = desc.softMax;
    if (level < desc.softMin) level = desc.softMin;
    active = 1.0f;
  }
  if (haveActive) m_monitorParams->SetValue(activeRow, active, nullptr, 0, false, 0, 0, false, false);
  if (haveLevel) m_monitorParams->SetValue(levelRow, level, nullptr, 0, false, 0, 0, false, false);
  // Shows what was stored and not what was typed, so a limited value appears at once.
  grid->SetItemText(row, column, active > 0.5f ? LevelText(level) : std::string());
}

void CMonCtrlFoldDown::OnContextMenu() {
  if (!m_groups || !m_ui || !m_list.List()) return;
  // An open rename ends with its typed text before the menu opens, as a click elsewhere does.
  if (m_list.IsEditing()) m_list.EndEdit(true);
  // Ending the edit renames the group in the model, which can call back into this page, so the
  // list is tested again and the selection is read only afterwards.
  if (!m_list.List()) return;
  const int row = SelectedRow();
  // The matrix the menu is for: rows are found again by it once the menu has closed.
  const u64 matrix = row >= 0 ? m_list.List()->GetItemData(row) : 0;
  CPopupMenu menu;
  menu.AppendItem(ID_ADD_MATRIX, "Add new matrix");
  CPopupMenu& presets = menu.AppendSubMenu("Add preset matrix");
  // The item id carries the table index, and the handler below subtracts ID_PRESET_BASE to get it
  // back. Ids of other commands must stay out of this range.
  for (std::size_t i = 0; i < std::size(FoldDownTable); ++i)
    presets.AppendItem(ID_PRESET_BASE + static_cast<u32>(i), WideToUtf8Lenient(FoldDownTable[i].name));
  if (row >= 0) {
    menu.AppendItem(ID_REMOVE_MATRIX, "Remove matrix");
    menu.AppendItem(ID_RENAME, "Rename");
  }
  const u32 id = m_ui->TrackPopupMenu(menu);
  // The menu's loop runs what waits meanwhile, and the model's changes may have refilled the list:
  // a command for the matrix goes to its row as it is now, and is dropped when it went.
  IReportList* list = m_list.List();
  const int at = row >= 0 && list ? FindRowByData(*list, matrix) : -1;
  if (id == ID_ADD_MATRIX) {
    // The list is not touched here; the new row comes from OnGroupChanged when the model reports
    // the addition.
    m_groups->AddGroup(L"New fold down", GT_MATRIX, 0x20, 0x20, 0, -1, false);
  } else if (id >= ID_PRESET_BASE && id < ID_PRESET_BASE + std::size(FoldDownTable)) {
    const FoldDownDef& preset = FoldDownTable[id - ID_PRESET_BASE];
    const int group =
        m_groups->AddGroup(preset.name, GT_MATRIX, preset.fromFormat, preset.toFormat, 0, -1, false);
    // A negative id means that no group was added, so there is nothing to reset.
    if (group >= 0) m_groups->ResetFoldDown(group);
  } else if (id == ID_REMOVE_MATRIX && at >= 0) {
    m_groups->RemoveGroup(static_cast<unsigned>(matrix), false);
  } else if (id == ID_RENAME && at >= 0) {
    // An edit still open ends first (the list would only move its field, and the typed text
    // would be lost); its end may change the rows.
    if (m_list.IsEditing()) m_list.EndEdit(true);
    // The list and the row are both looked up again, because the edit that just ended may have
    // refilled the one or moved the other.
    list = m_list.List();
    if (const int again = list ? FindRowByData(*list, matrix) : -1; again >= 0) m_list.BeginEdit(again, 0);
  }
}

void CMonCtrlFoldDown::OnFormatChanged(int comboId) {
  if (!m_groups || !m_window) return;
  SGroup* group = SelectedGroup();
  IComboBox* combo = m_window->GetCombo(comboId);
  if (!group || !combo) return;
  const int sel = combo->GetCurSel();
  if (sel < 0) return;
  // The format and the group id are copied out before the model is called, as its notification can
  // refill this very combo through RefreshMatrix. The format of the other side is passed on
  // unchanged.
  const int format = static_cast<int>(static_cast<u32>(combo->GetItemData(sel)));
  const unsigned id = static_cast<unsigned>(group->id);
  if (comboId == IDC_FOLDDOWN_INPUT)
    m_groups->SetGroupFormats(id, format, group->outFormat, false);
  else if (comboId == IDC_FOLDDOWN_OUTPUT)
    m_groups->SetGroupFormats(id, group->inFormat, format, false);
}

void CMonCtrlFoldDown::OnSize() {
  if (!m_window) return;
  if (m_window->GetGrid()) RefreshMatrix();
  SizeListColumn();
}

// Takes the key only while a label is being edited: Return keeps the text, Escape drops it. In
// other cases false lets the key go its usual way.
bool CMonCtrlFoldDown::PreTranslateKey(bool isReturn, bool isEscape) {
  if (!m_list.IsEditing() || (!isReturn && !isEscape)) return false;
  m_list.EndEdit(isReturn);
  return true;
}

HRESULT CMonCtrlFoldDown::OnGroupChanged(unsigned event, int groupId, int) {
  if (!m_groups) return E_ACCESSDENIED;
  IReportList* list = m_list.List();
  if (!list) return 0;
  const u64 data = static_cast<u64>(static_cast<u32>(groupId));
  // A removed group may no longer be in the model to be asked for its type, so having a row here
  // is what shows that it was a matrix. This must come before the lookup below, which returns
  // early for a missing group.
  if ((event & GE_REMOVED) && FindRowByData(*list, data) >= 0) FillList();
  const SGroup* group = m_groups->GetGroup(groupId, nullptr);
  if (!group || group->type != GT_MATRIX) return 0;
  if (event & GE_ADDED) FillList();
  const int row = SelectedRow();
  // Only a change to the selected matrix rebuilds the grid; the others are not on view.
  if (row >= 0 && list->GetItemData(row) == data) RefreshMatrix();
  return 0;
}

HRESULT CMonCtrlFoldDown::OnProfileChanged(unsigned, unsigned) {
  // Zero lets the sheet pass the notification on to the next page.
  return 0;
}

void CMonCtrlFoldDown::OnEditListDone(bool commit, const SEditListResult& result) {
  IReportList* list = m_list.List();
  if (!commit || !m_groups || !list || result.row < 0 || result.row >= list->GetItemCount()) return;
  // An emptied label is no name: the edit is dropped as if it had been cancelled.
  if (result.text.empty()) return;
  // The id is read before the model is called, since row numbers may no longer hold after that.
  const u64 id = list->GetItemData(result.row);
  // The label is set here because OnGroupChanged refills the list only for added and removed
  // groups, not for a new name.
  list->SetItemText(result.row, 0, result.text);
  m_groups->SetGroupName(static_cast<unsigned>(id), Utf8ToWideLenient(result.text), false);
}

void CMonCtrlFoldDown::OnEditListItemChanged(int, const SListItemChange& change) {
  if (change.stateChanged) RefreshMatrix();
}

void CMonCtrlFoldDown::OnEditListRightClick(int, int, int) {
  OnContextMenu();
}
