// A device dialog's registration with the inventory.

#include "app/devices/InventoryFollow.h"

#include "app/inventory/InventoryMaster.h"

// Keeps at most one pair of observer registrations: Start gives up the old pair before taking a
// new one, and Stop hands back the nonzero handles and clears all three fields, so a second Stop
// does nothing.
void CInventoryFollow::Start(CInventoryMaster* inventory, IKvInventCallback* units,
                             IKvInventParamCB* params) {
  Stop();
  m_inventory = inventory;
  if (!m_inventory) return;
  m_unitsHandle = m_inventory->RegisterInventCallback(units);
  m_paramsHandle = m_inventory->RegisterParCallback(params);
}

void CInventoryFollow::Stop() {
  if (m_inventory) {
    if (m_unitsHandle) m_inventory->UnregisterInventCallback(m_unitsHandle);
    if (m_paramsHandle) m_inventory->UnregisterParCallback(m_paramsHandle);
  }
  m_inventory = nullptr;
  m_unitsHandle = m_paramsHandle = 0;
}
