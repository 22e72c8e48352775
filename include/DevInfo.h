#pragma once

// One network unit the discovery found, as the device map of the inventory holds it.

#include <string>

#include "KvTypes.h"

class CSockCont;

// Created from a discovery answer and held by the device map (shared ownership); every other
// holder keeps a plain pointer, valid while the device stays in the map.
struct SDevInfo {
  std::wstring ip;        // IPv4 address in dotted decimal form; empty when seen only over Thunderbolt
  std::wstring tb;        // "Thunderbolt" when the device answered over a Thunderbolt link
  int appMode = 0;        // 1 application firmware, 0 recovery firmware
  int unitId = 0;         // kept current from the unit's ID parameter
  std::wstring name;      // kept current from the unit's name parameter
  std::wstring typeName;  // must be one of UnitTypeNames before the device can become a unit
  int aux = 0;            // fifth field of the answer, kept as it came
  std::wstring serial;    // key of the device map and of the wanted set
  // The device's link: made by its first AddUnit and kept with the device, also when connecting
  // failed; deleted by RemoveUnit. Null before.
  CSockCont* sockCont = nullptr;
  bool connected = false;  // the device is a live unit of the inventory
  bool stale = false;      // no answer since the last discovery broadcast
};
