/*
 * Keeps the tree as a map from handle to node plus one flat list of handles in insertion order,
 * and works out children and siblings from the two on demand. Handle 0 means both "no item" and
 * the parent of top-level items. The owner's calls change this state directly, while selection
 * changes, right clicks and both ends of a label edit go back to it through the installed events.
 * An edit runs from EditLabel through typing to EndLabelEdit, and the owner's answers decide
 * whether it opens and whether its text is kept.
 */
#pragma once

// A recording stand-in of the column tree: items in a hierarchy with their column texts and data,
// a selection, expanded items, and a label editor that plays the user (typing through the filter
// the owner installed, Return and Escape). Describe() prints the tree as tests compare it.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/dialogs/ColumnTree.h"
#include "app/profile_editor/MonCtrlPage.h"

namespace dialog_test {

class FakeColumnTree final : public IColumnTree {
 public:
  struct SNode {
    TreeItem parent = 0;
    std::vector<std::string> texts;
    u64 data = 0;
    bool expanded = false;
  };

  IColumnTreeEvents* events = nullptr;
  std::vector<std::string> columns;
  std::vector<int> widths;
  int clientWidth = 300;
  bool enabled = true;
  // The first is a depth that returns to 0 when each SetRedraw(false) has met its SetRedraw(true);
  // the second counts the resumes.
  int redrawOff = 0, redrawsResumed = 0;
  std::map<TreeItem, SNode> nodes;
  std::vector<TreeItem> order;  // insertion order, for siblings
  TreeItem selected = 0;
  TreeItem visible = 0;
  // The label editor.
  TreeItem editing = 0;
  bool filtered = false;
  std::string editText;

  // ---- IColumnTree ----
  void SetEvents(IColumnTreeEvents* e) override { events = e; }
  void Enable(bool enable) override { enabled = enable; }
  void SetRedraw(bool redraw) override {
    if (redraw) {
      ++redrawsResumed;
      --redrawOff;
    } else {
      ++redrawOff;
    }
  }
  // Shifts titles and widths only; texts of items already in the tree keep their index. A position
  // out of range is clamped, so a large one appends.
  int InsertColumn(int column, const std::string& title) override {
    const int at = std::clamp(column, 0, static_cast<int>(columns.size()));
    columns.insert(columns.begin() + at, title);
    widths.insert(widths.begin() + at, 0);
    return at;
  }
  int GetColumnCount() const override { return static_cast<int>(columns.size()); }
  void SetColumnWidth(int column, int width) override {
    if (column < 0 || column >= GetColumnCount()) return;
    // -2 means the rest of the client width, so the columns to the left need their widths first.
    // With 300 in total and 100 and 80 before it, column 2 gets 120.
    if (width == -2) {
      int rest = clientWidth;
      for (int c = 0; c < column; ++c) rest -= widths[static_cast<std::size_t>(c)];
      width = std::max(0, rest);
    }
    widths[static_cast<std::size_t>(column)] = width;
  }
  int GetColumnWidth(int column) const override {
    return column >= 0 && column < GetColumnCount() ? widths[static_cast<std::size_t>(column)] : 0;
  }
  int GetClientWidth() const override { return clientWidth; }

  TreeItem InsertItem(TreeItem parent, const std::string& label) override {
    // Incremented before use, so the first handle is 1 and 0 stays free.
    const TreeItem item = ++m_next;
    SNode node;
    node.parent = parent;
    // At least one slot even without columns, because the label is stored in slot 0 next.
    node.texts.assign(std::max<std::size_t>(1, columns.size()), std::string());
    node.texts[0] = label;
    nodes[item] = node;
    order.push_back(item);
    return item;
  }
  void DeleteItem(TreeItem item) override {
    if (!nodes.count(item)) return;
    // Children() returns a copy, so the recursion can erase from the order list while this loop
    // runs. Each handle leaves both the map and the list, as Children() looks every listed handle
    // up with at().
    for (TreeItem child : Children(item)) DeleteItem(child);
    nodes.erase(item);
    order.erase(std::remove(order.begin(), order.end(), item), order.end());
    // Cleared without an event, unlike a change through SelectItem.
    if (selected == item) selected = 0;
    if (editing == item) editing = 0;
  }
  void DeleteAllItems() override {
    nodes.clear();
    order.clear();
    selected = editing = 0;
  }
  void SetItemText(TreeItem item, int column, const std::string& text) override {
    auto it = nodes.find(item);
    if (it == nodes.end() || column < 0) return;
    auto& texts = it->second.texts;
    if (static_cast<std::size_t>(column) >= texts.size()) texts.resize(static_cast<std::size_t>(column) + 1);
    texts[static_cast<std::size_t>(column)] = text;
  }
  std::string GetItemText(TreeItem item, int column) const override {
    auto it = nodes.find(item);
    if (it == nodes.end() || column < 0 || static_cast<std::size_t>(column) >= it->second.texts.size())
      return {};
    return it->second.texts[static_cast<std::size_t>(column)];
  }
  void SetItemData(TreeItem item, u64 data) override {
    if (nodes.count(item)) nodes[item].data = data;
  }
  u64 GetItemData(TreeItem item) const override {
    auto it = nodes.find(item);
    return it == nodes.end() ? 0 : it->second.data;
  }
  TreeItem GetParentItem(TreeItem item) const override {
    auto it = nodes.find(item);
    return it == nodes.end() ? 0 : it->second.parent;
  }
  TreeItem GetChildItem(TreeItem item) const override {
    const auto children = Children(item);
    return children.empty() ? 0 : children.front();
  }
  TreeItem GetNextSiblingItem(TreeItem item) const override {
    auto it = nodes.find(item);
    if (it == nodes.end()) return 0;
    const auto siblings = Children(it->second.parent);
    auto at = std::find(siblings.begin(), siblings.end(), item);
    return at == siblings.end() || at + 1 == siblings.end() ? 0 : *(at + 1);
  }
  TreeItem GetSelectedItem() const override { return selected; }
  void SelectItem(TreeItem item) override {
    // Selecting the current item again sends no event. Otherwise the new selection is stored
    // first, so a handler that asks for it gets the new item.
    if (selected == item) return;
    selected = item;
    if (events) events->OnTreeSelChanged(item);
  }
  void Expand(TreeItem item) override {
    if (nodes.count(item)) nodes[item].expanded = true;
  }
  bool IsExpanded(TreeItem item) const override {
    auto it = nodes.find(item);
    return it != nodes.end() && it->second.expanded;
  }
  void EnsureVisible(TreeItem item) override { visible = item; }

  void EditLabel(TreeItem item) override {
    // As the window: an open edit ends with its typed text first, and its end may rebuild the tree.
    if (editing) EndLabelEdit(false);
    // Tested only now, since ending the previous edit may have deleted the item.
    if (!nodes.count(item) || !events) return;
    // The edit state is complete before the owner is asked, because its handler may call
    // SubclassEditLabel, which fails without an open edit, or SetLabelEditText, whose text must
    // not be overwritten afterwards.
    editing = item;
    filtered = false;
    editText = GetItemText(item, 0);
    if (!events->OnTreeBeginLabelEdit(item)) editing = 0;
  }
  bool IsEditingLabel() const override { return editing != 0; }
  bool SubclassEditLabel() override {
    if (!editing) return false;
    filtered = true;
    return true;
  }
  void SetLabelEditText(const std::string& text) override { editText = text; }
  void EndLabelEdit(bool cancel) override {
    if (!editing) return;
    const TreeItem item = editing;
    // Closed before the callback, so a nested EndLabelEdit returns at once. The text is copied for
    // the same reason: a handler that opens another edit replaces editText.
    editing = 0;
    const std::string text = editText;
    if (events && events->OnTreeEndLabelEdit(item, cancel ? nullptr : &text)) SetItemText(item, 0, text);
  }

  // ---- the user ----
  void UserType(const std::string& text) {
    // Typing replaces the old label. Going through unsigned char keeps bytes from 0x80 up from
    // turning into huge codes.
    editText.clear();
    for (unsigned char c : text) UserTypeCode(c);
  }
  void UserTypeCode(unsigned code) {
    // The filter applies only if the owner installed it during this edit; refused codes are
    // dropped silently.
    if (!filtered || LabelEditAccepts(code)) editText += static_cast<char>(code);
  }
  void UserRightClick(TreeItem item) {
    if (events) events->OnTreeRightClick(item);
  }

  // ---- reading ----
  std::vector<TreeItem> Children(TreeItem parent) const {
    std::vector<TreeItem> out;
    for (TreeItem item : order)
      if (nodes.at(item).parent == parent) out.push_back(item);
    return out;
  }
  // The first item with that label (depth first, in order); 0 when none.
  TreeItem Find(const std::string& label, TreeItem under = 0) const {
    // A match below an earlier sibling wins over a later sibling with the same label; the item
    // passed as the start is not tested itself.
    for (TreeItem item : Children(under)) {
      if (GetItemText(item, 0) == label) return item;
      if (TreeItem found = Find(label, item)) return found;
    }
    return 0;
  }
  // One line per item, indented by two spaces per level: "label" and "[mode|eucon]" where a column
  // holds text.
  std::string Describe(TreeItem under = 0, int indent = 0) const {
    std::string out;
    for (TreeItem item : Children(under)) {
      out += std::string(static_cast<std::size_t>(indent), ' ') + GetItemText(item, 0);
      const std::string mode = GetItemText(item, 1), eucon = GetItemText(item, 2);
      // Both slots are printed once either has text, so a lone second one reads "[|text]".
      if (!mode.empty() || !eucon.empty()) out += " [" + mode + "|" + eucon + "]";
      out += "\n" + Describe(item, indent + 2);
    }
    return out;
  }

 private:
  // Never reset, not even by DeleteAllItems, so an old handle cannot match a newer item.
  TreeItem m_next = 0;
};

}  // namespace dialog_test
