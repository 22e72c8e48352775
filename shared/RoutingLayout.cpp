#include "shared/RoutingLayout.h"

#include "shared/UnitTables.h"

namespace {

constexpr int kTypeSelva = 8;
constexpr int kTypeFirstWide = 9;  // Vesko .. Lumet
constexpr int kTypeLastWide = 14;
constexpr unsigned kChannelsPerSlot = 8;

}  // namespace

tRoutingLayout RoutingLayoutOf(std::wstring_view model) {
  const int type = FindUnitType(model);
  if (type == kTypeSelva) return tRoutingLayout::Desk;
  if (type >= kTypeFirstWide && type <= kTypeLastWide) return tRoutingLayout::Wide;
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
  if (layout == tRoutingLayout::Desk) return channel;
  return channel / kChannelsPerSlot * RoutingSlotChannels(layout) + channel % kChannelsPerSlot;
}
