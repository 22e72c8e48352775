#pragma once

// The tree with columns of a profile-editor page: items in levels under an invisible root, each
// with one 8-bit text per column (shown as UTF-8) and a 64-bit item data, one selected item, and a
// label editor for column 0 that takes 7-bit characters only (LabelEditAccepts). wx/WxPageTree is
// the window; tests use a recording stand-in. Items are handles that stay valid until they are
// deleted; owners find them again by their data.

#include <string>
#include <vector>

#include "KvTypes.h"

using TreeItem = u64;  // 0: no item (or the root, as a parent)

// What a tree reports. Every call comes on the UI thread, synchronously.
class IPageTreeEvents {
 public:
  // The selection moved to `item` (0: none), by the user or the program.
  virtual void OnTreeSelChanged(TreeItem item) = 0;
  // A right click; item is the one under the mouse, 0 over an empty place.
  virtual void OnTreeRightClick(TreeItem item) = 0;
  // A label edit of the item is about to start; false keeps it from starting.
  virtual bool OnTreeBeginLabelEdit(TreeItem item) = 0;
  // The label edit ended; text is null when it was cancelled. False puts the old label back.
  virtual bool OnTreeEndLabelEdit(TreeItem item, const std::string* text) = 0;

 protected:
  ~IPageTreeEvents() = default;
};

class IPageTree {
 public:
  virtual ~IPageTree() = default;

  virtual void SetEvents(IPageTreeEvents* events) = 0;

  // ---- columns ----
  virtual void InsertColumn(int column, const std::string& title, int width) = 0;
  virtual int GetColumnCount() const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
  virtual int GetColumnWidth(int column) const = 0;
  virtual int GetClientWidth() const = 0;

  // ---- items ----
  virtual void DeleteAllItems() = 0;
  // Appends an item below parent (0: a top-level item) with its column-0 text.
  virtual TreeItem AppendItem(TreeItem parent, const std::string& text, u64 data) = 0;
  virtual void SetItemText(TreeItem item, int column, const std::string& text) = 0;
  virtual std::string GetItemText(TreeItem item, int column) const = 0;
  virtual u64 GetItemData(TreeItem item) const = 0;
  // The items directly below parent (0: the top-level items), in order.
  virtual std::vector<TreeItem> GetChildren(TreeItem parent) const = 0;
  virtual void Expand(TreeItem item) = 0;
  virtual TreeItem GetSelection() const = 0;
  // Selects the item (0: none) and reports the change.
  virtual void SelectItem(TreeItem item) = 0;
  // Starts the label edit of the item's column 0 (asking the events sink first); an edit still
  // open ends with its typed text first, and when its end took the item away, none starts.
  virtual void EditLabel(TreeItem item) = 0;
  virtual bool IsEditingLabel() const = 0;
  // Ends an open label edit now: cancelled (as Escape does), or with its typed text (as Return).
  virtual void EndLabelEdit(bool cancel) = 0;
};

// The first item (depth first) whose data equals `data`, or 0.
TreeItem FindTreeItemByData(const IPageTree& tree, u64 data);
