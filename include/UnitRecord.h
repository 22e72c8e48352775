#pragma once

// One live unit of the inventory: its model and the faces of the model the inventory uses.

#include "KvTypes.h"

class CDataCom;
class CUnitMaster;
class IDataCom;
class IGuiParams;
class IIpCom;
class IKvParams;

// Owned by the inventory. A link keeps a pointer to its record; that pointer is null while no unit
// is attached to the link.
struct SUnitRecord {
  CUnitMaster* master = nullptr;  // the unit model, deleted through its virtual destructor
  IDataCom* dataComIf = nullptr;
  IIpCom* ipCom = nullptr;  // network units only
  IGuiParams* guiParams = nullptr;
  IKvParams* params = nullptr;
  u32 parCallbackHandle = 0;       // the handle under which the unit's link observes params
  CDataCom* serialLink = nullptr;  // null for a network unit
  u32 statusFlags = 0;             // written by the link before it asks for a state update
};
