#pragma once

// The unit parameters that describe a routing unit's input ports, and how redundant MADI port
// pairs map onto input blocks. The detail pane and the overview read them through these helpers so
// that the pane, the row headers and their updates agree.

#include "KvTypes.h"

class IKvParams;

namespace matport {

inline constexpr u32 kInputStatus = 0x800e0;
inline constexpr u32 kSdiStatus = 0x30038;
inline constexpr u32 kAesStatus = 0x80102;
inline constexpr u32 kMadiStatus = 0x80073;
inline constexpr u32 kPhdStatus = 0x80081;
inline constexpr u32 kDanteStatus = 0x8010c;
inline constexpr u32 kRedundancy = 0x80071;
inline constexpr u32 kInputActive = 0x80074;
inline constexpr u32 kMadiChannels = 0x8006a;
inline constexpr u32 kDanteRxChannels = 0x80118;

// A redundant port pair: the MADI modules (blocks 25, 26; pair 0) or MADI port pair k = 1..8
// (blocks 25 + 2k, 26 + 2k). Its "Redundancy" key is k, its "Input Active Status" keys 2k (first
// port) and 2k + 1 (second port).
struct SPair {
  int index = -1;           // k
  unsigned firstBlock = 0;  // 25 + 2k
  bool isFirst = false;     // the block is the pair's first block
  u32 RedundancyKey() const { return u32(index); }
  u32 FirstActiveKey() const { return u32(2 * index); }
  u32 SecondActiveKey() const { return u32(2 * index + 1); }
};

// The pair an input block belongs to; false for blocks outside 25..42.
bool PairOfBlock(unsigned block, SPair* pair);
// Division rounding towards minus infinity, for the key arithmetic that may go negative.
inline int FloorDiv(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline bool IsOdd(int a) {
  return (a % 2) != 0;
}

// A switch row (id, key) is on when it reads above 0.5; a missing row is off.
bool IsOn(IKvParams* params, u32 id, u32 key);
// The whole-number value of row (id, key); false when the row is missing or does not read.
bool ReadWhole(IKvParams* params, u32 id, u32 key, int* value);

}  // namespace matport
