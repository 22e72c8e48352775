// The link of a serial unit: its transport, data window, status and parameter reports.
#include "app/inventory/DataCom.h"

#include "IDataCom.h"
#include "IGuiParams.h"
#include "SerialInfo.h"
#include "UnitMaster.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"

CDataCom::CDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified)
    : setupModified(std::move(setupModified)), inventory(inventory) {}

CDataCom::~CDataCom() {
  *m_alive = false;
  // The inventory has already closed the link and cleared unitRecord before it deletes it, so
  // Transport() gives null here and the transport is not touched again.
  Close();
}

IComControl* CDataCom::Transport() const {
  return unitRecord && unitRecord->master ? unitRecord->master->comControl : nullptr;
}

void CDataCom::TakePortRecord() {
  if (!openRequest) openRequest = std::make_unique<SComPortRecord>();
  openRequest->portName = port->devicePath;
  openRequest->available = port->available;
}

HRESULT CDataCom::Connect(SSerialInfo* entry, SUnitRecord* record) {
  if (!entry || !record || !record->master || !record->master->comControl || !record->dataComIf)
    return E_POINTER;
  unitRecord = record;
  port = entry;
  record->dataComIf->SetStatusCallback(this);
  TakePortRecord();

  IComControl* transport = record->master->comControl;
  window = std::make_unique<CDataComMessages>(transport, entry->portName);
  window->onTick = [this] { WatchHandshake(); };
  // No handshake has this value as its flags, so the first tick that sees one records its flags
  // and does not count a stall.
  m_watchedFlags = ~0u;
  m_stallTicks = 0;
  if (!window->Create()) {
    Close();
    return E_FAIL;
  }
  // The transport posts to this handle, so the window has to exist before the port is opened.
  const HRESULT hr = transport->Open(openRequest.get(), window->GetHandle());
  if (hr != 0) {
    Close();
    return hr;
  }
  record->statusFlags = 0;
  return 0;
}

HRESULT CDataCom::Close() {
  // The window goes first, and with it the tick.
  window.reset();
  if (IComControl* transport = Transport()) transport->Close();
  // The transport holds a pointer to the request while the port is open, so it is freed only after
  // the transport has closed.
  openRequest.reset();
  // The status receiver stays registered: the unit library cannot unregister one.
  return 0;
}

HRESULT CDataCom::Reopen() {
  IComControl* transport = Transport();
  if (!window || !unitRecord || !port || !transport) return E_ACCESSDENIED;
  transport->Close();
  TakePortRecord();
  // The window and its tick outlast a failure here, so IsOpen() stays true and a later Reopen()
  // can try again.
  return transport->Open(openRequest.get(), window->GetHandle()) == 0 ? 0 : E_FAIL;
}

HRESULT CDataCom::ClosePort() {
  IComControl* transport = Transport();
  if (!window || !unitRecord || !port || !transport) return E_ACCESSDENIED;
  transport->Close();
  if (openRequest) openRequest->available = port->available;
  return 0;
}

void CDataCom::WatchHandshake() {
  if (!unitRecord) return;
  constexpr u32 kNotHandshaking =
      US_ERROR | US_ERROR2 | US_RECOVERY | US_BUSY | US_NOT_RESPONDING | US_INVALID;
  const u32 flags = unitRecord->statusFlags;
  // Flags 0: no identity yet, nothing to start over (the unit's next identity begins it).
  const bool handshaking =
      flags != 0 && (flags & US_READY) != US_READY && !(flags & kNotHandshaking) && port && port->available;
  if (!handshaking || flags != m_watchedFlags) {
    m_watchedFlags = handshaking ? flags : ~0u;
    m_stallTicks = 0;
    return;
  }
  // Flags first seen at tick 1 and unchanged since bring the count to 30 at tick 31. The watched
  // flags are kept, so if nothing moves the next restart comes 30 ticks later.
  if (++m_stallTicks < kHandshakeStallTicks) return;
  m_stallTicks = 0;
  if (unitRecord->guiParams) unitRecord->guiParams->Resync(true);
}

HRESULT CDataCom::OnStatus(u32 flags) {
  if (!unitRecord) return E_FAIL;
  // Stored before the call because the inventory works out the unit's state from the record.
  unitRecord->statusFlags = flags;
  if (inventory) inventory->UpdateUnitState(port, nullptr);
  return 0;
}

tKvResult CDataCom::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!unitRecord || !unitRecord->params || !inventory) return KV_BAD_ARG;
  // A listener may remove this unit during the call and so delete this link. The local copy keeps
  // the flag readable afterwards, when no member may be touched.
  auto alive = m_alive;
  inventory->OnUnitParChanged(port, nullptr, event, index, value, text);
  if (!*alive) return 0;
  // Every report marks the setup modified.
  if (setupModified) setupModified(true);
  return 0;
}
