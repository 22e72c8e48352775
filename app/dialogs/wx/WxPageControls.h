#pragma once

// The page control faces in wx: a drop-down list (wxChoice), a grid of text cells whose fixed rows
// and columns are read-only header cells (wxGrid without labels), and a tree with one header column
// whose items carry data and whose labels can be edited (wxTreeCtrl below a header). Each control
// reports the user's actions through the functions its owner sets.

#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/treebase.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/EndingLabelEdit.h"
#include "app/dialogs/PageControls.h"
#include "app/dialogs/wx/WxEditingDialog.h"

class wxHeaderCtrlSimple;
class wxTreeCtrl;
class wxTreeEvent;

class CWxComboBox final : public wxChoice {
 public:
  CWxComboBox(wxWindow* parent, int id);
  IComboBox& Face() { return m_face; }

 private:
  class CFace final : public IComboBox {
   public:
    explicit CFace(CWxComboBox& combo) : w(combo) {}
    void ResetContent() override;
    int AddString(const std::string& text) override;
    void SetItemData(int index, u64 data) override;
    u64 GetItemData(int index) const override;
    int GetCount() const override { return static_cast<int>(w.GetCount()); }
    std::string GetLBText(int index) const override;
    int GetCurSel() const override { return w.GetSelection(); }
    void SetCurSel(int index) override;

   private:
    CWxComboBox& w;
  };

  std::vector<u64> m_data;
  CFace m_face{*this};
};

class CWxGridCtrl final : public wxGrid, public IGridCtrl, public IWxInPlaceEdit {
 public:
  CWxGridCtrl(wxWindow* parent, int id);

  // The toolkit's end of a cell edit takes the typed value into the cell and reports it.
  void EndInPlaceEdit() override;

  // The end of a cell edit (row, column), after the typed text went into the cell.
  std::function<void(int, int)> onEditDone;

  void SetRowCount(int rows) override;
  void SetColumnCount(int columns) override;
  void SetFixedRowCount(int rows) override;
  void SetFixedColumnCount(int columns) override;
  int GetRowCount() const override { return const_cast<CWxGridCtrl*>(this)->GetNumberRows(); }
  int GetColumnCount() const override { return const_cast<CWxGridCtrl*>(this)->GetNumberCols(); }
  void DeleteAllItems() override;
  void SetItemText(int row, int column, const std::string& text) override;
  std::string GetItemText(int row, int column) const override;
  void SetItemCentred(int row, int column) override;
  int MeasureText(const std::string& text) const override;
  void SetColumnWidth(int column, int width) override;

 private:
  bool Valid(int row, int column) const;
  // Fixed cells are read-only and drawn like headers.
  void StyleCells();

  int m_fixedRows = 0;
  int m_fixedColumns = 0;
};

class CWxTreeCtrl final : public wxPanel, public ITreeCtrl, public IWxInPlaceEdit {
 public:
  // A tree below a header of one column with that title.
  CWxTreeCtrl(wxWindow* parent, int id, const std::string& title);

  std::function<void()> onSelectionChanged;
  // A right click: the item under the mouse (0: none).
  std::function<void(TreeItem)> onRightClick;
  // Whether the label edit of the item may begin.
  std::function<bool(TreeItem)> onBeginLabelEdit;
  // The end of a label edit; false refuses the text. A typed text is reported once the toolkit
  // is done with its editor, so that the owner may replace items while it takes the text.
  std::function<bool(TreeItem, const std::string&, bool cancelled)> onEndLabelEdit;

  wxTreeCtrl* Tree() const { return m_tree; }
  bool IsEditingLabel() const;
  // Ends an open label edit with its typed text as leaving the field does, and reports the text
  // before it returns (the end of an edit is otherwise reported once the toolkit is done with its
  // editor), for a window about to go; also the text of an edit that ended already and whose
  // report still waits.
  void EndInPlaceEdit() override;

  void DeleteAllItems() override;
  TreeItem InsertItem(const std::string& text, TreeItem parent, u64 data) override;
  void DeleteItem(TreeItem item) override;
  std::vector<TreeItem> GetChildren(TreeItem parent) const override;
  TreeItem GetParentItem(TreeItem item) const override;
  void Expand(TreeItem item) override;
  TreeItem GetSelectedItem() const override;
  void SelectItem(TreeItem item) override;
  u64 GetItemData(TreeItem item) const override;
  std::string GetItemText(TreeItem item) const override;
  void SetItemText(TreeItem item, const std::string& text) override;
  void EditLabel(TreeItem item) override;

 private:
  void OnBeginEdit(wxTreeEvent& event);
  void OnEndEdit(wxTreeEvent& event);
  // Reports the typed text of item's ended edit, unless it went or was reported already.
  void ReportEnd(TreeItem item);

  wxString m_title;
  wxHeaderCtrlSimple* m_header = nullptr;
  wxTreeCtrl* m_tree = nullptr;
  int m_programChanges = 0;
  CEndingLabelEdit m_ending;  // the item whose typed text waits to be reported
  std::string m_endingText;   // and that text
  wxTreeItemId m_edited;      // the item whose label is being edited
};
