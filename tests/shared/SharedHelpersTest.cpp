#include <gtest/gtest.h>

#include <string>

#include "shared/ParseInstalledVersion.h"
#include "shared/UnpackColour.h"

TEST(UnpackColour, UnpacksAndScales) {
  struct Case {
    int packed, scale;
    unsigned char r, g, b;
  } cases[] = {
      {0xFF8000, -1, 0xFF, 0x80, 0x00},
      {0x123456, 0, 0x12, 0x34, 0x56},                        // zero scale bytes leave components alone
      {0x408020, 0x00FF80, 0x7F, 0x80, 0x20},                 // red by its own byte (bits 0..7): 64/128*255
      {0x408020, 0x800000, 0x40, 0x80, 0x3F},                 // blue scaled by bits 16..23: 32/128*255
      {0xFF0000, 0x000080, 0xFF, 0x00, 0x00},                 // above its scale byte: saturates
      {static_cast<int>(0xFFABCDEFu), -1, 0xAB, 0xCD, 0xEF},  // top byte ignored
  };
  for (const Case& c : cases) {
    unsigned char out[4] = {1, 2, 3, 4};
    UnpackColour(out, c.packed, c.scale);
    SCOPED_TRACE(testing::Message() << std::hex << c.packed << " scale " << c.scale);
    EXPECT_EQ(out[0], c.r);
    EXPECT_EQ(out[1], c.g);
    EXPECT_EQ(out[2], c.b);
    EXPECT_EQ(out[3], 0xFF);
  }
}

TEST(UnpackColour, FullScaleKeepsEveryComponent) {
  for (int v = 0; v < 256; ++v) {
    unsigned char out[4];
    UnpackColour(out, (v << 16) | (v << 8) | v, -1);
    ASSERT_EQ(out[0], v);
    ASSERT_EQ(out[2], v);
  }
}

TEST(ParseInstalledVersion, ReadsTheItemsVersion) {
  struct Case {
    const wchar_t* text;
    const wchar_t* item;
    u32 expected;
  } cases[] = {
      {L"x, cpufw: 2.3.1.5", L"cpufw", 2030105},
      {L"cpufw: 2.3.1.5, recovery: 1.1.0.1", L"recovery", 1010001},
      {L"cpufw: 1.0.0.0, cpufw: 2.0.0.0", L"cpufw", 1000000},  // the first occurrence counts
      {L"cpufw:2.3.1.5", L"cpufw", 2030105},                   // blanks after the colon are optional
      {L"cpufw:  2. 3.1.5", L"cpufw", 2030105},                // a field may start with blanks
      {L"cpufw: 2.3", L"cpufw", 2030000},                      // missing fields count as 0
      {L"cpufw: 2.x.1.5", L"cpufw", 2000000},                  // so does everything after a bad one
      {L"cpufw: -1.2.3.4", L"cpufw", 0},
      {L"cpufw 2.3.1.5", L"cpufw", 0},  // no colon: nothing is read
      {L"cpufw", L"cpufw", 0},
      {L"xcpufw: 1.2.3.4", L"cpufw", 1020304},
      {L"aaab: 1.0.0.0", L"aab", 1000000},  // an item that overlaps itself
      {L"CPUFW: 2.3.1.5", L"cpufw", 0},
      {L"fpga: 2.3.1.5", L"cpufw", 0},
      {L"cpufw: 5000.0.0.0", L"cpufw", 705032704},  // unsigned 32-bit arithmetic
      {L"cpufw: 99999999999999999999.0.0.1", L"cpufw", 4294967295u * 1000000u + 1u},
      {L"", L"cpufw", 0},
      {L"cpufw: 2.3.1.5", L"", 0},
  };
  for (const Case& c : cases) {
    const std::wstring text = c.text;
    EXPECT_EQ(ParseInstalledVersion(&text, c.item), c.expected) << c.text << " / " << c.item;
  }
  EXPECT_EQ(ParseInstalledVersion(nullptr, L"cpufw"), 0u);
}
