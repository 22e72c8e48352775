// Model rules of the Selva desktop controller and of the Ralda and Raldyn compact converters.

#include "ModelTestUnit.h"

#include <gtest/gtest.h>

using namespace model_test;
using K = tCardKind;

namespace {

constexpr u32 kAdInput = 0x10000, kAdInput2 = 0x10008, kMicGain = 0x10010, kLineClip = 0x10048,
              kMaxOutputLevel = 0x20008, kDaCount = 0x20011, kDaFilter = 0x20012, kDaType = 0x20013,
              kSampleRate = 0x80000, kSyncInput = 0x80008, kSampleRateAdapt = 0x80028, kPhd = 0x80080,
              kInputStatus = 0x800e0, kPcieCount = 0x80110, kRouteSources = 0x180000, kRouteDest = 0x180008,
              kCross = 0x180010, kSrcType = 0x180018, kDstType = 0x180020, kInputLabel = 0x180028,
              kInputAlias = 0x180029, kOutputAlias = 0x180031, kEqType = 0x190060, kEqDelay = 0x19008a,
              kSwitchState = 0x200010, kLedIntensity = 0x200019, kAdConfig = 0x2000000, kDaConfig = 0x2000008;

// Includes both ends. The unnamed namespace keeps it apart from the function of the same name in
// the second-generation tests.
std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> v;
  for (u32 i = from; i <= to; ++i) v.push_back(i);
  return v;
}

}  // namespace

// The firmware is above 1000801, from which the PCIe count row is available with a module, so here
// that row can be off only because the module is missing.
TEST(SelvaModel, WithoutThunderbolt) {
  ModelUnit u(L"Selva");
  u.Board(kMainKey, K::MainBoard);
  u.Firmware(1000812);
  u.Configure();

  // Channels 512 to 575 belong to the Thunderbolt module and must stay empty without it. For the
  // same reason type 52, rate entry 8 and input status key 5 are absent below.
  for (u32 k = 512; k <= 575; ++k) {
    EXPECT_EQ(u.Value(kSrcType, k), 58.0f) << k;
    EXPECT_FALSE(u.Active(kCross, k)) << k;
  }
  EXPECT_EQ(u.Offered(kRouteSources), (std::vector<u32>{0, 4, 5, 6, 7, 43}));
  EXPECT_EQ(u.Offered(kRouteDest), (std::vector<u32>{1, 4, 5, 6, 7, 43}));
  EXPECT_EQ(u.Offered(kSampleRateAdapt), (std::vector<u32>{0, 3, 4, 5, 6, 7}));
  EXPECT_EQ(u.ActiveKeys(kInputStatus, 14), Range(0, 4));
  EXPECT_FALSE(u.Active(kPcieCount));
  EXPECT_EQ(u.adapt.StreamCapacity(), 255u);
  EXPECT_TRUE(u.adapt.EncodingA());
}

TEST(SelvaModel, WithThunderbolt) {
  ModelUnit u(L"Selva");
  u.Board(kModuleKey, K::ThunderboltModule);
  // Only the PCIe count depends on the version; the channels and list entries must be there on
  // both sides of 1000801.
  for (u32 fw : {1000800u, 1000801u}) {
    u.Firmware(fw);
    u.Configure();
    EXPECT_EQ(u.Value(kSrcType, 512), 52.0f);
    EXPECT_EQ(u.Value(kDstType, 575), 52.0f);
    EXPECT_TRUE(u.Active(kCross, 575));
    EXPECT_EQ(u.Value(kDstType, 576), 58.0f);
    // The module's entry has the highest value in each list, so looking at the last element is
    // enough.
    EXPECT_EQ(u.Offered(kRouteSources).back(), 52u);
    EXPECT_EQ(u.Offered(kSampleRateAdapt).back(), 8u);
    EXPECT_TRUE(u.Active(kInputStatus, 5));
    EXPECT_EQ(u.Active(kPcieCount), fw == 1000801) << fw;
  }
  // The module taken out: the next build takes its channels away.
  u.Report(kHwStatus, kModuleKey, 0.0f);
  // The same unit is built again, so the types must return to 58 instead of keeping the 52 of the
  // last build.
  u.Configure();
  EXPECT_EQ(u.Value(kDstType, 575), 58.0f);
  EXPECT_FALSE(u.Active(kCross, 575));
}

// Firmware 105 is enough for the full headphone range but far below the filter's 1000812, which is
// why the filter list is expected to be empty.
TEST(SelvaModel, FixedInputsAndOutputs) {
  ModelUnit u(L"Selva");
  u.Firmware(105);
  u.Configure();

  // The input rows are active for all 64 keys although the unit has 18 inputs. The offered values
  // tell them apart: key 17 still has a choice, key 18 has none.
  EXPECT_EQ(u.ActiveKeys(kAdInput, 64), Range(0, 63));
  EXPECT_EQ(u.Offered(kAdInput2, 0), (std::vector<u32>{1, 2}));
  EXPECT_EQ(u.Offered(kAdInput, 1), (std::vector<u32>{1}));
  EXPECT_EQ(u.Offered(kAdInput2, 17), (std::vector<u32>{0}));
  EXPECT_TRUE(u.Offered(kAdInput2, 18).empty());  // there but without a choice
  // The 18 inputs are split between two parameters: mic gain for keys 0 and 1, line clip for 2 to
  // 17.
  EXPECT_EQ(u.ActiveKeys(kMicGain, 64), (std::vector<u32>{0, 1}));
  EXPECT_EQ(u.ActiveKeys(kLineClip, 64), Range(2, 17));
  EXPECT_EQ(u.Desc(kLineClip, 2).max, 24.0f);
  EXPECT_EQ(u.Desc(kLineClip, 2).softMax, 24.0f);

  // Line outputs have a soft maximum of 18 under a hard one of 24, so the two must not be set from
  // one number. The monitor output, key 0, starts at -60 instead of -66.
  const SParamDesc line = u.Desc(kMaxOutputLevel, 5);
  EXPECT_EQ(line.min, -66.0f);
  EXPECT_EQ(line.softMin, -66.0f);
  EXPECT_EQ(line.softMax, 18.0f);
  EXPECT_EQ(line.max, 24.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 0).min, -60.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 17).max, 19.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 18).softMin, -80.0f);
  EXPECT_EQ(u.ActiveKeys(kMaxOutputLevel, 64), Range(0, 18));
  EXPECT_TRUE(u.ActiveKeys(kDaFilter, 64).empty());

  // The headphone levels start at -30 dB on every build, whatever the unit said before.
  u.Report(kMaxOutputLevel, 17, 5.0f);
  // The reported 5 dB lies within the range, so only a deliberate reset can bring back -30. Going
  // down to 104 also shows the smaller maximum, 16 instead of 19.
  u.Firmware(104);
  u.Configure();
  EXPECT_EQ(u.Value(kMaxOutputLevel, 17), -30.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 17).max, 16.0f);

  // Channel types: 0 .. 17 are inputs on the source side and outputs on the other side.
  struct Ch {
    u32 k;
    float src, dst;
    bool cross;
  };
  // First and last channels of each port, plus channels in the gaps. Channels 0 to 17 are shared
  // by an input and an output and so differ between the sides; 18 to 21 have type 1 on both, being
  // outputs only.
  const Ch channels[] = {
      {0, 0, 1, true},     {17, 0, 1, true},     {18, 1, 1, true},     {21, 1, 1, true},
      {22, 58, 58, false}, {32, 4, 4, true},     {47, 5, 5, true},     {64, 54, 54, true},
      {128, 6, 6, true},   {191, 7, 7, true},    {192, 55, 55, true},  {224, 56, 56, true},
      {256, 43, 43, true}, {320, 58, 58, false}, {1024, 57, 57, true}, {1280, 58, 58, false}};
  for (const Ch& c : channels) {
    EXPECT_EQ(u.Value(kSrcType, c.k), c.src) << c.k;
    EXPECT_EQ(u.Value(kDstType, c.k), c.dst) << c.k;
    EXPECT_EQ(u.Active(kCross, c.k), c.cross) << c.k;
  }
  EXPECT_TRUE(u.Active(kInputLabel, 18));  // a source-side row of an output channel
  EXPECT_TRUE(u.Active(kInputLabel, 64));
  // Channel 64 has type 54 on both sides and a cross point, yet its destination type row is
  // inactive: a type value alone does not switch a row on.
  EXPECT_FALSE(u.Active(kDstType, 64));

  EXPECT_EQ(u.Text(kInputAlias, 0), L"Mic/inst 1");
  EXPECT_EQ(u.Text(kInputAlias, 1), L"Mic/inst 2");
  EXPECT_EQ(u.Text(kInputAlias, 2), L"Line 1");
  EXPECT_EQ(u.Text(kInputAlias, 17), L"Line 16");
  const wchar_t* outputs[] = {L"Mon L", L"Mon R", L"Line 1"};
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(u.Text(kOutputAlias, k), outputs[k]);
  EXPECT_EQ(u.Text(kOutputAlias, 17), L"Line 16");
  EXPECT_EQ(u.Text(kOutputAlias, 18), L"Headphone 1L");
  EXPECT_EQ(u.Text(kOutputAlias, 19), L"Headphone 1R");
  EXPECT_EQ(u.Text(kOutputAlias, 21), L"Headphone 2R");
  EXPECT_EQ(u.ActiveKeys(kOutputAlias, 30), Range(0, 21));

  EXPECT_EQ(u.Offered(kSampleRate), Range(0, 5));
  EXPECT_EQ(u.Offered(kSyncInput), Range(0, 5));
  EXPECT_EQ(u.ListText(kSyncInput, 0, 3), L"ADAT 1");
  EXPECT_EQ(u.ActiveKeys(0x80020, 26), Range(1, 5));
  EXPECT_EQ(u.ActiveKeys(kPhd, 18), (std::vector<u32>{0, 1}));
  EXPECT_EQ(u.Offered(kPhd, 1), (std::vector<u32>{5}));
  // Keys 17 and 9 are not active but still hold 5, the one value this unit offers.
  EXPECT_EQ(u.Value(kPhd, 17), 5.0f);
  EXPECT_EQ(u.Desc(kPhd, 9).defaultValue, 5.0f);

  EXPECT_EQ(u.ActiveKeys(kEqType, 9216), Range(8192, 8447));
  EXPECT_EQ(u.ActiveKeys(kEqDelay, 1152), Range(1024, 1039));
  EXPECT_EQ(u.Desc(kEqDelay, 1030).max, 300.0f);

  // There are 18 inputs but only 19 output converters for 22 output channels: the monitor pair
  // shares key 0, the 16 lines have one key each and the two headphone pairs one each, so 2 + 16 +
  // 4 = 22.
  for (u32 k = 0; k < 64; ++k) {
    EXPECT_EQ(u.Value(kAdConfig, k), k <= 17 ? 1.0f : 0.0f) << k;
    EXPECT_EQ(u.Value(kDaConfig, k), k <= 18 ? 1.0f : 0.0f) << k;
  }
  EXPECT_EQ(u.Value(kDaCount, 0), 2.0f);
  EXPECT_EQ(u.Value(kDaCount, 1), 1.0f);
  EXPECT_EQ(u.Value(kDaCount, 18), 2.0f);
  EXPECT_EQ(u.Value(kDaType, 0), 1.0f);
  EXPECT_EQ(u.Value(kDaType, 5), 0.0f);
  EXPECT_EQ(u.Value(kDaType, 17), 2.0f);
  EXPECT_TRUE(u.Active(0x1000088));
  EXPECT_TRUE(u.Active(kSwitchState, 12));
}

// The filter belongs to the headphone keys 17 and 18 alone and appears at 1000812. The unit is
// rebuilt, not replaced, between the two versions.
TEST(SelvaModel, HeadphoneFilterFirmware) {
  ModelUnit u(L"Selva");
  for (u32 fw : {1000811u, 1000812u}) {
    u.Firmware(fw);
    u.Configure();
    EXPECT_EQ(u.ActiveKeys(kDaFilter, 64), fw == 1000812 ? (std::vector<u32>{17, 18}) : std::vector<u32>{});
  }
}

// Both models must give the same result. Firmware 12 is used because the LED intensity row needs
// it.
TEST(RaldaModel, OnlyIdentityNetworkAndFrontPanel) {
  for (const wchar_t* model : {L"Ralda", L"Raldyn"}) {
    ModelUnit u(model);
    u.Board(kMainKey, K::MainBoard);
    u.Firmware(12);
    u.Configure();
    EXPECT_TRUE(u.Active(kHwStatus, 0));
    // The status row is active but offers no values to choose from.
    EXPECT_TRUE(u.Offered(kHwStatus, 0).empty());
    EXPECT_FALSE(u.Active(kHwStatus, 1));
    EXPECT_TRUE(u.Active(kType, 0));
    EXPECT_EQ(u.ActiveKeys(0x800b0, 19), (std::vector<u32>{0}));
    // Twelve switches, keys 0 to 11; key 12, which is active on a Selva, must be off here.
    EXPECT_EQ(u.ActiveKeys(kSwitchState, 13), Range(0, 11));
    EXPECT_EQ(u.Offered(0x200000, 11), Range(0, 3));
    EXPECT_TRUE(u.Active(kLedIntensity));
    EXPECT_TRUE(u.Active(0x1000088));
    EXPECT_FALSE(u.Active(0x1000089));
    EXPECT_EQ(u.adapt.StreamCapacity(), 64u);
    u32 row;
    // A stronger demand than an inactive row: these parameters must not be in the store at all.
    // Only the return code is checked, so `row` is never read.
    EXPECT_EQ(u.store.FindParam(kMicGain, 0, &row), KV_NOT_FOUND);
    EXPECT_EQ(u.store.FindParam(kSampleRate, 0, &row), KV_NOT_FOUND);
    EXPECT_EQ(u.store.FindParam(kAdConfig, 0, &row), KV_NOT_FOUND);
  }
}

// Three builds of one unit: one version too low, no cpufw entry at all, which counts as too low as
// well, and then the exact threshold.
TEST(RaldaModel, LedIntensityNeedsItsFirmware) {
  ModelUnit u(L"Ralda");
  u.Firmware(11);
  u.Configure();
  EXPECT_FALSE(u.Active(kLedIntensity));
  u.Versions(kMainKey, L"boot: 1.0.0.0");
  u.Configure();
  EXPECT_FALSE(u.Active(kLedIntensity));
  u.Versions(kMainKey, L"cpufw: 0.0.0.12");
  u.Configure();
  EXPECT_TRUE(u.Active(kLedIntensity));
}
