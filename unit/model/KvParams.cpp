/*
 * Gives a unit's parameters one front door. Indexed reads and writes go to m_adapter, and while
 * that is null they return an error or a neutral value. Changes reach the observers by two paths
 * that meet in NotifyObservers: writes and lock changes made here, and OnParamChanged, which the
 * adapter calls. Unit commands bypass the adapter and use m_unitCom or m_ipCom, both fixed at
 * construction, whereas the adapter is supplied later through SetUnitParams and can be withdrawn.
 */
#include "KvParams.h"

#include "IFlProgCallback.h"
#include "IKvParCallback.h"
#include "IUnitParams.h"
#include "IpCom.h"
#include "UnitCom.h"

CKvParams::CKvParams(CUnitCom* unitCom, CIpCom* ipCom) : m_unitCom(unitCom), m_ipCom(ipCom) {}

// Deletes none of the objects behind the plain pointers; they must stay valid for as long as they
// are set here.
CKvParams::~CKvParams() = default;

// ---- IKvParams ----

unsigned CKvParams::GetParamCount() {
  return m_adapter ? m_adapter->GetParamCount() : 0;
}

tKvResult CKvParams::FindParam(u32 paramId, u32 key, u32* index) {
  if (!m_adapter || !index) return KV_BAD_ARG;
  return m_adapter->FindParam(paramId, key, index);
}

tKvResult CKvParams::GetParamDesc(u32 index, SParamDesc* desc) {
  if (!m_adapter || !desc) return KV_BAD_ARG;
  return m_adapter->GetParamDesc(index, desc);
}

std::string CKvParams::GetParamName(u32 index) {
  SParamDesc desc;
  if (GetParamDesc(index, &desc) != KV_OK || !desc.name) return {};
  std::string name;
  name.reserve(desc.name->size());
  // Keeps the low 8 bits of each character, one byte apiece: U+00E9 becomes 0xE9, while U+0416
  // becomes 0x16. The result is therefore not UTF-8.
  for (wchar_t ch : *desc.name) name.push_back(static_cast<char>(static_cast<u32>(ch) & 0xFFu));
  return name;
}

tKvResult CKvParams::GetParamAux(u32 index, int* value) {
  if (!m_adapter || !value) return KV_BAD_ARG;
  return m_adapter->GetParamAux(index, value);
}

tKvResult CKvParams::GetValue(u32 index, float* value, std::wstring* text) {
  if (!m_adapter) return KV_BAD_ARG;
  SParamDesc desc;
  const tKvResult r = m_adapter->GetParamDesc(index, &desc);
  if (r != KV_OK) return r;
  // Tested before the adapter reads the value, so a hidden row leaves the caller's value and text
  // untouched.
  if (desc.flags & PF_HIDDEN) return KV_HIDDEN;
  return m_adapter->GetValue(index, value, text);
}

tKvResult CKvParams::SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways,
                              u8 linkFlag, int owner, bool localOnly, bool force) {
  if (!m_adapter) return KV_BAD_ARG;
  SParamDesc desc;
  tKvResult r = m_adapter->GetParamDesc(index, &desc);
  if (r != KV_OK) return r;
  // This test comes first, so a row that is both read-only and hidden reports KV_READ_ONLY.
  if (desc.flags & PF_READ_ONLY) return KV_READ_ONLY;
  if (desc.flags & PF_HIDDEN) return KV_HIDDEN;

  r = m_adapter->SetValue(index, value, text, sendAlways, true, owner, localOnly, force);
  const bool warning = r == KV_CONFLICT || r == KV_NOT_APPLICABLE || r == KV_SOFT_LIMIT;
  // After a warning the observers see what was stored, not what was asked for.
  if (warning) m_adapter->GetValue(index, &value, text);
  // Any other result notifies nobody. A warning still goes back to the caller as r, although the
  // observers are told of a change. linkFlag only selects the event and skipHandle only filters
  // observers; neither reaches the adapter.
  if (r == KV_OK || warning) NotifyObservers(linkFlag ? PE_LINKED : PE_VALUE, index, value, text, skipHandle);
  return r;
}

tKvResult CKvParams::CheckValue(u32 index, float value, int owner) {
  return m_adapter ? m_adapter->CheckValue(index, value, owner) : KV_BAD_ARG;
}

int CKvParams::GetLockOwner(int index) {
  // A negative index asks for a new id instead of a row's owner, and works without an adapter. The
  // first call gives 1; after 255 the counter becomes 255 % 255 + 1 = 1, so ids repeat.
  if (index < 0) {
    // Ids 1..255: 0 means "no owner" and 256 and above belong to the unit model.
    m_lockCounter = m_lockCounter % 255 + 1;
    return m_lockCounter;
  }
  return m_adapter ? m_adapter->GetLockOwner(static_cast<u32>(index)) : 0;
}

tKvResult CKvParams::SetLockOwner(u32 index, int owner) {
  if (!m_adapter) return KV_BAD_ARG;
  const bool changed = m_adapter->SetLockOwner(index, owner);
  float value = 0.0f;
  // Reads through the adapter directly, so a hidden row's value is not held back here. If the read
  // fails, the lock event carries 0.
  if (m_adapter->GetValue(index, &value, nullptr) != KV_OK) value = 0.0f;
  if (changed) NotifyObservers(PE_LOCK, index, value, nullptr, 0);
  return KV_OK;
}

unsigned CKvParams::RegisterParCallback(IKvParCallback* cb) {
  return m_observers.Add(cb);
}

bool CKvParams::UnregisterParCallback(u32 handle) {
  return m_observers.Remove(handle);
}

IPpmCntl* CKvParams::GetPpmCntl() {
  return m_ppmCntl;
}

// Observers may register, unregister or write from inside their call: each slot is read at the
// moment its turn comes.
void CKvParams::NotifyObservers(int event, u32 index, float value, const std::wstring* text, u32 skipHandle) {
  for (unsigned i = 0; i < kMaxObservers; ++i) {
    // Slot i has handle i + 1: skipHandle 3 passes over slot 2, and 0 matches no slot. A writer
    // can pass its own handle to avoid hearing its own change.
    if (i + 1 == skipHandle) continue;
    if (IKvParCallback* cb = m_observers[i]) cb->OnParChanged(event, index, value, text);
  }
}

// ---- IUnitParCallback ----

tKvResult CKvParams::OnParamChanged(int event, u32 index, float value, const std::wstring* text) {
  // Handle 0 skips nobody, so a change reported by the adapter goes to every registered observer.
  NotifyObservers(event, index, value, text, 0);
  return KV_OK;
}

HRESULT CKvParams::OnProgress(bool failed, int step) {
  return m_progress ? m_progress->OnFlashProgress(failed, step) : E_ACCESSDENIED;
}

// ---- IGuiParams ----
// The card and raw-block operations belong to serial models; a network model answers them
// neutrally. Unit commands of a network unit go through its link to the adapter; those of a
// serial unit go to its session.

bool CKvParams::GetCardList(int* count, const SCardRecord** cards) {
  return m_adapter ? m_adapter->GetCardList(count, cards) : false;
}

bool CKvParams::GetEntryTable(const SCardRecord5** records, int* count) {
  return m_adapter ? m_adapter->GetEntryTable(records, count) : false;
}

bool CKvParams::SendCardRecords(const SCardRecord5* records, u32 count) {
  return m_adapter ? m_adapter->SendCardRecords(records, count) : false;
}

HRESULT CKvParams::GetRawBlock(int* length, const u8** data) {
  return m_adapter ? m_adapter->GetRawBlock(length, data) : E_ACCESSDENIED;
}

HRESULT CKvParams::SendRawBlock(u32 length, const u8* data) {
  return m_adapter ? m_adapter->SendRawBlock(length, data) : E_ACCESSDENIED;
}

HRESULT CKvParams::RestoreDefaults() {
  if (m_unitCom) return m_unitCom->RestoreDefaults();
  return m_ipCom ? m_ipCom->RestoreDefaults() : E_FAIL;
}
HRESULT CKvParams::Resync(bool full) {
  if (m_unitCom) return m_unitCom->Resync();  // a serial unit always starts over from its identity
  return m_ipCom ? m_ipCom->Resync(full) : E_FAIL;
}
// Like the commands below up to ProgramFirmware, this needs the network link; a serial unit gets
// E_FAIL.
HRESULT CKvParams::Restart(bool flag) {
  return m_ipCom ? m_ipCom->Restart(flag) : E_FAIL;
}
HRESULT CKvParams::SetBootMode(bool recovery) {
  return m_ipCom ? m_ipCom->SetBootMode(recovery) : E_FAIL;
}
HRESULT CKvParams::Identify(int value) {
  return m_ipCom ? m_ipCom->Identify(value) : E_FAIL;
}

HRESULT CKvParams::SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask,
                                      std::wstring gateway, std::wstring extra) {
  if (!m_ipCom) return E_FAIL;
  return m_ipCom->SetNetworkSettings(kind, flag, std::move(ip), std::move(mask), std::move(gateway),
                                     std::move(extra));
}

HRESULT CKvParams::ProgramFirmware(int step, const char* record) {
  return m_ipCom ? m_ipCom->ProgramFirmware(step, record) : E_FAIL;
}

bool CKvParams::SetProgCallback(IFlProgCallback* cb) {
  // There is a single progress listener: a second one is refused, even the same pointer again,
  // until ClearProgCallback has run.
  if (!cb || m_progress) return false;
  m_progress = cb;
  return true;
}

bool CKvParams::ClearProgCallback() {
  // Drops whichever listener is set, without checking who asks; OnProgress then returns
  // E_ACCESSDENIED.
  m_progress = nullptr;
  return true;
}
