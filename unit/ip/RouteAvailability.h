#pragma once

#include "KvTypes.h"

class CIpUnitAdapt;

// Whether a routing channel carries audio now: the number of channels of a MADI, Dante, DigiLink,
// ADAT, Thunderbolt or equaliser interface depends on the hardware, the sample rate and interface
// modes. Asked for the routing rows Cross point, Route Src. Type and Route Dest. Type, keyed by
// channel; the value being written plays no part.
//
// Returns 3 when the channel is not available, 2 when it conflicts with redundancy, the result of a
// failed lookup of a setting that must exist, and 0 when nothing objects (the caller then applies
// the ordinary range check).
tKvResult CheckRouteChannel(const CIpUnitAdapt& adapt, u32 paramId, u32 key);
