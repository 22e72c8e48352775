#include "RouteChannels.h"

u8 CRouteChannels::GroupOf(u32 paramId, bool firstGen) {
  switch (paramId) {
    case 0x180010:  // Cross point
      return kCross;
    case 0x180018:  // Route Src. Type
      return kSrcType;
    case 0x180020:  // Route Dest. Type
      return kDstType;
    case 0x180028:  // Input Label
      return kSrcSide;
    case 0x180030:  // Output Label
    case 0x190018:  // Output Gain
    case 0x190020:  // Output Mute
    case 0x190028:  // Output Phase
      return kDstSide;
    case 0x190000:  // Input Gain
    case 0x190008:  // Input Mute
    case 0x190010:  // Input Phase
      return firstGen ? kSrcSide : 0;
    default:
      return 0;
  }
}
