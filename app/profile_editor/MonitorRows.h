#pragma once

// The monitor-processing rows of a set's speakers that the editor shows and writes: the filter
// bands (band 0 the low-pass, band 1 the high-pass of bass management) and the mix of a speaker
// into the set's subwoofers.

#include "KvTypes.h"

enum : u32 {
  MP_BAND_ON = 0x3022000,
  MP_BAND_TYPE = 0x3022008,
  MP_BAND_FREQUENCY = 0x3022010,
  MP_BAND_SLOPE = 0x3022028,
  MP_MIX_ON = 0x3022030,
  MP_MIX_LEVEL = 0x3022038,
  MP_MIX_PHASE = 0x3022040,
  MP_SET_BASS_ACTIVE = 0x3022050,
};

// The channel type of a subwoofer in a format's layout (a code's high byte).
inline constexpr int kSubwooferChannelType = 6;

// The key of a speaker's band, or of its mix into a subwoofer (band = the sub index).
constexpr u32 SpeakerKey(int set, int band, int row) {
  return static_cast<u32>(set) << 16 | static_cast<u32>(band) << 10 | static_cast<u32>(row);
}
