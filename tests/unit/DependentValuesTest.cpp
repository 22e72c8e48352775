// Rows that follow a change (soft limits, clamped gains, preset locks, port types), what observers
// are told to read again, and what a read shows, through the parameter store of configured units.

#include "ModelTestUnit.h"

#include <gtest/gtest.h>

using namespace model_test;
using K = tCardKind;

namespace {

enum : u32 {
  kAdInput = 0x10000,
  kAdInputSel = 0x10008,
  kMicGain = 0x10010,
  kPhantom = 0x10020,
  kAdBoardType = 0x10070,
  kAdGroup = 0x10078,
  kMaxOutputLevel = 0x20008,
  kDa6dbGain = 0x20009,
  kSampleRate = 0x80000,
  kSampleRateAdapt = 0x80028,
  kMadiFrameRate = 0x80038,
  kMadiFrameUsage = 0x80040,
  kMadiDsd = 0x80069,
  kMadiTxSrc = 0x8006c,
  kMadiTxRate = 0x8006d,
  kOptionMode = 0x80070,
  kRedundancy = 0x80071,
  kInputActive = 0x80074,
  kMadiInputRate = 0x80075,
  kDigiLinkMode = 0x80078,
  kPhd = 0x80080,
  kActRate = 0x80098,
  kDanteSr = 0x800d1,
  kDanteLatency = 0x800d3,
  kDanteMaxLatency = 0x800d5,
  kDanteLock = 0x800d7,
  kZelLinkSn = 0x80128,
  kZelLinkId = 0x80129,
  kRouteSources = 0x180000,
  kRouteDest = 0x180008,
  kCross = 0x180010,
  kSrcType = 0x180018,
  kDstType = 0x180020,
  kInputLabel = 0x180028,
  kPresetEnable = 0x210000,
  kPresetOutChan = 0x210010,
};

std::vector<int> Events(const ModelUnit& u, u32 id, u32 key) {
  std::vector<int> e;
  for (const unit_test::ParEvent& p : u.EventsOf(id, key)) e.push_back(p.event);
  return e;
}

}  // namespace

TEST(DependentValues, SixDecibelGainMovesTheLineLevelRange) {
  // With the catalogue's range -60 .. 24.
  ModelUnit u(L"Varro");
  u.Firmware(2040403);
  u.Card(0, K::DaCard);
  u.Card(1, K::DaCard);
  u.Card(2, K::DaCard);
  u.Configure();
  u.observer.events.clear();
  u.Report(kDa6dbGain, 0, 1.0f);
  for (u32 k = 1; k <= 16; ++k) {
    EXPECT_EQ(u.Desc(kMaxOutputLevel, k).softMin, -54.0f) << k;
    EXPECT_EQ(u.Desc(kMaxOutputLevel, k).softMax, 24.0f) << k;
    EXPECT_EQ(Events(u, kMaxOutputLevel, k), (std::vector<int>{PE_LIMITS})) << k;
  }
  for (u32 k : {0u, 17u, 63u}) {
    EXPECT_EQ(u.Desc(kMaxOutputLevel, k).softMin, -60.0f) << k;
    EXPECT_TRUE(Events(u, kMaxOutputLevel, k).empty()) << k;
  }
  // Without the Selva's read adjustment no level is converted by the gain.
  for (u32 k = 0; k < 64; ++k) EXPECT_FALSE(u.Desc(kMaxOutputLevel, k).flags & PF_CONVERTED_BY_ROW) << k;
  u.Report(kDa6dbGain, 0, 0.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 4).softMin, -60.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 4).softMax, 18.0f);
  EXPECT_EQ(u.Value(kMaxOutputLevel, 4), 18.0f);  // no read adjustment but on the Selva
  EXPECT_EQ(u.Check(kMaxOutputLevel, 4, 20.0f), KV_SOFT_LIMIT);
}

TEST(DependentValues, SelvaSixDecibelGainReadsAndLimits) {
  ModelUnit u(L"Selva");
  u.Configure();
  u.Report(kMaxOutputLevel, 3, 10.0f);
  u.Report(kMaxOutputLevel, 0, 10.0f);
  u.observer.events.clear();
  ASSERT_EQ(u.Set(kDa6dbGain, 0, 1.0f), KV_OK);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 3).softMin, -60.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 3).softMax, 24.0f);
  ASSERT_EQ(u.EventsOf(kMaxOutputLevel, 3).size(), 1u);
  EXPECT_EQ(u.EventsOf(kMaxOutputLevel, 3)[0].value, 16.0f);  // as read
  EXPECT_EQ(u.Value(kMaxOutputLevel, 3), 16.0f);
  EXPECT_EQ(u.Value(kMaxOutputLevel, 0), 10.0f);
  EXPECT_EQ(u.Value(kMaxOutputLevel, 17), -30.0f);
  // The line outputs' descriptors say so: a set of rows written together writes them last.
  for (u32 k = 0; k <= 18; ++k)
    EXPECT_EQ((u.Desc(kMaxOutputLevel, k).flags & PF_CONVERTED_BY_ROW) != 0, k >= 1 && k <= 16) << k;
  EXPECT_FALSE(u.Desc(kDa6dbGain, 0).flags & PF_CONVERTED_BY_ROW);
  // Writing what is shown stores it 6 dB lower.
  EXPECT_EQ(u.Set(kMaxOutputLevel, 3, 20.0f), KV_OK);
  EXPECT_EQ(u.Stored(kMaxOutputLevel, 3), 14.0f);
  EXPECT_EQ(u.Value(kMaxOutputLevel, 3), 20.0f);

  u.observer.events.clear();
  ASSERT_EQ(u.Set(kDa6dbGain, 0, 0.0f), KV_OK);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 3).softMin, -66.0f);
  EXPECT_EQ(u.Desc(kMaxOutputLevel, 3).softMax, 18.0f);
  EXPECT_EQ(u.Value(kMaxOutputLevel, 3), 14.0f);
  EXPECT_EQ(Events(u, kMaxOutputLevel, 3), (std::vector<int>{PE_LIMITS}));
}

TEST(DependentValues, SampleRateLimitsTheMicGain) {
  ModelUnit u(L"Varro");
  u.Firmware(2040403);
  u.Card(0, K::AdMicCard);
  u.Configure();
  u.Report(kAdInputSel, 1, 1.0f);  // Mic
  u.Report(kMicGain, 1, 60.0f);
  u.Report(kMicGain, 2, 60.0f);  // a line input
  u.Report(kMicGain, 3, 30.0f);
  u.Report(kMicGain, 20, 60.0f);  // no card in that slot
  u.observer.events.clear();

  EXPECT_EQ(u.Set(kSampleRate, 0, 6.0f), KV_OK);
  for (u32 k = 0; k < 64; ++k) EXPECT_EQ(u.Desc(kMicGain, k).softMax, 47.0f) << k;
  EXPECT_EQ(u.Value(kMicGain, 1), 47.0f);
  // Written back (and sent); the observers read the row again on the change of its limits.
  ASSERT_EQ(Events(u, kMicGain, 1), (std::vector<int>{PE_LIMITS}));
  EXPECT_EQ(u.EventsOf(kMicGain, 1)[0].value, 47.0f);
  EXPECT_EQ(u.Value(kMicGain, 2), 47.0f);  // stored, not sent: not a mic input
  EXPECT_EQ(u.Value(kMicGain, 3), 30.0f);
  EXPECT_EQ(u.Value(kMicGain, 20), 60.0f);  // refused: the row does not exist
  ASSERT_FALSE(u.EventsOf(kMicGain, 20).empty());
  EXPECT_EQ(u.EventsOf(kMicGain, 20).back().value, 47.0f);

  u.observer.events.clear();
  EXPECT_EQ(u.Set(kSampleRate, 0, 1.0f), KV_OK);
  EXPECT_EQ(u.Desc(kMicGain, 1).softMax, 71.0f);
  EXPECT_EQ(u.Value(kMicGain, 1), 47.0f);
  EXPECT_EQ(Events(u, kMicGain, 1), (std::vector<int>{PE_LIMITS}));
  // Another rate of the same class changes nothing.
  u.observer.events.clear();
  EXPECT_EQ(u.Set(kSampleRate, 0, 3.0f), KV_OK);
  EXPECT_TRUE(u.EventsOf(kMicGain, 1).empty());
}

TEST(DependentValues, AnalogBaseBoardKeepsItsGainRange) {
  ModelUnit u(L"Vesko");
  u.Firmware(1010008);
  u.Card(0, K::AnalogBaseBoard);
  u.Card(1, K::AdMicCard);
  u.Configure();
  u.Report(kSampleRate, 0, 7.0f);
  EXPECT_EQ(u.Desc(kMicGain, 0).softMax, 69.0f);
  EXPECT_EQ(u.Desc(kMicGain, 8).softMax, 47.0f);
}

TEST(DependentValues, DanteMaxLatency) {
  ModelUnit u(L"Vesko");
  u.Card(0, K::DanteCard);
  u.Configure();
  u.Report(kDanteLatency, 1, 6000.0f);
  u.observer.events.clear();
  u.Report(kDanteMaxLatency, 1, 5000.0f);
  EXPECT_EQ(u.Desc(kDanteLatency, 1).softMax, 5000.0f);
  const std::vector<unit_test::ParEvent> e = u.EventsOf(kDanteLatency, 1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].event, PE_LIMITS);
  EXPECT_EQ(e[0].value, 5000.0f);
  EXPECT_EQ(u.Value(kDanteLatency, 1), 6000.0f);
  EXPECT_EQ(u.Check(kDanteLatency, 1, 5500.0f), KV_SOFT_LIMIT);
  EXPECT_EQ(u.Desc(kDanteLatency, 0).softMax, 50000.0f);
}

TEST(DependentValues, EnabledPresetsOwnTheirCrossPoints) {
  // Output entries name cross point o - 1; the main Dante interface's channels 1280 .. 1535 exist
  // on every unit of the family.
  ModelUnit u(L"Vesko");
  u.Firmware(1010008);
  u.Configure();
  u.Report(kPresetOutChan, 2 * 256 + 0, 1281.0f);
  u.Report(kPresetOutChan, 2 * 256 + 5, 1301.0f);
  const u32 crossA = u.Row(kCross, 1280), crossB = u.Row(kCross, 1300);
  auto owner = [&](u32 row) { return u.store.GetLockOwner(static_cast<int>(row)); };
  u.observer.events.clear();

  EXPECT_EQ(u.Set(kPresetEnable, 2, 1.0f), KV_OK);
  EXPECT_EQ(owner(crossA), 256);
  EXPECT_EQ(owner(crossB), 256);
  EXPECT_EQ(Events(u, kCross, 1280), (std::vector<int>{PE_LOCK}));
  // A user can neither take it nor write it.
  const int user = u.store.GetLockOwner(-1);
  u.store.SetLockOwner(crossA, user);
  EXPECT_EQ(owner(crossA), 256);
  EXPECT_EQ(u.Set(kCross, 1280, 5.0f, user), KV_READ_ONLY);

  // Moving an output entry frees the old cross point and gives the new one to the preset.
  EXPECT_EQ(u.Set(kPresetOutChan, 2 * 256 + 0, 1321.0f), KV_OK);
  EXPECT_EQ(owner(crossA), 0);
  EXPECT_EQ(owner(u.Row(kCross, 1320)), 256);
  EXPECT_EQ(u.Set(kCross, 1280, 5.0f, user), KV_OK);

  u.observer.events.clear();
  EXPECT_EQ(u.Set(kPresetEnable, 2, 0.0f), KV_OK);
  EXPECT_EQ(owner(crossB), 0);
  EXPECT_EQ(owner(u.Row(kCross, 1320)), 0);
  EXPECT_EQ(Events(u, kCross, 1300), (std::vector<int>{PE_LOCK}));
  EXPECT_TRUE(u.EventsOf(kCross, 1280).empty());
  // An entry of a disabled preset takes nothing.
  EXPECT_EQ(u.Set(kPresetOutChan, 2 * 256 + 1, 1341.0f), KV_OK);
  EXPECT_EQ(owner(u.Row(kCross, 1340)), 0);
}

TEST(DependentValues, OptionModeGivesTheCardsUpperChannels) {
  ModelUnit varro(L"Varro");
  varro.Firmware(2040403);
  varro.Card(4, K::MadiCard);
  varro.Configure();
  ASSERT_EQ(varro.Value(kDstType, 1280), 36.0f);
  varro.observer.events.clear();
  EXPECT_EQ(varro.Set(kOptionMode, 6, 2.0f), KV_OK);  // card 5 as Hotlink
  for (u32 k : {1280u, 1343u}) {
    EXPECT_EQ(varro.Value(kDstType, k), 35.0f) << k;
    EXPECT_EQ(varro.Value(kSrcType, k), 35.0f) << k;
  }
  EXPECT_EQ(varro.Value(kDstType, 1344), 58.0f);
  EXPECT_EQ(varro.ListText(kRouteSources, 0, 35), L"Hotlink card 5");
  for (u32 key : {11u, 12u}) EXPECT_TRUE(varro.Heard(PE_REREAD, kMadiFrameRate, key)) << key;
  EXPECT_TRUE(varro.Heard(PE_REREAD, kDstType, 0));
  EXPECT_TRUE(varro.Heard(PE_REREAD, kRouteDest, 0));
  EXPECT_EQ(varro.Set(kOptionMode, 6, 1.0f), KV_OK);
  EXPECT_EQ(varro.Value(kDstType, 1300), 36.0f);

  ModelUnit vesko(L"Vesko");
  vesko.Firmware(1010008);
  vesko.Card(2, K::MadiCard);
  vesko.Configure();
  EXPECT_EQ(vesko.Set(kOptionMode, 4, 0.0f), KV_UNCHANGED);
  vesko.Report(kOptionMode, 4, 2.0f);
  EXPECT_EQ(vesko.Value(kDstType, 320), 31.0f);
  EXPECT_EQ(vesko.Value(kDstType, 383), 31.0f);
  EXPECT_EQ(vesko.Value(kDstType, 319), 31.0f);  // the lower half keeps its type
  vesko.Report(kOptionMode, 4, 1.0f);
  EXPECT_EQ(vesko.Value(kDstType, 320), 32.0f);
}

TEST(DependentValues, WhatObserversAreToldToReadAgain) {
  ModelUnit u(L"Varro");
  u.MainBoard(tBoardFamily::FirstGen, true);
  u.Firmware(2040403);
  u.Board(kModuleKey, K::SfpModule);
  u.Card(0, K::AdMicCard);
  u.Card(2, K::MadiDualSrcCard);
  u.Configure();

  // The input selector: the rows it governs, where they exist.
  u.observer.events.clear();
  u.Report(kAdInputSel, 3, 1.0f);
  EXPECT_TRUE(u.Heard(PE_REREAD, kMicGain, 3));
  EXPECT_TRUE(u.Heard(PE_REREAD, kPhantom, 3));
  EXPECT_TRUE(u.Heard(PE_REREAD, kAdGroup, 3));
  EXPECT_FALSE(u.Heard(PE_REREAD, 0x10011, 3));  // no instrument gain on this family
  // The same value again tells nobody anything.
  u.observer.events.clear();
  u.Report(kAdInputSel, 3, 1.0f);
  EXPECT_TRUE(u.observer.events.empty());
  EXPECT_EQ(u.Set(kAdInputSel, 3, 1.0f), KV_UNCHANGED);
  EXPECT_TRUE(u.observer.events.empty());

  // A board type: the inputs of all eight channels.
  u.observer.events.clear();
  u.Report(kAdBoardType, 0, 0.0f);
  for (u32 c = 0; c < 8; ++c) {
    EXPECT_TRUE(u.Heard(PE_REREAD, kAdInput, c)) << c;
    EXPECT_TRUE(u.Heard(PE_REREAD, kMicGain, c)) << c;
  }
  EXPECT_FALSE(u.Heard(PE_REREAD, kMicGain, 8));

  // The input rate of a card port its transmitter follows: told with the rate before the change.
  u.Report(kMadiTxSrc, 7, 1.0f);
  u.Report(kMadiInputRate, 4, 3.0f);
  u.observer.events.clear();
  u.Report(kMadiInputRate, 4, 5.0f);
  const std::vector<unit_test::ParEvent> e = u.EventsOf(kMadiTxRate, 7);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].event, PE_REREAD);
  EXPECT_EQ(e[0].value, 3.0f);

  // The sample rate: the MADI rate rows that exist, the transmitter rates that follow it, and
  // the destinations.
  u.Report(kMadiTxSrc, 8, 0.0f);
  u.observer.events.clear();
  u.Report(kActRate, 0, 3.0f);
  EXPECT_TRUE(u.Heard(PE_REREAD, kSampleRate));
  EXPECT_TRUE(u.Heard(PE_REREAD, kMadiFrameRate, 0));
  EXPECT_TRUE(u.Heard(PE_REREAD, kMadiFrameUsage, 8));
  EXPECT_FALSE(u.Heard(PE_REREAD, kMadiFrameRate, 5));
  EXPECT_TRUE(u.Heard(PE_REREAD, kMadiTxRate, 8));
  EXPECT_FALSE(u.Heard(PE_REREAD, kMadiTxRate, 7));
  EXPECT_TRUE(u.Heard(PE_REREAD, kDstType, 0));
  EXPECT_TRUE(u.Heard(PE_REREAD, kRouteDest, 0));

  // DigiLink mode: every PHD row is relabelled and read again, and the route lists.
  u.observer.events.clear();
  u.Report(kDigiLinkMode, 0, 0.0f);
  EXPECT_TRUE(u.Heard(PE_REREAD, kPhd, 0));
  EXPECT_TRUE(u.Heard(PE_REREAD, kRouteSources, 0));
  EXPECT_TRUE(u.Heard(PE_REREAD, kSrcType, 0));

  // The MADI DSD mode: the route destinations and the port's frame rows.
  u.observer.events.clear();
  u.Report(kMadiDsd, 1, 1.0f);
  EXPECT_TRUE(u.Heard(PE_REREAD, kRouteDest, 0));
  EXPECT_TRUE(u.Heard(PE_REREAD, kMadiFrameRate, 1));
  EXPECT_TRUE(u.Heard(PE_REREAD, kMadiFrameUsage, 1));
}

TEST(DependentValues, ManualRateWhileAdaptingIsReadAgain) {
  ModelUnit u(L"Varro");
  u.Firmware(2040403);
  u.Configure();
  u.Report(kActRate, 0, 1.0f);
  u.Report(kSampleRateAdapt, 0, 5.0f);
  u.observer.events.clear();
  EXPECT_EQ(u.Set(kSampleRate, 0, 3.0f), KV_CONFLICT);
  // The observers hear the stored rate is to be read again: it reads as the rate the unit runs at.
  bool reread = false;
  for (const unit_test::ParEvent& e : u.EventsOf(kSampleRate, 0)) reread |= e.event == PE_REREAD;
  EXPECT_TRUE(reread);
  EXPECT_EQ(u.Value(kSampleRate), 1.0f);
  EXPECT_EQ(u.Stored(kSampleRate), 3.0f);
}

TEST(DependentValues, ReadAdjustments) {
  ModelUnit u(L"Varro");
  u.Firmware(2040403);
  u.Board(kModuleKey, K::SfpModule);
  u.Board(kDanteIpKey, L"DNT-IP");
  u.Card(0, K::MadiDualSrcCard);
  u.Configure();

  // The sample rate reads as the rate the unit runs at, right after another was written too.
  u.Report(kActRate, 0, 1.0f);
  EXPECT_EQ(u.Set(kSampleRate, 0, 3.0f), KV_OK);
  EXPECT_EQ(u.Value(kSampleRate), 1.0f);

  // MADI frame rate at DSD 64 reads "Legacy" unless the port sends DSD over PCM.
  u.Report(kMadiFrameRate, 1, 1.0f);
  u.Report(kActRate, 0, 6.0f);
  EXPECT_EQ(u.Value(kMadiFrameRate, 1), 0.0f);
  u.Report(kMadiDsd, 1, 1.0f);
  EXPECT_EQ(u.Value(kMadiFrameRate, 1), 1.0f);

  // The transmitter's rate of a dual-SRC card shows the rate it follows.
  u.Report(kMadiTxRate, 3, 9.0f);
  EXPECT_EQ(u.Value(kMadiTxRate, 3), 6.0f);
  u.Report(kMadiTxSrc, 3, 1.0f);
  u.Report(kMadiInputRate, 0, 2.0f);
  EXPECT_EQ(u.Value(kMadiTxRate, 3), 2.0f);
  u.Report(kMadiTxSrc, 3, 2.0f);
  EXPECT_EQ(u.Value(kMadiTxRate, 3), 9.0f);

  // A locked Dante device reads "Locked".
  u.Report(kDanteSr, 0, 0.0f);
  EXPECT_EQ(u.Value(kDanteSr), 0.0f);
  u.Report(kDanteLock, 0, 1.0f);
  EXPECT_EQ(u.Value(kDanteSr), 2.0f);

  // With redundancy, the ZelLink values of the inactive port are the active one's.
  u.ReportText(kZelLinkSn, 0, L"ZL-0001");
  u.ReportText(kZelLinkSn, 1, L"ZL-0002");
  u.Report(kZelLinkId, 1, 7.0f);
  EXPECT_EQ(u.Text(kZelLinkSn, 0), L"ZL-0001");
  u.Report(kRedundancy, 0, 1.0f);
  u.Report(kInputActive, 1, 1.0f);
  EXPECT_EQ(u.Text(kZelLinkSn, 0), L"ZL-0002");
  EXPECT_EQ(u.Value(kZelLinkId, 0), 7.0f);
  EXPECT_EQ(u.Text(kZelLinkSn, 1), L"ZL-0002");
  u.Report(kInputActive, 0, 1.0f);
  EXPECT_EQ(u.Text(kZelLinkSn, 0), L"ZL-0001");

  // The generators' input labels default to their aliases.
  ModelUnit vesko(L"Vesko");
  vesko.Firmware(1010008);
  vesko.Configure();
  EXPECT_EQ(vesko.Text(kInputLabel, 1936), L"Tarn gen.");
  EXPECT_EQ(vesko.Text(kInputLabel, 1937), L"Sine gen.");
  EXPECT_EQ(vesko.Text(kInputLabel, 1935), L"");
  std::wstring mine = L"Click";
  EXPECT_EQ(vesko.store.SetValue(vesko.Row(kInputLabel, 1936), 0.0f, &mine, 0, false, 0, 0, false, false),
            KV_OK);
  EXPECT_EQ(vesko.Text(kInputLabel, 1936), L"Click");
}
