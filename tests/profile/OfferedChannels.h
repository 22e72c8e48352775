#pragma once

// The channel positions a profile unit offers for a set, found as the profile sheet's channel
// menus find them: a channel whose Route Src. Type (inputs) or Route Dest. Type (outputs) row
// exists and names an interface that the unit's Route Sources or Route Destinations list offers.
// Channels the unit refuses only for the moment (a channel count, a sample rate) count as offered.

#include "IKvParams.h"
#include "KvTypes.h"

#include <cmath>
#include <vector>

namespace profiletest {

struct SOfferedChannel {
  u32 position = 0;  // 0-based
  long iface = 0;    // the interface, a value of the list
};

// In ascending positions.
inline std::vector<SOfferedChannel> OfferedChannels(IKvParams& unit, bool outputs) {
  const u32 bank = outputs ? 8u : 0u;
  std::vector<SOfferedChannel> offered;
  u32 listRow = 0;
  if (unit.FindParam(0x180000 + bank, 0, &listRow) != KV_OK) return offered;
  for (u32 c = 0; c < 2048; ++c) {
    u32 row = 0;
    float iface = 0.0f;
    if (unit.FindParam(0x180018 + bank, c, &row) != KV_OK) continue;
    const tKvResult r = unit.CheckValue(row, 0.0f, 0);
    if (r >= KV_INACTIVE && r <= KV_NOT_FOUND) continue;
    if (unit.GetValue(row, &iface, nullptr) != KV_OK || unit.CheckValue(listRow, iface, 0) != KV_OK) continue;
    offered.push_back({c, std::lround(iface)});
  }
  return offered;
}

}  // namespace profiletest
