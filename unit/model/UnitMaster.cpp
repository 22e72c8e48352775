#include "UnitMaster.h"

#include "IpCom.h"
#include "KvParams.h"

CUnitMaster::CUnitMaster(bool isIp, std::wstring typeName) {
  // Serial units get their session together with the serial link; until then a serial master
  // publishes nothing.
  if (!isIp) return;
  auto link = std::make_unique<CIpCom>(std::move(typeName));
  CKvParams* store = link->Params();
  params = store;
  guiParams = store;
  dataCom = link.get();
  ipCom = link.get();
  comControl = nullptr;
  objects = std::make_unique<SUnitObjects>();
  objects->ipCom = link.release();
}

CUnitMaster::~CUnitMaster() {
  if (!objects) return;
  // The link deletes its store, then its adapter, then its send buffer.
  delete objects->ipCom;
  objects->ipCom = nullptr;
  objects.reset();
}
