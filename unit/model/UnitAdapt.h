#pragma once

#include "CardRecord.h"
#include "IUnitData.h"
#include "IUnitParams.h"
#include "KvTypes.h"
#include "UnitCom.h"

#include <string>
#include <vector>

class CUnitInterpreter;
class IUnitDataCallback;
class IUnitParCallback;

// The base of the serial-unit adapters. It gives a serial unit the parameter face of a network
// unit: public rows in the order of the parameter groups, each mapped to zero, one or several
// entries of the model's interpreter. Writes go from a row to its entries and on to the unit;
// values the unit reports come back from an entry to every row that maps to it. The model fills
// in the hooks that build the rows and combine, split, check and adjust values.
class CUnitAdapt : public IUnitParams, public IUnitData, public CUnitCom::IAdapter {
 public:
  CUnitAdapt() = default;
  CUnitAdapt(const CUnitAdapt&) = delete;
  CUnitAdapt& operator=(const CUnitAdapt&) = delete;

  // IUnitParams
  unsigned GetParamCount() override;
  tKvResult FindParam(u32 paramId, u32 key, u32* row) override;
  tKvResult GetParamDesc(u32 row, SParamDesc* out) override;
  tKvResult GetParamAux(u32 row, int* out) override;
  tKvResult GetValue(u32 row, float* value, std::wstring* text) override;
  tKvResult SetValue(u32 row, float value, std::wstring* text, bool sendAlways, bool coerce, int owner,
                     bool localOnly, bool force) override;
  tKvResult CheckValue(u32 row, float value, int owner) override;
  bool SetLockOwner(u32 row, int owner) override;
  int GetLockOwner(u32 row) override;
  bool GetCardList(int* count, const SCardRecord** cards) override;
  bool GetEntryTable(const SCardRecord5** records, int* count) override;
  bool SendCardRecords(const SCardRecord5* records, u32 count) override;
  HRESULT GetRawBlock(int* length, const u8** data) override;
  HRESULT SendRawBlock(u32 length, const u8* data) override;

  ~CUnitAdapt() override;

  // Model hooks.
  virtual bool BuildParamTable() = 0;
  virtual tKvResult InitStringValue(u32 id, std::wstring* text) = 0;
  virtual int CombineTargetValue(u32 row, u32 entry, float entryValue, float* rowValue,
                                 std::wstring* rowText) = 0;
  virtual tKvResult SplitValue(u32 row, float value, float* entryValues, u8* skip) = 0;
  virtual void RefreshLinkedRows(u32 row) = 0;
  virtual tKvResult CheckModelValue(u32 row, float value) = 0;
  virtual tKvResult CheckUntargetedValue(u32 row, float value) = 0;
  virtual void OnValueChanged(u32 row, float oldValue) = 0;
  virtual void OnValueStored(u32 row) = 0;
  virtual tKvResult AdjustReadValue(u32 row, float* value, std::wstring* text) = 0;
  virtual void CoerceValue(u32 row, float value, const std::wstring* text, bool sendAlways, int owner) = 0;

  // IUnitData
  int OnUnitMessage(int kind, const u8* data, int length) override;
  bool SendCurrentBlock() override;
  bool SetConfiguration(const u8* version, const SCardRecord* cards, int count) override;
  int OnReceive(const char* data, int length, bool isMeter) override;
  HRESULT Restart(bool flag) override;
  HRESULT SetBootMode(bool recovery) override;
  HRESULT Identify(int value) override;
  HRESULT SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask, std::wstring gateway,
                             std::wstring extra) override;
  HRESULT ProgramFirmware(int step, const char* record) override;
  HRESULT Resync(bool full) override;
  HRESULT RestoreDefaults() override;
  void Tick() override;

  // CUnitCom::IAdapter: how the session starts, reaches and cleans up the adapter.
  // Init is called by the session on the unit's first configuration message.
  bool Init(IUnitDataCallback* session, IUnitParCallback* store, const u8* version) override;
  IUnitData* GetUnitData() override { return this; }
  IUnitParams* GetUnitParams() override { return this; }
  void Cleanup() override { Reset(); }
  // A new value of an interpreter entry reaches every row that maps to it except sourceRow
  // (RowCount() when no row is the source).
  void PropagateTargetValue(u32 entry, u32 sourceRow, float value, const std::wstring* text, bool force);
  // Forgets the rows, values, session and store.
  void Reset();

  u32 RowCount() const { return static_cast<u32>(m_rows.size()); }
  u32 GroupCount() const { return m_groupCount; }
  IUnitDataCallback* Session() const { return m_session; }
  IUnitParCallback* Store() const { return m_store; }
  CUnitInterpreter* Interpreter() const { return m_interpreter; }
  // The interpreter entries a row maps to (empty for a bad row).
  const std::vector<u32>& Targets(u32 row) const {
    static const std::vector<u32> none;
    return row < m_rows.size() ? m_rows[row].targets : none;
  }

 protected:
  static constexpr u32 kMessageRawBlock = 2;
  static constexpr u32 kMessageCardRecords = 4;

  struct SRow {
    SParamDesc desc;
    int rowClass = 0;
    std::vector<u32> targets;  // interpreter entries; the entry count stands for "no entry"
  };
  struct SValue {
    float value = 0.0f;
    std::wstring text;  // string rows
  };

  // The row of (id, key), or RowCount().
  u32 RowOf(u32 id, u32 key) const;
  bool IsTarget(u32 row, u32 entry) const;

  IUnitDataCallback* m_session = nullptr;
  IUnitParCallback* m_store = nullptr;
  CUnitInterpreter* m_interpreter = nullptr;  // owned by the model
  u32 m_groupCount = 0;
  std::vector<SRow> m_rows;
  std::vector<SValue> m_values;
};
