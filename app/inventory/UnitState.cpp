/*
 * Reduces a unit's flag word to one state; the first matching test returns.
 */
#include "app/inventory/UnitState.h"

int UnitStateFromFlags(u32 flags) {
  if (flags == 0) return USTATE_PORT_OPEN;
  if (flags == US_NOT_RESPONDING) return USTATE_NO_UNIT;
  if (flags & US_INVALID) return USTATE_INVALID;
  if (flags & US_BUSY) return USTATE_RESTARTING;
  if (flags & US_NOT_RESPONDING) return USTATE_NOT_RESPONDING;
  if (flags & (US_ERROR | US_ERROR2)) return USTATE_INIT_ERROR;
  // Exact match, so the ready bits together with US_RECOVERY give USTATE_RECOVERY.
  if (flags == US_READY) return USTATE_READY;
  if (flags & US_RECOVERY) return USTATE_RECOVERY;
  return USTATE_INITIALIZING;
}
