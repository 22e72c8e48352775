// The in-place editing, cell colours and header sorting of the dialogs' report lists.

#include "app/dialogs/EditListCtrl.h"

#include <cstring>

int FindRowByData(const IReportList& list, u64 data) {
  const int count = list.GetItemCount();
  for (int row = 0; row < count; ++row)
    if (list.GetItemData(row) == data) return row;
  return -1;
}

CEditListCtrl::~CEditListCtrl() {
  if (m_list) m_list->SetEvents(nullptr);
}

void CEditListCtrl::Attach(IReportList* list, IEditListParent* parent) {
  if (m_list) m_list->SetEvents(nullptr);
  m_list = list;
  m_parent = parent;
  if (m_list) {
    m_result.controlId = m_list->GetControlId();
    m_list->SetEvents(this);
  }
}

void CEditListCtrl::SetColumnEditable(int column, bool editable) {
  m_editableColumns[column] = editable;
}

bool CEditListCtrl::IsColumnEditable(int column) const {
  const auto it = m_editableColumns.find(column);
  return it != m_editableColumns.end() && it->second;
}

void CEditListCtrl::SetCellColors(int row, int column, bool enabled, COLORREF background, COLORREF text) {
  m_cellColors[{row, column}] = SEditListCellColors{enabled, background, text};
  if (m_list) m_list->Redraw();
}

void CEditListCtrl::BeginEdit(int row, int column) {
  const bool startable = row != -1 && column != -1 && IsColumnEditable(column);
  // An open edit is committed before the record points at a cell that will not be edited, so
  // that its report names the cell that was edited.
  if (m_editing && !startable) EndEdit(true);
  m_result.row = row;
  m_result.column = column;
  if (!startable || !m_list) return;
  m_result.controlId = m_list->GetControlId();
  m_result.text = m_list->GetItemText(row, column);
  m_list->EditorSetText(m_result.text);
  m_list->EditorFocusAndSelectAll();
  m_editing = true;
  if (m_parent) m_parent->OnEditListBegin(m_result);

  // Scroll the cell into view; the right and the bottom overflow win.
  const SListRect cell = m_list->GetSubItemRect(row, column);
  SListRect rect = m_list->GetWindowRectInClient();
  rect.left += 3;
  rect.right += 3;
  rect.top += 3;
  rect.bottom += 3;
  auto inside = [&rect](int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
  };
  if (!inside(cell.left, cell.top) || !inside(cell.right, cell.bottom)) {
    int dx = 0, dy = 0;
    if (cell.right > rect.right)
      dx = cell.right - rect.right;
    else if (cell.left < rect.left)
      dx = cell.left - rect.left;
    if (cell.bottom > rect.bottom)
      dy = cell.bottom - rect.bottom;
    else if (cell.top < rect.top)
      dy = cell.top - rect.top;
    if (dx != 0 || dy != 0) m_list->Scroll(dx, dy);
  }
  PositionEditor();
}

void CEditListCtrl::MoveEdit(int row) {
  if (!m_editing) return;
  m_result.row = row;
  // Without a row the editor stays where it is: hiding it would take its focus and end the edit.
  if (row >= 0) PositionEditor();
}

void CEditListCtrl::PositionEditor() {
  if (!m_list) return;
  SListRect cell, window, header;
  if (m_editing) {
    cell = m_list->GetSubItemRect(m_result.row, m_result.column);
    window = m_list->GetWindowRectInClient();
    header = m_list->GetHeaderRect();
  }
  const bool show = m_editing && cell.top >= header.bottom;
  SListRect place;
  place.left = cell.left + window.left + 3;
  place.top = cell.top + window.top + 3;
  place.right = place.left + cell.Width();
  place.bottom = place.top + cell.Height();
  m_list->EditorPlace(place, show);
  m_list->Redraw();
}

void CEditListCtrl::SendDone(bool commit) {
  // Copied: the parent may start another edit while it handles this one's report.
  const SEditListResult result = m_result;
  if (m_parent) m_parent->OnEditListDone(commit, result);
}

void CEditListCtrl::EndEdit(bool commit) {
  if (!m_list) return;
  if (commit)
    m_result.text = m_list->EditorGetText();
  else
    m_list->EditorSetText(m_result.text);
  // Not editing any more before the editor is hidden: hiding it takes its focus, and that loss of
  // focus must not report the cell a second time.
  m_editing = false;
  SendDone(commit);
  // The parent may have started another edit, or let go of the list, while it took the report.
  if (!m_editing && m_list) m_list->EditorPlace(SListRect{}, false);
}

void CEditListCtrl::OnEditorKillFocus() {
  // Only an open edit is committed by a loss of focus: after Escape or a header drag the editor
  // is hidden, and its loss of focus then reports nothing.
  if (m_editing) EndEdit(true);
}

void CEditListCtrl::OnListHeaderBeginTrack() {
  if (m_editing) EndEdit(false);
}

void CEditListCtrl::OnListScrolled() {
  if (m_editing) PositionEditor();
}

void CEditListCtrl::OnListClick(int row, int column) {
  if (!m_parent) return;
  SEditListClick click;
  click.controlId = GetControlId();
  click.row = row;
  click.column = column;
  m_parent->OnEditListClick(click);
}

void CEditListCtrl::OnListDoubleClick(int row, int column) {
  if (m_parent) m_parent->OnEditListDoubleClick(GetControlId(), row, column);
}

void CEditListCtrl::OnListRightClick(int row, int column) {
  if (m_parent) m_parent->OnEditListRightClick(GetControlId(), row, column);
}

void CEditListCtrl::OnListItemChanged(const SListItemChange& change) {
  if (m_parent) m_parent->OnEditListItemChanged(GetControlId(), change);
}

void CEditListCtrl::OnListColumnClick(int column) {
  if (!m_headerSorts || column < 0) return;
  const bool ascending = column == m_headerSortColumn ? !m_headerSortAscending : true;
  Sort(column, ascending, false);
}

bool CEditListCtrl::GetCellColours(int row, int column, COLORREF* background, COLORREF* text) {
  const auto it = m_cellColors.find({row, column});
  if (it == m_cellColors.end() || !it->second.enabled) return false;
  if (background) *background = it->second.background;
  if (text) *text = it->second.text;
  return true;
}

void CEditListCtrl::Sort(int column, bool ascending, bool) {
  m_headerSortColumn = column;
  m_headerSortAscending = ascending;
  if (m_editing) EndEdit(true);
  // The edit's report may have let go of the list.
  if (!m_list) return;
  m_list->SortItems([this, column, ascending](u64 a, u64 b) {
    const int r = OnCompareItems(a, b, column);
    return ascending ? r : -r;
  });
}

int CEditListCtrl::OnCompareItems(u64 data1, u64 data2, int column) {
  if (!m_list) return 0;
  const int r1 = FindRowByData(*m_list, data1), r2 = FindRowByData(*m_list, data2);
  const std::string a = r1 >= 0 ? m_list->GetItemText(r1, column) : std::string();
  const std::string b = r2 >= 0 ? m_list->GetItemText(r2, column) : std::string();
  const int r = std::strcmp(a.c_str(), b.c_str());
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool EndOpenEdit(std::initializer_list<CEditListCtrl*> lists, bool commit) {
  for (CEditListCtrl* list : lists)
    if (list->IsEditing()) {
      list->EndEdit(commit);
      return true;
    }
  return false;
}
