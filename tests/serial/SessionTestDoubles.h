#pragma once

// Test doubles of the serial session: an adapter that records what the session hands it and
// has one row, "Enable Prop Page", and a session whose queued frames are kept for the test.

#include <memory>
#include <utility>
#include <vector>

#include "CardRecord.h"
#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "IUnitData.h"
#include "IUnitParams.h"
#include "unit/model/UnitCom.h"

namespace serial_test {

// What an adapter saw; outlives the adapter, so a test can look after the session dropped it.
struct SAdapterLog {
  int made = 0;
  int cleanedUp = 0;
  bool initResult = true;
  bool configResult = true;
  int dataResult = 0;  // the result of a raw block (message kind 2)
  std::vector<u8> version;
  std::vector<std::vector<u8>> cards;  // of the last configuration
  int configurations = 0;
  std::vector<std::pair<int, std::vector<u8>>> messages;
  IUnitDataCallback* session = nullptr;
  IUnitParCallback* store = nullptr;
  float propPage = 2.0f;  // the row's default
  const SCardRecord* mainCardSeen = nullptr;
};

class FakeAdapter : public CUnitCom::IAdapter, public IUnitData, public IUnitParams {
 public:
  explicit FakeAdapter(std::shared_ptr<SAdapterLog> log) : m_log(std::move(log)) { ++m_log->made; }

  // CUnitCom::IAdapter
  bool Init(IUnitDataCallback* session, IUnitParCallback* store, const u8* version) override {
    m_log->session = session;
    m_log->store = store;
    m_log->version.assign(version, version + 4);
    return m_log->initResult;
  }
  IUnitData* GetUnitData() override { return this; }
  IUnitParams* GetUnitParams() override { return this; }
  void Cleanup() override { ++m_log->cleanedUp; }

  // IUnitData
  int OnUnitMessage(int kind, const u8* data, int length) override {
    m_log->messages.push_back({kind, std::vector<u8>(data, data + length)});
    return kind == CUnitCom::MSG_RAW_BLOCK ? m_log->dataResult : 0;
  }
  bool SendCurrentBlock() override { return false; }
  bool SetConfiguration(const u8* version, const SCardRecord* cards, int count) override {
    ++m_log->configurations;
    m_log->version.assign(version, version + 4);
    m_log->cards.clear();
    for (int i = 0; i < count; ++i) m_log->cards.emplace_back(cards[i].data, cards[i].data + 5);
    return m_log->configResult;
  }
  int OnReceive(const char*, int, bool) override { return 0; }
  HRESULT Restart(bool) override { return E_FAIL; }
  HRESULT SetBootMode(bool) override { return E_FAIL; }
  HRESULT Identify(int) override { return E_FAIL; }
  HRESULT SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) override {
    return E_FAIL;
  }
  HRESULT ProgramFirmware(int, const char*) override { return E_FAIL; }
  HRESULT Resync(bool) override { return E_FAIL; }
  HRESULT RestoreDefaults() override { return E_FAIL; }
  void Tick() override {}

  // IUnitParams: one hidden list row 0..2, the id "Enable Prop Page".
  unsigned GetParamCount() override { return 1; }
  tKvResult FindParam(u32 paramId, u32 key, u32* index) override {
    if (paramId != CUnitCom::kEnablePropPageId || key != 0) return KV_NOT_FOUND;
    *index = 0;
    return KV_OK;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index != 0) return KV_BAD_ARG;
    *desc = SParamDesc{};
    desc->paramId = CUnitCom::kEnablePropPageId;
    desc->flags = 1 | PF_HIDDEN;
    desc->valueType = VT_LIST;
    desc->max = desc->softMax = 2;
    desc->defaultValue = 2;
    return KV_OK;
  }
  tKvResult GetParamAux(u32, int* value) override {
    *value = 0;
    return KV_OK;
  }
  tKvResult GetValue(u32 index, float* value, std::wstring*) override {
    if (index != 0) return KV_BAD_ARG;
    if (value) *value = m_log->propPage;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring*, bool, bool, int, bool localOnly, bool) override {
    if (index != 0) return KV_BAD_ARG;
    if (!localOnly) return KV_READ_ONLY;  // this row never goes to the unit
    if (value == m_log->propPage) return KV_UNCHANGED;
    m_log->propPage = value;
    return KV_OK;
  }
  tKvResult CheckValue(u32, float, int) override { return KV_OK; }
  bool SetLockOwner(u32, int) override { return false; }
  int GetLockOwner(u32) override { return 0; }
  bool GetCardList(int*, const SCardRecord**) override { return false; }
  bool GetEntryTable(const SCardRecord5**, int*) override { return false; }
  bool SendCardRecords(const SCardRecord5*, u32) override { return false; }
  HRESULT GetRawBlock(int*, const u8**) override { return E_ACCESSDENIED; }
  HRESULT SendRawBlock(u32, const u8*) override { return E_ACCESSDENIED; }

  ~FakeAdapter() override = default;

 private:
  std::shared_ptr<SAdapterLog> m_log;
};

inline CUnitCom::AdapterFactory FakeFactory(std::shared_ptr<SAdapterLog> log) {
  return [log](const SCardRecord* mainCard) -> std::unique_ptr<CUnitCom::IAdapter> {
    log->mainCardSeen = mainCard;
    return std::make_unique<FakeAdapter>(log);
  };
}

// A session that keeps what it queues instead of handing it to a port.
class RecordingSession : public CUnitCom {
 public:
  using CUnitCom::CUnitCom;
  std::vector<u8> sent;
  HRESULT queueResult = S_OK;  // E_FAIL plays a full send queue

 protected:
  HRESULT Queue(const u8* bytes, u32 count) override {
    if (FAILED(queueResult)) return queueResult;
    sent.insert(sent.end(), bytes, bytes + count);
    return S_OK;
  }
};

struct StatusLog : IDataCallback {
  HRESULT OnStatus(u32 flags) override {
    reports.push_back(flags);
    return S_OK;
  }
  std::vector<u32> reports;
};

struct ParamLog : IKvParCallback {
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring*) override {
    changes.push_back({event, index, value});
    return KV_OK;
  }
  struct SChange {
    int event;
    u32 index;
    float value;
    bool operator==(const SChange&) const = default;
  };
  std::vector<SChange> changes;
};

}  // namespace serial_test
