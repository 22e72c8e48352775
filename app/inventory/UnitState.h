#pragma once

// The state the inventory shows for a unit, derived from the unit's status flags.

#include "KvTypes.h"

// The first rule that holds wins: 0 -> "Port open"; exactly not responding -> "No Unit found";
// invalid; busy (restarting); not responding; an error bit (initialisation error); exactly
// identity + configuration + data -> ready; recovery firmware; otherwise initialising. Never 0
// ("Port closed") and never 1 ("Port unavailable"): that one comes from the port, not the unit.
int UnitStateFromFlags(u32 flags);
