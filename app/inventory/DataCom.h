#pragma once

// The link of one serial unit: opens the unit's serial transport on a port, turns what comes back
// into calls on the UI thread, and passes status flags and parameter reports to the inventory.
//
// The inventory makes links through its CLinkFactory; the operations it drives are virtual, so
// tests put stand-ins in their place. This class has no port transport of its own yet: opening
// fails, and the record and report paths work.

#include <functional>
#include <string>

#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "KvTypes.h"
#include "SerialInfo.h"
#include "UnitRecord.h"

class CInventoryMaster;

class CDataCom : public IDataCallback, public IKvParCallback {
 public:
  CDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified);
  virtual ~CDataCom();
  CDataCom(const CDataCom&) = delete;
  CDataCom& operator=(const CDataCom&) = delete;

  // Opens the unit on the port: 0, E_POINTER for a missing port, record or transport, or why the
  // port could not be opened.
  virtual HRESULT Connect(SSerialInfo* port, SUnitRecord* record);
  // Closes the port; always 0.
  virtual HRESULT Close();

  // Stores the flags in the record and asks the inventory to update the unit's state.
  HRESULT OnStatus(u32 flags) override;
  // Passes the report to the inventory, then marks the setup as modified.
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  SUnitRecord* unitRecord = nullptr;  // set by Connect

 protected:
  std::function<void(bool)> setupModified;
  SSerialInfo* port = nullptr;
  CInventoryMaster* inventory = nullptr;
};
