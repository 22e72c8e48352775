#pragma once

// What the trees of the program's dialogs keep of a label edit that is ending while their owner
// takes the typed text: the owner may delete items meanwhile, and a new item may then be given a
// deleted one's handle, so the text goes to the item only while it is still there. A tree tells
// it of every item it deletes; deleting an item deletes everything below it too.

#include "KvTypes.h"

// Whether item is `top` or lies below it; parentOf gives an item's parent (0 above the top level).
// Neither 0 is an item.
template <class ParentOf>
bool IsItemAtOrBelow(u64 item, u64 top, ParentOf parentOf) {
  for (; item && top; item = parentOf(item))
    if (item == top) return true;
  return false;
}

class CEndingLabelEdit {
 public:
  // The owner is about to take the end of item's edit.
  void Begin(u64 item) { m_item = item; }
  // Whether item is still the one whose edit is ending.
  bool StillThere(u64 item) const { return item && item == m_item; }
  // The end was taken, or every item went.
  void Clear() { m_item = 0; }
  // The tree deletes `deleted` with what lies below it.
  template <class ParentOf>
  void OnDelete(u64 deleted, ParentOf parentOf) {
    if (IsItemAtOrBelow(m_item, deleted, parentOf)) m_item = 0;
  }

 private:
  u64 m_item = 0;
};
