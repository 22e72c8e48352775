#pragma once

#include <string>

#include "KvTypes.h"

struct SDevInfo;
struct SSerialInfo;

// A listener to the parameter reports of every unit of the inventory.
class IKvInventParamCB {
 public:
  // A parameter row of a unit changed. Exactly one of port and device is set. The event is the
  // unit's tParEvent, with a linked write (4) reported as 0. The result is ignored.
  virtual tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index,
                                     float value, const std::wstring* text) = 0;

 protected:
  ~IKvInventParamCB() = default;
};
