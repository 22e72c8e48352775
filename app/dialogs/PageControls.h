#pragma once

// The smaller control faces of the program's dialogs and property pages: a drop-down list with item
// data, a grid of text cells with fixed header cells, and a tree whose items carry data and whose
// labels can be edited. Windows implement them in wx/; tests use recording stand-ins. Texts are
// 8-bit (UTF-8). UI thread only; setters called by the program never report back as user events.

#include <string>
#include <vector>

#include "KvTypes.h"

// A drop-down list (no typing).
class IComboBox {
 public:
  virtual ~IComboBox() = default;
  virtual void ResetContent() = 0;
  // Appends an entry; its position.
  virtual int AddString(const std::string& text) = 0;
  virtual void SetItemData(int index, u64 data) = 0;
  virtual u64 GetItemData(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual std::string GetLBText(int index) const = 0;
  // The selected entry, or -1.
  virtual int GetCurSel() const = 0;
  // -1 clears the selection.
  virtual void SetCurSel(int index) = 0;
};

// A grid of text cells; the first rows and columns may be fixed (header cells, not editable).
class IGridCtrl {
 public:
  virtual ~IGridCtrl() = default;
  virtual void SetRowCount(int rows) = 0;
  virtual void SetColumnCount(int columns) = 0;
  virtual void SetFixedRowCount(int rows) = 0;
  virtual void SetFixedColumnCount(int columns) = 0;
  virtual int GetRowCount() const = 0;
  virtual int GetColumnCount() const = 0;
  // Removes every cell: no rows and no columns are left.
  virtual void DeleteAllItems() = 0;
  virtual void SetItemText(int row, int column, const std::string& text) = 0;
  virtual std::string GetItemText(int row, int column) const = 0;
  // The cell's text is drawn centred.
  virtual void SetItemCentred(int row, int column) = 0;
  // The width of a text in the font of cell (0, 0), in pixels.
  virtual int MeasureText(const std::string& text) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
};

// A tree item; 0 is no item.
using TreeItem = u64;

class ITreeCtrl {
 public:
  virtual ~ITreeCtrl() = default;
  virtual void DeleteAllItems() = 0;
  // Appends an item under parent (0: a root item).
  virtual TreeItem InsertItem(const std::string& text, TreeItem parent, u64 data) = 0;
  virtual void DeleteItem(TreeItem item) = 0;
  virtual std::vector<TreeItem> GetChildren(TreeItem parent) const = 0;  // 0: the root items
  virtual TreeItem GetParentItem(TreeItem item) const = 0;
  virtual void Expand(TreeItem item) = 0;
  virtual TreeItem GetSelectedItem() const = 0;
  // 0 clears the selection.
  virtual void SelectItem(TreeItem item) = 0;
  virtual u64 GetItemData(TreeItem item) const = 0;
  virtual std::string GetItemText(TreeItem item) const = 0;
  virtual void SetItemText(TreeItem item, const std::string& text) = 0;
  // Opens the label editor on the item (its owner is asked first whether it may begin).
  virtual void EditLabel(TreeItem item) = 0;
};
