#pragma once

// The face of a unit master, the object the unit library's entry function builds for a host.

#include "KvExport.h"

#include <memory>
#include <string>

class IComControl;
class IDataCom;
class IGuiParams;
class IIpCom;
class IKvParams;

// The library's own objects behind the interfaces (UnitObjects.h, private to the library).
struct SUnitObjects;

// Builds the object graph of one unit and publishes the interfaces through which the rest of the
// system reaches it. The host reads the five interface members right after creation; none of
// them owns anything. Deleting the master ends every interface taken from it.
// Its type leaves the library with the entry pair: the host holds and deletes masters, and type
// checks across the library boundary need the class's type information.
class KV_EXPORT CUnitMaster {
 public:
  CUnitMaster(bool isIp, std::wstring typeName);
  virtual ~CUnitMaster();

  CUnitMaster(const CUnitMaster&) = delete;
  CUnitMaster& operator=(const CUnitMaster&) = delete;

  IKvParams* params = nullptr;
  IGuiParams* guiParams = nullptr;
  IComControl* comControl = nullptr;
  IDataCom* dataCom = nullptr;
  IIpCom* ipCom = nullptr;
  std::unique_ptr<SUnitObjects> objects;

 protected:
  // A master with no unit behind it: stand-ins derive from it and fill in the interface members.
  CUnitMaster();
};
