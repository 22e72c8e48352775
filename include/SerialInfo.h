#pragma once

// One serial port of the inventory's port list.

#include <string>

class CDataCom;

// Owned by the inventory, which hands out plain pointers.
struct SSerialInfo {
  std::wstring devicePath;
  std::wstring portName;  // the port's key and the name of its unit in the unit list
  std::wstring friendlyName;
  std::wstring description;
  CDataCom* dataCom = nullptr;  // the port's link while a serial unit is open on it
  bool available = false;       // false: the unit's state is "Port unavailable"
};
