#pragma once

// The tree with columns of the program's dialogs: items in a hierarchy, each with a text per column
// (column 0 is the item's label) and a 64-bit item data, a selection, expanding, a hit item for
// right clicks, and in-place renaming of an item's label. wx/WxColumnTree is the window; tests use
// a recording stand-in. Items are addressed by handles that stay valid until the item is deleted.

#include <string>

#include "KvTypes.h"

// An item of the tree; 0 is no item (and, as a parent, the root).
using TreeItem = u64;

// What a tree reports. Every call comes on the UI thread, synchronously.
class IColumnTreeEvents {
 public:
  // A right click; item is the item under the mouse, or 0 on empty space.
  virtual void OnTreeRightClick(TreeItem item) = 0;
  // The selection moved to item (0: none).
  virtual void OnTreeSelChanged(TreeItem item) = 0;
  // A label edit is about to begin on item: false refuses it.
  virtual bool OnTreeBeginLabelEdit(TreeItem item) = 0;
  // A label edit ended: text is the typed 8-bit text, null when the edit was cancelled. True
  // accepts the text as the item's new label.
  virtual bool OnTreeEndLabelEdit(TreeItem item, const std::string* text) = 0;

 protected:
  ~IColumnTreeEvents() = default;
};

class IColumnTree {
 public:
  virtual ~IColumnTree() = default;

  virtual void SetEvents(IColumnTreeEvents* events) = 0;
  virtual void Enable(bool enable) = 0;
  // Suspends (false) and resumes (true) redrawing during bulk changes; resuming repaints.
  virtual void SetRedraw(bool redraw) = 0;

  // ---- columns ----
  virtual int InsertColumn(int column, const std::string& title) = 0;
  virtual int GetColumnCount() const = 0;
  // width -2 on the last column: the rest of the client width.
  virtual void SetColumnWidth(int column, int width) = 0;
  virtual int GetColumnWidth(int column) const = 0;
  virtual int GetClientWidth() const = 0;

  // ---- items ----
  // Appends an item under parent (0: a root item) with its label; its handle.
  virtual TreeItem InsertItem(TreeItem parent, const std::string& label) = 0;
  // Deletes the item with everything below it.
  virtual void DeleteItem(TreeItem item) = 0;
  virtual void DeleteAllItems() = 0;
  virtual void SetItemText(TreeItem item, int column, const std::string& text) = 0;
  virtual std::string GetItemText(TreeItem item, int column) const = 0;
  virtual void SetItemData(TreeItem item, u64 data) = 0;
  virtual u64 GetItemData(TreeItem item) const = 0;
  virtual TreeItem GetParentItem(TreeItem item) const = 0;
  // The first child of item (0: the first root item).
  virtual TreeItem GetChildItem(TreeItem item) const = 0;
  virtual TreeItem GetNextSiblingItem(TreeItem item) const = 0;
  virtual TreeItem GetSelectedItem() const = 0;
  virtual void SelectItem(TreeItem item) = 0;
  virtual void Expand(TreeItem item) = 0;
  virtual bool IsExpanded(TreeItem item) const = 0;
  virtual void EnsureVisible(TreeItem item) = 0;

  // ---- label editing ----
  // Starts the label edit of item (the begin event may refuse it).
  virtual void EditLabel(TreeItem item) = 0;
  virtual bool IsEditingLabel() const = 0;
  // Lets only the characters LabelEditAccepts takes into the open label editor; false when no
  // label edit is open.
  virtual bool SubclassEditLabel() = 0;
  virtual void SetLabelEditText(const std::string& text) = 0;
  // Ends the open label edit as Return (commit) or Escape (cancel) would.
  virtual void EndLabelEdit(bool cancel) = 0;
};
