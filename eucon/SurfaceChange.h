#pragma once

// One surface event on its way from a EuCon client thread to the UI thread.

#include <memory>

#include "KvTypes.h"
#include "platform/eucon/EuConApi.h"

struct SSurfaceChange {
  // The unit manager of the strip for kind 0, by its id (ids are never reused, so a record of a
  // manager that is gone finds nothing); 0 for kinds 1 and 2.
  u64 owner = 0;
  int kind = 0;   // 0 input strip, 1 monitor controller, 2 mix manager or mix strip
  int index = 0;  // kind 0: the strip's channel 0..63; kind 2: the mix strip 0..527 or 528; kind 1: 0
  int event = 0;  // 43: a primitive's value changed
  int arg2 = 0;
  int controlId = 0;
  int memberId = 0;
  int primitiveIndex = 0;
  EuHandle primitive = nullptr;
  u16 valueIndex = 0;
  void* last = nullptr;
};

// Surface event kinds and the one event acted on.
enum : int { EU_KIND_INPUT_STRIP = 0, EU_KIND_MONITOR = 1, EU_KIND_MIX = 2 };
constexpr int EU_EVENT_VALUE_CHANGED = 43;

// The record of one primitive callback, for the processor of the given kind, index and owner.
inline std::unique_ptr<SSurfaceChange> MakeSurfaceChange(int kind, int index, u64 owner, int event, int arg2,
                                                         int controlId, int memberId, int primitiveIndex,
                                                         EuHandle primitive, unsigned short valueIndex,
                                                         void* last) {
  auto change = std::make_unique<SSurfaceChange>();
  change->owner = owner;
  change->kind = kind;
  change->index = index;
  change->event = event;
  change->arg2 = arg2;
  change->controlId = controlId;
  change->memberId = memberId;
  change->primitiveIndex = primitiveIndex;
  change->primitive = primitive;
  change->valueIndex = valueIndex;
  change->last = last;
  return change;
}
