#pragma once

#include "KvTypes.h"

// One card slot record of a serial unit's configuration message.
struct SCardRecord {
  u8 data[5] = {};             // the record's 5 bytes; data[0] is the card kind
  const char* name = nullptr;  // the card's name, once the unit model knows it
  u8 code = 0;                 // the card's code, once the unit model knows it
};

// One option record of a serial unit (5 bytes on the wire: kind, then the 4 data bytes).
struct SCardRecord5 {
  u8 kind = 0;
  const u8* data = nullptr;  // 4 bytes
};
