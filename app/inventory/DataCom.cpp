#include "app/inventory/DataCom.h"

#include "IKvParams.h"
#include "app/inventory/InventoryMaster.h"

CDataCom::CDataCom(CInventoryMaster* owner, std::function<void(bool)> setupModified)
    : setupModified(std::move(setupModified)), inventory(owner) {}

CDataCom::~CDataCom() = default;

HRESULT CDataCom::Connect(SSerialInfo* entry, SUnitRecord* record) {
  if (!entry || !record || !record->master || !record->dataComIf) return E_POINTER;
  // No serial transport can be opened by this class.
  return E_FAIL;
}

HRESULT CDataCom::Close() {
  return S_OK;
}

HRESULT CDataCom::OnStatus(u32 flags) {
  if (!unitRecord) return E_FAIL;
  unitRecord->statusFlags = flags;
  if (inventory && port) inventory->UpdateUnitState(port, nullptr);
  return S_OK;
}

tKvResult CDataCom::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!unitRecord || !unitRecord->params || !inventory) return KV_BAD_ARG;
  inventory->OnUnitParChanged(port, nullptr, event, index, value, text);
  if (setupModified) setupModified(true);
  return KV_OK;
}
