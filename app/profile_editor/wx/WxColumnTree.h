#pragma once

// The column tree in wx: a wxTreeListCtrl whose items carry their 64-bit data, with a label editor
// of its own (a text field laid over the item's first column) that lets through only the
// characters the editor's trees take once its owner asks for that. Return commits the edit,
// Escape cancels it, and losing the focus to another control commits it; an edit begun while
// another is open ends that one with its text first. The native tree's cursor
// goes with the selection, and deleting items moves the selection only to a row that stays. Keys
// typed in the tree open no search box.

#include <wx/textctrl.h>
#include <wx/treelist.h>

#include "app/dialogs/ColumnTree.h"
#include "app/dialogs/EndingLabelEdit.h"
#include "app/dialogs/wx/WxEditingDialog.h"

class CWxColumnTree : public wxTreeListCtrl, public IWxInPlaceEdit {
 public:
  CWxColumnTree(wxWindow* parent, int id);
  ~CWxColumnTree() override;

  IColumnTree& Face() { return m_face; }
  // The label editor while a label edit is open; null otherwise.
  wxTextCtrl* LabelEditor() const { return m_editing ? m_editor : nullptr; }
  void EndInPlaceEdit() override { m_face.EndLabelEdit(false); }

  static TreeItem ToHandle(const wxTreeListItem& item);
  static wxTreeListItem FromHandle(TreeItem item);

 private:
  class CFace final : public IColumnTree {
   public:
    explicit CFace(CWxColumnTree& tree) : w(tree) {}
    void SetEvents(IColumnTreeEvents* events) override { w.m_events = events; }
    void Enable(bool enable) override { w.Enable(enable); }
    void SetRedraw(bool redraw) override;
    int InsertColumn(int column, const std::string& title) override;
    int GetColumnCount() const override { return static_cast<int>(w.GetColumnCount()); }
    void SetColumnWidth(int column, int width) override;
    int GetColumnWidth(int column) const override;
    int GetClientWidth() const override { return w.GetClientSize().x; }
    TreeItem InsertItem(TreeItem parent, const std::string& label) override;
    void DeleteItem(TreeItem item) override;
    void DeleteAllItems() override;
    void SetItemText(TreeItem item, int column, const std::string& text) override;
    std::string GetItemText(TreeItem item, int column) const override;
    void SetItemData(TreeItem item, u64 data) override;
    u64 GetItemData(TreeItem item) const override;
    TreeItem GetParentItem(TreeItem item) const override;
    TreeItem GetChildItem(TreeItem item) const override;
    TreeItem GetNextSiblingItem(TreeItem item) const override;
    TreeItem GetSelectedItem() const override;
    void SelectItem(TreeItem item) override;
    void Expand(TreeItem item) override;
    bool IsExpanded(TreeItem item) const override { return item && w.IsExpanded(FromHandle(item)); }
    void EnsureVisible(TreeItem item) override;
    void EditLabel(TreeItem item) override;
    bool IsEditingLabel() const override { return w.m_editing != 0; }
    bool SubclassEditLabel() override;
    void SetLabelEditText(const std::string& text) override;
    void EndLabelEdit(bool cancel) override;

   private:
    CWxColumnTree& w;
  };

  wxTreeListItem Parent(TreeItem item) const;
  void OnEditorChar(wxKeyEvent& event);
  // Selects the item, the native tree's cursor with it; the owner is not told.
  void SelectWithCursor(TreeItem item);

  CFace m_face{*this};
  IColumnTreeEvents* m_events = nullptr;
  wxTextCtrl* m_editor = nullptr;
  TreeItem m_editing = 0;
  CEndingLabelEdit m_ending;
  CEndingLabelEdit m_opening;  // the item whose edit is asked for while an open one ends
  bool m_filter = false;
  int m_frozen = 0;
  int m_programChanges = 0;  // > 0 while the program changes the selection
};
