#pragma once

// How each unit type numbers the routing channels of its AD inputs and DA outputs: the keys of the
// routing labels (Input Label, Output Label) and of the meters (meter channel - 1) of a converter
// channel, as the units' routing tables lay them out. The editor's AD and DA strips and the EuCon
// input strips take a channel's key from here, so that they name and meter the same channel.

#include <functional>
#include <string_view>

// The families of routing layouts:
// - Narrow: card slots of 64 routing channels, eight converter channels per slot; the
//   first-generation units (the Brana among them) and any model text the tables do not know.
// - Wide: card slots of 128 routing channels; Vesko, Pirel, Tessin, Halde, Rudal and Lumet.
// - Desk: the Selva has no card slots: its 18 inputs and 22 outputs are routing channels 0 on.
enum class tRoutingLayout { Narrow, Wide, Desk };

// The layout of a unit whose model text is `model` (the unit-type names).
tRoutingLayout RoutingLayoutOf(std::wstring_view model);

// Routing channels of one card slot (0 for the desk, which has none).
unsigned RoutingSlotChannels(tRoutingLayout layout);

// The routing channel of AD input channel `channel` (0..63, the unit's AD channel numbering): the
// key of its Input Label and its meter channel - 1.
unsigned AdRoutingChannel(tRoutingLayout layout, unsigned channel);

// Where a DA output lies among the unit's routing channels: `key`, the key of its Output Label and
// its meter channel - 1; `carrier`, the row of the first carrier of its channel.
struct SDaRouting {
  unsigned key = 0;
  unsigned carrier = 0;
};

// The routing channel of DA output `channel` (0..63, the unit's DA channel numbering). On the wide
// units and the desk the outputs follow one another as the unit's DA entries carry them:
// `channelsOf(from, to)` tells how many channels the DA entries from..to-1 that the unit has fitted
// carry; the narrow units have one routing channel per output, as per AD input.
SDaRouting DaRoutingChannel(tRoutingLayout layout, unsigned channel,
                            const std::function<unsigned(unsigned from, unsigned to)>& channelsOf);
