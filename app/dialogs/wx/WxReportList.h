#pragma once

// The report list face in wx: a virtual wxListCtrl in report view whose rows (texts, item data,
// check boxes) live here, so that cells can carry their own colours and sorting can use the
// owner's compare. The in-place editor is a child text field of the list. The face is a member of
// the window and lives as long as it.

#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/dialogs/ReportList.h"
#include "app/dialogs/wx/WxEditingDialog.h"

class CWxReportList : public wxListCtrl, public IWxInPlaceEdit {
 public:
  // A report list with grid lines and single selection; with checkBoxes a check box per row.
  CWxReportList(wxWindow* parent, int id, bool checkBoxes);
  ~CWxReportList() override;

  IReportList& Face() { return m_face; }
  // The in-place editor, once made (a sibling of the list, laid over it).
  wxTextCtrl* EditorWindow() const { return m_editor; }
  // The child window the rows are drawn in (below the header).
  wxWindow* RowsWindow();
  void EndInPlaceEdit() override;

 protected:
  wxString OnGetItemText(long item, long column) const override;
  // Asked only by list implementations that draw per cell; the generic one does not (see
  // OnRowsPaint).
  wxItemAttr* OnGetItemColumnAttr(long item, long column) const override;
  bool OnGetItemIsChecked(long item) const override;

 private:
  class CFace;
  friend class CFace;
  struct SRow {
    std::vector<std::string> texts;
    u64 data = 0;
    bool checked = false;
    u64 id = 0;  // the row's own, for as long as it is in the list (item data may repeat)
  };
  // A row as the rows' window last painted it: from top to bottom, in that window's pixels.
  struct SPaintedRow {
    int top = 0;
    int bottom = 0;
    u64 id = 0;
  };
  class CFace final : public IReportList {
   public:
    explicit CFace(CWxReportList& list) : w(list) {}
    void SetEvents(IReportListEvents* events) override { w.m_events = events; }
    int GetControlId() const override { return w.GetId(); }
    void EnableCheckBoxes(bool enable) override { w.EnableCheckBoxes(enable); }
    int InsertColumn(int column, const std::string& title, int width) override;
    void DeleteColumn(int column) override;
    int GetColumnCount() const override { return w.GetColumnCount(); }
    void SetColumnWidth(int column, int width) override {
      w.SetColumnWidth(column, width);
      w.ScheduleFit();
    }
    int GetColumnWidth(int column) const override { return w.GetColumnWidth(column); }
    int GetItemCount() const override { return static_cast<int>(w.m_rows.size()); }
    int InsertItem(int row, const std::string& text) override;
    void DeleteItem(int row) override;
    void DeleteAllItems() override;
    void SetItemText(int row, int column, const std::string& text) override;
    std::string GetItemText(int row, int column) const override;
    void SetItemData(int row, u64 data) override;
    u64 GetItemData(int row) const override;
    void SetCheck(int row, bool checked) override;
    bool GetCheck(int row) const override;
    void SetItemState(int row, unsigned state, unsigned mask) override;
    unsigned GetItemState(int row) const override;
    int GetNextSelected(int after) const override;
    void SortItems(const std::function<int(u64, u64)>& compare) override;
    SListRect GetClientRect() const override;
    SListRect GetSubItemRect(int row, int column) const override;
    SListRect GetWindowRectInClient() const override;
    SListRect GetHeaderRect() const override;
    void Scroll(int dx, int dy) override { w.ScrollByPixels(dx, dy); }
    void Redraw() override { w.Refresh(); }
    void EditorSetText(const std::string& text) override;
    std::string EditorGetText() const override;
    void EditorFocusAndSelectAll() override;
    void EditorPlace(const SListRect& rect, bool show) override;
    bool EditorShown() const override {
      return w.m_editorHost && w.m_editorHost->IsShown() && w.m_editorHost->GetPosition().y > -10000;
    }

   private:
    CWxReportList& w;
  };

  bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
  wxTextCtrl* Editor();
  // The column under x of the rows window, or -1.
  int ColumnAt(int x) const;
  // The cell where the list draws it now, in the list's client coordinates; empty for no cell.
  wxRect CellRect(int row, int column);
  void ScrollByPixels(int dx, int dy);
  void ReportState(long row, unsigned oldState);
  // A press in the rows' window goes to the list where the row the user saw under it lies now, or
  // is dropped (PaintedRowNow).
  void OnPress(wxMouseEvent& event);
  void OnMouse(wxMouseEvent& event);
  // The row with the own id `id`; where the rows were filled anew since, the one row that carries
  // the item data `data`; -1 when there is none, or more than one.
  int RowFoundAgain(u64 id, u64 data) const;
  // The rows drawn in the rows' window now, noted as its painting ends.
  void NotePaintedRows(wxWindow* rows);
  // Where the row drawn under y in the rows' window lies now: its top as it was painted and now.
  // False when the user saw no row there and one is there now, or saw a row that is gone or now
  // out of sight: the press then acts on none.
  bool PaintedRowNow(int y, int* paintedTop, int* nowTop);
  // The rectangle of the row in the rows' window, as the list lays it out now.
  wxRect RowInRowsWindow(int row);
  // The rows' window paints its rows first, then the cells with colours of their own over them
  // (the generic list asks only for a whole row's attributes).
  void OnRowsPaint(wxPaintEvent& event);
  void PaintCellColours(wxWindow* rows);
  // Columns at least as wide as their titles and texts need in the list's font; the fit runs once
  // after a burst of changes.
  void ScheduleFit();
  void FitColumns();
  int FitWidth(int column);

  std::vector<SRow> m_rows;
  CFace m_face{*this};
  IReportListEvents* m_events = nullptr;
  wxWindow* m_editorHost = nullptr;
  wxTextCtrl* m_editor = nullptr;
  mutable wxItemAttr m_attr;
  std::vector<unsigned> m_knownState;  // per row, the state last reported
  std::vector<SPaintedRow> m_painted;  // the rows under the user's eyes
  bool m_paintedKnown = false;         // the rows' window has been painted
  u64 m_nextRowId = 1;
  int m_programChanges = 0;            // > 0 while the program changes rows
  bool m_inRowsPaint = false;          // the rows' own painting runs inside OnRowsPaint
  bool m_fitPending = false;
};
