#pragma once

#include "IDataCallback.h"
#include "IDataCom.h"
#include "IIpCom.h"
#include "IpRowSource.h"
#include "KvTypes.h"

#include <memory>
#include <string>
#include <vector>

class CKvParams;
class CVarroAdapt;
class IUnitData;

// The boundary between a network unit's model and the host's connection to the unit. It owns
// the unit's parameter store and adapter, relays the adapter's status changes to the host, and
// can hold outgoing bytes back while a batch of requests is produced, handing them to the send
// function in chunks of at most kChunkSize bytes.
class CIpCom : public IIpCom, public IDataCom, public IDataCallback {
 public:
  static constexpr int kChunkSize = 1458;

  explicit CIpCom(std::wstring typeName);
  // The same unit built from another row source (tests use small catalogues).
  CIpCom(std::wstring typeName, const SIpRowSource& source);

  // IIpCom
  void SetSendFunction(SendFunction send) override;
  void BeginBuffering() override;
  void EndBuffering() override;
  HRESULT Send(const char* data, int length) override;
  int OnReceive(const char* data, int length, bool isMeter) override;
  void Tick() override;

  virtual ~CIpCom();

  // IDataCom
  HRESULT SetStatusCallback(IDataCallback* cb) override;
  // IDataCallback: the adapter's status reports, passed on to the host's sink.
  HRESULT OnStatus(u32 flags) override;

  // Unit commands of the parameter store, passed to the adapter; E_FAIL without one.
  HRESULT RestoreDefaults();
  HRESULT Resync(bool full);
  HRESULT Restart(bool flag);
  HRESULT SetBootMode(bool recovery);
  HRESULT Identify(int value);
  HRESULT SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask, std::wstring gateway,
                             std::wstring extra);
  HRESULT ProgramFirmware(int step, const char* record);

  CKvParams* Params() const { return m_params.get(); }
  CVarroAdapt* Adapter() const { return m_adapter.get(); }
  int BufferingDepth() const { return m_buffer->depth; }
  size_t PendingBytes() const { return m_buffer->pending.size(); }

 private:
  struct SSendBuffer {
    SendFunction send;
    int depth = 0;
    std::vector<char> pending;
    bool flushing = false;
  };
  void Flush();

  std::unique_ptr<SSendBuffer> m_buffer;
  std::unique_ptr<CKvParams> m_params;
  IDataCallback* m_statusSink = nullptr;
  IUnitData* m_unitData = nullptr;
  std::unique_ptr<CVarroAdapt> m_adapter;
};
