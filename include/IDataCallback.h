#pragma once

#include "KvTypes.h"

// Receives the complete new set of a unit's status flags (UnitStatusFlags).
class IDataCallback {
 public:
  virtual HRESULT OnStatus(u32 flags) = 0;

 protected:
  ~IDataCallback() = default;
};
