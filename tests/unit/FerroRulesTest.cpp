// The older converter's value rules: combined rows, checks across parameters, limits that
// follow the sample rate, channel linking and read adjustments.

#include "FerroTestSupport.h"

#include <gtest/gtest.h>

using namespace ferro_test;
using Wire = std::vector<Bytes>;

TEST(FerroRules, AdInputWithPhantomPower) {
  struct Case {
    float adSource;  // the pair's AD-DD Source before
    float phantom;   // Phantom Power stored for the pair
    float input;     // written to AD Input (Line 0, Mic 1)
    bool sendAlways;
    tKvResult result;
    Wire wire;  // AD-DD Source of pair 0 is controller 103 (0x67)
  } cases[] = {
      {0, 1, 1, false, KV_OK, {{0xB0, 0x67, 0x02}}},             // Mic with +48 V
      {0, 0, 1, false, KV_OK, {{0xB0, 0x67, 0x01}}},             // Mic
      {2, 1, 0, false, KV_OK, {{0xB0, 0x67, 0x00}}},             // back to Line
      {3, 0, 1, false, KV_NOT_APPLICABLE, {}},                   // a digital source: not applicable
      {3, 1, 0, true, KV_NOT_APPLICABLE, {{0xB0, 0x67, 0x03}}},  // sent anyway: the source stays
  };
  for (const Case& c : cases) {
    Unit unit(VariantOne());
    if (c.phantom != 0) {
      ASSERT_EQ(unit.Set(0x10000, 0, 1.0f), KV_OK);
      ASSERT_EQ(unit.Set(0x10020, 0, c.phantom), KV_OK);
    }
    ASSERT_TRUE(Accepted(unit.Set(0x10000, 0, c.adSource)));
    unit.session.Clear();
    EXPECT_EQ(unit.Set(0x10008, 0, c.input, c.sendAlways), c.result) << c.adSource << " " << c.phantom;
    EXPECT_EQ(unit.session.Wire(), c.wire) << c.adSource << " " << c.phantom;
  }
}

TEST(FerroRules, PhantomPowerSwitchesTheMicSource) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.Set(0x10000, 1, 1.0f), KV_OK);  // pair 1: Mic
  unit.session.Clear();
  EXPECT_EQ(unit.Set(0x10020, 1, 1.0f), KV_OK);
  EXPECT_EQ(unit.session.Wire(), (Wire{{0xB0, 0x68, 0x02}}));
  EXPECT_FLOAT_EQ(unit.Value(0x10000, 1), 2.0f);
  unit.session.Clear();
  EXPECT_EQ(unit.Set(0x10020, 1, 0.0f), KV_OK);
  EXPECT_EQ(unit.session.Wire(), (Wire{{0xB0, 0x68, 0x01}}));
  // On a line input phantom power does not apply.
  unit.session.Clear();
  EXPECT_EQ(unit.Set(0x10020, 0, 1.0f), KV_NOT_APPLICABLE);
  EXPECT_TRUE(unit.session.sent.empty());
}

TEST(FerroRules, UnitReportOfTheAdSourceReachesAllThreeRows) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.Cc(0xB0, 0x67, 2), KV_OK);  // pair 0: Mic +48 V
  EXPECT_FLOAT_EQ(unit.Value(0x10000, 0), 2.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10008, 0), 1.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10020, 0), 1.0f);
  ASSERT_EQ(unit.Cc(0xB0, 0x67, 1), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10008, 0), 1.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10020, 0), 0.0f);
  ASSERT_EQ(unit.Cc(0xB0, 0x67, 3), KV_OK);  // AES/EBU: the mic rows keep what they had
  EXPECT_FLOAT_EQ(unit.Value(0x10000, 0), 3.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10008, 0), 1.0f);
  ASSERT_EQ(unit.Cc(0xB0, 0x67, 0), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10008, 0), 0.0f);
}

TEST(FerroRules, ChecksThatDependOnTheAdSource) {
  struct Case {
    Config config;
    float adSource;
    u32 id;
    u32 key;
    float value;
    tKvResult result;
  } cases[] = {
      {VariantOne(), 0, 0x10010, 0, 10.0f, KV_NOT_APPLICABLE},  // mic gain on line
      {VariantOne(), 1, 0x10010, 1, 10.0f, KV_OK},
      {VariantOne(), 2, 0x10010, 0, 80.0f, KV_OUT_OF_RANGE},  // range before applicability
      {VariantOne(), 0, 0x10018, 0, 10.0f, KV_OK},            // delay on line, variant 1
      {VariantThree(), 0, 0x10018, 0, 10.0f, KV_NOT_APPLICABLE},
      {VariantOne(), 0, 0x10030, 1, 1.0f, KV_OK},  // low cut on line, variant 1
      {VariantThree(), 0, 0x10030, 1, 1.0f, KV_NOT_APPLICABLE},
      {VariantOne(), 3, 0x10030, 0, 1.0f, KV_NOT_APPLICABLE},
      {VariantOne(), 3, 0x10008, 0, 0.0f, KV_NOT_APPLICABLE},
      {VariantOne(), 3, 0x10058, 1, 0.0f, KV_NOT_APPLICABLE},
      {VariantOne(), 1, 0x10060, 1, 0.0f, KV_NOT_APPLICABLE},  // carrier of an analogue input
      {VariantOne(), 3, 0x10060, 1, 0.0f, KV_OK},
  };
  for (const Case& c : cases) {
    Unit unit(c.config);
    ASSERT_TRUE(Accepted(unit.Set(0x10000, 0, c.adSource)));
    EXPECT_EQ(unit.Check(c.id, c.key, c.value), c.result) << std::hex << c.id << " source " << c.adSource;
  }
}

TEST(FerroRules, MicGainOnALineInputIsStoredNotSent) {
  Unit unit(VariantOne());
  unit.session.Clear();
  EXPECT_EQ(unit.Set(0x10010, 0, 20.0f), KV_NOT_APPLICABLE);
  EXPECT_TRUE(unit.session.sent.empty());
  EXPECT_FLOAT_EQ(unit.Value(0x10010, 0), 20.0f);
  EXPECT_EQ(unit.Set(0x10010, 0, 21.0f, true), KV_NOT_APPLICABLE);
  EXPECT_EQ(unit.session.Wire(), (Wire{{0xB0, 0x04, 0x27}, {0xB0, 0x24, 0x00}}));
  // Switching the pair to Mic sends the stored gains along with the source.
  unit.session.Clear();
  ASSERT_EQ(unit.Set(0x10000, 0, 1.0f), KV_OK);
  EXPECT_EQ(unit.session.Wire(), (Wire{{0xB0, 0x67, 0x01},
                                       {0xB0, 0x04, 0x27},
                                       {0xB0, 0x24, 0x00},
                                       {0xB0, 0x05, 0x00},
                                       {0xB0, 0x25, 0x00},
                                       {0xB0, 0x0C, 0x00},
                                       {0xB0, 0x2C, 0x00},
                                       {0xB0, 0x0D, 0x00},
                                       {0xB0, 0x2D, 0x00},
                                       {0xB0, 0x48, 0x00},
                                       {0xB0, 0x49, 0x00}}));
}

TEST(FerroRules, SampleRateAdaptionHoldsTheRate) {
  Unit unit(VariantThree());
  ASSERT_EQ(unit.Set(0x80028, 0, 5.0f), KV_OK);  // follow the PHD input
  unit.session.Clear();
  unit.store.Clear();
  EXPECT_EQ(unit.Set(0x80000, 0, 3.0f), KV_CONFLICT);
  EXPECT_TRUE(unit.session.sent.empty());
  // The row was stored, and observers are asked to read it again.
  bool reread = false;
  for (const Event& e : unit.store.For(unit.Row(0x80000))) reread |= e.event == 2;
  EXPECT_TRUE(reread);
  ASSERT_EQ(unit.Set(0x80028, 0, 0.0f), KV_OK);
  unit.session.Clear();
  EXPECT_EQ(unit.Set(0x80000, 0, 5.0f), KV_OK);
  EXPECT_FALSE(unit.session.sent.empty());
}

TEST(FerroRules, DsdLimitsMicGainAndDelay) {
  Unit unit(VariantThree());
  ASSERT_EQ(unit.Set(0x10000, 0, 1.0f), KV_OK);
  ASSERT_EQ(unit.Set(0x10010, 0, 40.0f), KV_OK);
  ASSERT_EQ(unit.Set(0x10018, 0, 30.0f), KV_OK);
  unit.store.Clear();
  ASSERT_EQ(unit.Set(0x80000, 0, 6.0f), KV_OK);  // DSD 64 fs

  for (u32 ch = 0; ch < 8; ++ch) {
    const SParamDesc mic = unit.Desc(0x10010, ch);
    EXPECT_FLOAT_EQ(mic.softMax, 27.0f);
    EXPECT_FLOAT_EQ(mic.step, 3.0f);
    EXPECT_FLOAT_EQ(unit.Desc(0x10018, ch).softMax, 0.0f);
    ASSERT_EQ(unit.store.For(unit.Row(0x10010, ch)).size(), 1u);
    EXPECT_EQ(unit.store.For(unit.Row(0x10010, ch))[0].event, 1);
    EXPECT_EQ(unit.store.For(unit.Row(0x10018, ch))[0].event, 1);
  }
  // Observers get the values as they now read.
  EXPECT_FLOAT_EQ(unit.store.For(unit.Row(0x10010, 0))[0].value, 27.0f);
  EXPECT_FLOAT_EQ(unit.store.For(unit.Row(0x10010, 1))[0].value, -18.0f);
  EXPECT_FLOAT_EQ(unit.store.For(unit.Row(0x10018, 0))[0].value, 0.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10010, 0), 27.0f);
  EXPECT_EQ(unit.Set(0x10010, 0, 30.0f), KV_SOFT_LIMIT);
  EXPECT_EQ(unit.Set(0x10010, 0, 10.0f), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10010, 0), 9.0f);  // read in steps of 3 dB from -18

  struct Step {
    float rate;
    float micSoftMax, micStep, delaySoftMax;
  } steps[] = {{8, 52, 0.5f, 0}, {4, 72, 0.5f, 50}, {3, 72, 0.5f, 100}, {7, 27, 3, 0}};
  for (const Step& s : steps) {
    ASSERT_EQ(unit.Set(0x80000, 0, s.rate), KV_OK) << s.rate;
    EXPECT_FLOAT_EQ(unit.Desc(0x10010, 5).softMax, s.micSoftMax) << s.rate;
    EXPECT_FLOAT_EQ(unit.Desc(0x10010, 5).step, s.micStep) << s.rate;
    EXPECT_FLOAT_EQ(unit.Desc(0x10018, 5).softMax, s.delaySoftMax) << s.rate;
  }

  // AD/DD cards of variant 20 keep the full delay at any rate.
  Unit twenty({{3, 0, 0, 0}, {Card(F::kCardAddd1, 20), Card(F::kCardDac1, 0, 3, 32)}});
  ASSERT_EQ(twenty.Set(0x80000, 0, 6.0f), KV_OK);
  EXPECT_FLOAT_EQ(twenty.Desc(0x10018, 0).softMax, 100.0f);
  EXPECT_FLOAT_EQ(twenty.Desc(0x10018, 7).softMax, 100.0f);  // no second card: the first's variant
}

TEST(FerroRules, MadiRowsFollowTheRate) {
  Unit unit(VariantThree());
  EXPECT_EQ(unit.Check(0x80038, 0, 1.0f), KV_CONFLICT);  // High at 48 kHz
  ASSERT_EQ(unit.Set(0x80000, 0, 3.0f), KV_OK);
  ASSERT_EQ(unit.Set(0x80038, 0, 1.0f), KV_OK);
  struct Case {
    float rate;
    float frameRate;
  } reads[] = {{0, 0}, {1, 0}, {6, 0}, {3, 1}, {5, 1}, {7, 1}};
  for (const Case& c : reads) {
    ASSERT_TRUE(Accepted(unit.Set(0x80000, 0, c.rate)));
    EXPECT_FLOAT_EQ(unit.Value(0x80038), c.frameRate) << c.rate;
  }
  ASSERT_TRUE(Accepted(unit.Set(0x80000, 0, 6.0f)));
  EXPECT_EQ(unit.Check(0x80040, 0, 0.0f), KV_CONFLICT);  // Normal frames at DSD
  EXPECT_EQ(unit.Check(0x80040, 0, 1.0f), KV_OK);

  struct Limit {
    float rate, usage, softMax;
  } limits[] = {{1, 0, 55}, {1, 1, 63}, {3, 0, 27}, {3, 1, 31}, {5, 1, 15}, {6, 0, 23}, {7, 1, 0}, {9, 0, 6}};
  for (const Limit& l : limits) {
    ASSERT_TRUE(Accepted(unit.Set(0x80040, 0, l.usage)));
    ASSERT_TRUE(Accepted(unit.Set(0x80000, 0, l.rate)));
    EXPECT_FLOAT_EQ(unit.Desc(0x80048).softMax, l.softMax) << l.rate << " " << l.usage;
  }
  ASSERT_TRUE(Accepted(unit.Set(0x80000, 0, 1.0f)));
  ASSERT_TRUE(Accepted(unit.Set(0x80040, 0, 0.0f)));
  EXPECT_EQ(unit.Check(0x80048, 0, 56.0f), KV_SOFT_LIMIT);
  EXPECT_EQ(unit.Check(0x80048, 0, 55.0f), KV_OK);
}

TEST(FerroRules, ChannelLinkWritesThePartner) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.Set(0x10000, 0, 1.0f), KV_OK);
  ASSERT_EQ(unit.Set(0x100000, 0, 1.0f), KV_OK);  // pair 0 linked
  unit.session.Clear();
  unit.store.Clear();
  EXPECT_EQ(unit.Set(0x10010, 0, 10.0f), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10010, 1), 10.0f);
  EXPECT_EQ(unit.session.Wire(),
            (Wire{{0xB0, 0x05, 0x1C}, {0xB0, 0x25, 0x00}, {0xB0, 0x04, 0x1C}, {0xB0, 0x24, 0x00}}));
  const auto partner = unit.store.For(unit.Row(0x10010, 1));
  ASSERT_EQ(partner.size(), 1u);
  EXPECT_EQ(partner[0].event, 0);
  EXPECT_FLOAT_EQ(partner[0].value, 10.0f);
  // An odd channel takes its even partner along; an unlinked pair does not.
  EXPECT_EQ(unit.Set(0x10038, 1, 1.0f), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10038, 0), 1.0f);
  EXPECT_EQ(unit.Set(0x10028, 0, 1.0f), KV_OK);  // Phase Inversion does not link
  EXPECT_FLOAT_EQ(unit.Value(0x10028, 1), 0.0f);
  ASSERT_EQ(unit.Set(0x10000, 1, 1.0f), KV_OK);
  EXPECT_EQ(unit.Set(0x10010, 2, 5.0f), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10010, 3), -18.0f);

  // DA Mute follows the DA link row.
  Unit da(VariantThree());
  ASSERT_EQ(da.Set(0x100008, 2, 1.0f), KV_OK);
  EXPECT_EQ(da.Set(0x20010, 4, 1.0f), KV_OK);
  EXPECT_FLOAT_EQ(da.Value(0x20010, 5), 1.0f);
  EXPECT_FLOAT_EQ(da.Value(0x20010, 3), 0.0f);
}

TEST(FerroRules, SyncInputSplitsOverThreeDeviceValues) {
  struct Case {
    float value;
    tKvResult result;
    Wire wire;  // Dig In Sync 0x64, Sync Input 0x62, Video Sync 0x63
  } cases[] = {
      {2, KV_OK, {{0xB0, 0x62, 0x02}}},
      {5, KV_OK, {{0xB0, 0x64, 0x02}, {0xB0, 0x62, 0x04}}},  // S/PDIF
      {4, KV_OK, {{0xB0, 0x64, 0x01}, {0xB0, 0x62, 0x04}}},  // AES/EBU
      {14, KV_OK, {{0xB0, 0x62, 0x05}, {0xB0, 0x63, 0x01}}},
      {6, KV_LIST_UNAVAILABLE, {}},  // no optical card
      {3, KV_LIST_UNAVAILABLE, {}},  // no Pro Tools card: no super clock
      {16, KV_LIST_UNAVAILABLE, {}},
  };
  for (const Case& c : cases) {
    Unit unit(VariantOne());
    unit.session.Clear();
    EXPECT_EQ(unit.Set(0x80008, 0, c.value), c.result) << c.value;
    EXPECT_EQ(unit.session.Wire(), c.wire) << c.value;
  }
}

TEST(FerroRules, SyncInputCombinesWhatTheUnitReports) {
  Unit unit(VariantOne());
  unit.Data(Unit::RawBlock({{27, 4}, {209, 2}, {28, 1}}));  // digital input, S/PDIF
  EXPECT_FLOAT_EQ(unit.Value(0x80008), 5.0f);
  unit.Cc(0xB0, 0x64, 1);  // now AES/EBU
  EXPECT_FLOAT_EQ(unit.Value(0x80008), 4.0f);
  unit.Cc(0xB0, 0x63, 2);  // a video rate changes nothing while the digital input is chosen
  EXPECT_FLOAT_EQ(unit.Value(0x80008), 4.0f);
  unit.Cc(0xB0, 0x62, 5);  // video
  EXPECT_FLOAT_EQ(unit.Value(0x80008), 15.0f);
  unit.Cc(0xB0, 0x62, 2);  // word clock
  EXPECT_FLOAT_EQ(unit.Value(0x80008), 2.0f);
}

TEST(FerroRules, SampleRateSplitsByVariantAndClock) {
  struct Case {
    Config config;
    float sync;  // public Sync Input
    float rate;
    tKvResult result;
    Wire wire;  // Audio Mode 0x78, Sample Rate 0x61, Sample Rate Mode 0x77
  } cases[] = {
      {VariantOne(), 0, 3, KV_OK, {{0xB0, 0x78, 0x00}, {0xB0, 0x61, 0x03}}},
      // On an external clock variants 1 and 2 take the multiple of the incoming rate.
      {VariantOne(), 1, 3, KV_OK, {{0xB0, 0x78, 0x00}, {0xB0, 0x77, 0x01}}},
      {VariantOne(), 1, 2, KV_CONFLICT, {}},  // 88.2 kHz against an incoming 48 kHz
      {VariantThree(), 0, 6, KV_OK, {{0xB0, 0x78, 0x01}, {0xB0, 0x61, 0x06}, {0xB0, 0x77, 0x00}}},
      {VariantThree(), 0, 4, KV_OK, {{0xB0, 0x78, 0x00}, {0xB0, 0x61, 0x04}, {0xB0, 0x77, 0x02}}},
      {VariantThree(), 1, 9, KV_OK, {{0xB0, 0x78, 0x04}, {0xB0, 0x61, 0x09}, {0xB0, 0x77, 0x00}}},
      {VariantThree(), 1, 8, KV_CONFLICT, {}},
      {VariantOne(), 0, 4, KV_LIST_UNAVAILABLE, {}},
      {VariantOne(), 0, -1, KV_LIST_UNAVAILABLE, {}},
  };
  for (const Case& c : cases) {
    Unit unit(c.config);
    ASSERT_EQ(unit.Set(0x80008, 0, c.sync), c.sync == 0 ? KV_UNCHANGED : KV_OK);
    unit.session.Clear();
    EXPECT_EQ(unit.Set(0x80000, 0, c.rate), c.result) << int(c.config.version[0]) << " " << c.rate;
    EXPECT_EQ(unit.session.Wire(), c.wire) << int(c.config.version[0]) << " " << c.rate;
  }

  // An older processor on variant 1: the rate must be the incoming one or its double.
  Unit old({{1, 2, 0, 0}, {Card(F::kCardProcessor, 0, 2, 0), Card(F::kCardAddd1, 0), Card(F::kCardAesEbu)}});
  ASSERT_EQ(old.Set(0x80008, 0, 1.0f), KV_OK);
  EXPECT_EQ(old.Check(0x80000, 0, 3.0f), KV_OK);
  EXPECT_EQ(old.Check(0x80000, 0, 1.0f), KV_OK);
  EXPECT_EQ(old.Check(0x80000, 0, 2.0f), KV_CONFLICT);
  // Without a processor card variant 1 cannot judge an external clock.
  Unit bare({{1, 2, 0, 0}, {Card(F::kCardAddd1, 0)}});
  ASSERT_EQ(bare.Set(0x80008, 0, 1.0f), KV_OK);
  EXPECT_EQ(bare.Check(0x80000, 0, 1.0f), KV_BAD_ARG);
}

TEST(FerroRules, SampleRateCombinesWhatTheUnitReports) {
  Unit one(VariantOne());
  one.Data(Unit::RawBlock({{26, 3}, {27, 0}}));  // 96 kHz, internal clock
  EXPECT_FLOAT_EQ(one.Value(0x80000), 3.0f);
  one.Cc(0xB0, 0x61, 2);
  EXPECT_FLOAT_EQ(one.Value(0x80000), 2.0f);
  // On an external clock the rate is the multiple (mode) of the incoming family.
  one.Data(Unit::RawBlock({{26, 3}, {27, 1}, {30, 1}}));
  one.Cc(0xB1, 0x62, 1);  // Act. Sample Rate 48 kHz
  one.Cc(0xB0, 0x77, 2);  // Sample Rate Mode 4 x
  EXPECT_FLOAT_EQ(one.Value(0x80000), 5.0f);

  Unit three(VariantThree());
  three.Data(Unit::RawBlock({{26, 6}, {39, 1}}));  // DSD 64 fs
  EXPECT_FLOAT_EQ(three.Value(0x80000), 6.0f);
}

TEST(FerroRules, AdOutputsNeedADac) {
  Unit unit(VariantOne());
  EXPECT_EQ(unit.Set(0x10068, 0, 0.0f), KV_UNCHANGED);
  EXPECT_EQ(unit.Check(0x10068, 0, 0.0f), KV_OK);
  EXPECT_EQ(unit.Check(0x10068, 0, 1.0f), KV_LIST_UNAVAILABLE);
  Unit noDac({{1, 2, 0, 0}, {Card(F::kCardAddd1, 0)}});
  EXPECT_EQ(noDac.Check(0x10068, 0, 0.0f), KV_LIST_UNAVAILABLE);
}

TEST(FerroRules, ChangingTheAdSourceAsksToReadThePairAgain) {
  Unit unit(VariantOne());
  unit.store.Clear();
  ASSERT_EQ(unit.Set(0x10000, 1, 1.0f), KV_OK);  // line to mic
  std::vector<u32> reread;
  for (const Event& e : unit.store.WithEvent(2)) reread.push_back(e.row);
  const std::vector<u32> expected = {unit.Row(0x10008, 1), unit.Row(0x10010, 2), unit.Row(0x10010, 3),
                                     unit.Row(0x10018, 2), unit.Row(0x10018, 3), unit.Row(0x10030, 2),
                                     unit.Row(0x10030, 3), unit.Row(0x10020, 1), unit.Row(0x10058, 2),
                                     unit.Row(0x10058, 3), unit.Row(0x10060, 2), unit.Row(0x10060, 3)};
  EXPECT_EQ(reread, expected);
  unit.store.Clear();
  ASSERT_EQ(unit.Set(0x10000, 1, 2.0f), KV_OK);  // mic to mic +48 V: nothing else changes
  EXPECT_TRUE(unit.store.WithEvent(2).empty());
}

// Choice: phantom power reads as off unless the row's own pair has a mic input.
TEST(FerroRules, PhantomReadFollowsItsOwnPair) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.Set(0x10020, 0, 1.0f), KV_NOT_APPLICABLE);  // stored on a line pair
  ASSERT_EQ(unit.Set(0x10000, 1, 1.0f), KV_OK);
  ASSERT_EQ(unit.Set(0x10020, 1, 1.0f), KV_OK);
  EXPECT_FLOAT_EQ(unit.Value(0x10020, 0), 0.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x10020, 1), 1.0f);
}

TEST(FerroRules, RefreshSendsTheApplicableRowsOfAPair) {
  Unit unit(VariantOne());
  ASSERT_EQ(unit.Set(0x10000, 0, 1.0f), KV_OK);
  ASSERT_EQ(unit.Set(0x10010, 1, 12.5f), KV_OK);
  unit.session.Clear();
  unit.adapt.RefreshLinkedRows(unit.Row(0x10000, 0));
  const Wire wire = unit.session.Wire();
  ASSERT_EQ(wire.size(), 10u);
  EXPECT_EQ(wire[2], (Bytes{0xB0, 0x05, 0x1E}));
  EXPECT_EQ(wire[3], (Bytes{0xB0, 0x25, 0x40}));
  unit.session.Clear();
  unit.adapt.RefreshLinkedRows(unit.Row(0x10010, 0));  // not an AD input row
  EXPECT_TRUE(unit.session.sent.empty());
}
