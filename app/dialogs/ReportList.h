#pragma once

// The report list face of the program's dialogs: a list of rows with columns of 8-bit texts, a
// 64-bit item data per row, optional check boxes, selection and focus, sorting with a compare hook
// over item data, per-cell colours asked of its events sink while it draws, and one child text
// field (the in-place editor) that the owner lays over a cell. wx/WxReportList is the window;
// tests use a recording stand-in. Rows are addressed by position; owners find them again by data.

#include <functional>
#include <string>

#include "KvTypes.h"

// 0x00BBGGRR, as the dialogs' colour tables hold them.
using COLORREF = u32;

struct SListRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const SListRect&) const = default;
};

// Row state bits.
enum : unsigned { LIST_STATE_FOCUSED = 0x1, LIST_STATE_SELECTED = 0x2 };

// One change of a row: its selection state, its check box, or both. byUser tells a change the user
// made (a click, a key) from one the program made through the list's setters.
struct SListItemChange {
  int row = -1;
  u64 data = 0;
  bool stateChanged = false;
  unsigned oldState = 0, newState = 0;
  bool checkChanged = false;
  bool oldChecked = false, newChecked = false;
  bool byUser = false;
};

// What a list reports. Every call comes on the UI thread, synchronously.
class IReportListEvents {
 public:
  virtual void OnListClick(int row, int column) = 0;        // a left click on a cell (row -1: none)
  virtual void OnListDoubleClick(int row, int column) = 0;  //
  virtual void OnListRightClick(int row, int column) = 0;   //
  virtual void OnListItemChanged(const SListItemChange& change) = 0;
  virtual void OnListColumnClick(int column) = 0;  // a click on a column header
  virtual void OnListHeaderBeginTrack() = 0;       // the user starts dragging a column border
  virtual void OnListScrolled() = 0;               // scroll bar or wheel moved the rows
  virtual void OnEditorKillFocus() = 0;            // the in-place editor lost the focus
  // Whether the list must ask for cell colours while it draws; false: it draws plainly.
  virtual bool WantsCellColours() = 0;
  // The colours of one cell; the list fills in its own first. True: the cell's own colours, drawn
  // also on a selected row.
  virtual bool GetCellColours(int row, int column, COLORREF* background, COLORREF* text) = 0;

 protected:
  ~IReportListEvents() = default;
};

// A list's events that do nothing: an owner derives from it and overrides only the events it
// takes. It asks for no cell colours.
class CReportListEvents : public IReportListEvents {
 public:
  void OnListClick(int, int) override {}
  void OnListDoubleClick(int, int) override {}
  void OnListRightClick(int, int) override {}
  void OnListItemChanged(const SListItemChange&) override {}
  void OnListColumnClick(int) override {}
  void OnListHeaderBeginTrack() override {}
  void OnListScrolled() override {}
  void OnEditorKillFocus() override {}
  bool WantsCellColours() override { return false; }
  bool GetCellColours(int, int, COLORREF*, COLORREF*) override { return false; }

 protected:
  ~CReportListEvents() = default;
};

class IReportList {
 public:
  virtual ~IReportList() = default;

  virtual void SetEvents(IReportListEvents* events) = 0;
  virtual int GetControlId() const = 0;
  virtual void EnableCheckBoxes(bool enable) = 0;

  // ---- columns ----
  virtual int InsertColumn(int column, const std::string& title, int width) = 0;
  virtual void DeleteColumn(int column) = 0;
  virtual int GetColumnCount() const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  virtual int GetColumnWidth(int column) const = 0;

  // ---- rows ----
  virtual int GetItemCount() const = 0;
  // Inserts a row (at the end for a row beyond the count) with its column-0 text; its position.
  virtual int InsertItem(int row, const std::string& text) = 0;
  virtual void DeleteItem(int row) = 0;
  virtual void DeleteAllItems() = 0;
  virtual void SetItemText(int row, int column, const std::string& text) = 0;
  virtual std::string GetItemText(int row, int column) const = 0;
  virtual void SetItemData(int row, u64 data) = 0;
  virtual u64 GetItemData(int row) const = 0;
  // The program sets a check box; reported as a change with byUser false when it changed.
  virtual void SetCheck(int row, bool checked) = 0;
  virtual bool GetCheck(int row) const = 0;
  // The program sets the state bits of mask; reported as a change with byUser false.
  virtual void SetItemState(int row, unsigned state, unsigned mask) = 0;
  virtual unsigned GetItemState(int row) const = 0;
  // The first selected row after `after` (-1: from the start), or -1.
  virtual int GetNextSelected(int after) const = 0;
  // Reorders the rows by a compare of their item data (negative: first before second); stable. The
  // rows keep their positions while compare runs, so that it may read cells by row.
  virtual void SortItems(const std::function<int(u64, u64)>& compare) = 0;

  // ---- geometry, in the list's client coordinates ----
  virtual SListRect GetClientRect() const = 0;
  // The whole cell, with the rows' current scroll position.
  virtual SListRect GetSubItemRect(int row, int column) const = 0;
  // The list's window rectangle converted into its client coordinates.
  virtual SListRect GetWindowRectInClient() const = 0;
  // The header's client rectangle.
  virtual SListRect GetHeaderRect() const = 0;
  // Scrolls the rows by dx, dy pixels, rounded away from zero to the list's own steps.
  virtual void Scroll(int dx, int dy) = 0;
  virtual void Redraw() = 0;

  // ---- the in-place editor (made on first use) ----
  virtual void EditorSetText(const std::string& text) = 0;
  virtual std::string EditorGetText() const = 0;
  // Focus, all text selected, caret in view.
  virtual void EditorFocusAndSelectAll() = 0;
  // Moves the editor to the top at that rectangle (list client coordinates) and shows it. With show
  // false and an empty rectangle it is hidden (and loses the focus); with a rectangle it is only
  // kept out of sight, keeping the focus (an edit whose cell lies under the header goes on).
  virtual void EditorPlace(const SListRect& rect, bool show) = 0;
  virtual bool EditorShown() const = 0;
};

// The first row whose item data equals `data`, or -1.
int FindRowByData(const IReportList& list, u64 data);
