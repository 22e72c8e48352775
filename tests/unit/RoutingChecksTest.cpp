// Which routing channels carry audio at a given moment: checked through the parameter store on
// the Cross point (destination channels) and the port-type rows of configured units.

#include "ModelTestUnit.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace model_test;
using K = tCardKind;

namespace {

enum : u32 {
  kMadiFrameUsage = 0x80040,
  kMadiDsd = 0x80069,
  kOptionMode = 0x80070,
  kRedundancy = 0x80071,
  kDigiLinkMode = 0x80078,
  kActRate = 0x80098,
  kInputRate = 0x800e1,
  kPcieCount = 0x80110,
  kDanteRx = 0x80118,
  kDanteTx = 0x80119,
  kAdatOut = 0x80121,
  kAdatIn = 0x80122,
  kCross = 0x180010,
  kSrcType = 0x180018,
  kDstType = 0x180020,
};

// Rate indexes.
enum : int {
  k44 = 0,
  k48 = 1,
  k88 = 2,
  k96 = 3,
  k176 = 4,
  k192 = 5,
  kDsd64 = 6,
  kDsd128 = 7,
  kDxd = 8,
  k384 = 9
};

// How many channels of first .. last are available from the start, and that every channel after
// the first refused one is refused with the same result.
struct SOpen {
  u32 count;
  tKvResult refusal;
  bool operator==(const SOpen&) const = default;
};
SOpen Open(ModelUnit& u, u32 id, u32 first, u32 last) {
  SOpen r{last - first + 1, KV_OK};
  for (u32 k = first; k <= last; ++k) {
    const tKvResult c = u.Check(id, k, 0.0f);
    if (r.refusal == KV_OK && c != KV_OK) {
      r.count = k - first;
      r.refusal = c;
    } else if (r.refusal != KV_OK) {
      EXPECT_EQ(c, r.refusal) << std::hex << id << std::dec << " channel " << k;
    }
  }
  return r;
}

// A second-generation unit with an SFP module, a Thunderbolt module, ADAT ports and a MADI, a
// Dante and an equaliser card.
void FitVesko(ModelUnit& u) {
  u.MainBoard(tBoardFamily::SecondGen);
  u.Firmware(1010008);
  u.Board(kSfpKey2, K::SfpModule);
  u.Board(kModuleKey, K::ThunderboltModule);
  u.Card(2, K::MadiCard);
  u.Card(3, K::DanteCard);
  u.Card(4, K::ZorpaCard);
  u.Configure();
  u.Report(kOptionMode, 0, 1.0f);
  u.Report(kOptionMode, 1, 1.0f);
  u.Report(kOptionMode, 4, 1.0f);  // card 3: the MADI card in slot 2
}

}  // namespace

TEST(RoutingChecks, MadiChannelsBySampleRateAndFrameUsage) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  // Channels open on the main board's ports and on a card's ports (a card port counts as DSD
  // over PCM at DSD rates).
  struct Case {
    int rate;
    float usage;
    u32 main, card;
  };
  const Case cases[] = {
      {k48, 0, 56, 56},   {k48, 1, 64, 64},   {k96, 0, 28, 28},    {k96, 1, 32, 32},
      {k192, 0, 14, 14},  {k192, 1, 16, 16},  {kDsd64, 0, 24, 14}, {kDsd64, 1, 24, 16},
      {kDsd128, 0, 7, 7}, {kDsd128, 1, 8, 8}, {kDxd, 0, 7, 7},     {k384, 1, 8, 8},
  };
  for (const Case& c : cases) {
    u.Report(kActRate, 0, static_cast<float>(c.rate));
    for (u32 madiKey : {0u, 1u, 2u, 7u, 8u}) u.Report(kMadiFrameUsage, madiKey, c.usage);
    const SOpen coax = Open(u, kCross, 1536, 1599);
    EXPECT_EQ(coax.count, c.main) << "coax, rate " << c.rate << " usage " << c.usage;
    if (coax.count < 64) {
      EXPECT_EQ(coax.refusal, KV_NOT_APPLICABLE);
    }
    EXPECT_EQ(Open(u, kDstType, 1600, 1727).count, c.main) << "module 1, rate " << c.rate;
    EXPECT_EQ(Open(u, kCross, 1728, 1855).count, c.main) << "module 2, rate " << c.rate;
    EXPECT_EQ(Open(u, kCross, 256, 319).count, c.card) << "card port 1, rate " << c.rate;
    EXPECT_EQ(Open(u, kCross, 320, 383).count, c.card) << "card port 2, rate " << c.rate;
    // Sources are not limited by the MADI rules.
    EXPECT_EQ(Open(u, kSrcType, 1536, 1599).count, 64u);
    EXPECT_EQ(Open(u, kSrcType, 256, 383).count, 128u);
  }
  // At DSD 64, a native-DSD main-board port carries 24 channels, one in DSD over PCM as at 192 kHz.
  u.Report(kActRate, 0, kDsd64);
  u.Report(kMadiFrameUsage, 0, 0.0f);
  u.Report(kMadiDsd, 0, 0.0f);
  EXPECT_EQ(Open(u, kCross, 1536, 1599).count, 24u);
  u.Report(kMadiDsd, 0, 1.0f);
  EXPECT_EQ(Open(u, kCross, 1536, 1599).count, 14u);
}

TEST(RoutingChecks, ModuleAndCardRedundancy) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  u.Report(kActRate, 0, k48);
  u.Report(kRedundancy, 0, 1.0f);
  for (u32 k : {1728u, 1800u, 1855u}) {
    EXPECT_EQ(u.Check(kCross, k, 0), KV_CONFLICT) << k;
    EXPECT_EQ(u.Check(kSrcType, k, 0), KV_CONFLICT) << k;
  }
  EXPECT_EQ(u.Check(kCross, 1600, 0), KV_OK);
  // A redundant MADI card: its second port is the first port's backup.
  u.Report(kRedundancy, 3, 1.0f);
  EXPECT_EQ(u.Check(kCross, 320, 0), KV_CONFLICT);
  EXPECT_EQ(u.Check(kCross, 256, 0), KV_OK);

  ModelUnit varro(L"Varro");
  varro.Firmware(2040403);
  varro.Board(kModuleKey, K::SfpModule);
  varro.Configure();
  varro.Report(kRedundancy, 0, 1.0f);
  EXPECT_EQ(varro.Check(kCross, 784, 0), KV_CONFLICT);
  EXPECT_EQ(varro.Check(kSrcType, 911, 0), KV_CONFLICT);
  EXPECT_EQ(varro.Check(kCross, 783, 0), KV_OK);
}

TEST(RoutingChecks, ModulePortModes) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  u.Report(kActRate, 0, k96);
  u.Report(kMadiFrameUsage, 1, 0.0f);
  EXPECT_EQ(Open(u, kCross, 1600, 1727).count, 28u);  // MADI
  EXPECT_EQ(Open(u, kSrcType, 1600, 1727).count, 64u);
  u.Report(kOptionMode, 0, 2.0f);
  EXPECT_EQ(Open(u, kCross, 1600, 1727).count, 128u);  // Hotlink: no limit
  u.Report(kOptionMode, 0, 3.0f);
  EXPECT_EQ(Open(u, kCross, 1600, 1727).count, 64u);  // ZelLink at 96 kHz
  u.Report(kInputRate, 3, k192);
  EXPECT_EQ(Open(u, kSrcType, 1600, 1727).count, 32u);  // by the port's input rate
  u.Report(kInputRate, 3, kDxd);
  EXPECT_EQ(Open(u, kSrcType, 1600, 1727).count, 16u);
  u.Report(kOptionMode, 0, 0.0f);
  EXPECT_EQ(Open(u, kCross, 1600, 1727).count, 32u);  // disabled: as MADI with extended frames
}

TEST(RoutingChecks, DigiLinkPrimaryExpansion) {
  ModelUnit u(L"Varro");
  u.MainBoard(tBoardFamily::FirstGen, true);
  u.Firmware(2040403);
  u.Card(1, K::DigiLinkCard);
  u.Configure();
  u.Report(kDigiLinkMode, 0, 0.0f);
  u.Report(kDigiLinkMode, 2, 0.0f);
  EXPECT_EQ(Open(u, kCross, 528, 591), (SOpen{16, KV_NOT_APPLICABLE}));
  EXPECT_EQ(Open(u, kSrcType, 528, 591).count, 16u);
  EXPECT_EQ(Open(u, kCross, 64, 95).count, 16u);
  EXPECT_EQ(Open(u, kCross, 1088, 1119).count, 16u);  // the card's second port
  u.Report(kDigiLinkMode, 0, 1.0f);
  EXPECT_EQ(Open(u, kCross, 528, 591).count, 64u);
  EXPECT_EQ(Open(u, kCross, 64, 95).count, 16u);

  ModelUnit halde(L"Halde");
  halde.MainBoard(tBoardFamily::SecondGen, true);
  halde.Configure();
  halde.Report(kDigiLinkMode, 0, 0.0f);
  EXPECT_EQ(Open(halde, kCross, 1856, 1919).count, 16u);
}

TEST(RoutingChecks, AdatPortsInSpdifMode) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  u.Report(kAdatOut, 1, 1.0f);
  EXPECT_EQ(Open(u, kCross, 1920, 1927).count, 8u);
  EXPECT_EQ(Open(u, kCross, 1928, 1935), (SOpen{2, KV_NOT_APPLICABLE}));
  EXPECT_EQ(Open(u, kSrcType, 1928, 1935).count, 8u);
  u.Report(kAdatIn, 0, 1.0f);
  EXPECT_EQ(Open(u, kSrcType, 1920, 1927).count, 2u);
}

TEST(RoutingChecks, EqualiserAndBiquadChannels) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  struct Case {
    int rate;
    u32 eq, biquad;
  };
  for (const Case& c : {Case{k48, 128, 1024}, Case{k96, 64, 1024}, Case{k192, 32, 512}, Case{kDsd64, 0, 0},
                        Case{kDsd128, 0, 0}, Case{kDxd, 16, 256}, Case{k384, 16, 256}}) {
    u.Report(kActRate, 0, static_cast<float>(c.rate));
    EXPECT_EQ(Open(u, kCross, 2048, 2175).count, c.eq) << c.rate;
    EXPECT_EQ(Open(u, kCross, 3072, 4095).count, c.biquad) << c.rate;
    // The equaliser card in slot 4 follows the same limits.
    EXPECT_EQ(Open(u, kCross, 512, 639).count, std::min(c.eq, 128u)) << c.rate;
    EXPECT_EQ(Open(u, kSrcType, 2048, 2175).count, 128u) << c.rate;
  }
}

TEST(RoutingChecks, DanteChannelCounts) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  u.Report(kDanteTx, 4, 32.0f);  // the card in slot 3
  u.Report(kDanteRx, 4, 48.0f);
  EXPECT_EQ(Open(u, kCross, 384, 511), (SOpen{32, KV_NOT_APPLICABLE}));
  EXPECT_EQ(Open(u, kSrcType, 384, 511).count, 48u);
  u.Report(kDanteTx, 0, 100.0f);
  EXPECT_EQ(Open(u, kCross, 1280, 1535).count, 100u);

  // Older first-generation firmware limits its Dante interface by the sample rate.
  ModelUnit old(L"Varro");
  old.Firmware(2010010);
  old.Board(kDanteIpKey, L"DNT-IP");
  old.Configure();
  old.Report(kActRate, 0, k96);
  EXPECT_EQ(Open(old, kSrcType, 912, 975).count, 32u);
  EXPECT_EQ(Open(old, kCross, 912, 975).count, 32u);
  old.Report(kActRate, 0, k192);
  EXPECT_EQ(Open(old, kSrcType, 912, 975).count, 16u);
  EXPECT_EQ(Open(old, kCross, 912, 975).count, 16u);
  old.Report(kActRate, 0, kDsd128);
  EXPECT_EQ(Open(old, kCross, 912, 975).count, 64u);
  // From 2.2.0.1 on the interface reports its channel counts.
  old.Firmware(2020001);
  old.Configure();
  old.Report(kDanteRx, 0, 20.0f);
  EXPECT_EQ(Open(old, kSrcType, 912, 975).count, 20u);
}

TEST(RoutingChecks, ThunderboltChannels) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  u.Report(kPcieCount, 0, 40.0f);
  EXPECT_EQ(Open(u, kCross, 1024, 1279).count, 40u);
  EXPECT_EQ(Open(u, kSrcType, 1024, 1279).count, 40u);
}

TEST(RoutingChecks, FirstGenerationDsd128NeedsLateFirmware) {
  for (u32 fw : {1050002u, 1050003u}) {
    ModelUnit u(L"Varro");
    u.Firmware(fw);
    u.Board(kModuleKey, K::SfpModule);
    u.Configure();
    u.Report(kOptionMode, 0, 1.0f);
    u.Report(kActRate, 0, kDsd128);
    u.Report(kMadiFrameUsage, 1, 1.0f);
    EXPECT_EQ(Open(u, kCross, 656, 783).count, fw == 1050003 ? 8u : 0u) << fw;
    EXPECT_EQ(Open(u, kCross, 592, 655).count, fw == 1050003 ? 7u : 0u) << fw;  // normal frames
  }
}

TEST(RoutingChecks, SelvaChecksOnlyItsTwoRanges) {
  ModelUnit u(L"Selva");
  u.Board(kModuleKey, K::ThunderboltModule);
  u.Firmware(1000801);
  u.Configure();
  u.Report(kDigiLinkMode, 0, 0.0f);
  u.Report(kPcieCount, 0, 8.0f);
  u.Report(kActRate, 0, kDsd128);
  EXPECT_EQ(Open(u, kCross, 128, 191).count, 16u);
  EXPECT_EQ(Open(u, kCross, 512, 575).count, 8u);
  EXPECT_EQ(Open(u, kCross, 192, 207).count, 16u);  // equaliser channels unlimited here
  EXPECT_EQ(Open(u, kCross, 256, 319).count, 64u);
  EXPECT_EQ(Open(u, kCross, 1024, 1279).count, 256u);
  u.Report(kDigiLinkMode, 0, 1.0f);
  EXPECT_EQ(Open(u, kCross, 128, 191).count, 64u);
}

// Mode, type and rate values come from the unit as any 32-bit number: one beyond the int range
// (or NaN) counts as a value that names no mode, like any other unknown one.
TEST(RoutingChecks, ValuesBeyondTheIntRangeNameNoMode) {
  ModelUnit u(L"Vesko");
  FitVesko(u);
  u.Report(kActRate, 0, k96);
  const auto openCounts = [&u]() {
    std::vector<SOpen> r;
    for (u32 id : {kCross, kSrcType})
      for (const auto& range : {std::pair{256u, 319u}, {320u, 383u}, {1536u, 1599u}, {1600u, 1727u},
                                {1856u, 1919u}, {1920u, 1927u}, {1928u, 1935u}})
        r.push_back(Open(u, id, range.first, range.second));
    return r;
  };
  const struct {
    u32 id, key;
  } rows[] = {{kActRate, 0}, {kOptionMode, 0}, {kOptionMode, 4}, {kInputRate, 3},
              {kDigiLinkMode, 0}, {kAdatIn, 0}, {kAdatOut, 0}, {kSrcType, 1600}, {kDstType, 256}};
  for (const auto& row : rows) {
    const u32 r = u.Row(row.id, row.key);
    const float old = u.adapt.StoredValue(r);
    u.adapt.StoreValueAtRow(r, 99.0f, nullptr, true, false);
    const std::vector<SOpen> unknown = openCounts();
    for (float v : {2147483648.0f, -3.0e9f, std::numeric_limits<float>::quiet_NaN()}) {
      u.adapt.StoreValueAtRow(r, v, nullptr, true, false);
      EXPECT_EQ(openCounts(), unknown) << std::hex << row.id << std::dec << " " << row.key << " " << v;
    }
    u.adapt.StoreValueAtRow(r, old, nullptr, true, false);
  }
}
