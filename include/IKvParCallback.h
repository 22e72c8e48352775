#pragma once

#include "KvTypes.h"

#include <string>

// Event codes that reach the observers of a unit's parameter store.
enum tParEvent : int {
  PE_VALUE = 0,   // a value was stored (by the unit model itself or by an ordinary write)
  PE_LIMITS = 1,  // the row's soft limits changed
  PE_REREAD = 2,  // read the row again: its value, availability or list texts may have changed
  PE_LOCK = 3,    // the row's lock owner changed
  PE_LINKED = 4,  // a write the host is to copy to the same parameter of the other units
};

// An observer of a unit's parameter store. The store ignores the result.
class IKvParCallback {
 public:
  virtual tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) = 0;

 protected:
  ~IKvParCallback() = default;
};
