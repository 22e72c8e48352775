#pragma once

// The card and option records of a serial converter, as its configuration and its option-record
// messages carry them and as the device dialogs read and send them through IGuiParams.

#include "KvTypes.h"

// One card slot of the configuration message: the record's 5 bytes (byte 0 is the card kind),
// then the card's name and code as the unit model assigns them from the kind.
struct SCardRecord {
  u8 bytes[5] = {0, 0, 0, 0, 0};
  const char* name = nullptr;
  u8 code = 0;
};

// One option record: its kind and 4 data bytes. On the wire a record is 5 bytes, kind first.
// `data` points at 4 bytes owned by whoever hands the record out.
struct SCardRecord5 {
  u8 kind = 0;
  const u8* data = nullptr;
};
