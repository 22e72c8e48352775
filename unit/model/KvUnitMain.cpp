#include "KvUnitMain.h"

#include "UnitMaster.h"

#include <new>

extern "C" KV_EXPORT CUnitMaster* KvUnitMain(bool isIp, std::wstring typeName) {
  try {
    return new CUnitMaster(isIp, std::move(typeName));
  } catch (...) {
    // No exception leaves the library: an allocation failure gives no master.
    return nullptr;
  }
}

extern "C" KV_EXPORT const char* KvUnitVersion() {
  return "5.8.1.6";
}
