// The page tree of the profile editor on wxTreeListCtrl.

#include "app/profile_editor/wx/WxPageTree.h"

#include <wx/dataview.h>

#include <algorithm>
#include <cstdint>

#include "app/dialogs/wx/FieldFocus.h"
#include "app/profile_editor/MonCtrlPage.h"
#include "app/profile_editor/wx/TreeViewSearch.h"

namespace {

class CItemData final : public wxClientData {
 public:
  explicit CItemData(u64 data) : data(data) {}
  u64 data;
};

wxString FromNarrow(const std::string& text) {
  return wxString::FromUTF8(text.data(), text.size());
}

}  // namespace

CWxPageTree::CWxPageTree(wxWindow* parent, int id)
    : wxTreeListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxTL_SINGLE) {
  TurnOffTreeSearch(GetDataView());
  Bind(wxEVT_TREELIST_SELECTION_CHANGED, [this](wxTreeListEvent& e) {
    e.Skip();
    if (m_events && m_programChanges == 0) m_events->OnTreeSelChanged(Handle(GetSelection()));
  });
  Bind(wxEVT_TREELIST_ITEM_CONTEXT_MENU, [this](wxTreeListEvent& e) {
    if (!m_events) return;
    // A click below the items comes with the hidden root as its item: no item.
    const wxTreeListItem item = e.GetItem();
    m_events->OnTreeRightClick(item.IsOk() && item != GetRootItem() ? Handle(item) : 0);
  });
  // While a label is edited, Return and Escape end the edit here and go no further: the sheet
  // around the page would close on Escape.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    if (m_editor && (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
      EndLabelEdit(key == WXK_ESCAPE);
      return;
    }
    e.Skip();
  });
}

CWxPageTree::~CWxPageTree() {
  m_events = nullptr;
}

TreeItem CWxPageTree::Handle(const wxTreeListItem& item) {
  return item.IsOk() ? static_cast<TreeItem>(reinterpret_cast<std::uintptr_t>(item.GetID())) : 0;
}

wxTreeListItem CWxPageTree::Item(TreeItem handle) const {
  return wxTreeListItem(reinterpret_cast<wxTreeListModelNode*>(static_cast<std::uintptr_t>(handle)));
}

void CWxPageTree::EndLabelEdit(bool cancel) {
  if (!m_editor) return;
  wxTextCtrl* editor = m_editor;
  const TreeItem item = m_editing;
  const std::string text = editor->GetValue().utf8_string();
  // The keyboard comes back to the tree only from its field, not from a control that took it
  // before this end (WxColumnTree.cpp).
  const bool hadKeyboard = wxWindow::FindFocus() == editor;
  m_editor = nullptr;
  m_editing = 0;
  editor->Hide();
  // The field goes after the event that ended the edit is done with it.
  CallAfter([editor] { editor->Destroy(); });
  if (!m_events) return;
  // The owner may refill the tree while it takes the name: the text goes to the item only when
  // the item is still there (a new item may have been given the same handle).
  m_ending.Begin(item);
  const bool accepted = m_events->OnTreeEndLabelEdit(item, cancel ? nullptr : &text);
  if (accepted && m_ending.StillThere(item)) m_face.SetItemText(item, 0, text);
  m_ending.Clear();
  if (hadKeyboard) SetFocus();
}

void CWxPageTree::CFace::InsertColumn(int, const std::string& title, int width) {
  w.AppendColumn(FromNarrow(title), width, wxALIGN_LEFT, wxCOL_RESIZABLE);
}

void CWxPageTree::CFace::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < GetColumnCount()) w.SetColumnWidth(static_cast<unsigned>(column), width);
}

int CWxPageTree::CFace::GetColumnWidth(int column) const {
  return column >= 0 && column < GetColumnCount() ? w.GetColumnWidth(static_cast<unsigned>(column)) : 0;
}

int CWxPageTree::CFace::GetClientWidth() const {
  // The vertical scroll bar and the frame take their part of the control's width.
  return std::max(0, w.GetClientSize().x - 20);
}

void CWxPageTree::CFace::DeleteAllItems() {
  w.EndLabelEdit(true);
  w.m_ending.Clear();
  w.m_opening.Clear();
  const bool hadSelection = w.GetSelection().IsOk();
  ++w.m_programChanges;
  w.wxTreeListCtrl::DeleteAllItems();
  --w.m_programChanges;
  if (hadSelection && w.m_events) w.m_events->OnTreeSelChanged(0);
}

TreeItem CWxPageTree::CFace::AppendItem(TreeItem parent, const std::string& text, u64 data) {
  const wxTreeListItem under = parent ? w.Item(parent) : w.GetRootItem();
  return Handle(w.wxTreeListCtrl::AppendItem(under, FromNarrow(text), -1, -1, new CItemData(data)));
}

void CWxPageTree::CFace::SetItemText(TreeItem item, int column, const std::string& text) {
  if (item && column >= 0 && column < GetColumnCount())
    w.wxTreeListCtrl::SetItemText(w.Item(item), static_cast<unsigned>(column), FromNarrow(text));
}

std::string CWxPageTree::CFace::GetItemText(TreeItem item, int column) const {
  if (!item || column < 0 || column >= GetColumnCount()) return {};
  return w.wxTreeListCtrl::GetItemText(w.Item(item), static_cast<unsigned>(column)).utf8_string();
}

u64 CWxPageTree::CFace::GetItemData(TreeItem item) const {
  if (!item) return 0;
  const auto* data = static_cast<const CItemData*>(w.wxTreeListCtrl::GetItemData(w.Item(item)));
  return data ? data->data : 0;
}

std::vector<TreeItem> CWxPageTree::CFace::GetChildren(TreeItem parent) const {
  std::vector<TreeItem> out;
  const wxTreeListItem under = parent ? w.Item(parent) : w.GetRootItem();
  for (wxTreeListItem child = w.GetFirstChild(under); child.IsOk(); child = w.GetNextSibling(child))
    out.push_back(Handle(child));
  return out;
}

void CWxPageTree::CFace::Expand(TreeItem item) {
  if (item) w.wxTreeListCtrl::Expand(w.Item(item));
}

TreeItem CWxPageTree::CFace::GetSelection() const {
  return Handle(w.wxTreeListCtrl::GetSelection());
}

void CWxPageTree::CFace::SelectItem(TreeItem item) {
  if (GetSelection() == item) return;
  ++w.m_programChanges;
  if (item)
    w.wxTreeListCtrl::Select(w.Item(item));
  else
    w.UnselectAll();
  --w.m_programChanges;
  if (w.m_events) w.m_events->OnTreeSelChanged(item);
}

void CWxPageTree::CFace::EditLabel(TreeItem item) {
  if (w.m_editor) {
    // The open edit ends with its text first, and its owner may refill the tree while it takes
    // the name: the edit asked for opens only when its item is still there.
    w.m_opening.Begin(item);
    w.EndLabelEdit(false);
    const bool there = w.m_opening.StillThere(item);
    w.m_opening.Clear();
    if (!there) return;
  }
  if (!item || !w.m_events || !w.m_events->OnTreeBeginLabelEdit(item)) return;
  wxDataViewCtrl* view = w.GetDataView();
  const wxDataViewItem viewItem(w.Item(item).GetID());
  view->EnsureVisible(viewItem);
  wxRect rect = view->GetItemRect(viewItem, view->GetColumn(0));
  if (rect.height <= 0) rect = wxRect(0, 0, GetColumnWidth(0), 24);
  // The field is the tree's own child, laid over the view: the toolkit's view neither places nor
  // draws windows put into it. The item's rectangle is in the view's rows.
  rect.Offset(view->GetMainWindow()->GetScreenPosition() - w.GetScreenPosition());
  auto* editor = new wxTextCtrl(&w, wxID_ANY, FromNarrow(GetItemText(item, 0)), rect.GetPosition(),
                                wxSize(std::max(rect.width, 120), rect.height + 6), wxTE_PROCESS_ENTER);
  editor->Raise();
  editor->Bind(wxEVT_CHAR, [](wxKeyEvent& e) {
    // Typed names are 7-bit: other characters are dropped.
    const wxChar c = e.GetUnicodeKey();
    if (c != WXK_NONE && !LabelEditAccepts(static_cast<unsigned>(c))) return;
    e.Skip();
  });
  editor->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) return w.EndLabelEdit(true);
    e.Skip();
  });
  editor->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { w.EndLabelEdit(false); });
  // The edit ends when another control took the focus and kept it, not when the window lost the
  // keyboard for a while (app/dialogs/wx/FieldFocus.h).
  editor->Bind(wxEVT_KILL_FOCUS, [this, editor](wxFocusEvent& e) {
    e.Skip();
    if (FocusLeftWithItsWindow(editor)) return;
    w.CallAfter([this, editor] {
      if (w.m_editor == editor && wxWindow::FindFocus() != editor) w.EndLabelEdit(false);
    });
  });
  w.m_editor = editor;
  w.m_editing = item;
  editor->SetFocus();
  editor->SelectAll();
}
