// The arithmetic of the monitor strip and section: how speaker sets and fold-downs share the
// strip's middle column, and which rows touch the resource summary.

#include <gtest/gtest.h>

#include "gui/monitor/MonStrip.h"
#include "gui/monitor/MonView.h"

TEST(MonGridLayout, SetsAndFoldDownsShareTheMiddleColumn) {
  struct Case {
    unsigned o, f;
    unsigned outputs, folds;
    bool sideBySide;
  };
  const Case cases[] = {
      {1, 0, 1, 0, false},    // one set: ten buttons of room
      {2, 3, 2, 3, false},    // single columns
      {1, 9, 1, 9, false},    // exactly ten
      {2, 7, 2, 7, false},    // exactly nine with more than one set
      {2, 8, 2, 4, false},    // r = (2 + 8 - 1) / 9 = 1: fold-downs in two columns
      {6, 6, 6, 3, false},    // r = 11 / 9 = 1
      {7, 5, 6, 3, false},    // odd f rounds up: outputs min(9 - 3, 7)
      {10, 10, 9, 10, true},  // r = 19 / 9 = 2: side by side
      {16, 20, 9, 12, true},  // at most 12 fold-downs per column
      {12, 0, 9, 0, false},   // r = 11 / 9 = 1 without fold-downs: the outputs fill the column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "o=" << c.o << " f=" << c.f);
    const SMonGridLayout l = MonGridLayout(c.o, c.f);
    EXPECT_EQ(l.outputsPerColumn, c.outputs);
    EXPECT_EQ(l.foldPerColumn, c.folds);
    EXPECT_EQ(l.sideBySide, c.sideBySide);
  }
}

TEST(MonResources, OnlyTheSixCounterRowsTouchTheSummary) {
  for (u32 id : {0x3020070u, 0x3020078u, 0x3020080u, 0x3020088u, 0x3020090u, 0x3020098u})
    EXPECT_TRUE(IsResourceRow(id)) << std::hex << id;
  for (u32 id : {0x3020068u, 0x3020074u, 0x3020079u, 0x30200A0u, 0x3020010u, 0x3021000u, 0x3020050u})
    EXPECT_FALSE(IsResourceRow(id)) << std::hex << id;
}
