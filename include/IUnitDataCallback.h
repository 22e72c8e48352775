#pragma once

#include "KvTypes.h"

// The serial session's send face, as a serial unit model reaches it.
class IUnitDataCallback {
 public:
  // Frames and queues a message of a kind: 0 control change (3 bytes; data[0] carries the
  // controller table and is turned into the status byte in place), 2 raw block, 3 12-byte text,
  // 4 5-byte records. False for a null buffer or a length the kind does not allow.
  virtual bool SendToUnit(int kind, u8* data, u32 length) = 0;
  // Clears (valid) or sets (not valid) the unit's invalid flag.
  virtual HRESULT SetValid(bool valid) = 0;

 protected:
  ~IUnitDataCallback() = default;
};
