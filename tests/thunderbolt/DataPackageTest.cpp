// The driver's package: layout, build rules and the checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/inventory/DataPackage.h"
#include "platform/thunderbolt/fake/FakeThunderboltDriver.h"

namespace {

// One row: what goes into the builder (datagram, dataLength, port) and the header fields expected
// from it. Streams have no port, so their rows leave it 0.
struct SBuildCase {
  const char* name;
  bool datagram;
  std::size_t dataLength;
  u16 port;
  u16 channel;
  // Header and payload together: 16 bytes plus the data, at most 2048.
  u16 length;
  // For a datagram the port fills the upper 16 bits above a fixed low half: 10002 is 0x2712, which
  // gives 0x27120007. A stream has 0x0F whatever its data.
  u32 control;
  // The length in 32-bit words, rounded up: 21 bytes need 6 words, 16 bytes exactly 4.
  u32 wordCount;
};

class DataPackageBuild : public ::testing::TestWithParam<SBuildCase> {};

TEST_P(DataPackageBuild, FieldsFollowTheData) {
  const SBuildCase& c = GetParam();
  const std::string data =
      c.datagram && c.dataLength == 6 ? std::string("?edev\r") : std::string(c.dataLength, 'x');
  SDataPackage p;
  // Filled with a non-zero pattern first, so that a byte the builder forgets to write shows up in
  // the checks below.
  std::memset(p.bytes, 0xAB, sizeof p.bytes);
  const u32 taken = c.datagram ? BuildDatagramPackage(p, data.data(), static_cast<u32>(data.size()), c.port)
                               : BuildStreamPackage(p, data.data(), static_cast<u32>(data.size()));
  EXPECT_EQ(p.Channel(), c.channel);
  EXPECT_EQ(p.Length(), c.length);
  EXPECT_EQ(p.Control(), c.control);
  EXPECT_EQ(p.WordCount(), c.wordCount);
  // The builder reports how much payload it took, so a caller can tell that data was cut: of 2040
  // bytes it takes 2032 and leaves 8.
  EXPECT_EQ(taken, c.length - 16u);
  EXPECT_EQ(p.SendPosition(), 0);
  EXPECT_EQ(p.Ack(), 0);
  EXPECT_EQ(p.Checksum(), 0u) << "packages the program sends carry 0";
  // The driver reads the same fields back.
  const SFakePackage seen = SFakePackage::Decode(p.bytes);
  EXPECT_EQ(seen.payload, data.substr(0, 2032));
  // The rest of the slot must be zeroed, from byte 22 on for the six-byte request; a full package
  // leaves nothing to check.
  for (u32 i = 16 + taken; i < 2048; ++i) ASSERT_EQ(p.bytes[i], 0) << "byte " << i << " beyond the payload";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataPackageBuild,
    ::testing::Values(SBuildCase{"DiscoveryRequest", true, 6, 10002, 0xFFFF, 22, 0x27120007, 6},
                      SBuildCase{"LongDatagramIsCut", true, 2040, 10002, 0xFFFF, 2048, 0x27120007, 512},
                      SBuildCase{"EmptyDatagram", true, 0, 48879, 0xFFFF, 16, 0xBEEF0007, 4},
                      SBuildCase{"EmptyStream", false, 0, 0, 0, 16, 0x0F, 4},
                      SBuildCase{"StreamOfOneByte", false, 1, 0, 0, 17, 0x0F, 5},
                      SBuildCase{"StreamOfFiveBytes", false, 5, 0, 0, 21, 0x0F, 6},
                      SBuildCase{"FullStream", false, 2032, 0, 0, 2048, 0x0F, 512}),
    [](const auto& info) { return std::string(info.param.name); });

// The sum of all counted words, checksum included, is 0.
u32 WordSum(const SDataPackage& p) {
  // The sum wraps modulo 2^32, which lets one checksum word bring it to 0. The word count is used
  // unchecked, so pass only packages whose count stays within the 512 words of the slot.
  u32 sum = 0;
  for (u32 i = 0; i < p.WordCount(); ++i) sum += p.Get32(i * 4);
  return sum;
}

TEST(DataPackageChecksum, AcceptsOnlyTheRightSum) {
  const auto bytes = SFakePackage::Stream(3, 100, 99, "hello, unit").Encode();
  SDataPackage p;
  std::memcpy(p.bytes, bytes.data(), sizeof p.bytes);
  EXPECT_EQ(WordSum(p), 0u);
  EXPECT_EQ(ComputePackageChecksum(p), p.Checksum());
  EXPECT_TRUE(p.HasValidChecksum());

  p.SetChecksum(p.Checksum() + 1);
  EXPECT_FALSE(p.HasValidChecksum()) << "off by one";
  // Puts the right checksum back first, so that the flipped bit alone makes the next check fail.
  // Byte 20 is the fifth payload byte, after the 16 of the header.
  p.SetChecksum(p.Checksum() - 1);
  p.bytes[20] ^= 1;
  EXPECT_FALSE(p.HasValidChecksum()) << "a payload bit flipped";
}

TEST(DataPackageChecksum, WordCountMustCoverThePayloadAndStayInside) {
  SFakePackage f = SFakePackage::Stream(0, 0, 0, std::string(40, 'a'));
  // 40 payload bytes and the 16 of the header make 56 bytes, 14 words. So 13 leaves the last four
  // bytes uncounted, 4 covers the header alone, and 513 and above reach past the slot's 2048
  // bytes.
  for (const u32 words : {0u, 4u, 13u, 513u, 0xFFFFFFFFu}) {
    f.wordCount = words;
    const auto bytes = f.Encode();
    SDataPackage p;
    std::memcpy(p.bytes, bytes.data(), sizeof p.bytes);
    EXPECT_FALSE(p.HasValidChecksum()) << words << " words";
  }
  // The smallest count that covers this payload and the largest that fits the slot; a count above
  // what the payload needs is accepted.
  for (const u32 words : {14u, 512u}) {
    f.wordCount = words;
    const auto bytes = f.Encode();
    SDataPackage p;
    std::memcpy(p.bytes, bytes.data(), sizeof p.bytes);
    EXPECT_TRUE(p.HasValidChecksum()) << words << " words";
  }
}

TEST(DataPackageChecksum, ComputedOverTheCountedWordsOnly) {
  SDataPackage p;
  BuildStreamPackage(p, "abcd", 4);
  const u32 before = ComputePackageChecksum(p);
  p.bytes[100] = 0x55;  // beyond wordCount 5
  EXPECT_EQ(ComputePackageChecksum(p), before);
  p.SetChecksum(0x12345678);  // the checksum word itself counts as 0
  EXPECT_EQ(ComputePackageChecksum(p), before);
}

TEST(DataPackageFields, PayloadLengthStaysInTheSlot) {
  SDataPackage p;
  BuildStreamPackage(p, nullptr, 0);
  // Lengths below the 16 header bytes must give 0 rather than wrap around in the subtraction, and
  // lengths above 2048 must give no more than the 2032 bytes the slot can hold. The field is
  // written directly, since the builder would not produce such values.
  for (const auto& [length, payload] :
       {std::pair<u16, u32>{0, 0}, {15, 0}, {16, 0}, {17, 1}, {2048, 2032}, {0xFFFF, 2032}}) {
    p.Put16(2, length);
    EXPECT_EQ(p.PayloadLength(), payload) << "length " << length;
  }
}

}  // namespace
