/*
 * Converts converter channel numbers into routing channel numbers. RoutingLayoutOf derives the
 * layout from the model text through UnitFamilyOf, and the caller hands that layout to
 * AdRoutingChannel or DaRoutingChannel.
 */
#include "shared/RoutingLayout.h"

#include "shared/UnitTables.h"

namespace {

constexpr unsigned kChannelsPerSlot = 8;

}  // namespace

tRoutingLayout RoutingLayoutOf(std::wstring_view model) {
  switch (UnitFamilyOf(model)) {
    case tUnitFamily::Desk:
      return tRoutingLayout::Desk;
    case tUnitFamily::SecondGen:
      return tRoutingLayout::Wide;
    case tUnitFamily::Other:
      break;
  }
  return tRoutingLayout::Narrow;
}

unsigned RoutingSlotChannels(tRoutingLayout layout) {
  switch (layout) {
    case tRoutingLayout::Narrow:
      return 64;
    case tRoutingLayout::Wide:
      return 128;
    case tRoutingLayout::Desk:
      break;
  }
  return 0;
}

unsigned AdRoutingChannel(tRoutingLayout layout, unsigned channel) {
  // The desk must leave early: its slot size is 0, so the formula below would fold channel 10 onto
  // 2.
  if (layout == tRoutingLayout::Desk) return channel;
  // Channel 10 is place 2 of slot 1, giving 66 on a narrow unit and 130 on a wide one.
  return channel / kChannelsPerSlot * RoutingSlotChannels(layout) + channel % kChannelsPerSlot;
}

SDaRouting DaRoutingChannel(tRoutingLayout layout, unsigned channel,
                            const std::function<unsigned(unsigned from, unsigned to)>& channelsOf) {
  SDaRouting at;
  switch (layout) {
    case tRoutingLayout::Desk:
      // One output after the other from the first entry on; the carrier rows are numbered alike.
      at.key = at.carrier = channelsOf(0, channel);
      break;
    case tRoutingLayout::Wide: {
      const unsigned first = channel / kChannelsPerSlot * kChannelsPerSlot;
      // For channel 10, first is 8. If entries 8 and 9 carry two channels each, before is 4, the
      // key is 128 + 4 = 132 and the carrier 12.
      const unsigned before = channelsOf(first, channel);
      at.key = channel / kChannelsPerSlot * RoutingSlotChannels(layout) + before;
      at.carrier = first + before;
      break;
    }
    case tRoutingLayout::Narrow:
      at.key = AdRoutingChannel(layout, channel);
      at.carrier = channel;
      break;
  }
  return at;
}
