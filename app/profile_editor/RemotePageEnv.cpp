// How the remote pages reach a device's unit.

#include "app/profile_editor/RemotePageEnv.h"

#include "app/inventory/SockCont.h"

SUnitRecord* RemoteUnitRecord(const SRemotePageEnv& env, SDevInfo* device) {
  if (!device) return nullptr;
  return env.unitRecordOf ? env.unitRecordOf(device) : UnitRecordOfDevice(device);
}
