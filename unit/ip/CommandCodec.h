#pragma once

// The command codec of one network unit: the sorted name index, the parser's working state and
// list buffers, and the encoder's output state. One per unit adapter, used from one thread.

#include <cstdint>

#include "IpCommandTable.h"
#include "KvTypes.h"

constexpr int kMaxNameLength = 24;
constexpr int kMaxArgumentTokens = 160;

struct SListLabel {
  std::int32_t side = 0;
  std::int32_t channel = 0;
  char text[17] = {};
};

struct SListInputStatus {
  std::int32_t input = 0;
  char letters[4] = {};
};

struct SListPresetText {
  std::int32_t preset = 0;
  std::int32_t input = 0;
  char text[17] = {};
};

struct SCommandCodec {
  // Sorted name index: codes in ascending byte order of their names.
  u16 index[kCommandCount] = {};
  int indexCount = 0;

  // Parser state, overwritten by every ParseCommandLine call. The pointers point into the
  // caller's buffer and are valid until the caller discards the consumed bytes.
  int lineLength = 0;         // prefix up to the carriage return; 0 = no complete line
  char* lineStart = nullptr;  // the prefix character
  char prefix = 0;
  char name[kMaxNameLength + 1] = {};
  char* statusToken = nullptr;  // of a ":" or "!" line, or null
  int tokenCount = 0;           // argument tokens, the tag token included
  char* tokens[kMaxArgumentTokens] = {};
  int failed = 0;            // the line could not be used (error record or no record)
  bool recordReady = false;  // the call produced a record

  // List buffers: the values of the last list reply of each kind.
  std::int32_t routingValues[kRoutingCapacity] = {};
  SListLabel labelTexts[kLabelTextCapacity] = {};
  std::int32_t syncValues[kSyncCapacity] = {};
  SListInputStatus inputStatuses[kInputStatusCapacity] = {};
  std::int32_t inputRates[kInputRateCapacity] = {};
  std::int32_t levelDetectorValues[kLevelDetectorCapacity] = {};
  u32 streamIds[kStreamIdCapacity] = {};
  std::int32_t delayValues[kDelayCapacity] = {};
  std::int32_t presetValues[kPresetValueCapacity] = {};
  SListPresetText presetTexts[kPresetTextCapacity] = {};

  // Encoder state, reset by every EncodeCommandLine call.
  int length = 0;     // characters written
  u64 remaining = 0;  // characters that may still be written
  char* buffer = nullptr;
};

// Fills the sorted index from IpCommandTable and clears the list buffers.
void BuildCommandIndex(SCommandCodec& codec);

// Binary search of the index. True when name is a command: *position is then its place in the
// index and codec.index[*position] its code. Otherwise *position is where it would be inserted.
// The unnamed codes are never found (no line can carry their comma-led entries either).
bool FindCommand(const SCommandCodec& codec, const char* name, int* position);
