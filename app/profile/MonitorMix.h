#pragma once

// The records of one monitor computation (the mix of a monitor and its output channels) and the
// records that survive between computations: the sum slots of the profile unit's sum banks and its
// EQ channels with the biquad sections of their bands.

#include "KvTypes.h"

#include <vector>

inline constexpr int kNoSumSlot = 0x200;     // a contribution without a sum-input slot
inline constexpr u32 kNoSection = 0x2400;    // a band without a biquad section slot
inline constexpr u32 kNoMonitor = 16;        // a slot or EQ channel no monitor uses
inline constexpr unsigned kRoutingBank = 8;  // the sum bank and EQ bank of the main matrix
inline constexpr unsigned kNoBank = 9;       // no bank
inline constexpr unsigned kSumBanks = 9;

// One contribution to a channel of a mix.
struct MixNode {
  int source = 0;  // unit input number (1-based) or a sum output number
  int slot = kNoSumSlot;
  float gain = 0.0f;   // dB
  float phase = 0.0f;  // 1 = inverted
  float mute = 0.0f;   // 1 = muted
};

// A speaker whose low end a sub channel takes.
struct BassNode {
  int source = 0;  // output number of the bass-managed speaker
  int slot = kNoSumSlot;
  float level = 0.0f;  // dB
  float phase = 0.0f;
};

// What one channel of a mix becomes on the profile unit.
struct OutputChannel {
  enum : int { kSpeaker = 32, kMeterFeed = 40 };
  enum : int { kBassManaged = 1, kActive = 2 };  // flags

  int output = 0;  // unit output number, 1-based; 0 none
  int shareFrom = -1;
  int lfeIndex = -1;
  int flags = 0;
  float level = 0.0f;
  float phase = 0.0f;
  float mute = 0.0f;
  bool needsSum = false;
  int kind = 0;
  int group = -1;
  int element = -1;
  bool bassSend = false;
  bool needsEq = false;
  u32 eqIndex = 0;
  std::vector<BassNode> bassList;
  // The sum function the channel's contributions meet in (routing bank), and the one of its
  // bass-management sum in the set's EQ bank; 0 none.
  u32 function = 0;
  u32 bassFunction = 0;
  unsigned bassBank = kNoBank;
  // What sharing changed, so that it can be undone when the shared channel gets no function.
  float shareGain = 0.0f;
  bool shareInverted = false;
};

// The mix of one monitor: per channel its contributions, and the channels' output records.
struct MonitorMix {
  int format = 0;
  int monitor = kNoMonitor;
  u32 channels = 0;
  std::vector<std::vector<MixNode>> nodes;
  std::vector<OutputChannel> outputs;
};

// One sum-input slot of a sum bank.
struct SumSlot {
  bool inUse = false;
  u8 bassKind = 0;  // 0 routing, 1 bass management
  u32 monitor = kNoMonitor;
  int source = 0;
  int output = 0;
  u32 function = 0;  // 1-based; 0 none
};

struct SumBank {
  u32 functions = 0;
  std::vector<SumSlot> slots;
};

// One band of a speaker in an EQ channel: its one or two biquad sections.
struct EqSection {
  u32 slotA = kNoSection;
  u32 slotB = kNoSection;
  u32 bandRow = 0;  // the band's "Eq Active" row in the monitor parameter set
  u8 bypass = 0;
  int band = -1;  // the band number the section was built for
};

// One EQ channel of the profile unit.
struct EqChannel {
  u8 free = 1;
  u32 monitor = kNoMonitor;
  u32 output = 0;  // the EQ channel's unit output number, 1-based
  int speakerOutput = 0;
  int speakerGroup = -1;  // -1: never assigned
  u32 speakerElement = 0;
  std::vector<EqSection> sections;  // in band order
};
