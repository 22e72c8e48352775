#include "IpCom.h"

#include "KvParams.h"
#include "VarroAdapt.h"

#include <algorithm>
#include <cstring>

CIpCom::CIpCom(std::wstring typeName) : CIpCom(std::move(typeName), NetworkRowSource()) {}

CIpCom::CIpCom(std::wstring typeName, const SIpRowSource& source) {
  m_buffer = std::make_unique<SSendBuffer>();
  m_params = std::make_unique<CKvParams>(nullptr, this);
  m_adapter = std::make_unique<CVarroAdapt>(std::move(typeName), this, m_params.get(), this, source);
  m_unitData = m_adapter.get();
  m_adapter->InitParamTable();
  m_params->SetUnitParams(m_adapter.get());
  m_params->SetPpmCntl(m_adapter.get());
}

CIpCom::~CIpCom() {
  // The store goes first so that no observer hears the adapter going away; bytes still
  // pending are dropped with the send buffer.
  m_params.reset();
  m_unitData = nullptr;
  m_adapter.reset();
  m_buffer.reset();
}

void CIpCom::SetSendFunction(SendFunction send) {
  m_buffer->send = std::move(send);
}

void CIpCom::BeginBuffering() {
  ++m_buffer->depth;
}

void CIpCom::EndBuffering() {
  SSendBuffer& b = *m_buffer;
  // An unpaired end would leave every later send held back; it is ignored.
  if (b.depth <= 0) return;
  if (--b.depth > 0) return;
  Flush();
  if (b.flushing) return;  // the flush in progress finishes the job
  if (b.pending.empty())
    std::vector<char>().swap(b.pending);
  else
    b.pending.shrink_to_fit();
}

HRESULT CIpCom::Send(const char* data, int length) {
  SSendBuffer& b = *m_buffer;
  if (!b.send) return E_POINTER;
  if (length < 0) return E_KV_INVALID;
  if (!data && length > 0) return E_POINTER;
  if (b.depth == 0) return b.send(const_cast<char*>(data), length);
  b.pending.insert(b.pending.end(), data, data + length);
  Flush();
  return S_OK;
}

// Hands chunks to the send function while more bytes are pending than may stay behind: up to
// one chunk while buffering, none once buffering has ended. Send results are not looked at:
// a chunk handed over is gone. A send function that sends again from inside is served by the
// loop already running.
void CIpCom::Flush() {
  SSendBuffer& b = *m_buffer;
  if (b.flushing || !b.send) return;
  b.flushing = true;
  SendFunction send = b.send;
  size_t done = 0;
  char chunk[kChunkSize];
  for (;;) {
    const size_t keep = b.depth > 0 ? static_cast<size_t>(kChunkSize) : 0;
    const size_t left = b.pending.size() - done;
    if (left <= keep) break;
    const size_t n = std::min(left, static_cast<size_t>(kChunkSize));
    std::memcpy(chunk, b.pending.data() + done, n);
    done += n;
    send(chunk, static_cast<int>(n));
  }
  b.pending.erase(b.pending.begin(), b.pending.begin() + static_cast<std::ptrdiff_t>(done));
  b.flushing = false;
}

int CIpCom::OnReceive(const char* data, int length, bool isMeter) {
  if (!m_unitData || !data || length <= 0) return 0;
  return m_unitData->OnReceive(data, length, isMeter);
}

void CIpCom::Tick() {
  if (m_unitData) m_unitData->Tick();
}

HRESULT CIpCom::SetStatusCallback(IDataCallback* cb) {
  if (!cb) return E_POINTER;
  m_statusSink = cb;
  return S_OK;
}

HRESULT CIpCom::OnStatus(u32 flags) {
  return m_statusSink ? m_statusSink->OnStatus(flags) : E_ACCESSDENIED;
}

HRESULT CIpCom::RestoreDefaults() {
  return m_unitData ? m_unitData->RestoreDefaults() : E_FAIL;
}
HRESULT CIpCom::Resync(bool full) {
  return m_unitData ? m_unitData->Resync(full) : E_FAIL;
}
HRESULT CIpCom::Restart(bool flag) {
  return m_unitData ? m_unitData->Restart(flag) : E_FAIL;
}
HRESULT CIpCom::SetBootMode(bool recovery) {
  return m_unitData ? m_unitData->SetBootMode(recovery) : E_FAIL;
}
HRESULT CIpCom::Identify(int value) {
  return m_unitData ? m_unitData->Identify(value) : E_FAIL;
}
HRESULT CIpCom::SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask,
                                   std::wstring gateway, std::wstring extra) {
  if (!m_unitData) return E_FAIL;
  return m_unitData->SetNetworkSettings(kind, flag, std::move(ip), std::move(mask), std::move(gateway),
                                        std::move(extra));
}
HRESULT CIpCom::ProgramFirmware(int step, const char* record) {
  return m_unitData ? m_unitData->ProgramFirmware(step, record) : E_FAIL;
}
