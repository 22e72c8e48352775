#pragma once

// Channel identities of a profile unit's positions: which physical channel each of the 2048
// channel positions of a unit means, from the unit's model and the cards in its slots. Two maps,
// one of the old and one of the new profile unit, let the sets of a profile follow their channels
// onto another unit. The maps are built by CProfileManager::BuildChannelMap.

#include "KvTypes.h"

#include <string>
#include <vector>

inline constexpr unsigned kChannelPositions = 2048;
inline constexpr unsigned kCardSlots = 22;  // slot 0 holds the base board

// One fitted board of a unit: its Type text (starting with the part number), slot and fitted
// value.
struct SCardEntry {
  std::wstring text;
  u32 slot = 0;
  u32 value = 0;
};
using CardList = std::vector<SCardEntry>;

// What the channel at one position is. Kind 0: the unit has no such channel there. The index
// tells channels of the same kind apart.
struct SChannelIdentity {
  u32 inKind = 0;
  u32 outKind = 0;
  u32 index = 0;
  bool operator==(const SChannelIdentity&) const = default;
};

// kChannelPositions entries; entry n describes position n + 1.
using ChannelMap = std::vector<SChannelIdentity>;

// The position (1..2048) on the new unit of the channel at `ref` on the old unit, or 0 when the
// new unit lacks it. `output` chooses the output identity, else the input identity.
u32 RemapChannel(const ChannelMap& from, const ChannelMap& to, u32 ref, bool output);
