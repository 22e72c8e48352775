// Look-ups over the page tree face.

#include "app/profile_editor/PageTree.h"

namespace {

// Tests each item before its children, and those before the next sibling. Data shared by several
// items therefore yields the topmost match.
TreeItem FindBelow(const IPageTree& tree, TreeItem parent, u64 data) {
  for (TreeItem item : tree.GetChildren(parent)) {
    if (tree.GetItemData(item) == data) return item;
    if (TreeItem found = FindBelow(tree, item, data)) return found;
  }
  return 0;
}

}  // namespace

TreeItem FindTreeItemByData(const IPageTree& tree, u64 data) {
  return FindBelow(tree, 0, data);
}
