#pragma once

#include "KvTypes.h"

#include <string>

class IPpmCallback;

// The level-meter control of a network unit, reached through IKvParams::GetPpmCntl. Meter views
// subscribe the channels they show and register as receivers; the unit sends the levels of the
// subscribed channels as datagrams to the address and port set here.
class IPpmCntl {
 public:
  // Where the unit is to send its meter datagrams, used when a stream is next set up; sends
  // nothing. 0.
  virtual HRESULT SetMeterTarget(std::wstring address, int udpPort) = 0;
  // Puts a channel (1..2048 of the first or second bank) into a meter stream unless it is in one:
  // 0 when it is; E_KV_INVALID for a channel outside 1..2048; E_ACCESSDENIED when no stream has a
  // free slot.
  virtual HRESULT SubscribeMeter(bool secondBank, u32 channel) = 0;
  // Handle 1..16 of the first free receiver slot; 0 when cb is null or all slots are taken.
  virtual u32 RegisterPpmCallback(IPpmCallback* cb) = 0;
  // False for a handle outside 1..16; otherwise frees the slot and returns true.
  virtual bool UnregisterPpmCallback(u32 handle) = 0;

 protected:
  ~IPpmCntl() = default;
};
