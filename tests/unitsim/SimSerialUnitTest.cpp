// A simulated serial converter without a port: what it says and answers.

#include <gtest/gtest.h>

#include <vector>

#include "tools/unitsim/SimSerialUnit.h"

using namespace unitsim;
using Bytes = std::vector<std::uint8_t>;

TEST(SimSerialUnit, AnnouncesItselfAndAnswersRequests) {
  CSerialUnit u({});
  // Poll takes the time as an argument, so the 10 ms step below is simulated by adding to this one
  // reading, with no sleep.
  const auto now = std::chrono::steady_clock::now();
  u.Poll(now);
  EXPECT_EQ(u.TakeOutput(), (Bytes{0xF0, 0x7D, 0x01, 0x01, 0x02, 0x02, 0x23, 0x01, 0xF7}));
  u.Poll(now + std::chrono::milliseconds(10));
  EXPECT_TRUE(u.TakeOutput().empty()) << "once a second";

  const Bytes ack{0xF0, 0x7D, 0x06, 0xF7}, config{0xF0, 0x7D, 0x02, 0x00, 0xF7};
  u.OnBytes(ack.data(), ack.size());
  u.OnBytes(config.data(), config.size());
  const Bytes out = u.TakeOutput();
  // Both messages went in before this read, so the 34 bytes are all that the two drew together.
  // The 4 is the frame: F0, 7D, the command byte and the closing F7.
  ASSERT_EQ(out.size(), 4u + 5u + 25u);
  EXPECT_EQ((Bytes(out.begin(), out.begin() + 8)), (Bytes{0xF0, 0x7D, 0x03, 1, 2, 1, 1, 0}));
  EXPECT_EQ(u.Acknowledgements(), 1);

  const Bytes block{0xF0, 0x7D, 0x02, 0x01, 0xF7};
  u.OnBytes(block.data(), block.size());
  EXPECT_EQ(u.TakeOutput().size(), 4u + CSerialUnit::kBlockLength);
  const Bytes name{0xF0, 0x7D, 0x02, 0x02, 0xF7};
  u.OnBytes(name.data(), name.size());
  const Bytes text = u.TakeOutput();
  ASSERT_EQ(text.size(), 16u);
  EXPECT_EQ(text[3], 'C');
  // Holds the fourth byte of each 0x02 message in order of arrival; the 0x06 message is counted
  // apart.
  EXPECT_EQ(u.Requests(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(u.Unknown(), 0);
}

TEST(SimSerialUnit, KeepsWhatTheHostWrites) {
  CSerialUnit u({});
  // Mic gain of channel 0 (controller 4 of table 0 carries address 42).
  const Bytes cc{0xB0, 0x04, 0x30};
  u.OnBytes(cc.data(), cc.size());
  EXPECT_EQ(u.Block()[42 - CSerialUnit::kBlockBase], 0x30);
  // The text field is 12 bytes, 5 letters and 7 zeros, and Name() must drop the padding.
  Bytes name{0xF0, 0x7D, 0x08, 'B', 'o', 'o', 't', 'h', 0, 0, 0, 0, 0, 0, 0, 0xF7};
  u.OnBytes(name.data(), name.size());
  EXPECT_EQ(u.Name(), "Booth");
  u.TurnControl(1, 64, 2);
  // Channel 1 gives 0xB0 + 1 and controller 64 is 0x40. An exact match also shows that neither
  // write above was echoed.
  EXPECT_EQ(u.TakeOutput(), (Bytes{0xB1, 0x40, 0x02}));
  EXPECT_EQ(CSerialUnit::AddressOfController(0, 115), 5);
  EXPECT_EQ(CSerialUnit::AddressOfController(0, 20), -1);
}
