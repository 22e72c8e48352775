// Paced gain and filter sends of network units, on the manual loop's virtual clock: the immediate
// "scmd" and biquad lines, the 100 ms timers that send the full settings ten entries at a time and
// stop when idle, the rings when full, and the DSP's 40-bit float and gain word.
#include "VarroTestUnit.h"
#include "platform/loop/ManualLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using varro_test::TestUnit;

namespace {

constexpr u32 kInputGain = 0x190000;
constexpr u32 kInputMute = 0x190008;
constexpr u32 kInputPhase = 0x190010;
constexpr u32 kOutputGain = 0x190018;
constexpr u32 kOutputMute = 0x190020;
constexpr u32 kOutputPhase = 0x190028;
constexpr u32 kEqType = 0x190060;
constexpr u32 kEqStat = 0x190089;
constexpr u32 kActSampleRate = 0x80098;

std::string Hex40(u64 v) {
  char s[16];
  std::snprintf(s, sizeof s, "%010llx", static_cast<unsigned long long>(v));
  return s;
}

TEST(VarroDspFloat, ToFloat40) {
  struct {
    double x;
    u64 bits;
  } cases[] = {
      {1.0, 0x3F80000000},
      {-1.0, 0xBF80000000},
      {0.5, 0x3F00000000},
      {0.0, 0x0},
      {-0.0, 0x8000000000},
      {std::ldexp(1.0, 128), 0x7F80000000},
      {std::ldexp(1.0, 129), 0x7FFFFFFFFF},
      {-std::ldexp(1.0, 129), 0xFFFFFFFFFF},
      {std::ldexp(1.0, -126), 0x0080000000},
      {std::ldexp(1.0, -127), 0x0},
      {std::ldexp(1.0, -128), 0x0},
      {-std::ldexp(1.0, -128), 0x8000000000},
      {1.0 + std::ldexp(1.0, -31), 0x3F80000001},  // the last fraction bit kept
      {1.0 + std::ldexp(1.0, -32), 0x3F80000000},  // and the next one cut, not rounded
      {INFINITY, 0x7FFFFFFFFF},
      {-INFINITY, 0xFFFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex40(CVarroReq::ToFloat40(c.x)), Hex40(c.bits)) << c.x;
  EXPECT_LT(CVarroReq::ToFloat40(std::nan("")), u64{1} << 40);
}

// A gain unit with a manual loop: the timers run on virtual time.
class VarroGainSends : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(loop.IsInstalled()); }
  void Write(u32 id, u32 key, float value) {
    const u32 row = u.Row(id, key);
    u.adapter->StoreValue(row, value);
    u.engine->SendParam(true, row);
  }
  int Count(const char* prefix) const {
    int n = 0;
    for (const std::string& l : u.SentLines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  CManualLoop loop;
  TestUnit u{L"Varro"};
};

TEST_F(VarroGainSends, ScmdGainWord) {
  struct {
    u32 id;
    u32 key;
    float gain;
    float mute;
    float phase;
    const char* line;
  } cases[] = {
      {kInputGain, 0, 0.0f, 0, 0, "%scmd,c,0,10020\r"},
      {kInputGain, 0, 0.0f, 0, 1, "%scmd,c,0,f0020\r"},
      {kInputMute, 0, 0.0f, 1, 0, "%scmd,c,0,0\r"},
      {kOutputGain, 5, -6.0f, 0, 0, "%scmd,d,5,1009f\r"},
      {kOutputPhase, 300, 6.0f, 0, 1, "%scmd,d,12c,e0160\r"},
      {kInputGain, 2047, -128.0f, 0, 0, "%scmd,c,7ff,1ab4a\r"},
  };
  for (const auto& c : cases) {
    const u32 base = c.id >= kOutputGain ? kOutputGain : kInputGain;
    u.adapter->StoreValue(u.Row(base, c.key), c.gain);
    u.adapter->StoreValue(u.Row(base + 8, c.key), c.mute);
    u.adapter->StoreValue(u.Row(base + 16, c.key), c.phase);
    u.ClearSent();
    u.engine->SendParam(true, u.Row(c.id, c.key));
    EXPECT_EQ(u.Sent(), c.line);
  }
  EXPECT_EQ(CVarroReq::GainWord(0.0f, false, false), 0x10020u);
}

// Below about -192.66 dB the exponent would leave its six bits: such gains, and values that are
// no number, get the smallest word (mantissa 1, exponent field 0), never one that reads as loud.
TEST(VarroGainWord, VeryLowGainsGiveTheSmallestWord) {
  struct {
    float gain;
    bool phase;
    u32 word;
  } cases[] = {
      {-192.65f, false, 0x10040},  // still within range: exponent field 0, mantissa a little above 1
      {-192.66f, false, 0x10000}, {-200.0f, false, 0x10000},
      {-1000.0f, false, 0x10000}, {-INFINITY, false, 0x10000},
      {NAN, false, 0x10000},      {-200.0f, true, 0xf0000},  // the same smallest magnitude, phase inverted
      {186.0f, false, 0x1dbbe},                              // near the top of the range
      {1000.0f, false, 0x1003f},                             // above it: exponent held at 31
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CVarroReq::GainWord(c.gain, false, c.phase), c.word) << c.gain << (c.phase ? " inverted" : "");
  }
}

TEST_F(VarroGainSends, TwoWritesWithin100msSendOnce) {
  Write(kInputGain, 0, -6.5f);
  loop.Advance(50);
  Write(kInputPhase, 0, 1.0f);
  EXPECT_EQ(Count("%scmd"), 2);
  EXPECT_EQ(Count("%sgain"), 0);
  loop.Advance(99);  // the second write started the period again
  EXPECT_EQ(Count("%sgain"), 0);
  loop.Advance(1);
  EXPECT_EQ(u.SentLines().back(), "%sgain,0,1,-6.50,1,0\r");
  EXPECT_EQ(Count("%sgain"), 1);
  EXPECT_EQ(u.engine->GainTimerId(), 0u);
  loop.Advance(1000);
  EXPECT_EQ(Count("%sgain"), 1);
}

// The unit reports each gain line it takes to every host, its writer too. The report of a line
// that arrives while a newer setting of the channel waits for the timer leaves the newer setting,
// and the timer sends it; a report of another channel, or while nothing waits, is the unit's
// setting.
TEST_F(VarroGainSends, AnEarlierLinesReportLeavesTheSettingThatWaits) {
  struct {
    const char* what;
    bool written;  // a newer setting of output 1 waits when the report arrives
    const char* report;
    float gain, mute;    // what the host holds of output 1 afterwards
    float gain2, mute2;  // and of output 2
  } cases[] = {
      {"the level's report after the mute", true, "!sgain,0,1,1,-10.00,0,0\r", -10.0f, 1.0f, 0.0f, 0.0f},
      {"a report of another channel", true, "!sgain,0,1,2,-3.00,0,1\r", -10.0f, 1.0f, -3.0f, 1.0f},
      {"a report with nothing waiting", false, "!sgain,0,1,1,-3.00,0,0\r", -3.0f, 0.0f, -3.0f, 1.0f},
  };
  u.ActivateAll();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(kOutputGain, 0, -10.0f);
    Write(kOutputMute, 0, 0.0f);
    loop.Advance(100);
    ASSERT_EQ(u.SentLines().back(), "%sgain,1,1,-10.00,0,0\r");
    ASSERT_EQ(u.engine->GainPending(), 0u);
    if (c.written) Write(kOutputMute, 0, 1.0f);
    u.ClearSent();
    u.Feed(c.report);
    EXPECT_EQ(u.Value(kOutputGain, 0), c.gain);
    EXPECT_EQ(u.Value(kOutputMute, 0), c.mute);
    EXPECT_EQ(u.Value(kOutputGain, 1), c.gain2);
    EXPECT_EQ(u.Value(kOutputMute, 1), c.mute2);
    loop.Advance(100);
    if (c.written)
      EXPECT_EQ(u.SentLines(), (std::vector<std::string>{"%sgain,1,1,-10.00,0,1\r"}));
    else
      EXPECT_EQ(Count("%sgain"), 0);
  }
}

TEST_F(VarroGainSends, TwelveChannelsGoOutTenThenTwo) {
  for (u32 k = 0; k < 6; ++k) Write(kInputGain, k, 1.0f);
  for (u32 k = 0; k < 6; ++k) Write(kOutputGain, k, 2.0f);
  EXPECT_EQ(u.engine->GainPending(), 12u);
  const u32 timer = u.engine->GainTimerId();
  EXPECT_NE(timer, 0u);
  u.ClearSent();
  loop.Advance(100);
  EXPECT_EQ(Count("%sgain"), 10);
  EXPECT_EQ(u.SentLines()[0], "%sgain,0,1,1.00,0,0\r");
  EXPECT_EQ(u.SentLines()[9], "%sgain,1,4,2.00,0,0\r");
  EXPECT_EQ(u.engine->GainTimerId(), timer);
  u.ClearSent();
  loop.Advance(100);
  EXPECT_EQ(u.SentLines(), (std::vector<std::string>{"%sgain,1,5,2.00,0,0\r", "%sgain,1,6,2.00,0,0\r"}));
  // Idle: the timer is gone and nothing more is sent.
  EXPECT_EQ(u.engine->GainTimerId(), 0u);
  EXPECT_EQ(u.engine->GainPending(), 0u);
  u.ClearSent();
  loop.Advance(1000);
  EXPECT_EQ(u.Sent(), "");
}

// A full ring keeps what it holds: the entry that does not fit went out once at once, and every
// queued channel still gets its full setting.
TEST_F(VarroGainSends, FullRingKeepsItsEntries) {
  for (u32 k = 0; k < 2048; ++k) Write(kInputGain, k, 0.0f);
  for (u32 k = 0; k < 2048; ++k) Write(kOutputGain, k, 0.0f);
  EXPECT_EQ(Count("%scmd"), 4096);
  EXPECT_EQ(u.engine->GainPending(), CVarroReq::kGainRingSize - 1);
  u.ClearSent();
  loop.Advance(100 * 410);
  EXPECT_EQ(Count("%sgain"), 4095);
  EXPECT_EQ(u.SentLines().back(), "%sgain,1,2047,0.00,0,0\r");
  EXPECT_EQ(u.engine->GainTimerId(), 0u);
}

TEST_F(VarroGainSends, TimerOfADestroyedEngineDoesNothing) {
  auto other = std::make_unique<TestUnit>(L"Varro");
  const u32 row = other->Row(kInputGain, 3);
  other->engine->SendParam(true, row);
  const UINT_PTR timer = other->engine->GainTimerId();
  EXPECT_NE(timer, 0u);
  other.reset();
  loop.Advance(500);  // a sanitizer finding here would be a use after free
  CVarroReq::OnGainTimer(nullptr, WM_TIMER, timer, 0);
  CVarroReq::OnFilterTimer(nullptr, WM_TIMER, 12345, 0);
}

// ---- Filters ----

class VarroFilterSends : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(loop.IsInstalled()); }
  // A band: type, frequency, Q, gain, slope, scope, as the unit's rows hold them.
  void Band(TestUnit& t, u32 key, float type, float freq, float q, float gain, float slope, float scope = 0) {
    const float v[6] = {type, freq, q, gain, slope, scope};
    for (u32 i = 0; i < 6; ++i) {
      const u32 row = t.Row(kEqType + 8 * i, key);
      t.adapter->SetActive(row, true);
      t.adapter->StoreValue(row, v[i]);
    }
    t.adapter->SetActive(t.Row(kEqStat, key), true);
  }
  void Rate(TestUnit& t, float actSampleRate) {
    t.adapter->StoreValue(t.Row(kActSampleRate, 0), actSampleRate);
  }
  static std::string Text(TestUnit& t, u32 rateClass, u32 key) {
    char s[51] = {};
    EXPECT_TRUE(t.engine->FormatBiquad(s, rateClass, key));
    return s;
  }

  CManualLoop loop;
};

// Gain 1, no feed-forward, no feedback (the feedback terms as negated zeros).
const std::string kPassThrough =
    "3f80000000"
    "0000000000"
    "0000000000"
    "8000000000"
    "8000000000";

// Coefficient texts of two bands for rate classes 1 to 8, worked out apart from the unit library
// (the cookbook's coefficients, normalised and written as 40-bit floats).
// Peaking, 1 kHz, Q 1, +6 dB:
const std::string kPeaking[9] = {
    "",
    "3f8618bd9ebfe64f2aad3f51555fdf3ff14764b3bf677f51b8",
    "3f85a04137bfe8630dd33f54c8ccc83ff299de96bf69638ea2",
    "3f83217befbff320e4623f677e50f63ff91343a0bf736acd70",
    "3f82e1ee95bff42c49ae3f6964d1ef3ff9abf7cdbf746a38a2",
    "3f8195fb5ebff98f94493f737041973ffca71eabbf79a05793",
    "3f817562bcbffa15791f3f746f89ee3ffceefc9bbf7a2358fd",
    "3f80cc4b66bffcc7b02f3f79a3e77d3ffe5b2357bf7ccaee91",
    "3f80bbcaefbffd0aa8c63f7a26a9e63ffe7de787bf7d0d40dc",
};
// Low shelf, 200 Hz, Q 1, -3 dB:
const std::string kLowShelf[9] = {
    "",
    "3f7f5c8004bffc9c8cc93f79654b613ffbf6aae3bf782b9b14",
    "3f7f69eef4bffce3d53b3f79ed02883ffc4bbf2ebf78cc1f66",
    "3f7faec14fbffe50fca13f7cad18243ffdff217abf7c0df34d",
    "3f7fb56501bffe74361d3f7cf1d0903ffe2916c7bf7c5f6de7",
    "3f7fd781b0bfff292e9e3f7e5527473fff0088b0bf7e05015f",
    "3f7fdace70bfff3ab0103f7e77bb043fff155d07bf7e2e0d2b",
    "3f7febc931bfff94c3bb3f7f2a3a443fff8082f5bf7f020267",
    "3f7fed6e45bfff9d7d8d3f7f3b920e3fff8ae368bf7f169bfa",
};

TEST_F(VarroFilterSends, CoefficientText) {
  TestUnit u(L"Varro");
  // Butterworth low-pass, 6 dB/oct, 1 kHz at 48 kHz: one first-order section and a pass-through.
  Band(u, 0, 32, 1000, 1, 0, 6);
  FilterCalculator calc;
  calc.sampleRate = 48000;
  const std::vector<double> s = calc.CalcFilterSections(32, 1000, 1, 0, 6);
  ASSERT_EQ(s.size(), 7u);  // one section: the second one of the band passes the signal through
  const std::string expected = Hex40(CVarroReq::ToFloat40(s[0] / s[3])) + "3f80000000" + "0000000000" +
                               Hex40(CVarroReq::ToFloat40(-s[4] / s[3])) + "8000000000";
  EXPECT_EQ(Text(u, 2, 0), expected);
  EXPECT_NEAR(-s[4] / s[3], 0.876976, 1e-6);
  // Bit 3 of the scope picks the second section.
  Band(u, 1, 32, 1000, 1, 0, 6, 8);
  EXPECT_EQ(Text(u, 2, 1), kPassThrough);
  // No design for the type, or none for the slope: pass-through, never silence or garbage.
  Band(u, 2, 0, 1000, 1, 0, 6);
  EXPECT_EQ(Text(u, 2, 2), kPassThrough);
  Band(u, 3, 34, 1000, 1, 0, 6);
  EXPECT_EQ(Text(u, 2, 3), kPassThrough);
  // The rate class sets the design's sample rate.
  Band(u, 4, 8, 1000, 1, 6, 12);
  for (u32 r = 1; r <= 8; ++r) EXPECT_EQ(Text(u, r, 4), kPeaking[r]) << r;
  // A missing row: nothing written.
  char text[51] = "unchanged";
  u.adapter->RemoveFromIndex(0x190088);
  EXPECT_FALSE(u.engine->FormatBiquad(text, 2, 0));
  EXPECT_STREQ(text, "unchanged");
  EXPECT_FALSE(u.engine->FormatBiquad(nullptr, 2, 0));
}

// A Selva at 192 kHz (class 6): class 6 at once, then classes 1..5 and 6 again from the timer.
TEST_F(VarroFilterSends, SelvaSendsTheOtherClassesFromTheTimer) {
  TestUnit u(L"Selva");
  Rate(u, 5);
  Band(u, 8195, 8, 1000, 1, 6, 12);
  u.engine->SendParam(true, u.Row(0x190078, 8195));
  EXPECT_EQ(u.Sent(), "%sbiquad,4,6,'" + kPeaking[6] + "'\r");
  EXPECT_EQ(u.Text(kEqStat, 8195), varro_test::Wide(kPeaking[6].c_str()));
  EXPECT_NE(u.engine->FilterTimerId(), 0u);
  u.ClearSent();
  loop.Advance(100);
  std::vector<std::string> expected;
  for (u32 r : {1u, 2u, 3u, 4u, 5u, 6u})
    expected.push_back("%sbiquad,4," + std::to_string(r) + ",'" + kPeaking[r] + "'\r");
  EXPECT_EQ(u.SentLines(), expected);
  EXPECT_EQ(u.engine->FilterTimerId(), 0u);
}

TEST_F(VarroFilterSends, UnchangedCoefficientsSendNothing) {
  TestUnit u(L"Varro");
  Rate(u, 1);
  Band(u, 1027, 8, 1000, 1, 6, 12);
  u.engine->SendParam(true, u.Row(0x190068, 1027));
  EXPECT_EQ(u.Sent(), "%scbiquad,2,4,2,'" + kPeaking[2] + "'\r");
  loop.Advance(100);
  u.ClearSent();
  // Writing a row again without changing the band: no line and no timer.
  u.engine->SendParam(true, u.Row(0x190070, 1027));
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(u.engine->FilterTimerId(), 0u);
  // Reads of the filter rows send nothing either.
  u.engine->SendParam(false, u.Row(0x190070, 1027));
  EXPECT_EQ(u.Sent(), "");
}

TEST_F(VarroFilterSends, OwnDspAndCardsByKey) {
  struct {
    const wchar_t* model;
    u32 key;
    const char* prefix;  // the line up to the rate class
  } cases[] = {
      {L"Vesko", 8192 + 3, "%sbiquad,4,"},
      {L"Vesko", 1027, "%scbiquad,2,4,"},
      {L"Varro", 8192 + 3, "%scbiquad,9,4,"},
  };
  for (const auto& c : cases) {
    TestUnit u(c.model);
    Rate(u, 2);  // 88.2 kHz: class 3
    Band(u, c.key, 16, 200, 1, -3, 12);
    u.engine->SendParam(true, u.Row(kEqType, c.key));
    EXPECT_EQ(u.Sent(), c.prefix + std::string("3,'") + kLowShelf[3] + "'\r");
    u.ClearSent();
    loop.Advance(100);
    // Class 3 went out at once; the timer sends the others and the top class 8 again.
    std::vector<std::string> expected;
    for (u32 r : {1u, 2u, 4u, 5u, 6u, 7u, 8u})
      expected.push_back(c.prefix + std::to_string(r) + ",'" + kLowShelf[r] + "'\r");
    EXPECT_EQ(u.SentLines(), expected);
  }
}

TEST_F(VarroFilterSends, WithoutEqStatNothingIsSent) {
  TestUnit u(L"Varro");
  Band(u, 5, 8, 1000, 1, 6, 12);
  u.adapter->RemoveFromIndex(kEqStat);
  EXPECT_TRUE(u.engine->SendParam(true, u.Row(kEqType, 5)));
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(u.engine->FilterTimerId(), 0u);
}

// The Selva's ring holds 255 bands: a whole-unit burst of 256 sends each band at once, queues 255
// and keeps them all.
TEST_F(VarroFilterSends, SelvaRingFull) {
  TestUnit u(L"Selva");
  Rate(u, 1);
  for (u32 b = 0; b < 256; ++b) {
    Band(u, 8192 + b, 8, 100.0f + static_cast<float>(b), 1, 3, 12);
    u.engine->SendParam(true, u.Row(kEqType, 8192 + b));
  }
  EXPECT_EQ(u.SentLines().size(), 256u);
  EXPECT_EQ(u.engine->FilterPending(), 255u);
  u.ClearSent();
  loop.Advance(100 * 26);
  // Classes 1 and 3..6 for each queued band (class 2 went out at once; 6 is the top class).
  EXPECT_EQ(u.SentLines().size(), 255u * 5);
  EXPECT_EQ(u.engine->FilterTimerId(), 0u);
}

}  // namespace

// Without a UI loop the paced sends cannot be timed: the write still answers at once, and the
// failure to start the timer is told instead of the full setting silently never leaving.
TEST(VarroGainSendsWithoutLoop, TheTimerThatCannotStartIsReported) {
  TestUnit u{L"Varro"};
  const u32 row = u.Row(kInputGain, 0);
  u.adapter->StoreValue(row, -6.0f);
  testing::internal::CaptureStderr();
  u.engine->SendParam(true, row);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gain timer could not be started"), std::string::npos) << err;
  EXPECT_EQ(u.Sent().rfind("%scmd,c,0,", 0), 0u) << u.Sent();
}
