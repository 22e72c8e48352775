// The page controls in wx.

#include "app/dialogs/wx/WxPageControls.h"

#include <wx/dcclient.h>
#include <wx/headerctrl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>

#include <algorithm>

namespace {

wxString FromUtf8(const std::string& text) {
  return wxString::FromUTF8(text.data(), text.size());
}

// The data of a tree item.
class CItemData final : public wxTreeItemData {
 public:
  explicit CItemData(u64 value) : value(value) {}
  u64 value;
};

TreeItem ToItem(const wxTreeItemId& id) {
  return id.IsOk() ? static_cast<TreeItem>(reinterpret_cast<std::uintptr_t>(id.GetID())) : 0;
}

wxTreeItemId FromItem(TreeItem item) {
  return wxTreeItemId(reinterpret_cast<void*>(static_cast<std::uintptr_t>(item)));
}

}  // namespace

// --- the drop-down list -----------------------------------------------------------------------------

CWxComboBox::CWxComboBox(wxWindow* parent, int id) : wxChoice(parent, id) {}

void CWxComboBox::CFace::ResetContent() {
  w.Clear();
  w.m_data.clear();
}

int CWxComboBox::CFace::AddString(const std::string& text) {
  const int index = w.Append(FromUtf8(text));
  w.m_data.resize(static_cast<std::size_t>(index) + 1, 0);
  return index;
}

void CWxComboBox::CFace::SetItemData(int index, u64 data) {
  if (index >= 0 && static_cast<std::size_t>(index) < w.m_data.size())
    w.m_data[static_cast<std::size_t>(index)] = data;
}

u64 CWxComboBox::CFace::GetItemData(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < w.m_data.size()
             ? w.m_data[static_cast<std::size_t>(index)]
             : 0;
}

std::string CWxComboBox::CFace::GetLBText(int index) const {
  return index >= 0 && index < GetCount() ? w.GetString(static_cast<unsigned>(index)).utf8_string()
                                          : std::string();
}

void CWxComboBox::CFace::SetCurSel(int index) {
  w.SetSelection(index >= 0 && index < GetCount() ? index : wxNOT_FOUND);
}

// --- the grid -----------------------------------------------------------------------------------------

CWxGridCtrl::CWxGridCtrl(wxWindow* parent, int id) : wxGrid(parent, id) {
  CreateGrid(0, 0);
  HideRowLabels();
  HideColLabels();
  DisableDragRowSize();
  DisableDragColSize();
  SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
    if (onEditDone) onEditDone(e.GetRow(), e.GetCol());
  });
  // Escape in an open cell ends the cell's edit as its editor does it, and the cell keeps its text;
  // the key goes no further up, where a dialog would close on it.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() != WXK_ESCAPE || !IsCellEditControlShown()) {
      e.Skip();
      return;
    }
    wxGridCellEditor* editor = GetCellEditor(GetGridCursorRow(), GetGridCursorCol());
    editor->Reset();
    editor->DecRef();
    DisableCellEditControl();
  });
}

void CWxGridCtrl::EndInPlaceEdit() {
  if (IsCellEditControlEnabled()) DisableCellEditControl();
}

bool CWxGridCtrl::Valid(int row, int column) const {
  return row >= 0 && column >= 0 && row < GetRowCount() && column < GetColumnCount();
}

void CWxGridCtrl::SetRowCount(int rows) {
  const int now = GetNumberRows();
  if (rows > now) AppendRows(rows - now);
  if (rows < now) DeleteRows(rows, now - rows);
  StyleCells();
}

void CWxGridCtrl::SetColumnCount(int columns) {
  const int now = GetNumberCols();
  if (columns > now) AppendCols(columns - now);
  if (columns < now) DeleteCols(columns, now - columns);
  StyleCells();
}

void CWxGridCtrl::SetFixedRowCount(int rows) {
  m_fixedRows = rows;
  StyleCells();
}

void CWxGridCtrl::SetFixedColumnCount(int columns) {
  m_fixedColumns = columns;
  StyleCells();
}

void CWxGridCtrl::StyleCells() {
  const wxColour header = GetLabelBackgroundColour();
  const wxColour cell = GetDefaultCellBackgroundColour();
  for (int r = 0; r < GetNumberRows(); ++r) {
    for (int c = 0; c < GetNumberCols(); ++c) {
      const bool fixed = r < m_fixedRows || c < m_fixedColumns;
      SetReadOnly(r, c, fixed);
      SetCellBackgroundColour(r, c, fixed ? header : cell);
    }
  }
}

void CWxGridCtrl::DeleteAllItems() {
  if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows());
  if (GetNumberCols() > 0) DeleteCols(0, GetNumberCols());
}

void CWxGridCtrl::SetItemText(int row, int column, const std::string& text) {
  if (Valid(row, column)) SetCellValue(row, column, FromUtf8(text));
}

std::string CWxGridCtrl::GetItemText(int row, int column) const {
  return Valid(row, column) ? GetCellValue(row, column).utf8_string() : std::string();
}

void CWxGridCtrl::SetItemCentred(int row, int column) {
  if (Valid(row, column)) SetCellAlignment(row, column, wxALIGN_CENTRE, wxALIGN_CENTRE);
}

int CWxGridCtrl::MeasureText(const std::string& text) const {
  wxClientDC dc(const_cast<CWxGridCtrl*>(this)->GetGridWindow());
  dc.SetFont(Valid(0, 0) ? GetCellFont(0, 0) : GetDefaultCellFont());
  return dc.GetTextExtent(FromUtf8(text)).GetWidth();
}

void CWxGridCtrl::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < GetNumberCols()) SetColSize(column, width);
}

// --- the tree -----------------------------------------------------------------------------------------

CWxTreeCtrl::CWxTreeCtrl(wxWindow* parent, int id, const std::string& title)
    : wxPanel(parent, id), m_title(FromUtf8(title)) {
  m_header = new wxHeaderCtrlSimple(this);
  m_header->AppendColumn(wxHeaderColumnSimple(m_title, 100));
  m_tree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT |
                              wxTR_SINGLE | wxBORDER_THEME);
  m_tree->AddRoot("");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_header, 0, wxEXPAND);
  sizer->Add(m_tree, 1, wxEXPAND);
  SetSizer(sizer);
  // The one column fills the control.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    m_header->DeleteColumn(0);
    m_header->AppendColumn(wxHeaderColumnSimple(m_title, std::max(10, e.GetSize().GetWidth())));
  });
  m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
    if (m_programChanges == 0 && onSelectionChanged) onSelectionChanged();
  });
  m_tree->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
    int flags = 0;
    const wxTreeItemId hit = m_tree->HitTest(e.GetPosition(), flags);
    const bool onItem = hit.IsOk() && (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON |
                                                wxTREE_HITTEST_ONITEMINDENT | wxTREE_HITTEST_ONITEMRIGHT |
                                                wxTREE_HITTEST_ONITEMBUTTON));
    if (onRightClick) onRightClick(onItem ? ToItem(hit) : 0);
  });
  m_tree->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CWxTreeCtrl::OnBeginEdit, this);
  m_tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CWxTreeCtrl::OnEndEdit, this);
}

void CWxTreeCtrl::OnBeginEdit(wxTreeEvent& event) {
  const TreeItem item = ToItem(event.GetItem());
  if (!onBeginLabelEdit || !onBeginLabelEdit(item)) {
    event.Veto();
    return;
  }
  m_edited = event.GetItem();
  // The label editor takes 7-bit text only; it exists once this event has returned.
  CallAfter([this] {
    if (wxTextCtrl* edit = m_tree->GetEditControl()) {
      wxTextValidator ascii(wxFILTER_ASCII);
      edit->SetValidator(ascii);
    }
  });
}

void CWxTreeCtrl::OnEndEdit(wxTreeEvent& event) {
  const TreeItem item = ToItem(event.GetItem());
  if (event.IsEditCancelled()) {
    // A refused text comes back as a cancelled edit of the item: it was reported already.
    if (!m_ending.StillThere(item) && onEndLabelEdit) onEndLabelEdit(item, std::string(), true);
    return;
  }
  // The toolkit writes an accepted text into the item after this event, and goes on with the item
  // when it was refused; the owner may replace the item while it takes the text. So the toolkit
  // is told no, and the owner hears of the text once the toolkit is done; the text goes to the
  // item when the owner accepts it and the item is still there.
  event.Veto();
  m_ending.Begin(item);
  m_endingText = event.GetLabel().utf8_string();
  CallAfter([this, item] { ReportEnd(item); });
}

void CWxTreeCtrl::ReportEnd(TreeItem item) {
  if (!m_ending.StillThere(item)) return;
  const std::string text = m_endingText;
  const bool accepted = onEndLabelEdit && onEndLabelEdit(item, text, false);
  if (accepted && m_ending.StillThere(item)) m_tree->SetItemText(FromItem(item), FromUtf8(text));
  m_ending.Clear();
}

void CWxTreeCtrl::EndInPlaceEdit() {
  const wxTreeItemId edited = m_edited;
  if (m_tree->GetEditControl()) m_tree->EndEditLabel(edited, false);
  // Also an edit whose field ended it already (the toolkit's field ends it on any loss of the
  // keyboard, also the window's to a window manager) and whose report waits for the loop.
  ReportEnd(ToItem(edited));
}

bool CWxTreeCtrl::IsEditingLabel() const {
  return m_tree->GetEditControl() != nullptr;
}

void CWxTreeCtrl::DeleteAllItems() {
  m_ending.Clear();
  ++m_programChanges;
  m_tree->DeleteChildren(m_tree->GetRootItem());
  --m_programChanges;
}

TreeItem CWxTreeCtrl::InsertItem(const std::string& text, TreeItem parent, u64 data) {
  const wxTreeItemId under = parent ? FromItem(parent) : m_tree->GetRootItem();
  return ToItem(m_tree->AppendItem(under, FromUtf8(text), -1, -1, new CItemData(data)));
}

void CWxTreeCtrl::DeleteItem(TreeItem item) {
  if (!item) return;
  m_ending.OnDelete(item, [this](TreeItem i) { return GetParentItem(i); });
  ++m_programChanges;
  m_tree->Delete(FromItem(item));
  --m_programChanges;
}

std::vector<TreeItem> CWxTreeCtrl::GetChildren(TreeItem parent) const {
  std::vector<TreeItem> out;
  const wxTreeItemId under = parent ? FromItem(parent) : m_tree->GetRootItem();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = m_tree->GetFirstChild(under, cookie); c.IsOk();
       c = m_tree->GetNextChild(under, cookie))
    out.push_back(ToItem(c));
  return out;
}

TreeItem CWxTreeCtrl::GetParentItem(TreeItem item) const {
  if (!item) return 0;
  const wxTreeItemId parent = m_tree->GetItemParent(FromItem(item));
  return parent == m_tree->GetRootItem() ? 0 : ToItem(parent);
}

void CWxTreeCtrl::Expand(TreeItem item) {
  if (item) m_tree->Expand(FromItem(item));
}

TreeItem CWxTreeCtrl::GetSelectedItem() const {
  return ToItem(m_tree->GetSelection());
}

void CWxTreeCtrl::SelectItem(TreeItem item) {
  // A selection the program makes is reported like the user's, as the page expects of a tree.
  if (item)
    m_tree->SelectItem(FromItem(item));
  else
    m_tree->UnselectAll();
}

u64 CWxTreeCtrl::GetItemData(TreeItem item) const {
  const auto* data = item ? static_cast<CItemData*>(m_tree->GetItemData(FromItem(item))) : nullptr;
  return data ? data->value : 0;
}

std::string CWxTreeCtrl::GetItemText(TreeItem item) const {
  return item ? m_tree->GetItemText(FromItem(item)).utf8_string() : std::string();
}

void CWxTreeCtrl::SetItemText(TreeItem item, const std::string& text) {
  if (item) m_tree->SetItemText(FromItem(item), FromUtf8(text));
}

void CWxTreeCtrl::EditLabel(TreeItem item) {
  if (item) m_tree->EditLabel(FromItem(item));
}
