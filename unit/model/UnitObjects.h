#pragma once

// The unit library's own objects behind a unit master: private to the library (and its tests),
// so hosts compile against the master's face in include/ alone.

class CIpCom;
class CUnitCom;

// What a unit master owns: the serial session or the network link of its unit.
struct SUnitObjects {
  CUnitCom* unitCom = nullptr;  // serial units
  CIpCom* ipCom = nullptr;      // network units
};
