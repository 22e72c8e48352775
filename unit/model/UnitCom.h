#pragma once

// The session with one serial converter unit. It owns the unit's link, its parameter store and,
// once the unit has described itself, the unit's adapter. It parses the received bytes into
// System Exclusive messages (F0 7D command data F7) and 3-byte control changes (Bn cc vv), runs
// the start-up sequence (identity, configuration, data), keeps the unit status flags and reports
// them to the host, hands decoded messages to the adapter and frames what the adapter sends.
//
// Everything but SendToUnit runs on the UI thread; SendToUnit only touches the link's locked
// send queue (and, for a raw block, the busy flag, as the UI thread's unit commands do).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CardRecord.h"
#include "IDataCallback.h"
#include "IDataCom.h"
#include "IUnitData.h"
#include "IUnitDataCallback.h"
#include "IUnitParCallback.h"
#include "IUnitParams.h"
#include "KvTypes.h"
#include "unit/model/ComCont.h"

class CKvParams;

class CUnitCom : public IDataCom, public IUnitDataCallback, public CComCont::IOwner {
 public:
  // What the session needs of a serial unit's adapter: its two faces, its start with the
  // session and the store, and its clean-up before it is deleted.
  class IAdapter {
   public:
    virtual bool Init(IUnitDataCallback* session, IUnitParCallback* store, const u8* version) = 0;
    virtual IUnitData* GetUnitData() = 0;
    virtual IUnitParams* GetUnitParams() = 0;
    virtual void Cleanup() = 0;
    virtual ~IAdapter() = default;
  };
  // Makes the adapter of a unit from its first card record (null when there is no model).
  using AdapterFactory = std::function<std::unique_ptr<IAdapter>(const SCardRecord* mainCard)>;

  // Kinds of SetState.
  enum : int {
    STATE_IDENTITY = 0,   // an identity message was accepted
    STATE_SET = 1,        // set a flag
    STATE_CLEAR = 2,      // clear a flag
    STATE_SILENT_30 = 3,  // not responding (30 silent ticks)
    STATE_SILENT = 4,     // not responding (6 silent ticks)
    STATE_SILENT_5 = 5,   // not responding
  };
  // Message kinds between the session and the adapter.
  enum : int { MSG_CONTROL = 0, MSG_IDENTITY = 1, MSG_RAW_BLOCK = 2, MSG_TEXT = 3, MSG_RECORDS = 4 };

  static constexpr u8 kManufacturer = 0x7D;
  static constexpr std::int32_t kParseBufferSize = 512;
  // The serial parameter "Enable Prop Page": 2.0 ready, 1.0 busy, else 0.0.
  static constexpr u32 kEnablePropPageId = 0x1000040;

  // A session whose adapters come from the built-in unit model.
  CUnitCom();
  explicit CUnitCom(AdapterFactory factory);
  CUnitCom(const CUnitCom&) = delete;
  CUnitCom& operator=(const CUnitCom&) = delete;

  // IDataCom
  HRESULT SetStatusCallback(IDataCallback* sink) override;

  // IUnitDataCallback
  bool SendToUnit(int kind, u8* data, u32 length) override;
  HRESULT SetValid(bool valid) override;

  // CComCont::IOwner: the byte parser, the tick counter and the flag transitions.
  HRESULT OnBytes(u32 count, const u8* bytes) override;
  u32 GetTickCounter() const override { return m_ticks; }
  void SetTickCounter(u32 ticks) override { m_ticks = ticks; }
  HRESULT SetState(int kind, u32 flag) override;
  // Received bytes were lost: the message in progress is dropped, and a start-up sequence that
  // had begun starts over (a lost reply would otherwise leave it waiting for good, as the unit
  // keeps announcing itself); so does a ready unit, whose lost reports would leave stale values.
  void OnReceiveLost() override;

  // Unit commands of the parameter store.
  HRESULT RequestConfiguration();
  HRESULT RestoreDefaults();
  HRESULT Resync();

  // The serial adapter factory: makes the adapter for the unit whose first card is mainCard.
  std::unique_ptr<IAdapter> CreateAdapter(const SCardRecord* mainCard);

  // The frame of a SysEx message the host sends: F0 7D command data F7.
  static std::vector<u8> BuildSysExFrame(u8 command, const u8* data, u32 length);

  CKvParams* Params() const { return m_params.get(); }
  CComCont* Link() const { return m_link.get(); }
  IAdapter* Adapter() const { return m_adapter.get(); }
  u32 GetFlags() const { return m_flags; }

  virtual ~CUnitCom();

 protected:
  // Queues bytes on the link, whole or not at all.
  virtual HRESULT Queue(const u8* bytes, u32 count);

 private:
  HRESULT QueueSysEx(u8 command, const u8* data, u32 length);
  HRESULT QueueRequest(u8 what);
  HRESULT OnSysEx(const u8* body, std::int32_t length);
  HRESULT OnIdentity(const u8* body, std::int32_t length);
  HRESULT OnConfiguration(const u8* body, std::int32_t length);
  // The flag change of an accepted identity (SetState kind 0).
  void IdentitySeen();
  // Stores new flags and notifies when they differ from the current ones.
  void ChangeFlags(u32 flags);
  void Notify();
  void DropAdapter();

  AdapterFactory m_factory;
  std::unique_ptr<CKvParams> m_params;
  std::unique_ptr<CComCont> m_link;
  u32 m_ticks = 0;
  u32 m_flags = 0;
  IDataCallback* m_statusSink = nullptr;
  std::unique_ptr<IAdapter> m_adapter;
  IUnitData* m_unitData = nullptr;
  std::optional<std::array<u8, 4>> m_identity;
  int m_parseState = 0;  // 0 idle, 1 inside a SysEx message, 2 inside a control change
  std::unique_ptr<u8[]> m_parseBuffer;
  std::int32_t m_parseCount = 0;
  u32 m_mismatches = 0;
};
