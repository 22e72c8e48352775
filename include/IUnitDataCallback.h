#pragma once

#include "KvTypes.h"

// A serial unit model's way out to its unit: framing and queueing a message, and the model's
// verdict on the unit's configuration.
class IUnitDataCallback {
 public:
  // Message kinds: 0 control change (3 bytes), 1 identity (nothing is sent), 2 raw parameter
  // block, 3 12-byte text, 4 5-byte records. False for null data, a wrong length of kind 0 or 3,
  // or a message the link refused (it is then not sent at all).
  virtual bool SendToUnit(int kind, u8* data, u32 length) = 0;
  // valid clears the invalid-unit flag, not valid sets it. Returns 0.
  virtual HRESULT SetValid(bool valid) = 0;

 protected:
  ~IUnitDataCallback() = default;
};
