#pragma once

#include "KvTypes.h"

// One meter reading of a network unit as its receivers get it.
struct SPpmValue {
  u8 bank = 0;               // 0 first channel bank, 1 second bank
  std::int32_t channel = 0;  // 1..2048 within the bank; 0 for a slot that carries no channel
  float level = 0.0f;        // dB
  float peak = 0.0f;         // dB; -128.0 when the unit sends no peak
  u8 consumed = 0;           // 0 when delivered; a receiver sets 1 to keep the channel subscribed
};

// A receiver of meter readings, registered with IPpmCntl::RegisterPpmCallback.
class IPpmCallback {
 public:
  // One call per decoded datagram with its records; the pointer is valid only during the call.
  // The receiver marks each record whose channel it still shows with consumed = 1: channels that
  // no receiver keeps are given back to the unit. The result is ignored.
  virtual tKvResult OnPpmData(u32 count, SPpmValue* values) = 0;

 protected:
  ~IPpmCallback() = default;
};
