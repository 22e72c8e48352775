#pragma once

// The link of one serial unit (a converter on a serial port). The unit library's transport does
// the port I/O on its own threads; the link opens it, gives it the port's data window to post to,
// and passes status flags and parameter reports of the unit to the inventory.
//
// UI thread only. The inventory makes one when it opens a unit on a port, keeps it in the port's
// entry, and closes and deletes it when the unit goes.

#include <functional>
#include <memory>

#include "IComControl.h"
#include "IDataCallback.h"
#include "IKvParCallback.h"
#include "KvTypes.h"
#include "app/inventory/DataComMessages.h"

class CInventoryMaster;
struct SSerialInfo;
struct SUnitRecord;

class CDataCom : public IDataCallback, public IKvParCallback {
 public:
  // A handshake whose status flags did not move for this many one-second ticks of the port,
  // while the unit answers, is started over.
  static constexpr unsigned kHandshakeStallTicks = 30;

  CDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified);
  virtual ~CDataCom();
  CDataCom(const CDataCom&) = delete;
  CDataCom& operator=(const CDataCom&) = delete;

  // Opens the port: E_POINTER for a null argument or a record without unit model, transport or
  // status face; the transport's result when the port cannot be opened (nothing stays open).
  virtual HRESULT Connect(SSerialInfo* port, SUnitRecord* record);
  // Closes the port; always 0.
  virtual HRESULT Close();
  // Closes the transport and opens it again with the port's current path and availability.
  HRESULT Reopen();
  // Closes the transport and takes over the port's current availability.
  HRESULT ClosePort();

  HRESULT OnStatus(u32 flags) override;
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override;

  bool IsOpen() const { return window != nullptr; }

  SUnitRecord* unitRecord = nullptr;
  // What the port is opened with; the transport keeps a pointer to it while the port is open.
  std::unique_ptr<SComPortRecord> openRequest;
  std::function<void(bool)> setupModified;
  SSerialInfo* port = nullptr;
  CInventoryMaster* inventory = nullptr;
  std::unique_ptr<CDataComMessages> window;

 private:
  IComControl* Transport() const;
  // Fills the open request from the port entry.
  void TakePortRecord();
  // The handshake has no time limit of its own: a reply lost on the line (without an overflow the
  // unit library would notice) leaves the unit at its handshake flags for good while it keeps
  // announcing itself. One that made no progress for a while is started over.
  void WatchHandshake();

  u32 m_watchedFlags = ~0u;
  unsigned m_stallTicks = 0;

  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
