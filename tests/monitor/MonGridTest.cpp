// The arithmetic of the monitor strip and section: how speaker sets and fold-downs share the
// strip's middle column, and which rows touch the resource summary.

#include <gtest/gtest.h>

#include "gui/monitor/MonStrip.h"
#include "gui/monitor/MonView.h"
#include "gui/monitor/SpkEq.h"

#include <cmath>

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

TEST(SpkEqTables, BandColoursRunRoundTheHueWheel) {
  struct Case {
    unsigned band;
    uint8_t r, g, b;
  };
  const Case cases[] = {{0, 255, 0, 0},   {1, 255, 85, 0},   {4, 170, 255, 0}, {6, 0, 255, 0},
                        {9, 0, 255, 255}, {14, 170, 0, 255}, {17, 255, 0, 85}};
  for (const Case& c : cases) {
    const CColor colour = CSpkEq::BandColour(c.band);
    EXPECT_EQ(colour, CColor(c.r, c.g, c.b, 255)) << c.band;
  }
}

TEST(SpkEqTables, SampleRateCodes) {
  const std::pair<float, int> cases[] = {{0, 44100},     {1, 48000},  {2, 88200},  {3, 96000},  {4, 176400},
                                         {4.9f, 176400}, {5, 192000}, {6, 44100},  {7, 44100},  {8, 352800},
                                         {9, 384000},    {10, 44100}, {-1, 44100}, {NAN, 44100}};
  for (const auto& [code, rate] : cases) EXPECT_EQ(CSpkEq::SampleRateFromCode(code), rate) << code;
}

TEST(SpkEqTables, APaneWithoutUnitDesignsAt48k) {
  const auto pane = owned(new CSpkEq(nullptr, nullptr, nullptr));
  EXPECT_EQ(pane->GetSampleRate(), 48000);
  EXPECT_FALSE(pane->Build(CPoint(0, 0), 1)) << "no models";
  const double section[7] = {1, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(pane->EvalResponse(section, 1), nullptr) << "no plot";
}
