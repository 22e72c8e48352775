#pragma once

#include <string>

#include "KvTypes.h"

// The version number of a firmware item in a unit's version text ("..., cpufw: 2.3.1.5, ..."):
// the text after the first occurrence of `item` is read as ": a.b.c.d" and the result is
// a*1000000 + b*10000 + c*100 + d in unsigned 32-bit arithmetic. Fields that do not parse count
// as 0 (and so do all fields after them); a null or empty text, an empty item, or an item that
// does not occur gives 0.
u32 ParseInstalledVersion(const std::wstring* text, std::wstring item);
