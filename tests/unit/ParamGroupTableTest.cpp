/*
 * Checks the parameter group table, where each group holds one row code for serial units and one
 * for network units. The decoders turn a code into a row count, and lookup by id returns the group
 * whose codes are decoded.
 */
#include "ParamGroupTable.h"

#include <gtest/gtest.h>

#include <set>

// The row totals size every unit's row array; a wrong code anywhere shifts all later row indexes.
TEST(ParamGroupTable, RowTotalsOfBothKinds) {
  EXPECT_EQ(std::size(ParamGroupTable), 208u);
  EXPECT_EQ(TotalSerialRows(), 188u);
  EXPECT_EQ(TotalNetworkRows(), 174441u);
  // Also evaluated while compiling, so a changed total stops the build before any test runs.
  static_assert(TotalNetworkRows() == 174441u);
}

TEST(ParamGroupTable, IdsAreUniqueAndSplitByKind) {
  std::set<u32> ids;
  int serial = 0, network = 0, both = 0;
  for (const SParamGroup& g : ParamGroupTable) {
    EXPECT_TRUE(ids.insert(g.id).second) << std::hex << g.id;
    bool s = SerialRowCount(g.serialCode) > 0, n = NetworkRowCount(g.networkCode) > 0;
    EXPECT_TRUE(s || n) << std::hex << g.id;
    serial += s;
    network += n;
    both += s && n;
  }
  // Shared groups count in both kinds: 54 + 190 - 36 gives the 208 table entries.
  EXPECT_EQ(serial, 54);
  EXPECT_EQ(network, 190);
  EXPECT_EQ(both, 36);
}

TEST(ParamGroupTable, DecodesRowCodes) {
  struct Case {
    u32 code, serialRows, networkRows;
  };
  // With 0x10000 set, the network count is the low 16 bits: 0x10002 gives 2 rows, plain 2 gives
  // 64. The serial count is 8 for both.
  const Case cases[] = {
      {0, 0, 0},          {1, 1, 1},       {2, 8, 64},      {3, 4, 32},      {4, 0, 0},
      {0x11000, 0, 4096}, {0x10001, 1, 1}, {0x10002, 8, 2}, {0x10000, 0, 0}, {0x18000, 0, 32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialRowCount(c.code), c.serialRows) << std::hex << c.code;
    EXPECT_EQ(NetworkRowCount(c.code), c.networkRows) << std::hex << c.code;
  }
}

TEST(ParamGroupTable, RowsOfSingleIds) {
  struct Case {
    u32 id, serialRows, networkRows;
  };
  const Case cases[] = {
      {0x10000, 4, 64},     {0x10018, 8, 0},    {0x180010, 0, 4096}, {0x80076, 0, 1},   {0x800e8, 0, 2},
      {0x210020, 0, 32768}, {0x1000068, 0, 22}, {0x100000, 4, 32},   {0x3000000, 1, 0},
  };
  for (const Case& c : cases) {
    const SParamGroup* g = FindParamGroup(c.id);
    ASSERT_NE(g, nullptr) << std::hex << c.id;
    EXPECT_EQ(SerialRowCount(g->serialCode), c.serialRows) << std::hex << c.id;
    EXPECT_EQ(NetworkRowCount(g->networkCode), c.networkRows) << std::hex << c.id;
  }
  // An unknown id yields null, so callers must test the result.
  EXPECT_EQ(FindParamGroup(0x12345), nullptr);
}
