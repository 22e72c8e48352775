// The column tree's wx window.

#include "app/profile_editor/wx/WxColumnTree.h"

#include <wx/dataview.h>

#include <algorithm>

#include "app/dialogs/wx/FieldFocus.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "app/profile_editor/wx/TreeViewSearch.h"

namespace {

// The item data of a tree item.
class CItemData : public wxClientData {
 public:
  explicit CItemData(u64 value) : value(value) {}
  u64 value;
};

wxString FromText(const std::string& text) {
  return wxString::FromUTF8(text.data(), text.size());
}

}  // namespace

TreeItem CWxColumnTree::ToHandle(const wxTreeListItem& item) {
  return item.IsOk() ? reinterpret_cast<TreeItem>(item.GetID()) : 0;
}

wxTreeListItem CWxColumnTree::FromHandle(TreeItem item) {
  return wxTreeListItem(reinterpret_cast<wxTreeListModelNode*>(item));
}

CWxColumnTree::CWxColumnTree(wxWindow* parent, int id)
    : wxTreeListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxTL_SINGLE) {
  Bind(wxEVT_TREELIST_SELECTION_CHANGED, [this](wxTreeListEvent&) {
    if (m_events && m_programChanges == 0) m_events->OnTreeSelChanged(ToHandle(GetSelection()));
  });
  TurnOffTreeSearch(GetDataView());
  GetDataView()->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent& e) {
    const TreeItem item = e.GetItem().IsOk() ? reinterpret_cast<TreeItem>(e.GetItem().GetID()) : 0;
    if (m_events) m_events->OnTreeRightClick(item);
  });
}

CWxColumnTree::~CWxColumnTree() {
  m_events = nullptr;
}

wxTreeListItem CWxColumnTree::Parent(TreeItem item) const {
  return item ? FromHandle(item) : const_cast<CWxColumnTree*>(this)->GetRootItem();
}

void CWxColumnTree::CFace::SetRedraw(bool redraw) {
  if (!redraw && w.m_frozen++ == 0) w.Freeze();
  if (redraw && w.m_frozen > 0 && --w.m_frozen == 0) {
    w.Thaw();
    w.Refresh();
  }
}

int CWxColumnTree::CFace::InsertColumn(int, const std::string& title) {
  // Columns are appended in their order; the tree's first column carries the hierarchy.
  return w.AppendColumn(FromText(title), 80, wxALIGN_LEFT, wxCOL_RESIZABLE);
}

void CWxColumnTree::CFace::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  if (width == -2) {
    int rest = w.GetClientSize().x - 4;
    for (int c = 0; c < column; ++c) rest -= w.GetColumnWidth(static_cast<unsigned>(c));
    width = std::max(20, rest);
  }
  w.SetColumnWidth(static_cast<unsigned>(column), width);
}

int CWxColumnTree::CFace::GetColumnWidth(int column) const {
  return column >= 0 && column < GetColumnCount() ? w.GetColumnWidth(static_cast<unsigned>(column)) : 0;
}

TreeItem CWxColumnTree::CFace::InsertItem(TreeItem parent, const std::string& label) {
  return ToHandle(w.AppendItem(w.Parent(parent), FromText(label), -1, -1, new CItemData(0)));
}

void CWxColumnTree::SelectWithCursor(TreeItem item) {
  // The native tree keeps a cursor besides the selection (the toolkit's current item of a tree
  // of single selection is only its selection), and when the cursor's row is deleted it selects
  // the row the cursor moves on to. The cursor goes with the selection: starting an edit of the
  // row's first column, whose cells take no edit, puts it there and selects the row.
  ++m_programChanges;
  wxDataViewCtrl* view = GetDataView();
  view->EditItem(wxDataViewItem(reinterpret_cast<void*>(item)), view->GetColumn(0));
  wxTreeListCtrl::Select(FromHandle(item));
  --m_programChanges;
}

void CWxColumnTree::CFace::DeleteItem(TreeItem item) {
  if (!item) return;
  auto parentOf = [this](TreeItem i) { return GetParentItem(i); };
  // An edit of the item or of one below it ends unwritten while its item is still there.
  if (IsItemAtOrBelow(w.m_editing, item, parentOf)) EndLabelEdit(true);
  w.m_ending.OnDelete(item, parentOf);
  w.m_opening.OnDelete(item, parentOf);
  // A selection that goes with the item moves first, as the native tree would move it but to a
  // row that stays: the parent, or at the top level the row before (else the one after).
  if (IsItemAtOrBelow(GetSelectedItem(), item, parentOf)) {
    TreeItem to = GetParentItem(item);
    if (!to) {
      for (TreeItem c = GetChildItem(0); c && c != item; c = GetNextSiblingItem(c)) to = c;
      if (!to) to = GetNextSiblingItem(item);
    }
    SelectItem(to);
  }
  w.DeleteItem(FromHandle(item));
}

void CWxColumnTree::CFace::DeleteAllItems() {
  if (w.m_editing) w.m_face.EndLabelEdit(true);
  w.m_ending.Clear();
  w.m_opening.Clear();
  w.DeleteAllItems();
}

void CWxColumnTree::CFace::SetItemText(TreeItem item, int column, const std::string& text) {
  if (item && column >= 0 && column < GetColumnCount())
    w.SetItemText(FromHandle(item), static_cast<unsigned>(column), FromText(text));
}

std::string CWxColumnTree::CFace::GetItemText(TreeItem item, int column) const {
  if (!item || column < 0 || column >= GetColumnCount()) return {};
  return w.GetItemText(FromHandle(item), static_cast<unsigned>(column)).utf8_string();
}

void CWxColumnTree::CFace::SetItemData(TreeItem item, u64 data) {
  if (item) w.SetItemData(FromHandle(item), new CItemData(data));
}

u64 CWxColumnTree::CFace::GetItemData(TreeItem item) const {
  if (!item) return 0;
  auto* data = dynamic_cast<CItemData*>(w.GetItemData(FromHandle(item)));
  return data ? data->value : 0;
}

TreeItem CWxColumnTree::CFace::GetParentItem(TreeItem item) const {
  if (!item) return 0;
  const wxTreeListItem parent = w.GetItemParent(FromHandle(item));
  return parent.IsOk() && parent != w.GetRootItem() ? ToHandle(parent) : 0;
}

TreeItem CWxColumnTree::CFace::GetChildItem(TreeItem item) const {
  return ToHandle(w.GetFirstChild(w.Parent(item)));
}

TreeItem CWxColumnTree::CFace::GetNextSiblingItem(TreeItem item) const {
  return item ? ToHandle(w.GetNextSibling(FromHandle(item))) : 0;
}

TreeItem CWxColumnTree::CFace::GetSelectedItem() const {
  return ToHandle(w.GetSelection());
}

void CWxColumnTree::CFace::SelectItem(TreeItem item) {
  if (item) {
    w.SelectWithCursor(item);
  } else {
    w.UnselectAll();
  }
  // The control tells only the user's changes; the owner hears the program's too.
  if (w.m_events) w.m_events->OnTreeSelChanged(item);
}

void CWxColumnTree::CFace::Expand(TreeItem item) {
  if (item) w.Expand(FromHandle(item));
}

void CWxColumnTree::CFace::EnsureVisible(TreeItem item) {
  if (item) w.GetDataView()->EnsureVisible(wxDataViewItem(reinterpret_cast<void*>(item)));
}

void CWxColumnTree::CFace::EditLabel(TreeItem item) {
  if (!item || !w.m_events) return;
  if (w.m_editing) {
    // The open edit ends with its text first, and its owner may rebuild the tree while it takes
    // the name: the edit asked for opens only when its item is still there.
    w.m_opening.Begin(item);
    EndLabelEdit(false);
    const bool there = w.m_opening.StillThere(item);
    w.m_opening.Clear();
    if (!there) return;
  }
  if (!w.m_editor) {
    w.m_editor = new wxTextCtrl(&w, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
    w.m_editor->Bind(wxEVT_CHAR, &CWxColumnTree::OnEditorChar, &w);
    w.m_editor->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      // The edit ends once the loop has run what came before, and only when the field has not
      // got the keyboard back by then: on a busy loop the tree or the window may take it and
      // hand it back (a rename begun from a menu) before this end runs.
      if (w.m_editing && !FocusLeftWithItsWindow(w.m_editor))
        w.CallAfter([this] {
          if (w.m_editing && wxWindow::FindFocus() != w.m_editor) EndLabelEdit(false);
        });
    });
    w.m_editor->Hide();
  }
  w.m_editing = item;
  w.m_filter = false;
  w.m_editor->ChangeValue(w.GetItemText(FromHandle(item), 0));
  if (!w.m_events->OnTreeBeginLabelEdit(item)) {
    w.m_editing = 0;
    return;
  }
  wxDataViewCtrl* view = w.GetDataView();
  wxRect rect = view->GetItemRect(wxDataViewItem(reinterpret_cast<void*>(item)), view->GetColumn(0));
  if (rect.IsEmpty()) rect = wxRect(0, 0, w.GetColumnWidth(0), 24);
  // The rectangle is in the view's rows; the header above them belongs to the tree's own area.
  const wxPoint origin = view->GetMainWindow()->GetScreenPosition() - w.GetScreenPosition();
  rect.Offset(origin);
  rect.SetWidth(std::max(rect.GetWidth(), 60));
  rect.SetHeight(std::max(rect.GetHeight(), w.m_editor->GetBestSize().y));
  w.m_editor->SetSize(rect);
  w.m_editor->Show();
  w.m_editor->Raise();
  w.m_editor->SetFocus();
  w.m_editor->SelectAll();
}

bool CWxColumnTree::CFace::SubclassEditLabel() {
  if (!w.m_editing || !w.m_editor) return false;
  w.m_filter = true;
  return true;
}

void CWxColumnTree::CFace::SetLabelEditText(const std::string& text) {
  if (w.m_editor) w.m_editor->ChangeValue(FromText(text));
}

void CWxColumnTree::CFace::EndLabelEdit(bool cancel) {
  if (!w.m_editing) return;
  const TreeItem item = w.m_editing;
  w.m_editing = 0;
  const std::string text = w.m_editor->GetValue().utf8_string();
  // The keyboard comes back to the tree only from its field: an edit that ends because another
  // control took the keyboard ends after that (on a busy loop, after that control's own edit
  // began), and taking it back would leave that control's field without it.
  const bool hadKeyboard = wxWindow::FindFocus() == w.m_editor;
  w.m_editor->Hide();
  // The owner may rebuild the tree while it takes the name: the text goes to the item only when
  // the item is still there (a new item may have been given the same handle).
  w.m_ending.Begin(item);
  const bool accepted = w.m_events && w.m_events->OnTreeEndLabelEdit(item, cancel ? nullptr : &text);
  if (accepted && w.m_ending.StillThere(item)) w.SetItemText(FromHandle(item), 0, FromText(text));
  w.m_ending.Clear();
  if (hadKeyboard) w.SetFocus();
}

void CWxColumnTree::OnEditorChar(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    m_face.EndLabelEdit(false);
    return;
  }
  if (key == WXK_ESCAPE) {
    m_face.EndLabelEdit(true);
    return;
  }
  const wxChar character = event.GetUnicodeKey();
  if (m_filter && character != WXK_NONE && !LabelEditAccepts(static_cast<unsigned>(character))) return;
  event.Skip();
}
