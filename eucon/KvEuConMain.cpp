// The EuCon library's exported entry pair.

#include "EuConMaster.h"
#include "eucon/EuConMasterImpl.h"

extern "C" KV_EXPORT CEuConMaster* KvEuConMain() {
  return new CEuConMasterImpl(DefaultEuConParts());
}

extern "C" KV_EXPORT const char* KvEuConVersion() {
  return "5.8.1.6";
}
