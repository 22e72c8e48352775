#pragma once

// The inventory as every library sees it: the unit list with each unit's state, the discovered
// network devices, observers of the unit list, and the registration of message sinks.
// All operations belong to the UI thread.

#include <string>

#include "DevInfo.h"
#include "IKvInventCallback.h"
#include "IKvMessages.h"
#include "KvTypes.h"
#include "SerialInfo.h"
#include "UnitEntry.h"
#include "UnitRecord.h"

class IKvInvent {
 public:
  // E_POINTER when state is null; E_KV_INVALID when no unit of the list has exactly that name
  // (case counts); else 0 and the unit's state (a tUnitState).
  virtual HRESULT GetUnitState(std::wstring name, int* state) = 0;
  // Length of the unit list.
  virtual int GetUnitCount() = 0;
  // Number of discovered devices.
  virtual int GetDeviceCount() = 0;
  // The device at that position in serial order; null when index >= count.
  virtual SDevInfo* GetDevice(unsigned index) = 0;
  // E_POINTER when either pointer is null; else the length and a snapshot of the unit list. The
  // snapshot belongs to the inventory and is rewritten by the next change or call.
  virtual HRESULT GetUnits(int* count, SUnitEntry** list) = 0;
  // Slot + 1 (1..16) of the first free slot; 0 when cb is null or all 16 slots are taken. A pointer
  // registered twice takes two slots.
  virtual unsigned RegisterInventCallback(IKvInventCallback* cb) = 0;
  // E_KV_INVALID for a handle outside 1..16; E_ACCESSDENIED without a table; else clears the slot
  // (also a free one) and returns 0.
  virtual HRESULT UnregisterInventCallback(unsigned handle) = 0;
  // Hands the sink to the application's message-support window: its handle (1..16), or 0 when there
  // is no such window or no free entry. With wantsTimer the sink gets (WM_TIMER, 0, 0) every 100 ms.
  virtual unsigned RegisterMessageSink(IKvMessages* sink, bool wantsTimer) = 0;
  // E_ACCESSDENIED without a message-support window; else the window's result (E_KV_INVALID for a
  // handle outside 1..16, otherwise 0).
  virtual HRESULT UnregisterMessageSink(int handle) = 0;

 protected:
  ~IKvInvent() = default;
};
