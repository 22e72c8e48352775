#pragma once

#include "KvTypes.h"

#include <string>

class IFlProgCallback;
struct SCardRecord;
struct SCardRecord5;

// The unit-command face of a unit's parameter store, used by the device dialogs.
class IGuiParams {
 public:
  virtual bool GetCardList(int* count, const SCardRecord** cards) = 0;
  virtual bool GetEntryTable(const SCardRecord5** records, int* count) = 0;
  virtual bool SendCardRecords(const SCardRecord5* records, u32 count) = 0;
  virtual HRESULT GetRawBlock(int* length, const u8** data) = 0;
  virtual HRESULT SendRawBlock(u32 length, const u8* data) = 0;
  virtual HRESULT RestoreDefaults() = 0;
  virtual HRESULT Resync(bool full) = 0;
  virtual HRESULT Restart(bool flag) = 0;
  virtual HRESULT SetBootMode(bool recovery) = 0;
  virtual HRESULT Identify(int value) = 0;
  virtual HRESULT SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask,
                                     std::wstring gateway, std::wstring extra) = 0;
  virtual HRESULT ProgramFirmware(int step, const char* record) = 0;
  // False when `cb` is null or a callback is already set.
  virtual bool SetProgCallback(IFlProgCallback* cb) = 0;
  virtual bool ClearProgCallback() = 0;

 protected:
  ~IGuiParams() = default;
};
