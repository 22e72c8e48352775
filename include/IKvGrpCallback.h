#pragma once

#include "KvTypes.h"

// Bits of the event word of IKvGrpCallback::OnGroupChanged.
enum : unsigned {
  GE_NAME = 1,         // the group's name changed
  GE_NUMBER = 2,       // the group's number changed
  GE_FORMAT = 4,       // formats or layout changed, element count unchanged
  GE_OPTION = 8,       // the group's option changed
  GE_ELEMENT = 64,     // one element changed
  GE_STRUCTURE = 128,  // element structure changed; only sent combined with 4, 64 or 256
  GE_ADDED = 256,      // the group was added
  GE_REMOVED = 512,    // the group was removed
};

// Flags of IKvGrpCallback::OnProfileChanged.
enum : unsigned {
  PC_UNITS = 1,    // the profile unit or the remotes changed, or the profile was closed
  PC_MONITOR = 2,  // the monitor processing was switched on or off
};

// An observer of the monitor profile's groups. Events arrive synchronously, from inside the
// operation that causes them; the results are not looked at.
class IKvGrpCallback {
 public:
  // `element` is the affected element index, or -1 for the whole group.
  virtual HRESULT OnGroupChanged(unsigned event, int groupId, int element) = 0;
  virtual HRESULT OnProfileChanged(unsigned flags, unsigned profile) = 0;

 protected:
  ~IKvGrpCallback() = default;
};
