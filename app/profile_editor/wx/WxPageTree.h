#pragma once

// The page tree face in wx: a wxTreeListCtrl with columns, each item carrying its data, and a text
// field laid over an item's first column as the label editor, which takes 7-bit characters only.
// Return ends the edit with its text, Escape cancels it, and leaving the field ends it as Return;
// an edit begun while another is open ends that one with its text first.
// Keys typed in the tree open no search box.

#include <wx/textctrl.h>
#include <wx/treelist.h>

#include "app/dialogs/EndingLabelEdit.h"
#include "app/dialogs/wx/WxEditingDialog.h"
#include "app/profile_editor/PageTree.h"

class CWxPageTree : public wxTreeListCtrl, public IWxInPlaceEdit {
 public:
  CWxPageTree(wxWindow* parent, int id);
  ~CWxPageTree() override;

  IPageTree& Face() { return m_face; }
  // The open label editor, or null.
  wxTextCtrl* LabelEditor() const { return m_editor; }
  // Ends an open label edit now: cancelled, or with its typed text, as Return ends it.
  void EndLabelEdit(bool cancel);
  void EndInPlaceEdit() override { EndLabelEdit(false); }

 private:
  class CFace final : public IPageTree {
   public:
    explicit CFace(CWxPageTree& tree) : w(tree) {}
    void SetEvents(IPageTreeEvents* events) override { w.m_events = events; }
    void InsertColumn(int column, const std::string& title, int width) override;
    int GetColumnCount() const override { return static_cast<int>(w.GetColumnCount()); }
    void SetColumnWidth(int column, int width) override;
    int GetColumnWidth(int column) const override;
    int GetClientWidth() const override;
    void DeleteAllItems() override;
    TreeItem AppendItem(TreeItem parent, const std::string& text, u64 data) override;
    void SetItemText(TreeItem item, int column, const std::string& text) override;
    std::string GetItemText(TreeItem item, int column) const override;
    u64 GetItemData(TreeItem item) const override;
    std::vector<TreeItem> GetChildren(TreeItem parent) const override;
    void Expand(TreeItem item) override;
    TreeItem GetSelection() const override;
    void SelectItem(TreeItem item) override;
    void EditLabel(TreeItem item) override;
    bool IsEditingLabel() const override { return w.m_editor != nullptr; }
    void EndLabelEdit(bool cancel) override { w.EndLabelEdit(cancel); }

   private:
    CWxPageTree& w;
  };

  static TreeItem Handle(const wxTreeListItem& item);
  wxTreeListItem Item(TreeItem handle) const;

  CFace m_face{*this};
  IPageTreeEvents* m_events = nullptr;
  wxTextCtrl* m_editor = nullptr;
  TreeItem m_editing = 0;
  CEndingLabelEdit m_ending;
  CEndingLabelEdit m_opening;  // the item whose edit is asked for while an open one ends
  int m_programChanges = 0;    // > 0 while the program changes the selection
};
