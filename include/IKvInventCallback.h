#pragma once

#include <string>

#include "KvTypes.h"

struct SUnitEntry;

// An observer of the inventory's unit list. The inventory ignores the results.
class IKvInventCallback {
 public:
  // The unit of the list with that name has a new state (a tUnitState).
  virtual HRESULT OnUnitStateChanged(std::wstring name, int state) = 0;
  // Units were added, removed or reordered. The list is the inventory's snapshot: read it during
  // the call, do not keep it.
  virtual HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) = 0;

 protected:
  ~IKvInventCallback() = default;
};
