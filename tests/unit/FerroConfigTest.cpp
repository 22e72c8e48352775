// The older converter's configuration rules: which entries exist and which list values may be
// chosen, from the fitted cards, the version bytes and the unit's option records.

#include "FerroTestSupport.h"

#include <gtest/gtest.h>

using namespace ferro_test;
using V = std::vector<u32>;

namespace {

// Builds units from version bytes and fitted cards, then checks which rows are active, which list
// values they offer and whether the session is told that the setup is valid. The helper makes an
// option record from a kind byte and four values, zero where left out, and the tests pass it to
// Options once the unit is configured. Both a new configuration and a new record run the rules
// again, so results are read after each of them.
Bytes Record(u8 kind, u8 b0, u8 b1 = 0, u8 b2 = 0, u8 b3 = 0) {
  return {kind, b0, b1, b2, b3};
}

}  // namespace

TEST(FerroConfig, VariantOneWithOneAdCard) {
  // Card takes the kind, the variant and then the version, so this is processor 2.05 with a first
  // AD card of variant 20. That card serves channels 0 to 3, which makes two pairs for AD-DD
  // Source but four channels for Mic Gain.
  Unit unit({{1, 2, 0, 0}, {Card(F::kCardProcessor, 0, 2, 5), Card(F::kCardAddd1, 20)}});
  for (u32 ch : {0u, 1u}) {
    EXPECT_TRUE(unit.Active(F::kAdDdSource, ch));
    EXPECT_EQ(unit.Available(F::kAdDdSource, ch), (V{0, 1, 2}));  // no digital source on variant 20
  }
  for (u32 ch : {2u, 3u}) EXPECT_FALSE(unit.Active(F::kAdDdSource, ch));
  for (u32 ch = 0; ch < 8; ++ch) EXPECT_EQ(unit.Active(F::kMicGain, ch), ch < 4) << ch;
  EXPECT_EQ(unit.Available(F::kSampleRate), (V{0, 1, 2, 3}));
  EXPECT_EQ(unit.Available(F::kSampleRateMode), (V{0, 1}));
  EXPECT_EQ(unit.Available(F::kAudioMode), (V{0}));
  EXPECT_TRUE(unit.Active(F::kDither));
  EXPECT_EQ(unit.Available(F::kClockOutput), (V{0, 1, 2}));
  // With processor 2.00 or older, variant 1 has no plain word clock output.
  Unit older({{1, 2, 0, 0}, {Card(F::kCardProcessor, 0, 2, 0), Card(F::kCardAddd1, 20)}});
  EXPECT_EQ(older.Available(F::kClockOutput), (V{0, 2}));
  EXPECT_FALSE(unit.Active(F::kDaSource));
  EXPECT_FALSE(unit.Active(F::kDigInSync));
  EXPECT_EQ(unit.Available(F::kSyncInput), (V{0, 1, 2, 5}));
  EXPECT_TRUE(unit.Active(F::kLineLevel));
  // One configuration gives one report; a second one would make this list longer.
  EXPECT_EQ(unit.session.valid, (std::vector<bool>{true}));
}

// AD-DD Source and DA Source share the digital values 3, 4, 7, 8 and 11. They differ in 1 and 2,
// the mic inputs, which are no source for the DA side.
TEST(FerroConfig, DigitalCardsOfferTheirSources) {
  Unit unit(
      {{1, 2, 0, 0},
       {Card(F::kCardProcessor, 0, 2, 30), Card(F::kCardAddd1, 0), Card(F::kCardAesEbu), Card(F::kCardSpdif),
        Card(F::kCardProTools), Card(F::kCardMadi), Card(F::kCardPhd, 0x40), Card(F::kCardDac1)}});
  EXPECT_EQ(unit.Available(F::kAdDdSource, 0), (V{0, 1, 2, 3, 4, 7, 8, 11}));
  EXPECT_EQ(unit.Available(F::kSyncInput), (V{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(unit.Available(F::kDigInSync), (V{1, 2, 5, 9}));
  EXPECT_EQ(unit.Available(F::kDaSource), (V{0, 3, 4, 7, 8, 11}));
  EXPECT_EQ(unit.Available(F::kClockOutput), (V{0, 1, 2}));
  EXPECT_TRUE(unit.Active(F::kMadiFrameRate));
  EXPECT_TRUE(unit.Active(F::kMadi1stOutCh));
  EXPECT_TRUE(unit.Active(F::kMadi1stInCh));
  EXPECT_FALSE(unit.Active(F::kTdifMode));
  EXPECT_FALSE(unit.Active(F::kDaMute, 0));  // only on variant 3
}

// Each value of the record governs one pair of channels. With 1 the pair keeps its line input and
// Phase Inversion but loses AD Input and Mic Gain, with 2 it keeps Mic Gain too, and with 0 it
// goes away.
TEST(FerroConfig, AdGroupsOfOptionRecordZero) {
  Unit unit(
      {{1, 2, 0, 0}, {Card(F::kCardProcessor, 0, 2, 5), Card(F::kCardAddd1, 20), Card(F::kCardAddd2, 20)}});
  ASSERT_EQ(unit.Options(Record(F::kOptionAdGroups, 1, 2, 2, 2)), KV_OK);
  EXPECT_EQ(unit.Available(F::kAdDdSource, 0), (V{0}));
  EXPECT_TRUE(unit.Active(F::kAdDdSource, 0));
  EXPECT_FALSE(unit.Active(F::kAdInput, 0));
  EXPECT_FALSE(unit.Active(F::kMicGain, 0));
  EXPECT_FALSE(unit.Active(F::kMicGain, 1));
  EXPECT_TRUE(unit.Active(F::kMicGain, 2));
  EXPECT_TRUE(unit.Active(F::kPhaseInversion, 0));
  EXPECT_TRUE(unit.Active(F::kPhaseInversion, 1));

  // A group switched off takes its channels away.
  ASSERT_EQ(unit.Options(Record(F::kOptionAdGroups, 2, 0, 2, 2)), KV_OK);
  EXPECT_FALSE(unit.Active(F::kAdDdSource, 1));
  EXPECT_FALSE(unit.Active(F::kPhaseInversion, 2));
  EXPECT_FALSE(unit.Active(F::kPhaseInversion, 3));
  EXPECT_FLOAT_EQ(unit.Value(0x2000000, 2), 0.0f);  // AD configuration of group 1
  EXPECT_FLOAT_EQ(unit.Value(0x2000000, 4), 1.0f);
}

// The cards are fitted crosswise, the AD card on channels 4 to 7 and the DA card on 0 to 3, so a
// mix-up of the two rows or of the two halves shows.
TEST(FerroConfig, GroupValuesFollowCardsAndRecords) {
  Unit unit({{3, 0, 0, 0}, {Card(F::kCardAddd2, 19), Card(F::kCardDac1, 0, 3, 32)}});
  for (u32 key = 0; key < 8; ++key) {
    EXPECT_FLOAT_EQ(unit.Value(0x2000000, key), key >= 4 ? 1.0f : 0.0f) << key;
    EXPECT_FLOAT_EQ(unit.Value(0x2000008, key), key < 4 ? 1.0f : 0.0f) << key;
  }
  // Only DA pair 0 stays on: channel 1 is its last and channel 2 the first outside it.
  unit.Options(Record(F::kOptionDaGroups, 1, 0, 0, 0));
  EXPECT_FLOAT_EQ(unit.Value(0x2000008, 1), 1.0f);
  EXPECT_FLOAT_EQ(unit.Value(0x2000008, 2), 0.0f);
  EXPECT_TRUE(unit.Active(F::kDaMute, 1));
  EXPECT_FALSE(unit.Active(F::kDaMute, 2));
}

// The first value is the highest rate index allowed. With 1, Sample Rate Mode keeps value 0, since
// both of its rates fit. With 0 it loses that one as well, so an empty list is a regular result.
TEST(FerroConfig, RateLimitRecord) {
  Unit unit(VariantThree());
  ASSERT_EQ(unit.Available(F::kSampleRate), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  unit.Options(Record(F::kOptionLimits, 1));
  EXPECT_EQ(unit.Available(F::kSampleRate), (V{0, 1}));
  EXPECT_EQ(unit.Available(F::kSampleRateMode), (V{0}));
  EXPECT_EQ(unit.Available(F::kAudioMode), (V{0}));

  Unit other(VariantThree());
  other.Options(Record(F::kOptionLimits, 0));
  // Mode value 0 stands for rates 0 and 1: the higher one decides.
  EXPECT_EQ(other.Available(F::kSampleRate), (V{0}));
  EXPECT_EQ(other.Available(F::kSampleRateMode), (V{}));
  EXPECT_EQ(other.Available(F::kAudioMode), (V{0}));
}

// Variant 1 stops at rate 3. Variant 2 reaches 8 with two AD cards of variant 18, but only 3 with
// one. On variant 3 an AD card of variant 19 alone stops at 5, while a variant 20 card or a DA
// card beside it lifts the limit to 9. A card of variant 0x10 holds it at 3 even next to a DA
// card.
TEST(FerroConfig, RatesAllowedByVariantAndCards) {
  struct Case {
    Config config;
    V rates;
  } cases[] = {
      {{{1, 2, 0, 0}, {Card(F::kCardAddd1, 0), Card(F::kCardAddd2, 0)}}, {0, 1, 2, 3}},
      {{{2, 1, 0, 0}, {Card(F::kCardAddd1, 18), Card(F::kCardAddd2, 18)}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {{{2, 1, 0, 0}, {Card(F::kCardAddd1, 18)}}, {0, 1, 2, 3}},
      {{{3, 0, 0, 0}, {Card(F::kCardAddd1, 20)}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{{3, 0, 0, 0}, {Card(F::kCardAddd1, 19)}}, {0, 1, 2, 3, 4, 5}},
      {{{3, 0, 0, 0}, {Card(F::kCardAddd1, 19), Card(F::kCardAddd2, 20)}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{{3, 0, 0, 0}, {Card(F::kCardAddd1, 19), Card(F::kCardDac1)}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{{3, 0, 0, 0}, {Card(F::kCardAddd1, 0x10), Card(F::kCardDac1)}}, {0, 1, 2, 3}},
      {{{3, 0, 0, 0}, {Card(F::kCardDac1)}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    Unit unit(c.config);
    EXPECT_EQ(unit.Available(F::kSampleRate), c.rates) << "variant " << int(c.config.version[0]);
  }
}

TEST(FerroConfig, StrictCardCheckSetsAndClearsTheInvalidFlag) {
  Config config = {{3, 0, 0, 0},
                   {Card(F::kCardProcessor, 0, 2, 20), Card(F::kCardAddd1, 20), Card(F::kCardAesEbu)}};
  Unit unit(config);
  // A rate limit of 9 takes nothing away on variant 3, so what counts here is the 1 after it, the
  // strict request.
  unit.Options(Record(F::kOptionLimits, 9, 1));
  EXPECT_EQ(unit.session.valid.back(), false);
  config.cards.pop_back();  // the AES/EBU card removed
  // No record follows this time: the new card list alone has to bring the flag back to true.
  ASSERT_TRUE(unit.Configure(config));
  EXPECT_EQ(unit.session.valid.back(), true);

  // Without the strict request, or with an older processor, any card is accepted.
  Unit relaxed({{3, 0, 0, 0}, {Card(F::kCardProcessor, 0, 2, 12), Card(F::kCardAesEbu)}});
  relaxed.Options(Record(F::kOptionLimits, 9, 1));
  EXPECT_EQ(relaxed.session.valid.back(), true);
  // 2.13 is refused where 2.12 was accepted, which fixes the threshold from both sides.
  Unit threshold({{3, 0, 0, 0}, {Card(F::kCardProcessor, 0, 2, 13), Card(F::kCardAesEbu)}});
  threshold.Options(Record(F::kOptionLimits, 9, 1));
  EXPECT_EQ(threshold.session.valid.back(), false);
}

// The store is not cleared in between, so the events add up: one each for Start, Options and
// Configure. The last one counts although its configuration is the same as the first.
TEST(FerroConfig, EveryRebuildReportsThePropertyEventOnce) {
  Unit unit;
  unit.Start(VariantOne());
  const u32 pulse = unit.Row(0x3000000);
  EXPECT_EQ(unit.store.For(pulse).size(), 1u);
  unit.Options(Record(F::kOptionAdGroups, 2, 2, 2, 2));
  unit.Configure(VariantOne());
  const auto events = unit.store.For(pulse);
  ASSERT_EQ(events.size(), 3u);
  for (const Event& e : events) {
    EXPECT_EQ(e.event, 0);
    EXPECT_FLOAT_EQ(e.value, 0.0f);
  }
}

// Versions compare as major x 100 + minor, so 2.10 is 210 and fails while 2.11 is 211 and passes.
// The cap on the minor number matters for 1.150, which would otherwise come to 250 and pass.
TEST(FerroConfig, ProcessorVersionThresholds) {
  struct Case {
    u8 major, minor;
    bool adaptActive;
  } cases[] = {{2, 10, false}, {2, 11, true}, {1, 150, false}, {3, 0, true}};
  for (const Case& c : cases) {
    Unit unit({{3, 0, 0, 0}, {Card(F::kCardProcessor, 0, c.major, c.minor), Card(F::kCardPhd, 0x58)}});
    EXPECT_EQ(unit.Active(F::kSampleRateAdapt), c.adaptActive) << int(c.major) << "." << int(c.minor);
    EXPECT_EQ(unit.Active(F::kProToolsHdMode), c.adaptActive);
    if (c.adaptActive) {
      EXPECT_EQ(unit.Available(F::kSampleRateAdapt), (V{0, 5}));
    }
  }
  // A minor number above 99 counts as 99: 1.150 is 1.99.
  Unit unit({{3, 0, 0, 0}, {Card(F::kCardProcessor, 0, 1, 150)}});
  EXPECT_EQ(unit.adapt.Ferro().ProcessorVersion(), 199u);
  // Pro Tools HD Mode offers its values with any PHD card, but exists only with variant 0x58.
  Unit phd({{3, 0, 0, 0}, {Card(F::kCardProcessor, 0, 2, 11), Card(F::kCardPhd, 0x40)}});
  EXPECT_FALSE(phd.Active(F::kProToolsHdMode));
  EXPECT_EQ(phd.Available(F::kProToolsHdMode), (V{0, 1}));
}

// Choice: DD Carrier channels 0-3 follow the first AD/DD card and 4-7 the second, like the other
// per-channel AD rows and the groups of option record 0.
TEST(FerroConfig, DdCarrierSplitsLikeTheOtherAdRows) {
  Unit second({{1, 2, 0, 0}, {Card(F::kCardAddd2, 0)}});
  // Phase Inversion is checked next to DD Carrier as the reference for the split at channel 4.
  for (u32 ch = 0; ch < 8; ++ch) {
    EXPECT_EQ(second.Active(F::kDdCarrier, ch), ch >= 4) << ch;
    EXPECT_EQ(second.Active(F::kPhaseInversion, ch), ch >= 4) << ch;
  }
  Unit first({{1, 2, 0, 0}, {Card(F::kCardAddd1, 0)}});
  for (u32 ch = 0; ch < 8; ++ch) EXPECT_EQ(first.Active(F::kDdCarrier, ch), ch < 4) << ch;
  // Not on variant 3 and not with AD/DD cards of variant 18 or 20.
  Unit three({{3, 0, 0, 0}, {Card(F::kCardAddd1, 0), Card(F::kCardAddd2, 0)}});
  Unit twenty({{1, 2, 0, 0}, {Card(F::kCardAddd1, 20)}});
  EXPECT_FALSE(three.Active(F::kDdCarrier, 0));
  EXPECT_FALSE(twenty.Active(F::kDdCarrier, 0));
}

TEST(FerroConfig, OptionRecordsRunTheRulesAgain) {
  Unit unit(VariantOne());
  // Shows that the row is there to begin with, so its loss below is due to the record.
  ASSERT_TRUE(unit.Active(F::kLineLevel));
  // No fitted AD group left: Line Level goes, and DA Source loses the AD/DD value.
  unit.Options(Record(F::kOptionAdGroups, 0, 0, 0, 0));
  EXPECT_FALSE(unit.Active(F::kLineLevel));
  EXPECT_FALSE(unit.Active(F::kAdDdSource, 0));
  EXPECT_EQ(unit.Available(F::kDaSource), (V{3, 4}));
  // Groups enabled again: the rules make them available again.
  unit.Options(Record(F::kOptionAdGroups, 2, 2, 2, 2));
  EXPECT_TRUE(unit.Active(F::kLineLevel));
  EXPECT_TRUE(unit.Active(F::kAdDdSource, 0));
  // The comparison includes the order: 0 is back in front, not added at the end.
  EXPECT_EQ(unit.Available(F::kDaSource), (V{0, 3, 4}));
}

TEST(FerroConfig, MadiEnableInsertSoftLimit) {
  Unit withAd({{1, 2, 0, 0}, {Card(F::kCardAddd1, 0), Card(F::kCardMadi)}});
  // The pointer is fetched once and read again after Options, so the rules have to change the
  // entry in place; replacing the entries would leave it dangling.
  const SInterpEntry* e = withAd.adapt.Ferro().Entry(withAd.Entry(F::kMadiEnableIns));
  EXPECT_TRUE(e->active);
  EXPECT_FLOAT_EQ(e->desc.softMax, 1.0f);
  withAd.Options(Record(F::kOptionAdGroups, 0, 0, 0, 0));
  // The AD card is still fitted, but with its groups off the limit is the same as for the unit
  // without one below.
  EXPECT_FLOAT_EQ(e->desc.softMax, 0.0f);
  Unit withoutAd({{1, 2, 0, 0}, {Card(F::kCardMadi)}});
  EXPECT_FLOAT_EQ(withoutAd.adapt.Ferro().Entry(withoutAd.Entry(F::kMadiEnableIns))->desc.softMax, 0.0f);
}
