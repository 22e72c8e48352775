#pragma once

// A device dialog's registration with the inventory's two observer tables (the unit list and
// states, and the units' parameter changes), from Start until Stop or its own end. Declared as
// the dialog's last member, it lets go before anything else of the dialog goes. UI thread only.

class CInventoryMaster;
class IKvInventCallback;
class IKvInventParamCB;

class CInventoryFollow {
 public:
  CInventoryFollow() = default;
  ~CInventoryFollow() { Stop(); }
  CInventoryFollow(const CInventoryFollow&) = delete;
  CInventoryFollow& operator=(const CInventoryFollow&) = delete;

  // Registers both observers with the inventory (null: nothing); a registration still held is
  // given up first.
  void Start(CInventoryMaster* inventory, IKvInventCallback* units, IKvInventParamCB* params);
  void Stop();

 private:
  CInventoryMaster* m_inventory = nullptr;
  unsigned m_unitsHandle = 0;
  unsigned m_paramsHandle = 0;
};
