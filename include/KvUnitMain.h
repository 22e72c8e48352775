#pragma once

#include "KvExport.h"

#include <string>

class CUnitMaster;

// The entry pair of the unit library.
// KvUnitMain builds the master of one unit; the caller owns it and deletes it through its
// virtual destructor. Null when the master cannot be built (memory ran out).
extern "C" KV_EXPORT CUnitMaster* KvUnitMain(bool isIp, std::wstring typeName);
// The library's version text.
extern "C" KV_EXPORT const char* KvUnitVersion();
