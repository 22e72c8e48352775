#pragma once

#include "KvTypes.h"

// One meter stream of a network unit: the channels whose levels the unit sends in one datagram
// series. Channels of the second bank are stored as channel + 2048; 0 marks a free slot.
struct SMeterStream {
  static constexpr u32 kSlots = 510;

  bool requested = false;  // a stream-id request went out
  bool inUse = false;      // a channel was put in since the stream was last deleted
  u32 streamId = 0;        // the unit's id of the stream; 0 = none
  u32 channels[kSlots] = {};
};
