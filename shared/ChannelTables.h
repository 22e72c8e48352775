#pragma once

// Channel codes, speaker layouts and the preset group formats of monitor groups.
//
// A channel code is the channel type (a row of ChannelTypeTable) shifted left by 8 bits, or'ed
// with the channel's index among the channels of that type in its format: the first left side
// channel is 0x800, the second 0x801. Code 0 is no channel. One code can carry two names (0x800 is
// "Left side" in 5.1 but "Left side 1" in 9.1), so a channel's names always come from the layout
// of its format, never from the code alone.

#include "ChannelFormat.h"

#include <string>

// The named channels, each with its code. Layouts and ChannelTypeTable hold copies of these.
extern const ChannelDef ChannelNameTexts[23];

// One row per channel type 0..13; row t has code t << 8. Row 0 is "None" with an empty short name.
extern const ChannelDef ChannelTypeTable[14];

// The preset group formats, ordered by id; the first 16 have layouts, "Multi" (0x80, no
// channels, no layout) is last. Custom formats (ids from 0x10000) are built by the profile model.
extern const GroupFormatDef GroupFormatTable[17];

// The unit name of a profile entry that is attached to no unit.
extern const std::wstring UnattachedText;

// The row of GroupFormatTable with this id, or null.
const GroupFormatDef* FindGroupFormat(int id);
