// The model's checks of a written value and the coercion of writes, through the parameter store of
// configured units.

#include "ModelTestUnit.h"

#include <gtest/gtest.h>

using namespace model_test;
using K = tCardKind;

namespace {

enum : u32 {
  kAdInput = 0x10000,
  kAdInputSel = 0x10008,
  kMicGain = 0x10010,
  kInstGain = 0x10011,
  kAdGroupGain = 0x10012,
  kPhantom = 0x10020,
  kAdMute = 0x10038,
  kAdGroupMute = 0x10039,
  kLineClip = 0x10048,
  kAdBoardType = 0x10070,
  kAdGroup = 0x10078,
  kMaxOutputLevel = 0x20008,
  kDa6dbGain = 0x20009,
  kSampleRate = 0x80000,
  kSyncInput = 0x80008,
  kSyncPriority = 0x80020,
  kSampleRateAdapt = 0x80028,
  kMadiFrameRate = 0x80038,
  kMadiFrameUsage = 0x80040,
  kMadiDsd = 0x80069,
  kMadiTxSrc = 0x8006c,
  kMadiTxRate = 0x8006d,
  kMadiInputRate = 0x80075,
  kOptionMode = 0x80070,
  kRedundancy = 0x80071,
  kFastLink = 0x80076,
  kDigiLinkMode = 0x80078,
  kPhd = 0x80080,
  kActRate = 0x80098,
  kDanteSr = 0x800d1,
  kDanteLatency = 0x800d3,
  kDanteFpp = 0x800d4,
  kDanteLock = 0x800d7,
  kSystemDelay = 0x800d8,
  kMinSystemDelay = 0x800d9,
  kDdmEnrollment = 0x80108,
  kDdmPolicy = 0x8010a,
  kDanteSrcEnable = 0x8010b,
  kZelLinkId = 0x80129,
  kSdiRxSrc = 0x30018,
  kAesRxSrc = 0x80101,
  kMadiRxSrc = 0x8006b,
  kRouteSources = 0x180000,
  kRouteDest = 0x180008,
  kEqType = 0x190060,
  kEqFrequency = 0x190068,
  kEqQ = 0x190070,
  kEqGain = 0x190078,
  kEqSlope = 0x190080,
  kEqScope = 0x190088,
  kEqStat = 0x190089,
  kPresetOutChan = 0x210010,
  kTarnValid = 0x210060,
  kPresetChannels = 0x210070,
};

// A first-generation unit with mic cards in slots 0 and 1 (card 2 is a line-only board), a MADI,
// a Dante and a DigiLink card, a DigiLink main board, an SFP module and a Dante interface.
void FitVarro(ModelUnit& u, u32 fw = 2040403) {
  u.MainBoard(tBoardFamily::FirstGen, true);
  u.Firmware(fw);
  u.Board(kModuleKey, K::SfpModule);
  u.Board(kDanteIpKey, L"DNT-IP");
  u.Versions(kDanteIpKey, L"swoskel: 0.4.1.1");
  u.Card(0, K::AdMicCard);
  u.Card(1, K::AdMicCard);
  u.Card(4, K::MadiCard);
  u.Card(5, K::DanteCard);
  u.Card(6, K::DigiLinkCard);
  u.Configure();
  u.Report(kAdBoardType, 1, 0.0f);
  u.Report(kAdInputSel, 1, 1.0f);  // Mic
  u.Report(kAdInputSel, 2, 2.0f);  // Inst
  u.Report(kAdInputSel, 3, 1.0f);
  u.Report(kAdInputSel, 9, 1.0f);  // Mic on the line-only board
}

// The coefficient text of a section that passes the signal through unchanged.
const std::wstring kPassThroughText =
    L"3f80000000"
    L"0000000000"
    L"0000000000"
    L"8000000000"
    L"8000000000";

struct CheckCase {
  const char* what;
  u32 id, key;
  float value;
  tKvResult expected;
};

void RunChecks(ModelUnit& u, std::initializer_list<CheckCase> cases) {
  for (const CheckCase& c : cases)
    EXPECT_EQ(u.Check(c.id, c.key, c.value), c.expected)
        << c.what << " (" << std::hex << c.id << std::dec << ", " << c.key << ", " << c.value << ")";
}

}  // namespace

TEST(ModelChecks, AdChannels) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  RunChecks(u, {
                   {"mic gain on a line input", kMicGain, 0, 20, KV_NOT_APPLICABLE},
                   {"mic gain on a mic input", kMicGain, 1, 20, KV_OK},
                   {"above the soft maximum", kMicGain, 1, 71.5f, KV_SOFT_LIMIT},
                   {"above the maximum", kMicGain, 1, 72.5f, KV_OUT_OF_RANGE},
                   {"no instrument gain on this family", kInstGain, 2, 10, KV_INACTIVE},
                   {"mic gain on a line-only board", kMicGain, 9, 20, KV_NOT_APPLICABLE},
                   {"mic input on a line-only board", kAdInputSel, 9, 1, KV_LIST_UNAVAILABLE},
                   {"line input on a line-only board", kAdInputSel, 9, 0, KV_OK},
                   {"first AD Input on a line-only board", kAdInput, 10, 1, KV_LIST_UNAVAILABLE},
                   {"mic input on a mic board", kAdInputSel, 4, 1, KV_OK},
                   {"phantom power on a mic input", kPhantom, 1, 1, KV_OK},
                   {"phantom power on a line input", kPhantom, 0, 1, KV_NOT_APPLICABLE},
                   {"phantom power on a line-only board", kPhantom, 9, 1, KV_NOT_APPLICABLE},
                   {"clip level on a line input", kLineClip, 0, 18, KV_OK},
                   {"clip level on a mic input", kLineClip, 1, 18, KV_NOT_APPLICABLE},
                   {"group of a mic input", kAdGroup, 1, 1, KV_OK},
                   {"group of a line input", kAdGroup, 0, 1, KV_NOT_APPLICABLE},
                   {"group on a line-only board", kAdGroup, 9, 1, KV_INACTIVE},
               });

  // A warning stores the value without sending it; the observers see what was stored.
  EXPECT_EQ(u.Set(kMicGain, 0, 20.0f), KV_NOT_APPLICABLE);
  EXPECT_EQ(u.Value(kMicGain, 0), 20.0f);
  EXPECT_EQ(u.Set(kAdInputSel, 9, 1.0f), KV_LIST_UNAVAILABLE);
  EXPECT_EQ(u.Value(kAdInputSel, 9), 1.0f);  // what the unit reported stays

  // The instrument inputs of a second-generation analog base board.
  ModelUnit base(L"Vesko");
  base.Firmware(1010008);
  base.Card(0, K::AnalogBaseBoard);
  base.Configure();
  base.Report(kAdInputSel, 0, 2.0f);
  base.Report(kAdInputSel, 1, 1.0f);
  RunChecks(base, {{"inst gain on an inst input", kInstGain, 0, 10, KV_OK},
                   {"inst gain above the board's soft maximum", kInstGain, 0, 70, KV_SOFT_LIMIT},
                   {"inst gain below the board's soft minimum", kInstGain, 0, -16, KV_SOFT_LIMIT},
                   {"inst gain on a mic input", kInstGain, 1, 10, KV_NOT_APPLICABLE},
                   {"mic gain on an inst input", kMicGain, 0, 10, KV_NOT_APPLICABLE},
                   {"line input on a base board", kAdInputSel, 1, 0, KV_LIST_UNAVAILABLE},
                   {"phantom power on an inst input", kPhantom, 0, 1, KV_NOT_APPLICABLE}});

  // An AD Board Type that is not there (fw below 1.3.0.4) leaves the board's inputs to the default
  // check, but a line-only board still gets no mic gain.
  ModelUnit old(L"Varro");
  FitVarro(old, 1030003);
  EXPECT_FALSE(old.Active(kAdBoardType, 1));
  RunChecks(old, {{"mic input, board row inactive", kAdInputSel, 9, 1, KV_OK},
                  {"mic gain, board row inactive", kMicGain, 9, 20, KV_NOT_APPLICABLE}});
}

TEST(ModelChecks, UnitSettings) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  u.Report(kMinSystemDelay, 0, 5.0f);
  u.Report(kActRate, 0, 1.0f);
  u.Report(kFastLink, 0, 0.0f);
  u.Report(kOptionMode, 0, 0.0f);
  RunChecks(u, {
                   {"system delay 1", kSystemDelay, 0, 1, KV_LIST_UNAVAILABLE},
                   {"system delay 2", kSystemDelay, 0, 2, KV_LIST_UNAVAILABLE},
                   {"below the minimum delay", kSystemDelay, 0, 4, KV_CONFLICT},
                   {"at the minimum delay", kSystemDelay, 0, 5, KV_OK},
                   {"sample rate, not adapted", kSampleRate, 0, 3, KV_OK},
                   {"sync to a disabled module port", kSyncInput, 0, 15, KV_CONFLICT},
                   {"adapt to a disabled module port", kSampleRateAdapt, 0, 16, KV_CONFLICT},
                   {"sync to word clock", kSyncInput, 0, 1, KV_OK},
                   {"QVN Hotlink without fast link", kOptionMode, 0, 2, KV_CONFLICT},
                   {"ZelLink without fast link", kOptionMode, 0, 3, KV_OK},
                   {"PHD of an odd key in Pri/Exp", kPhd, 1, 1, KV_OK},  // DigiLink Mode default 1
                   {"ZelLink ID without ZelLink", kZelLinkId, 0, 1, KV_NOT_APPLICABLE},
               });

  u.Report(kSampleRateAdapt, 0, 5.0f);
  u.Report(kOptionMode, 0, 3.0f);
  u.Report(kOptionMode, 1, 1.0f);
  u.Report(kRedundancy, 0, 1.0f);
  u.Report(kFastLink, 0, 1.0f);
  u.Report(kDigiLinkMode, 0, 0.0f);
  RunChecks(u, {
                   {"manual rate while adapting", kSampleRate, 0, 3, KV_CONFLICT},
                   {"the rate the unit runs at", kSampleRate, 0, 1, KV_OK},
                   {"sync to module port 1 in ZelLink mode", kSyncInput, 0, 15, KV_OK},
                   {"sync to module port 2 with redundancy", kSyncInput, 0, 16, KV_CONFLICT},
                   {"ZelLink with fast link", kOptionMode, 0, 3, KV_CONFLICT},
                   {"QVN Hotlink with fast link", kOptionMode, 0, 2, KV_OK},
                   {"PHD of an odd key in Pri/Exp", kPhd, 1, 1, KV_NOT_APPLICABLE},
                   {"PHD of an even key in Pri/Exp", kPhd, 0, 1, KV_OK},
                   {"ZelLink ID in ZelLink mode", kZelLinkId, 0, 1, KV_OK},
               });
  // The sample rate a manual write keeps while adapting is stored, not sent.
  EXPECT_EQ(u.Set(kSampleRate, 0, 3.0f), KV_CONFLICT);
  EXPECT_EQ(u.Stored(kSampleRate), 3.0f);
}

// A manual sample rate held back while the rate follows a source is the host's, not the unit's: it
// reaches the unit when it is written again where it may be sent, however often it was held back.
struct HeldBackCase {
  const char* what;
  float reported;   // the rate the unit reports after the hold-back; < 0: none
  float adapt;      // the source the unit's rate then follows (0: its internal clock)
  bool sendAlways;  // as a setting file writes
  tKvResult expected;
  const char* line;  // what goes to the unit ("" for nothing)
};

void PrintTo(const HeldBackCase& c, std::ostream* os) {
  *os << c.what;
}

class HeldBackRate : public testing::TestWithParam<HeldBackCase> {};

TEST_P(HeldBackRate, ReachesTheUnitWhenWrittenAgain) {
  const HeldBackCase& c = GetParam();
  ModelUnit u(L"Varro");
  FitVarro(u);
  unit_test::FakeHost host(&u.link);
  u.Report(kActRate, 0, 1.0f);
  u.Report(kSampleRate, 0, 1.0f);
  u.Report(kSampleRateAdapt, 0, 5.0f);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(u.Set(kSampleRate, 0, 3.0f), KV_CONFLICT) << "held back " << i;
  EXPECT_EQ(u.Stored(kSampleRate), 3.0f);
  ASSERT_EQ(u.Value(kSampleRate), 1.0f) << "the rate the unit runs at shows";
  ASSERT_TRUE(host.writes.empty());

  if (c.reported >= 0.0f) u.Report(kSampleRate, 0, c.reported);
  u.Report(kSampleRateAdapt, 0, c.adapt);
  const u32 row = u.Row(kSampleRate);
  EXPECT_EQ(u.store.SetValue(row, 3.0f, nullptr, 0, c.sendAlways, 0, 0, false, false), c.expected);
  std::string sent;
  for (const std::string& w : host.writes) sent += w;
  EXPECT_EQ(sent, c.line);

  // Sent once, the value is the unit's: the same write again is a repeat.
  host.writes.clear();
  if (*c.line) {
    EXPECT_EQ(u.store.SetValue(row, 3.0f, nullptr, 0, false, 0, 0, false, false), KV_UNCHANGED);
    EXPECT_TRUE(host.writes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModelChecks, HeldBackRate,
    testing::Values(HeldBackCase{"ChosenAgainOnTheInternalClock", -1.0f, 0.0f, false, KV_OK, "%sgenrate,4\r"},
                    HeldBackCase{"FileWhileAdapted", -1.0f, 5.0f, true, KV_OK, "%sgenrate,4\r"},
                    HeldBackCase{"FileOnTheInternalClock", -1.0f, 0.0f, true, KV_OK, "%sgenrate,4\r"},
                    HeldBackCase{"ChosenAgainWhileAdapted", -1.0f, 5.0f, false, KV_CONFLICT, ""},
                    // The unit's own report replaces what was held back.
                    HeldBackCase{"UnitReportsTheSameRate", 3.0f, 0.0f, false, KV_UNCHANGED, ""}),
    [](const testing::TestParamInfo<HeldBackCase>& info) { return std::string(info.param.what); });

TEST(ModelChecks, DanteSampleRateControl) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  RunChecks(
      u, {{"locked while free", kDanteSr, 0, 2, KV_CONFLICT}, {"follow while free", kDanteSr, 0, 1, KV_OK}});
  u.Report(kDanteLock, 0, 1.0f);
  RunChecks(u, {{"locked while locked", kDanteSr, 0, 2, KV_OK},
                {"free while locked", kDanteSr, 0, 0, KV_CONFLICT}});
  u.Report(kDanteLock, 0, 0.0f);
  u.Report(kDdmEnrollment, 0, 3.0f);
  u.Report(kDdmPolicy, 0, 2.0f);
  RunChecks(u, {{"locked while enrolled read-only", kDanteSr, 0, 2, KV_OK},
                {"follow while enrolled read-only", kDanteSr, 0, 1, KV_CONFLICT}});
  u.Report(kDdmPolicy, 0, 3.0f);
  RunChecks(u, {{"locked while enrolled read/write", kDanteSr, 0, 2, KV_CONFLICT}});
}

TEST(ModelChecks, MadiPorts) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  u.Report(kOptionMode, 0, 1.0f);
  u.Report(kOptionMode, 1, 1.0f);
  u.Report(kOptionMode, 6, 1.0f);  // the MADI card in slot 4
  RunChecks(u, {
                   {"coaxial port", kMadiFrameRate, 0, 1, KV_OK},
                   {"module port 1 as MADI", kMadiFrameRate, 1, 1, KV_OK},
                   {"module port 2 as MADI", kMadiFrameRate, 2, 1, KV_OK},
                   {"card port 1 as MADI", kMadiFrameUsage, 11, 1, KV_OK},
                   {"card port 2 as MADI", kMadiFrameUsage, 12, 1, KV_OK},
               });
  u.Report(kRedundancy, 0, 1.0f);
  u.Report(kRedundancy, 5, 1.0f);
  u.Report(kOptionMode, 0, 2.0f);
  RunChecks(u, {
                   {"module port 2 with redundancy", kMadiFrameRate, 2, 1, KV_CONFLICT},
                   {"module port 1 as Hotlink", kMadiFrameRate, 1, 1, KV_CONFLICT},
                   {"card port 2 with redundancy", kMadiFrameUsage, 12, 1, KV_CONFLICT},
                   {"card port 1 with redundancy", kMadiFrameUsage, 11, 1, KV_OK},
               });
  // At DSD 64 without DSD over PCM: high frame rate and normal usage conflict.
  u.Report(kActRate, 0, 6.0f);
  RunChecks(u, {
                   {"high frame rate at DSD", kMadiFrameRate, 0, 1, KV_CONFLICT},
                   {"legacy frame rate at DSD", kMadiFrameRate, 0, 0, KV_OK},
                   {"normal usage at DSD", kMadiFrameUsage, 0, 0, KV_CONFLICT},
               });
  u.Report(kMadiDsd, 0, 1.0f);
  RunChecks(u, {{"high frame rate, DSD over PCM", kMadiFrameRate, 0, 1, KV_OK}});
}

TEST(ModelChecks, MadiTransmitRate) {
  ModelUnit u(L"Varro");
  u.Firmware(2040403);
  u.Card(0, K::MadiDualSrcCard);
  u.Configure();
  u.Report(kOptionMode, 2, 1.0f);
  u.Report(kActRate, 0, 3.0f);
  u.Report(kMadiInputRate, 0, 5.0f);
  RunChecks(u, {{"disabled: the unit's rate", kMadiTxRate, 3, 3, KV_OK},
                {"disabled: another rate", kMadiTxRate, 3, 1, KV_CONFLICT}});
  u.Report(kMadiTxSrc, 3, 1.0f);
  RunChecks(u, {{"follow: the input rate", kMadiTxRate, 3, 5, KV_OK},
                {"follow: another rate", kMadiTxRate, 3, 3, KV_CONFLICT}});
  u.Report(kMadiTxSrc, 3, 2.0f);
  RunChecks(u,
            {{"set: up to 192 kHz", kMadiTxRate, 3, 5, KV_OK}, {"set: DSD", kMadiTxRate, 3, 6, KV_CONFLICT}});
}

TEST(ModelChecks, RouteLists) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  u.Report(kDigiLinkMode, 0, 0.0f);
  u.Report(kRedundancy, 0, 1.0f);
  u.Report(kOptionMode, 0, 1.0f);
  u.Report(kOptionMode, 1, 1.0f);
  u.Report(kOptionMode, 6, 2.0f);
  RunChecks(u, {
                   {"DigiLink main port 1", kRouteSources, 0, 6, KV_OK},
                   {"DigiLink main port 2 in Pri/Exp", kRouteSources, 0, 7, KV_CONFLICT},
                   {"DigiLink card port 2 in Pri/Pri", kRouteSources, 0, 21, KV_OK},
                   {"module port 2 with redundancy", kRouteDest, 0, 26, KV_CONFLICT},
                   {"module port 1", kRouteDest, 0, 25, KV_OK},
                   {"MADI card port 1 as Hotlink", kRouteDest, 0, 35, KV_OK},
                   {"MADI card port 2 as Hotlink", kRouteDest, 0, 36, KV_CONFLICT},
                   {"a port type the unit lacks", kRouteDest, 0, 27, KV_LIST_UNAVAILABLE},
               });
  u.Report(kOptionMode, 6, 0.0f);
  RunChecks(u, {{"MADI card disabled", kRouteSources, 0, 35, KV_CONFLICT}});

  // Older firmware sends no MADI at DSD 128.
  ModelUnit old(L"Varro");
  old.Firmware(1050002);
  old.Board(kModuleKey, K::SfpModule);
  old.Configure();
  old.Report(kActRate, 0, 7.0f);
  old.Report(kOptionMode, 0, 1.0f);
  old.Report(kOptionMode, 1, 2.0f);
  RunChecks(old, {{"coax at DSD 128", kRouteDest, 0, 24, KV_CONFLICT},
                  {"coax source at DSD 128", kRouteSources, 0, 24, KV_OK},
                  {"module MADI at DSD 128", kRouteDest, 0, 25, KV_CONFLICT},
                  {"module Hotlink at DSD 128", kRouteDest, 0, 26, KV_OK}});
  old.Firmware(1050003);
  old.Configure();
  RunChecks(old, {{"coax at DSD 128, later firmware", kRouteDest, 0, 24, KV_OK}});
}

TEST(ModelChecks, TarnSources) {
  ModelUnit u(L"Vesko");
  u.Firmware(1010008);
  u.Card(1, K::AdMicCard);
  u.Card(3, K::SdiCard);
  u.Card(4, K::AesEbuCard);
  u.Card(5, K::MadiCard);
  u.Card(6, K::DanteCard);
  u.Configure();
  u.Report(kDanteSrcEnable, 7, 0.0f);
  RunChecks(u, {
                   {"SDI input without SRC", kTarnValid, 0, 384, KV_OK},
                   {"AES input without SRC", kTarnValid, 0, 513, KV_OK},
                   {"MADI input without SRC", kTarnValid, 0, 700, KV_OK},
                   {"Dante input without SRC", kTarnValid, 0, 768, KV_OK},
                   {"an AD input", kTarnValid, 0, 128, KV_LIST_UNAVAILABLE},
                   {"the tarn generator", kTarnValid, 0, 1936, KV_OK},
                   {"the sine generator", kTarnValid, 0, 1937, KV_LIST_UNAVAILABLE},
                   {"the Dante main interface", kTarnValid, 0, 1280, KV_OK},
                   {"an empty slot", kTarnValid, 0, 1000, KV_INACTIVE},
               });
  u.Report(kSdiRxSrc, 3 * 8 + 1, 1.0f);  // SDI channels 4 .. 7 of card 4
  u.Report(kAesRxSrc, 4 * 8 + 0, 1.0f);  // AES channels 0, 1 of card 5
  u.Report(kMadiRxSrc, 2 * 5 + 3 + 0, 1.0f);
  u.Report(kDanteSrcEnable, 7, 1.0f);
  RunChecks(u, {
                   {"SDI input through SRC", kTarnValid, 0, 388, KV_CONFLICT},
                   {"SDI input of another group", kTarnValid, 0, 384, KV_OK},
                   {"AES input through SRC", kTarnValid, 0, 513, KV_CONFLICT},
                   {"AES input of another pair", kTarnValid, 0, 514, KV_OK},
                   {"MADI port 1 through SRC", kTarnValid, 0, 640, KV_CONFLICT},
                   {"MADI port 2", kTarnValid, 0, 704, KV_OK},
                   {"Dante input through SRC", kTarnValid, 0, 768, KV_CONFLICT},
               });
}

// Every Eq Type and every slope of its range is accepted, whether or not the pair has a filter
// design yet: a band changes type and slope one row at a time, in either order, and the unit gets
// a pass-through section while the pair has no design.
TEST(ModelChecks, EqualiserTypeAndSlopeInEitherOrder) {
  const u32 band = 8192;
  auto band0 = [&](ModelUnit& u) {
    u.Configure();
    EXPECT_EQ(u.Value(kEqType, band), 8.0f);  // peaking, slope 6
    EXPECT_EQ(u.Value(kEqSlope, band), 6.0f);
  };
  ModelUnit typeFirst(L"Selva");
  band0(typeFirst);
  RunChecks(typeFirst, {
                           {"no such filter", kEqType, band, 7, KV_OK},
                           {"the top of the range", kEqType, band, 50, KV_OK},
                           {"Linkwitz-Riley at slope 6", kEqType, band, 34, KV_OK},
                           {"slope 18 on peaking", kEqSlope, band, 18, KV_OK},
                       });
  EXPECT_EQ(typeFirst.Set(kEqType, band, 34.0f), KV_OK);
  EXPECT_EQ(typeFirst.Value(kEqType, band), 34.0f);
  EXPECT_EQ(typeFirst.Text(kEqStat, band), kPassThroughText);  // no design for Linkwitz-Riley at 6
  EXPECT_EQ(typeFirst.Set(kEqSlope, band, 12.0f), KV_OK);
  EXPECT_EQ(typeFirst.Value(kEqSlope, band), 12.0f);
  EXPECT_NE(typeFirst.Text(kEqStat, band), kPassThroughText);

  ModelUnit slopeFirst(L"Selva");
  band0(slopeFirst);
  EXPECT_EQ(slopeFirst.Set(kEqSlope, band, 12.0f), KV_OK);
  EXPECT_EQ(slopeFirst.Set(kEqType, band, 34.0f), KV_OK);
  EXPECT_EQ(slopeFirst.Value(kEqType, band), 34.0f);
  EXPECT_EQ(slopeFirst.Value(kEqSlope, band), 12.0f);
  // Both orders end with the same band.
  EXPECT_EQ(slopeFirst.Text(kEqStat, band), typeFirst.Text(kEqStat, band));
}

// A band restored from stored settings, row by row in row order (type before slope), arrives whole.
TEST(ModelChecks, EqualiserBandRestoredTypeBeforeSlope) {
  const u32 band = 8192 + 3;
  const struct {
    u32 id;
    float value;
  } saved[] = {{kEqType, 42}, {kEqFrequency, 2000}, {kEqQ, 1}, {kEqGain, 3}, {kEqSlope, 24}, {kEqScope, 8}};
  ModelUnit u(L"Selva");
  u.Configure();
  for (const auto& r : saved) EXPECT_EQ(u.Set(r.id, band, r.value), KV_OK) << std::hex << r.id;
  for (const auto& r : saved) EXPECT_EQ(u.Value(r.id, band), r.value) << std::hex << r.id;
  // The same band set up slope first holds the same coefficients.
  ModelUnit other(L"Selva");
  other.Configure();
  EXPECT_EQ(other.Set(kEqSlope, band, 24.0f), KV_OK);
  for (const auto& r : saved) other.Set(r.id, band, r.value);
  EXPECT_EQ(u.Text(kEqStat, band), other.Text(kEqStat, band));
  EXPECT_NE(u.Text(kEqStat, band), kPassThroughText);
}

// ---- Coercion ----

TEST(ModelCoercion, GroupGainMovesTheGroupsInputs) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  for (u32 k : {0u, 1u, 2u, 3u}) u.Report(kAdGroup, k, 1.0f);
  u.Report(kAdGroup, 4, 2.0f);
  u.Report(kAdInputSel, 4, 1.0f);
  u.Report(kMicGain, 1, 10.0f);
  u.Report(kMicGain, 3, 70.0f);
  u.Report(kInstGain, 2, 5.0f);
  u.Report(kMicGain, 4, 30.0f);
  u.observer.events.clear();

  EXPECT_EQ(u.Set(kAdGroupGain, 0, 3.0f), KV_UNCHANGED);  // the group row stays 0
  EXPECT_EQ(u.Value(kMicGain, 1), 13.0f);
  EXPECT_EQ(u.Value(kMicGain, 3), 71.0f);  // held at the soft maximum
  EXPECT_EQ(u.Value(kInstGain, 2), 5.0f);  // no instrument gain here: that write is skipped
  EXPECT_EQ(u.Value(kMicGain, 0), 0.0f);   // a line input is left alone
  EXPECT_EQ(u.Value(kMicGain, 4), 30.0f);  // another group
  EXPECT_EQ(u.Value(kAdGroupGain, 0), 0.0f);
  EXPECT_TRUE(u.Heard(PE_VALUE, kMicGain, 1));
  EXPECT_TRUE(u.Heard(PE_VALUE, kMicGain, 3));
  EXPECT_FALSE(u.Heard(PE_VALUE, kMicGain, 0));

  EXPECT_EQ(u.Set(kAdGroupMute, 0, 1.0f), KV_UNCHANGED);
  EXPECT_EQ(u.Value(kAdMute, 1), 1.0f);
  EXPECT_EQ(u.Value(kAdMute, 2), 1.0f);
  EXPECT_EQ(u.Value(kAdMute, 0), 0.0f);
  EXPECT_EQ(u.Value(kAdMute, 4), 0.0f);
  EXPECT_EQ(u.Value(kAdGroupMute, 0), 0.0f);

  // A group gain outside its range is refused, and nothing else moves.
  EXPECT_EQ(u.Set(kAdGroupGain, 0, 150.0f), KV_OUT_OF_RANGE);
  EXPECT_EQ(u.Value(kMicGain, 1), 13.0f);
}

TEST(ModelCoercion, SyncInputAndPriorities) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  u.Report(kSyncPriority, 2, 3.0f);
  u.Report(kSyncPriority, 4, 1.0f);
  ASSERT_EQ(u.Stored(kSyncInput), 4.0f);

  EXPECT_EQ(u.Set(kSyncInput, 0, 17.0f), KV_OK);
  for (u32 k = 1; k < 26; ++k) {
    if (!u.Active(kSyncPriority, k)) continue;
    EXPECT_EQ(u.Value(kSyncPriority, k), k == 17 ? 1.0f : 0.0f) << k;
  }
  EXPECT_TRUE(u.Heard(PE_VALUE, kSyncPriority, 2));

  // A sync input the unit does not offer is refused before any priority changes.
  EXPECT_EQ(u.Set(kSyncInput, 0, 12.0f), KV_LIST_UNAVAILABLE);
  EXPECT_EQ(u.Value(kSyncPriority, 17), 1.0f);
  EXPECT_EQ(u.Value(kSyncInput), 17.0f);

  // A priority write moves the sync input to the best source.
  u.Report(kSyncPriority, 17, 0.0f);
  u.Report(kSyncPriority, 2, 3.0f);
  u.Report(kSyncInput, 0, 2.0f);
  EXPECT_EQ(u.Set(kSyncPriority, 5, 1.0f), KV_OK);
  EXPECT_EQ(u.Value(kSyncInput), 5.0f);
  // Clearing the only positive priority leaves the sync input where it was.
  u.Report(kSyncPriority, 2, 0.0f);
  u.Report(kSyncInput, 0, 5.0f);
  EXPECT_EQ(u.Set(kSyncPriority, 5, 0.0f), KV_OK);
  EXPECT_EQ(u.Value(kSyncInput), 5.0f);
  // A priority out of range changes nothing.
  EXPECT_EQ(u.Set(kSyncPriority, 3, 40.0f), KV_OUT_OF_RANGE);
  EXPECT_EQ(u.Value(kSyncInput), 5.0f);
}

TEST(ModelCoercion, DanteFramesPerPacketFollowTheLatency) {
  ModelUnit u(L"Varro");
  FitVarro(u);
  u.observer.events.clear();
  struct Case {
    float latency, fpp;
  };
  for (const Case& c : {Case{499, 4}, Case{600, 8}, Case{1999, 16}, Case{2000, 32}}) {
    EXPECT_TRUE(KvStored(u.Set(kDanteLatency, 0, c.latency))) << c.latency;
    EXPECT_EQ(u.Value(kDanteFpp, 0), c.fpp) << c.latency;
  }
  EXPECT_TRUE(u.EventsOf(kDanteFpp, 0).empty());  // stored only, nothing announced or sent
  EXPECT_EQ(u.Set(kDanteLatency, 0, 100.0f), KV_OUT_OF_RANGE);
  EXPECT_EQ(u.Value(kDanteFpp, 0), 32.0f);
}

TEST(ModelCoercion, PresetChannelsRiseWithTheOutputs) {
  ModelUnit u(L"Vesko");
  u.Firmware(1010008);
  u.Configure();
  u.Report(kPresetChannels, 3, 4.0f);
  EXPECT_EQ(u.Set(kPresetOutChan, 3 * 256 + 9, 100.0f), KV_OK);
  EXPECT_EQ(u.Value(kPresetChannels, 3), 10.0f);
  EXPECT_TRUE(u.Heard(PE_VALUE, kPresetChannels, 3));
  EXPECT_EQ(u.Set(kPresetOutChan, 3 * 256 + 2, 50.0f), KV_OK);
  EXPECT_EQ(u.Value(kPresetChannels, 3), 10.0f);
  EXPECT_EQ(u.Set(kPresetOutChan, 3 * 256 + 20, 0.0f), KV_UNCHANGED);
  EXPECT_EQ(u.Value(kPresetChannels, 3), 10.0f);
  EXPECT_EQ(u.Set(kPresetOutChan, 3 * 256 + 30, 5000.0f), KV_OUT_OF_RANGE);
  EXPECT_EQ(u.Value(kPresetChannels, 3), 10.0f);
}

TEST(ModelCoercion, SelvaSixDecibelGain) {
  ModelUnit u(L"Selva");
  u.Configure();
  u.Report(kDa6dbGain, 0, 1.0f);
  EXPECT_TRUE(KvStored(u.Set(kMaxOutputLevel, 5, 10.0f)));
  EXPECT_EQ(u.Stored(kMaxOutputLevel, 5), 4.0f);
  EXPECT_TRUE(KvStored(u.Set(kMaxOutputLevel, 0, 10.0f)));
  EXPECT_EQ(u.Stored(kMaxOutputLevel, 0), 10.0f);
  EXPECT_TRUE(KvStored(u.Set(kMaxOutputLevel, 17, -20.0f)));
  EXPECT_EQ(u.Stored(kMaxOutputLevel, 17), -20.0f);

  // The Selva's mic inputs are not restricted by a board type, but a mic gain still needs Mic.
  u.Report(kAdBoardType, 0, 0.0f);
  EXPECT_EQ(u.Check(kMicGain, 0, 20.0f), KV_NOT_APPLICABLE);
  EXPECT_EQ(u.Set(kAdInputSel, 0, 1.0f), KV_OK);
  EXPECT_EQ(u.Check(kMicGain, 0, 20.0f), KV_OK);
  EXPECT_EQ(u.Check(kPhd, 0, 5.0f), KV_NOT_APPLICABLE);
}
