#pragma once

// The link of one network unit: ties the unit's model to the unit itself, is the writer the model
// sends its command lines through, follows the unit's status flags and passes its parameter
// reports to the inventory.
//
// The inventory makes links through its CLinkFactory, binds them to the unit's record and connects
// them. The operations the inventory drives are virtual, so tests put stand-ins in their place.
// This class has no command connection of its own yet: connecting fails as a link without a
// socket does, and the record, device and report paths work.

#include <functional>
#include <string>

#include "DevInfo.h"
#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "KvTypes.h"
#include "UnitRecord.h"

class CInventoryMaster;

class CSockCont : public IDataCallback, public IKvParCallback {
 public:
  explicit CSockCont(std::function<void(bool)> setupModified);
  virtual ~CSockCont();
  CSockCont(const CSockCont&) = delete;
  CSockCont& operator=(const CSockCont&) = delete;

  // E_POINTER for a null argument; else keeps the device's serial, the record and the inventory and
  // clears the record's status flags.
  virtual HRESULT BindUnit(SDevInfo* device, SUnitRecord* record, CInventoryMaster* inventory);
  // Opens the command connection (and the meter path): 0, or why it failed.
  virtual tKvResult Connect();
  // Closes the meter path and the command connection; linkKind keeps its last value.
  virtual void Disconnect();
  // The writer the unit model sends through: 0 when every byte went out, else E_FAIL.
  virtual tKvResult Send(char* data, int length);
  // Closes only the command connection (the unit is then reconnected by the one-second tick).
  virtual void CloseSocket();
  // The one-second tick.
  virtual void OnTimer();
  // The bound device as the inventory holds it now; null when unbound or gone.
  SDevInfo* GetDevice();

  // Stores the flags in the record and asks the inventory to update the unit's state.
  HRESULT OnStatus(u32 flags) override;
  // Passes the report to the inventory, then marks the setup as modified.
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  SUnitRecord* unitRecord = nullptr;  // null while no unit is bound
  int linkKind = 0;                   // 0 not connected, 1 TCP, 2 Thunderbolt stream

 protected:
  std::function<void(bool)> setupModified;
  std::wstring serial;
  CInventoryMaster* inventory = nullptr;
};
