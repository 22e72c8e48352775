// The converter strips' rules: quantising and clamping a written value, text rows, the Line-mode
// clip-level steps, the group-gain difference and the group menu's texts; the writes checked on a
// small parameter set and as the lines a real network unit receives.

#include "gui/editor/ConverterRules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/EditorTestSupport.h"
#include "guiunits/GuiUnits.h"
#include "shared/Conversions.h"

using edtest::FakeParams;

namespace {

SParamDesc Desc(float min, float max, float step, u32 type = VT_FLOAT) {
  SParamDesc d;
  d.valueType = type;
  d.min = d.softMin = min;
  d.max = d.softMax = max;
  d.step = step;
  return d;
}

}  // namespace

TEST(QuantiseValue, RoundsHalvesAwayFromZeroAndClampsToTheSoftRange) {
  struct Case {
    float min, max, step, in, out;
  };
  const Case cases[] = {
      {-10, 10, 0.1f, 0.25f, 0.3f},  {-10, 10, 0.1f, -0.25f, -0.3f},  {-10, 10, 0.1f, 0.24f, 0.2f},
      {-10, 10, 0.1f, 12.0f, 10.0f}, {-10, 10, 0.1f, -12.0f, -10.0f}, {0, 60, 0.5f, 33.3f, 33.5f},
      {0, 60, 0.5f, 33.2f, 33.0f},   {0, 60, 0, 33.37f, 33.37f},      {9, 30, 0.1f, NAN, 9.0f},
      {9, 30, 0.1f, INFINITY, 9.0f}, {0, 1, 1, 0.5f, 1.0f},           {0, 1, 1, 0.49f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " step " << c.step);
    EXPECT_NEAR(QuantiseValue(Desc(c.min, c.max, c.step), c.in), c.out, 1e-5);
  }
  // The soft range, not the hard one, bounds the write.
  SParamDesc d = Desc(0, 60, 0.5f);
  d.softMin = 10;
  d.softMax = 40;
  EXPECT_EQ(QuantiseValue(d, 50), 40);
  EXPECT_EQ(QuantiseValue(d, 2), 10);
}

TEST(QuantiseAndSet, WritesTheQuantisedValueOrTheTextAndNothingWithoutADescriptor) {
  FakeParams p;
  const u32 gain = p.Add(0x10010, 0, 0, 60);
  p.rows[gain].desc.step = 0.5f;
  p.rows[gain].desc.softMax = 60;
  const u32 name = p.Add(0x100010, 0, 0, 0, L"In 1");
  p.rows[name].desc.valueType = VT_STRING;

  float sent = -1;
  EXPECT_TRUE(QuantiseAndSet(&p, gain, 33.3f, nullptr, &sent));
  EXPECT_EQ(sent, 33.5f);
  EXPECT_EQ(p.rows[gain].value, 33.5f);
  EXPECT_TRUE(QuantiseAndSet(&p, gain, 99, nullptr, &sent));
  EXPECT_EQ(p.rows[gain].value, 60);

  EXPECT_FALSE(QuantiseAndSet(&p, p.GetParamCount(), 1, nullptr, &sent)) << "missing row: nothing";
  EXPECT_FALSE(QuantiseAndSet(nullptr, gain, 1));
}

TEST(ClipSteps, NineToThirtyDbu) {
  SParamDesc line = Desc(9, 30, 0.1f);
  CClipSteps steps(line);
  ASSERT_EQ(steps.Count(), 8u);
  EXPECT_EQ(steps.Title(0), "30 dBu");
  EXPECT_EQ(steps.Title(2), "24 dBu");
  EXPECT_EQ(steps.Title(7), "9 dBu");
  EXPECT_EQ(steps.StepOfButton(0), 7u);
  EXPECT_EQ(steps.ButtonOfStep(3), 4u);

  struct Case {
    float value;
    unsigned step;
    float fine, edit;
  };
  // A level outside the range counts as its nearest end (what the value edit shows); one that does
  // not read has no step.
  const Case cases[] = {{18.0f, 3, 0, 18.0f},    {16.5f, 3, -1.5f, 16.5f},
                        {19.4f, 3, 1.4f, 19.4f}, {9.0f, 0, 0, 9.0f},
                        {30.0f, 7, 0, 30.0f},    {27.1f, 6, 0.1f, 27.1f},
                        {0.0f, 0, 0, 9.0f},      {-20.0f, 0, 0, 9.0f},
                        {33.3f, 7, 0, 30.0f},    {NAN, CClipSteps::kNoStep, 0, 9.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const CClipSteps::SSplit s = steps.Split(c.value);
    EXPECT_EQ(s.step, c.step);
    EXPECT_NEAR(s.fine, c.fine, 1e-5);
    EXPECT_NEAR(s.fine + s.base, c.edit, 1e-5);
  }

  float lo = 0, hi = 0;
  steps.FaderRange(0, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1.5f);
  steps.FaderRange(7, &lo, &hi);
  EXPECT_EQ(lo, -1.5f);
  EXPECT_EQ(hi, 0);
  steps.FaderRange(3, &lo, &hi);
  EXPECT_EQ(lo, -1.5f);
  EXPECT_EQ(hi, 1.5f);

  // Pressing 24 dBu at 16.5 (step 3) moves up two steps keeping the fine part.
  float v = 0;
  ASSERT_TRUE(steps.PressValue(2, 3, 16.5f, &v));
  EXPECT_FLOAT_EQ(v, 22.5f);
  EXPECT_FALSE(steps.PressValue(4, 3, 16.5f, &v)) << "the lit button writes nothing";
  EXPECT_FALSE(steps.PressValue(2, CClipSteps::kNoStep, 16.5f, &v)) << "no step known yet";
  EXPECT_FALSE(steps.PressValue(8, 3, 16.5f, &v));
  // A level below the range, shown as 9 dBu: 18 dBu is three steps up from 9.
  ASSERT_TRUE(steps.PressValue(4, 0, 0.0f, &v));
  EXPECT_FLOAT_EQ(v, 18.0f);

  // The fine fader in step 3: its value plus the step's base, short of the next step's edge.
  EXPECT_FLOAT_EQ(steps.FaderValue(0, 3, 0.1f), 18.0f);
  EXPECT_FLOAT_EQ(steps.FaderValue(-1.5f, 3, 0.1f), 16.5f);
  EXPECT_FLOAT_EQ(steps.FaderValue(1.5f, 3, 0.1f), 19.4f);
}

TEST(GroupGain, DifferenceToTheChannelsOwnGain) {
  const SParamDesc mic = Desc(0, 60, 0.5f);
  EXPECT_FLOAT_EQ(GroupGainDelta(mic, 33, 30), 3.0f);
  EXPECT_FLOAT_EQ(GroupGainDelta(mic, 33.2f, 30), 3.0f);
  EXPECT_FLOAT_EQ(GroupGainDelta(mic, 70, 58), 2.0f) << "clamped before the difference";
  EXPECT_FLOAT_EQ(GroupGainDelta(mic, 20, 30), -10.0f);
}

TEST(GroupMenuText, DashForNoGroupAndGNumbers) {
  COptionMenu menu(CRect(0, 0, 26, 20), nullptr, 0);
  for (int i = 0; i <= 32; ++i) menu.addEntry(std::to_string(i).c_str());
  char text[CConversions::kTextBufferSize] = {};
  ASSERT_TRUE(GroupMenuText(0, text, &menu));
  EXPECT_STREQ(text, "-");
  ASSERT_TRUE(GroupMenuText(1, text, &menu));
  EXPECT_STREQ(text, "G1");
  ASSERT_TRUE(GroupMenuText(32.7f, text, &menu));
  EXPECT_STREQ(text, "G32");
  EXPECT_FALSE(GroupMenuText(33, text, &menu));
  EXPECT_FALSE(GroupMenuText(-1, text, &menu));
  EXPECT_FALSE(GroupMenuText(NAN, text, &menu));
}

TEST(RowApplies, ByTheUnitsAnswer) {
  FakeParams p;
  const u32 row = p.Add(0x10020, 0, 0, 1);
  const struct {
    tKvResult answer;
    bool applies;
  } cases[] = {{KV_OK, true},        {KV_UNCHANGED, true}, {KV_SOFT_LIMIT, true}, {KV_NOT_APPLICABLE, false},
               {KV_INACTIVE, false}, {KV_BAD_ARG, false},  {KV_NOT_FOUND, false}, {KV_READ_ONLY, true}};
  for (const auto& c : cases) {
    p.checks[{row, 1}] = c.answer;
    EXPECT_EQ(RowApplies(&p, row, 1), c.applies) << c.answer;
  }
  EXPECT_FALSE(RowApplies(&p, p.GetParamCount(), 0));
}

TEST(QuantiseAndSetOnARealUnit, TheClipLevelLeavesQuantisedAndClamped) {
  guiunits::CNetUnit unit(L"Mesko", 5);
  IKvParams* params = unit.Params();
  const u32 row = unit.Row(0x10048);
  ASSERT_LT(row, params->GetParamCount());
  SParamDesc desc;
  ASSERT_EQ(params->GetParamDesc(row, &desc), KV_OK);
  ASSERT_GT(desc.step, 0);
  // The clip level applies in Line mode.
  ASSERT_TRUE(QuantiseAndSet(params, unit.Row(0x10008), 0));
  ASSERT_EQ(unit.Value(0x10008), 0);
  ASSERT_EQ(params->CheckValue(row, 22.5f, 0), KV_OK);

  for (float typed : {22.46f, desc.softMax + 5, desc.softMin - 5}) {
    SCOPED_TRACE(typed);
    const float expected = QuantiseValue(desc, typed);
    if (unit.Value(0x10048) == expected) continue;  // an unchanged value is not sent
    unit.ClearSent();
    float sent = 0;
    ASSERT_TRUE(QuantiseAndSet(params, row, typed, nullptr, &sent));
    EXPECT_EQ(sent, expected);
    const std::vector<std::string> lines = unit.SentLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(unit.Value(0x10048), expected, 1e-4) << lines[0];
  }
}
