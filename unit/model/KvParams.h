#pragma once

#include "IGuiParams.h"
#include "IKvParams.h"
#include "IUnitParCallback.h"
#include "KvTypes.h"
#include "shared/ObserverSlots.h"

#include <array>
#include <string>

class CIpCom;
class CUnitCom;
class IFlProgCallback;
class IKvParCallback;
class IPpmCntl;
class IUnitParams;

// The one parameter store of a unit. It holds no parameter data itself: it forwards to the unit's
// adapter, adds the checks on hidden and read-only rows, fans every change out to up to 16
// observers and hands out lock-owner ids. The adapter reports its own changes back through the
// IUnitParCallback face. Everything runs on the UI thread; there is no lock.
class CKvParams : public IKvParams, public IUnitParCallback, public IGuiParams {
 public:
  static constexpr unsigned kMaxObservers = 16;

  // One of the two owners is null: the serial session or the network link that owns the store.
  CKvParams(CUnitCom* unitCom, CIpCom* ipCom);

  // IKvParams
  unsigned GetParamCount() override;
  tKvResult FindParam(u32 paramId, u32 key, u32* index) override;
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override;
  std::string GetParamName(u32 index) override;
  tKvResult GetParamAux(u32 index, int* value) override;
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override;
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways, u8 linkFlag,
                     int owner, bool localOnly, bool force) override;
  tKvResult CheckValue(u32 index, float value, int owner) override;
  int GetLockOwner(int index) override;
  tKvResult SetLockOwner(u32 index, int owner) override;
  unsigned RegisterParCallback(IKvParCallback* cb) override;
  bool UnregisterParCallback(u32 handle) override;
  IPpmCntl* GetPpmCntl() override;

  virtual ~CKvParams();

  // IUnitParCallback
  tKvResult OnParamChanged(int event, u32 index, float value, const std::wstring* text) override;
  HRESULT OnProgress(bool failed, int step) override;

  // IGuiParams
  bool GetCardList(int* count, const SCardRecord** cards) override;
  bool GetEntryTable(const SCardRecord5** records, int* count) override;
  bool SendCardRecords(const SCardRecord5* records, u32 count) override;
  HRESULT GetRawBlock(int* length, const u8** data) override;
  HRESULT SendRawBlock(u32 length, const u8* data) override;
  HRESULT RestoreDefaults() override;
  HRESULT Resync(bool full) override;
  HRESULT Restart(bool flag) override;
  HRESULT SetBootMode(bool recovery) override;
  HRESULT Identify(int value) override;
  HRESULT SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask, std::wstring gateway,
                             std::wstring extra) override;
  HRESULT ProgramFirmware(int step, const char* record) override;
  bool SetProgCallback(IFlProgCallback* cb) override;
  bool ClearProgCallback() override;

  // Set by the owner once the unit model exists (null takes it away again).
  void SetUnitParams(IUnitParams* adapter) { m_adapter = adapter; }
  void SetPpmCntl(IPpmCntl* cntl) { m_ppmCntl = cntl; }
  IUnitParams* UnitParams() const { return m_adapter; }
  CUnitCom* UnitCom() const { return m_unitCom; }
  CIpCom* IpCom() const { return m_ipCom; }

 private:
  void NotifyObservers(int event, u32 index, float value, const std::wstring* text, u32 skipHandle);

  IUnitParams* m_adapter = nullptr;
  IPpmCntl* m_ppmCntl = nullptr;
  IFlProgCallback* m_progress = nullptr;
  CObserverSlots<IKvParCallback, kMaxObservers> m_observers;
  CUnitCom* const m_unitCom;
  CIpCom* const m_ipCom;
  int m_lockCounter = 0;
};
