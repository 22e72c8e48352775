#pragma once

// What the hardware-remote and desktop-controller pages reach besides the profile: the
// application's inventory (its devices, and each device's unit record through its link).

#include <functional>

struct SDevInfo;
struct SUnitRecord;
class IKvInvent;

struct SRemotePageEnv {
  // The application's inventory; null: the pages offer no unit and follow no unit.
  IKvInvent* inventory = nullptr;
  // The unit record of a discovered device; null while it has none. The inventory's links
  // (UnitRecordOfDevice) when not given.
  std::function<SUnitRecord*(SDevInfo*)> unitRecordOf;
};

// The record of the device's unit, through env.unitRecordOf or the device's link.
SUnitRecord* RemoteUnitRecord(const SRemotePageEnv& env, SDevInfo* device);
