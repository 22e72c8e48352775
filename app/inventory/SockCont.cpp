#include "app/inventory/SockCont.h"

#include "IIpCom.h"
#include "IKvParams.h"
#include "app/inventory/InventoryMaster.h"

CSockCont::CSockCont(std::function<void(bool)> setupModified) : setupModified(std::move(setupModified)) {}

CSockCont::~CSockCont() = default;

HRESULT CSockCont::BindUnit(SDevInfo* device, SUnitRecord* record, CInventoryMaster* owner) {
  if (!device || !record || !owner) return E_POINTER;
  serial = device->serial;
  unitRecord = record;
  record->statusFlags = 0;
  inventory = owner;
  return S_OK;
}

tKvResult CSockCont::Connect() {
  // No command connection can be opened by this class: it has no socket.
  linkKind = 0;
  return E_FAIL;
}

void CSockCont::Disconnect() {}

tKvResult CSockCont::Send(char*, int) {
  return E_FAIL;
}

void CSockCont::CloseSocket() {}

void CSockCont::OnTimer() {
  if (!unitRecord || (unitRecord->statusFlags & US_NOT_RESPONDING)) return;
  if (unitRecord->ipCom) unitRecord->ipCom->Tick();
}

SDevInfo* CSockCont::GetDevice() {
  return inventory ? inventory->FindDevice(serial) : nullptr;
}

HRESULT CSockCont::OnStatus(u32 flags) {
  if (!unitRecord) return E_FAIL;
  unitRecord->statusFlags = flags;
  if (SDevInfo* device = GetDevice()) inventory->UpdateUnitState(nullptr, device);
  return S_OK;
}

tKvResult CSockCont::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!unitRecord || !unitRecord->params || !inventory) return KV_BAD_ARG;
  if (SDevInfo* device = GetDevice()) inventory->OnUnitParChanged(nullptr, device, event, index, value, text);
  if (setupModified) setupModified(true);
  return KV_OK;
}
