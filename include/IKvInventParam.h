#pragma once

#include "KvTypes.h"

class IKvInventParamCB;

// Registration of listeners to the parameter reports of every unit.
class IKvInventParam {
 public:
  // Slot + 1 (1..16) of the first free slot; 0 when cb is null or all 16 slots are taken. A pointer
  // registered twice takes two slots.
  virtual unsigned RegisterParCallback(IKvInventParamCB* cb) = 0;
  // E_KV_INVALID for a handle outside 1..16; E_ACCESSDENIED without a table; else clears the slot
  // (also a free one) and returns 0.
  virtual HRESULT UnregisterParCallback(unsigned handle) = 0;

 protected:
  ~IKvInventParam() = default;
};
