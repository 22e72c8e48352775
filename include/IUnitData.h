#pragma once

#include "KvTypes.h"

#include <string>

struct SCardRecord;

// Incoming data, unit commands and supervision of a unit model, as the link objects reach them.
class IUnitData {
 public:
  // Serial side: a decoded message, the raw block, the configuration.
  virtual int OnUnitMessage(int kind, const u8* data, int length) = 0;
  virtual bool SendCurrentBlock() = 0;
  virtual bool SetConfiguration(const u8* version, const SCardRecord* cards, int count) = 0;
  // Network side: bytes consumed from the command stream (or 0 for a meter datagram).
  virtual int OnReceive(const char* data, int length, bool isMeter) = 0;
  virtual HRESULT Restart(bool flag) = 0;
  virtual HRESULT SetBootMode(bool recovery) = 0;
  virtual HRESULT Identify(int value) = 0;
  virtual HRESULT SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask,
                                     std::wstring gateway, std::wstring extra) = 0;
  virtual HRESULT ProgramFirmware(int step, const char* record) = 0;
  virtual HRESULT Resync(bool full) = 0;
  virtual HRESULT RestoreDefaults() = 0;
  virtual void Tick() = 0;

 protected:
  ~IUnitData() = default;
};
