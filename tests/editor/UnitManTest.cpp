// The unit object: counting a unit's channels and presets, numbering them, mapping a section's
// entries back to channels and presets, the routing keys of channels per unit family, the
// preset order, and which changes rebuild the editor.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "shared/UnitTables.h"

using namespace edtest;

namespace {

// An editor without inventory: unit objects made for it talk to it alone.
struct Bare {
  Bare() : editor(nullptr, nullptr, nullptr, Settings()) {}
  CVstEditor editor;
};

}  // namespace

TEST(UnitMan, ActiveIndexWalksThePresentChannels) {
  Bare b;
  auto params = WithAd({0, 5, 9});
  CUnitMan unit(&b.editor);
  unit.Attach(params.get());
  unit.SetFirstIndex(VK_AD, 10);
  EXPECT_EQ(unit.GetCount(VK_AD), 3u);
  unsigned out = 77;
  EXPECT_TRUE(unit.GetActiveIndex(VK_AD, 12, &out));
  EXPECT_EQ(out, 9u);
  EXPECT_TRUE(unit.GetActiveIndex(VK_AD, 10, &out));
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(unit.GetActiveIndex(VK_AD, 9, &out)) << "below the first index";
  EXPECT_EQ(out, 0u);
  EXPECT_FALSE(unit.GetActiveIndex(VK_AD, 13, &out)) << "past the last channel";
  EXPECT_FALSE(unit.GetActiveIndex(VK_MATRIX, 0, &out));
  EXPECT_FALSE(unit.GetActiveIndex(VK_CONFIG, 0, &out));
}

struct SKeyCase {
  const char* name;
  int modelType;  // index into the unit-type names; -1 for a text no unit type has
  int kind;
  unsigned channel;
  unsigned key;
  unsigned second;
};

class ChannelKeys : public ::testing::TestWithParam<SKeyCase> {};

TEST_P(ChannelKeys, FollowTheUnitFamily) {
  const SKeyCase& c = GetParam();
  Bare b;
  FakeParams params(c.modelType >= 0 ? UnitTypeNames[c.modelType] : L"Converter");
  // DA channels 0..15 present (but 10); each DA entry carries 2 channels, entry 3 carries 4.
  for (u32 u = 0; u < 16; ++u) {
    params.Add(0x2000008, u, u == 10 ? 0.0f : 1.0f);
    params.Add(0x20011, u, u == 3 ? 4.0f : 2.0f);
  }
  CUnitMan unit(&b.editor);
  unit.Attach(&params);
  unsigned key = 0, second = 0;
  ASSERT_TRUE(unit.GetChannelKey(c.kind, c.channel, &key, &second));
  EXPECT_EQ(key, c.key);
  EXPECT_EQ(second, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    UnitMan, ChannelKeys,
    ::testing::Values(
        // Narrow cards (the first-generation units): slots of 64 routing channels.
        SKeyCase{"NarrowCardAd", 0, VK_AD, 11, 67, 11}, SKeyCase{"OtherTextAd", -1, VK_AD, 11, 67, 11},
        SKeyCase{"NarrowCardDa", 1, VK_DA, 11, 67, 11},
        // The Brana is one of them: its cards sit in the same slots.
        SKeyCase{"BranaAd", 7, VK_AD, 11, 67, 11}, SKeyCase{"BranaDa", 7, VK_DA, 11, 67, 11},
        // Wide cards: slot 1 starts at 128; entries 8, 9 (present) count, 10 does not. The Lumet
        // is a wide-card unit.
        SKeyCase{"WideCardAd", 13, VK_AD, 11, 131, 11}, SKeyCase{"LumetAd", 14, VK_AD, 11, 131, 11},
        SKeyCase{"WideCardDa", 9, VK_DA, 11, 128 + 2 + 2, 8 + 2 + 2},
        SKeyCase{"LumetDa", 14, VK_DA, 11, 128 + 2 + 2, 8 + 2 + 2},
        // The Selva: its inputs and outputs are routing channels 0 on, without slots; an output
        // entry follows the channels of the present entries before it (10 is not present).
        SKeyCase{"SelvaAd", 8, VK_AD, 11, 11, 11}, SKeyCase{"SelvaDa", 8, VK_DA, 12, 10 * 2 + 4, 10 * 2 + 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitMan, ChannelKeyNeedsAnAttachedUnitAndAChannelKind) {
  Bare b;
  FakeParams params;
  CUnitMan unit(&b.editor);
  unsigned key = 5;
  EXPECT_FALSE(unit.GetChannelKey(VK_AD, 1, &key, nullptr));
  unit.Attach(&params);
  EXPECT_FALSE(unit.GetChannelKey(VK_MATRIX, 1, &key, nullptr));
  EXPECT_FALSE(unit.GetChannelKey(VK_AD, 1, nullptr, nullptr));
  EXPECT_TRUE(unit.GetChannelKey(VK_AD, 1, &key, nullptr));
  EXPECT_EQ(key, 1u);
}

TEST(UnitMan, PresetOrderSortsByValueAndKeepsTies) {
  Bare b;
  FakeParams params;
  // Presets 1 and 3 share sort value 5, preset 7 has 0 (first), preset 4 has 3.
  for (auto [p, s] : {std::pair{1u, 5.0f}, {3u, 5.0f}, {7u, 0.0f}, {4u, 3.0f}}) {
    params.Add(0x210000, p, 1);
    params.Add(0x210001, p, s);
  }
  params.Add(0x210000, 0, 0);
  params.Add(0x210001, 0, 5);
  CUnitMan unit(&b.editor);
  unit.Attach(&params);
  EXPECT_EQ(unit.GetPresetOrder(), (std::vector<unsigned>{7, 4, 1, 3}));
  EXPECT_EQ(unit.GetCount(VK_PRESETS), 4u);

  // Preset 0 switched on with the tied value goes after those placed before it.
  params.Report(0x210000, 0, 1);
  EXPECT_EQ(unit.GetPresetOrder(), (std::vector<unsigned>{7, 4, 1, 3, 0}));
  EXPECT_EQ(b.editor.GetPendingLevel(), 7);
  unit.SetFirstIndex(VK_PRESETS, 2);
  unsigned out = 0;
  EXPECT_TRUE(unit.GetActiveIndex(VK_PRESETS, 3, &out));
  EXPECT_EQ(out, 4u);

  // A new sort value moves a preset; disabling one takes it out.
  b.editor.RequestRelayout(0);
  params.Report(0x210001, 7, 9);
  EXPECT_EQ(unit.GetPresetOrder(), (std::vector<unsigned>{4, 1, 3, 0, 7}));
  EXPECT_EQ(b.editor.GetPendingLevel(), 7);
  params.Report(0x210000, 1, 0);
  EXPECT_EQ(unit.GetPresetOrder(), (std::vector<unsigned>{4, 3, 0, 7}));
  EXPECT_EQ(unit.GetCount(VK_PRESETS), 4u);
}

TEST(UnitMan, MatrixNeedsBothSelectorsOfferingAValue) {
  struct SCase {
    const char* name;
    bool inputs, outputs;
    bool refuseAll;
    unsigned expected;
  };
  const SCase cases[] = {{"both lists", true, true, false, 1},
                         {"no output list", true, false, false, 0},
                         {"no input list", false, true, false, 0},
                         {"every value refused", true, true, true, 0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bare b;
    FakeParams params;
    if (c.inputs) {
      const u32 row = params.Add(0x180000, 0, 0, 3);
      if (c.refuseAll)
        for (int v = 0; v <= 3; ++v) params.checks[{row, v}] = KV_INACTIVE;
    }
    if (c.outputs) params.Add(0x180008, 0, 0, 2);
    CUnitMan unit(&b.editor);
    unit.Attach(&params);
    EXPECT_EQ(unit.GetCount(VK_MATRIX), c.expected);
    EXPECT_EQ(unit.GetCount(VK_CONFIG), 1u);
  }
}

TEST(UnitMan, SerialSelectorsStandInForTheBlockLists) {
  Bare b;
  FakeParams params;
  params.Add(0x20000, 0, 0, 13);
  const u32 outputs = params.Add(0x10068, 0, 0, 1);
  params.checks[{outputs, 0}] = KV_NOT_APPLICABLE;
  CUnitMan unit(&b.editor);
  unit.Attach(&params);
  EXPECT_EQ(unit.GetCount(VK_MATRIX), 1u) << "output 1 is allowed";
}

TEST(UnitMan, AttachingAgainRecountsButRegistersOnce) {
  Bare b;
  FakePpmCntl meters;
  auto params = WithAd({1, 2});
  params->meters = &meters;
  CUnitMan unit(&b.editor);
  unit.Attach(params.get());
  EXPECT_EQ(unit.GetCount(VK_AD), 2u);
  params->rows[params->rows.size() - 1].value = 0;  // channel 2 went away meanwhile
  unit.Attach(params.get());
  EXPECT_EQ(unit.GetCount(VK_AD), 1u);
  EXPECT_EQ(params->registrations, 1);
  EXPECT_EQ(meters.registrations, 1);

  FakeParams other;
  unit.Attach(&other);
  EXPECT_EQ(unit.params, params.get()) << "a second parameter set is not taken";
  unit.Attach(nullptr);
  EXPECT_EQ(unit.params, params.get());
}

TEST(UnitMan, DestructionUnregistersFromTheUnit) {
  Bare b;
  FakePpmCntl meters;
  FakeParams params;
  params.meters = &meters;
  {
    CUnitMan unit(&b.editor);
    unit.Attach(&params);
    EXPECT_EQ(meters.receiver, &unit);
  }
  EXPECT_EQ(params.unregistrations, 1);
  EXPECT_EQ(meters.unregistrations, 1);
  EXPECT_EQ(params.observers[0], nullptr);
}

TEST(UnitMan, PresenceChangesRenumberAndRequestARebuild) {
  Bare b;
  auto params = WithAd({0, 1});
  CUnitMan unit(&b.editor);
  unit.Attach(params.get());
  // The same presence again is an ordinary change.
  EXPECT_EQ(unit.OnParChanged(0, 2, 1.0f, nullptr), KV_BAD_ARG) << "the editor has no sections to tell";
  EXPECT_EQ(b.editor.GetPendingLevel(), 0);
  params->Report(0x2000000, 5, 1);
  EXPECT_EQ(unit.GetCount(VK_AD), 3u);
  EXPECT_EQ(b.editor.GetPendingLevel(), 7);
  b.editor.RequestRelayout(0);
  params->Report(0x2000008, 4, 1);
  EXPECT_EQ(unit.GetCount(VK_DA), 1u);
  EXPECT_EQ(b.editor.GetPendingLevel(), 7);
}

TEST(UnitMan, ChangesBeforeAttachingAreRefused) {
  Bare b;
  CUnitMan unit(&b.editor);
  EXPECT_EQ(unit.OnParChanged(0, 0, 1, nullptr), KV_BAD_ARG);
  FakeParams params;
  CUnitMan orphan(nullptr);
  orphan.Attach(&params);
  EXPECT_EQ(orphan.OnParChanged(0, 0, 1, nullptr), KV_BAD_ARG);
  for (const SMeterEntry& e : unit.meterA) {
    ASSERT_EQ(e.level, -127.5f);
    ASSERT_EQ(e.peak, -127.5f);
    ASSERT_FALSE(e.used);
  }
}
