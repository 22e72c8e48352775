#pragma once

// A recording stand-in of the page tree: items with texts and data in levels, one selection, and
// the label editor played by the test (the editor takes what LabelEditAccepts lets through).

#include <map>
#include <string>
#include <vector>

#include "app/profile_editor/MonCtrlPage.h"
#include "app/profile_editor/PageTree.h"

namespace editor_test {

class FakePageTree final : public IPageTree {
 public:
  struct SItem {
    TreeItem parent = 0;
    std::vector<std::string> texts;
    u64 data = 0;
    bool expanded = false;
  };
  struct SColumn {
    std::string title;
    int width = 0;
  };

  int width = 500;
  std::vector<SColumn> columns;
  std::map<TreeItem, SItem> items;
  std::vector<TreeItem> order;  // creation order, which is display order within a parent
  TreeItem selection = 0;
  TreeItem editing = 0;  // the item whose label is being edited
  std::string editorText;
  IPageTreeEvents* events = nullptr;

  void SetEvents(IPageTreeEvents* e) override { events = e; }
  void InsertColumn(int column, const std::string& title, int w) override {
    columns.insert(columns.begin() + std::min<std::size_t>(static_cast<std::size_t>(column), columns.size()),
                   SColumn{title, w});
  }
  int GetColumnCount() const override { return static_cast<int>(columns.size()); }
  void SetColumnWidth(int column, int w) override {
    if (column >= 0 && column < GetColumnCount()) columns[static_cast<std::size_t>(column)].width = w;
  }
  int GetColumnWidth(int column) const override {
    return column >= 0 && column < GetColumnCount() ? columns[static_cast<std::size_t>(column)].width : 0;
  }
  int GetClientWidth() const override { return width; }
  void DeleteAllItems() override {
    items.clear();
    order.clear();
    editing = 0;
    if (selection) {
      selection = 0;
      if (events) events->OnTreeSelChanged(0);
    }
  }
  TreeItem AppendItem(TreeItem parent, const std::string& text, u64 data) override {
    const TreeItem item = ++m_next;
    SItem entry;
    entry.parent = parent;
    entry.texts.resize(std::max<std::size_t>(1, columns.size()));
    entry.texts[0] = text;
    entry.data = data;
    items[item] = entry;
    order.push_back(item);
    return item;
  }
  void SetItemText(TreeItem item, int column, const std::string& text) override {
    auto it = items.find(item);
    if (it == items.end() || column < 0) return;
    if (static_cast<std::size_t>(column) >= it->second.texts.size())
      it->second.texts.resize(static_cast<std::size_t>(column) + 1);
    it->second.texts[static_cast<std::size_t>(column)] = text;
  }
  std::string GetItemText(TreeItem item, int column) const override {
    auto it = items.find(item);
    if (it == items.end() || column < 0 || static_cast<std::size_t>(column) >= it->second.texts.size())
      return {};
    return it->second.texts[static_cast<std::size_t>(column)];
  }
  u64 GetItemData(TreeItem item) const override {
    auto it = items.find(item);
    return it == items.end() ? 0 : it->second.data;
  }
  std::vector<TreeItem> GetChildren(TreeItem parent) const override {
    std::vector<TreeItem> out;
    for (TreeItem item : order)
      if (items.at(item).parent == parent) out.push_back(item);
    return out;
  }
  void Expand(TreeItem item) override {
    if (items.count(item)) items[item].expanded = true;
  }
  TreeItem GetSelection() const override { return selection; }
  void SelectItem(TreeItem item) override {
    if (item && !items.count(item)) return;
    if (selection == item) return;
    selection = item;
    if (events) events->OnTreeSelChanged(item);
  }
  void EditLabel(TreeItem item) override {
    // As the window: an open edit ends with its typed text first, and its end may refill the tree.
    if (editing) UserEndEdit(false);
    if (!items.count(item) || !events || !events->OnTreeBeginLabelEdit(item)) return;
    editing = item;
    editorText = GetItemText(item, 0);
  }
  bool IsEditingLabel() const override { return editing != 0; }
  void EndLabelEdit(bool cancel) override { UserEndEdit(cancel); }

  // ---- the user ----
  void UserSelect(TreeItem item) { SelectItem(item); }
  void UserRightClick(TreeItem item) {
    if (events) events->OnTreeRightClick(item);
  }
  // Types into the open label editor; characters the filter refuses are dropped.
  void UserType(const std::string& text) {
    editorText.clear();
    for (unsigned char c : text)
      if (LabelEditAccepts(c)) editorText += static_cast<char>(c);
  }
  // Ends the open label edit (Return, or Escape with cancel); true when the new label stays.
  bool UserEndEdit(bool cancel = false) {
    const TreeItem item = editing;
    editing = 0;
    if (!item || !events) return false;
    const bool keep = events->OnTreeEndLabelEdit(item, cancel ? nullptr : &editorText);
    if (keep && items.count(item)) SetItemText(item, 0, editorText);
    return keep;
  }

  // The top-level items, and the item of that data.
  std::vector<TreeItem> Roots() const { return GetChildren(0); }
  TreeItem ByData(u64 data) const { return FindTreeItemByData(*this, data); }
  std::vector<std::string> Texts(TreeItem item) const {
    auto it = items.find(item);
    return it == items.end() ? std::vector<std::string>{} : it->second.texts;
  }

 private:
  TreeItem m_next = 0;
};

}  // namespace editor_test
