#pragma once

// One entry of the inventory's unit list.

#include <string>

#include "KvTypes.h"

class IKvParams;

struct SUnitEntry {
  std::wstring name;  // a serial unit's port name, a network unit's serial
  int state = 0;      // a tUnitState
  IKvParams* params = nullptr;
};
