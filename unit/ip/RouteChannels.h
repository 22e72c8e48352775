#pragma once

#include "KvTypes.h"

#include <vector>

// The routing channels of a model as its builder lays them out: for every channel number the
// port type on each side and the routing rows that exist for it.
class CRouteChannels {
 public:
  // Row groups of a channel.
  enum : u8 {
    kCross = 0x1,     // Cross point
    kSrcType = 0x2,   // Route Src. Type
    kDstType = 0x4,   // Route Dest. Type
    kSrcSide = 0x8,   // the source-side label and processing rows
    kDstSide = 0x10,  // the destination-side label and processing rows
    kSources = kSrcType | kSrcSide,
    kDestinations = kCross | kDstType | kDstSide,
    kAll = kSources | kDestinations,
  };
  static constexpr u8 kNone = 58;  // the port type of a channel that carries nothing

  struct SChannel {
    u8 srcType = kNone;
    u8 dstType = kNone;
    u8 rows = 0;
  };

  explicit CRouteChannels(u32 count) : m_channels(count) {}

  u32 Count() const { return static_cast<u32>(m_channels.size()); }
  const SChannel& operator[](u32 k) const { return m_channels[k]; }
  // One port type on both sides.
  void Set(u32 k, u8 type, u8 rows) { m_channels[k] = {type, type, rows}; }
  void Set(u32 k, u8 srcType, u8 dstType, u8 rows) { m_channels[k] = {srcType, dstType, rows}; }
  // The row group of a routing row id; 0 for another id. `firstGen` adds the input and output
  // gain, mute and phase rows that the first-generation family keys by channel.
  static u8 GroupOf(u32 paramId, bool firstGen);

 private:
  std::vector<SChannel> m_channels;
};
