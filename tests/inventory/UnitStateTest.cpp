// The unit state shown for each combination of status flags.

#include "app/inventory/UnitState.h"

#include <gtest/gtest.h>

namespace {

// Pairs a flag word with the one state expected for it; every pair runs as its own test case, so
// one wrong state does not hide the others.
struct SFlagCase {
  u32 flags;
  int state;
};

class UnitStateFromFlagsTest : public testing::TestWithParam<SFlagCase> {};

// The flags are printed in hex so that a failure can be matched to its row below.
TEST_P(UnitStateFromFlagsTest, FirstMatchingRuleWins) {
  EXPECT_EQ(UnitStateFromFlags(GetParam().flags), GetParam().state) << std::hex << GetParam().flags;
}

// Rows with several bits pin the order of the rules: 0x11000 combines 0x1000 and 0x10000 and must
// give restarting, and 0x507 stays an init error despite 0x400. 0x10000 alone means no unit, but
// 0x10007 means not responding. 0xF contains 7 yet is not ready.
INSTANTIATE_TEST_SUITE_P(
    Flags, UnitStateFromFlagsTest,
    testing::Values(SFlagCase{0, USTATE_PORT_OPEN}, SFlagCase{0x10000, USTATE_NO_UNIT},
                    SFlagCase{0x10000007, USTATE_INVALID}, SFlagCase{0x10010000, USTATE_INVALID},
                    SFlagCase{0x1007, USTATE_RESTARTING}, SFlagCase{0x11000, USTATE_RESTARTING},
                    SFlagCase{0x10007, USTATE_NOT_RESPONDING}, SFlagCase{0x10100, USTATE_NOT_RESPONDING},
                    SFlagCase{0x107, USTATE_INIT_ERROR}, SFlagCase{0x201, USTATE_INIT_ERROR},
                    SFlagCase{0x507, USTATE_INIT_ERROR}, SFlagCase{7, USTATE_READY},
                    SFlagCase{0x407, USTATE_RECOVERY}, SFlagCase{0x400, USTATE_RECOVERY},
                    SFlagCase{3, USTATE_INITIALIZING}, SFlagCase{1, USTATE_INITIALIZING},
                    SFlagCase{0xF, USTATE_INITIALIZING}));

}  // namespace
