// The colour forms of a key assignment: the 0xAABBGGRR word and the 0xRRGGBB number of profile
// files and of the desktop controller's LEDs, each way.

#include "IKvGulmoConfig.h"

#include <gtest/gtest.h>

namespace {

struct SColourCase {
  u32 word;  // 0xAABBGGRR
  u32 rgb;   // 0xRRGGBB
};

constexpr SColourCase kColours[] = {
    {0xFFC86400u, 0x0064C8u},  // a blue
    {0xFF0000AFu, 0xAF0000u},  // the mute red
    {0xFFFF0000u, 0x0000FFu},  // pure blue
    {0xFF4B4B4Bu, 0x4B4B4Bu},  // grey reads the same both ways
    {0xFF123456u, 0x563412u}, {0xFF000000u, 0x000000u}, {0xFFFFFFFFu, 0xFFFFFFu},
};

TEST(KeyColour, ConvertsEachWay) {
  for (const SColourCase& c : kColours) {
    EXPECT_EQ(KeyColourToRgb(c.word), c.rgb) << std::hex << c.word;
    EXPECT_EQ(KeyColourFromRgb(c.rgb), c.word) << std::hex << c.rgb;
  }
}

TEST(KeyColour, DropsAlphaAndIgnoresBitsAboveTheColour) {
  EXPECT_EQ(KeyColourToRgb(0x00C86400u), 0x0064C8u);
  EXPECT_EQ(KeyColourFromRgb(0xAB0064C8u), 0xFFC86400u);
  // An unassigned key's "no colour" word reads as white.
  EXPECT_EQ(KeyColourToRgb(SKeyAssign{}.onColour), 0xFFFFFFu);
}

}  // namespace
