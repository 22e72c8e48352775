#include "UnitMaster.h"
#include "UnitObjects.h"

#include "ComCont.h"
#include "IpCom.h"
#include "KvParams.h"
#include "UnitCom.h"

CUnitMaster::CUnitMaster() = default;

CUnitMaster::CUnitMaster(bool isIp, std::wstring typeName) {
  if (!isIp) {
    // A serial unit: the session builds its link and store; the type name plays no part.
    auto session = std::make_unique<CUnitCom>();
    CKvParams* store = session->Params();
    params = store;
    guiParams = store;
    dataCom = session.get();
    comControl = session->Link();
    ipCom = nullptr;
    objects = std::make_unique<SUnitObjects>();
    objects->unitCom = session.release();
    return;
  }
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
  // The serial port and its threads stop before anything else goes away.
  if (comControl) comControl->Close();
  if (!objects) return;
  // The link deletes its store, then its adapter, then its send buffer.
  delete objects->ipCom;
  objects->ipCom = nullptr;
  delete objects->unitCom;
  objects->unitCom = nullptr;
  objects.reset();
}
