#pragma once

// The report list of the program's dialogs in which single cells are edited in place and single
// cells carry their own colours. It never changes a cell by itself: it tells its parent that a cell
// was clicked (WM_EDITLIST_CLICK) and that an edit ended (WM_EDITLIST_DONE), synchronously, and the
// parent decides what to start and what to write. It also sorts by a column on a header click
// (ascending first, toggling on a repeated click) through the overridable Sort/OnCompareItems.
//
// The list itself is an IReportList (a wx window, or a stand-in in tests); this class keeps the
// rules: the edit state and its result record, the editable columns, the cell colours, the 7-bit
// filter of the editor and the placement arithmetic. UI thread only.

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "app/dialogs/ReportList.h"

// The two messages a list sends its parent, by their numbers.
enum : unsigned { WM_EDITLIST_DONE = 0x1400, WM_EDITLIST_CLICK = 0x1401 };

// The record of WM_EDITLIST_DONE; also the state of the current edit.
struct SEditListResult {
  int controlId = 0;
  int row = -1;
  int column = -1;
  std::string text;  // the cell's text when the edit began; on commit, the edited text
};

// The record of WM_EDITLIST_CLICK: the list and the cell hit (row -1: no row).
struct SEditListClick {
  int controlId = 0;
  int row = -1;
  int column = -1;
};

struct SEditListCellColors {
  bool enabled = false;
  COLORREF background = 0;
  COLORREF text = 0;
};

// The window a list reports to. The records are valid only during the call.
class IEditListParent {
 public:
  virtual void OnEditListDone(bool commit, const SEditListResult& result) = 0;
  virtual void OnEditListClick(const SEditListClick& click) = 0;
  // The list's other notifications, passed on as they come.
  virtual void OnEditListItemChanged(int controlId, const SListItemChange& change) = 0;
  virtual void OnEditListDoubleClick(int controlId, int row, int column) = 0;
  virtual void OnEditListRightClick(int controlId, int row, int column) = 0;
  // An edit began on that cell (its text in the record); a parent whose rows follow a selection
  // elsewhere notes what the cell belongs to, so that the edit's end writes there.
  virtual void OnEditListBegin(const SEditListResult&) {}

 protected:
  ~IEditListParent() = default;
};

class CEditListCtrl : protected IReportListEvents {
 public:
  CEditListCtrl() = default;
  virtual ~CEditListCtrl();
  CEditListCtrl(const CEditListCtrl&) = delete;
  CEditListCtrl& operator=(const CEditListCtrl&) = delete;

  // Binds the control to its list window (which reports to it from then on) and its parent (null:
  // no messages are sent).
  void Attach(IReportList* list, IEditListParent* parent);
  IReportList* List() const { return m_list; }
  int GetControlId() const { return m_list ? m_list->GetControlId() : 0; }

  void SetColumnEditable(int column, bool editable);
  void SetCellColors(int row, int column, bool enabled, COLORREF background, COLORREF text);
  void BeginEdit(int row, int column);
  // Ends the open edit: commit reads the editor's text, cancel restores the starting text; then
  // WM_EDITLIST_DONE, and the editor is hidden.
  void EndEdit(bool commit);
  bool IsEditing() const { return m_editing; }
  // The owner rebuilt the rows under an open edit: its cell now lies in that row (-1 while the
  // row is not there, which places nothing). The edit goes on there with the editor's text and
  // focus; its report names the new row.
  void MoveEdit(int row);
  void PositionEditor();
  // Whether a header click sorts (the default); a list whose header does not sort switches it off.
  void SetHeaderSorting(bool sorts) { m_headerSorts = sorts; }

  // The editor's character filter: false for a character the editor must drop (codes of 128 and
  // more: only 7-bit characters can be typed).
  static bool EditListEditProc(unsigned charCode) { return charCode < 128; }

  const SEditListResult& GetResult() const { return m_result; }
  bool IsColumnEditable(int column) const;
  std::pair<int, bool> GetSortState() const { return {m_headerSortColumn, m_headerSortAscending}; }

  // Sorting hooks. Sort orders the rows by the column (add is accepted and ignored); the default
  // compare is the cells' texts as 8-bit strings.
  virtual void Sort(int column, bool ascending, bool add);
  virtual int OnCompareItems(u64 data1, u64 data2, int column);

 protected:
  void OnListClick(int row, int column) override;
  void OnListDoubleClick(int row, int column) override;
  void OnListRightClick(int row, int column) override;
  void OnListItemChanged(const SListItemChange& change) override;
  void OnListColumnClick(int column) override;
  void OnListHeaderBeginTrack() override;
  void OnListScrolled() override;
  void OnEditorKillFocus() override;
  bool WantsCellColours() override { return !m_cellColors.empty(); }
  bool GetCellColours(int row, int column, COLORREF* background, COLORREF* text) override;

 private:
  void SendDone(bool commit);

  IReportList* m_list = nullptr;
  IEditListParent* m_parent = nullptr;
  SEditListResult m_result;
  bool m_editing = false;
  bool m_headerSorts = true;
  int m_headerSortColumn = -1;
  bool m_headerSortAscending = true;
  std::map<int, bool> m_editableColumns;
  std::map<std::pair<int, int>, SEditListCellColors> m_cellColors;
};

// A dialog's Return or Escape while one of its lists has an edit open: the first such edit ends,
// committed for Return. False when none of the lists had one open.
bool EndOpenEdit(std::initializer_list<CEditListCtrl*> lists, bool commit);
