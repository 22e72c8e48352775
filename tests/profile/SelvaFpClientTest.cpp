// The desktop controller's front-panel client against a fake controller and the real monitor
// parameters: row selection with the three row keys, the row, bank and key LEDs and their
// colours, the partial-brightness encoder ring, the front meter's channels and the monitor of a
// row.

#include "RemoteTestSupport.h"

#include <gtest/gtest.h>

using namespace profiletest;

namespace {

using MP = CMonProcProf;
constexpr unsigned kDesk = kGulmoDesk;
constexpr u32 kLed = 0x20001A, kKeyColour = 0x20001B, kFrontPpm = 0x200030;

class SelvaFpClientTest : public RemoteTest {
 protected:
  SelvaFpClientTest() {
    desk = NewUnit(L"DESK", L"Selva");
    desk->Report(0x1000089, 0, 1);  // the panel is in its remote mode
  }
  CSelvaFpClient* Attach() {
    gm->SetRemoteUnit(kDesk, true, desk);
    return gm->DeskClient();
  }
  void Activate(std::initializer_list<unsigned> rows) {
    for (unsigned r : rows) gm->SetLayerActive(kDesk, r, true);
  }
  void Tap(unsigned key) {
    desk->Press(key, true);
    desk->Press(key, false);
  }
  std::vector<int> RowLeds() { return desk->Values(kLed, 37, 5); }
  std::vector<int> BankLeds() { return desk->Values(kLed, 22, 2); }
  std::vector<int> RingLeds() { return desk->Values(kLed, 24, 13); }
  int KeyColour(u32 key) { return static_cast<int>(desk->Value(kKeyColour, key)); }

  FakeControlUnit* desk = nullptr;
};

TEST_F(SelvaFpClientTest, AttachTakesOverThePanelAndDetachLetsItGo) {
  CSelvaFpClient* client = Attach();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->IsLive());
  EXPECT_EQ(desk->Value(0x1000088, 0), 1.0f);
  EXPECT_EQ(desk->Observers(), 1u);
  EXPECT_EQ(client->CurrentRow(), 8u);

  gm->SetRemoteUnit(kDesk, false, desk);
  EXPECT_EQ(desk->Observers(), 0u);
  EXPECT_EQ(desk->Value(0x1000088, 0), 0.0f);
  EXPECT_FALSE(client->IsLive());
}

TEST_F(SelvaFpClientTest, KeysWaitForThePanelsRemoteMode) {
  AddMonitor(0);
  desk->Report(0x1000089, 0, 0);
  CSelvaFpClient* client = Attach();
  const int dim = Row(MP::kDimSpeakers, 0);
  gm->SetKeyAssign(kDesk, 0, 7, Assign(dim));
  Activate({0});
  EXPECT_FALSE(client->IsLive());
  EXPECT_EQ(client->OnKey(7, true), E_ACCESSDENIED);
  EXPECT_EQ(client->ShowKey(7, 1, 0, 0, false), E_ACCESSDENIED);
  Tap(7);
  EXPECT_EQ(Read(dim), 0.0f);

  desk->Report(0x1000089, 0, 1);  // the panel switches to its remote mode: the row is shown
  EXPECT_TRUE(client->IsLive());
  EXPECT_EQ(client->CurrentRow(), 0u);
  Tap(7);
  EXPECT_EQ(Read(dim), 1.0f);
  EXPECT_EQ(KeyColour(7), 0xFFFFFF);  // the assignment's colour, on
}

struct SRowStep {
  unsigned key;  // 8 "Headphone", 9 "Speaker", 10 "Action"
  unsigned row;  // the current row afterwards
};
struct SRowCase {
  const char* name;
  std::vector<unsigned> active;
  unsigned start;
  std::vector<SRowStep> steps;
};

class RowSelection : public SelvaFpClientTest, public ::testing::WithParamInterface<SRowCase> {};

TEST_P(RowSelection, FollowsTheRowKeys) {
  const SRowCase& c = GetParam();
  CSelvaFpClient* client = Attach();
  for (unsigned r : c.active) gm->SetLayerActive(kDesk, r, true);
  client->ShowRow(c.start, false);
  for (const SRowStep& s : c.steps) {
    Tap(s.key);
    EXPECT_EQ(client->CurrentRow(), s.row) << "after key " << s.key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RowSelection,
    ::testing::Values(SRowCase{"ActionStepsWithinBankA", {0, 2}, 0, {{10, 2}, {10, 0}}},
                      SRowCase{"HeadphoneWithoutBankBStays", {0, 2}, 0, {{8, 0}}},
                      SRowCase{"SpeakerInBankAStays", {0, 2}, 2, {{9, 2}}},
                      SRowCase{"SpeakerAndHeadphoneSwitchBanks", {1, 5}, 5, {{9, 1}, {8, 5}}},
                      SRowCase{"ActionStepsWithinBankB", {1, 4, 7}, 4, {{10, 7}, {10, 4}, {9, 1}, {10, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelvaFpClientTest, WithoutAnActiveRowThePanelIsDark) {
  Attach();
  // Leave traces of a row first.
  Activate({1});
  gm->SetKeyAssign(kDesk, 1, 13, Assign(Row(MP::kSpeakerLevel, 0)));
  gm->SetLayerActive(kDesk, 1, false);
  CSelvaFpClient* client = gm->DeskClient();
  EXPECT_EQ(client->CurrentRow(), 8u);
  EXPECT_EQ(RowLeds(), std::vector<int>(5, 0));
  EXPECT_EQ(BankLeds(), std::vector<int>(2, 0));
  EXPECT_EQ(RingLeds(), std::vector<int>(13, 0));
  for (u32 key = 5; key <= 10; ++key) EXPECT_EQ(KeyColour(key), 0) << key;
  EXPECT_EQ(desk->Values(kFrontPpm, 16, 2), (std::vector<int>{0, 0}));
}

TEST_F(SelvaFpClientTest, AMutedControlRoomShowsOnTheRowAndBankLeds) {
  AddMonitor(0, kStereoFormat, {1, 2}, 1);  // Control Room: rows 0..3
  Attach();
  Activate({1});
  ASSERT_EQ(gm->DeskClient()->CurrentRow(), 1u);
  EXPECT_EQ(RowLeds(), (std::vector<int>{0, 0x0000FF, 0, 0, 0x0000FF}));
  EXPECT_EQ(BankLeds(), (std::vector<int>{0x0000FF, 0}));

  Write(Row(MP::kMuteSpeakers, 0), 1);
  EXPECT_EQ(RowLeds(), (std::vector<int>{0, 0xAF0000, 0, 0, 0x0000FF}));
  EXPECT_EQ(BankLeds(), (std::vector<int>{0xAF0000, 0}));
  EXPECT_EQ(KeyColour(9), 0x0000FF);   // "Speaker": bank A is current
  EXPECT_EQ(KeyColour(8), 0);          // "Headphone": no bank-B row active
  EXPECT_EQ(KeyColour(10), 0x0000FF);  // "Action"
}

TEST_F(SelvaFpClientTest, ABankBRowLightsItsRowLedOnly) {
  AddMonitor(3, kStereoFormat, {1, 2}, 2);  // Monitor A: row 4
  Attach();
  Activate({0, 4});
  gm->DeskClient()->ShowRow(4, false);
  EXPECT_EQ(RowLeds(), (std::vector<int>{0x00C800, 0, 0, 0, 0}));
  EXPECT_EQ(BankLeds(), (std::vector<int>{0, 0x00C800}));
  EXPECT_EQ(KeyColour(9), 0x4B4B4B);  // "Speaker": a bank-A row is active
  EXPECT_EQ(KeyColour(8), 0x00C800);  // "Headphone": bank B is current
}

TEST(SelvaRing, LightsInProportionBetweenTheSoftLimits) {
  SParamDesc desc;
  desc.softMin = -100;
  desc.softMax = 12;
  const u32 colour = 0xFFC86400u;  // red 0x00, green 0x64, blue 0xC8
  const float g = 112.0f / 13.0f;
  // The LED values: red x 65536 + green x 256 + blue.
  auto ring = [&](float v) {
    std::vector<u32> out;
    for (unsigned led = 0; led < 13; ++led)
      out.push_back(
          static_cast<u32>(CSelvaFpClient::LedValue(CSelvaFpClient::RingColour(v, desc, colour, led))));
    return out;
  };
  EXPECT_EQ(ring(-100), std::vector<u32>(13, 0));
  EXPECT_EQ(ring(12), std::vector<u32>(13, 0x0064C8));
  EXPECT_EQ(ring(30), std::vector<u32>(13, 0x0064C8));
  std::vector<u32> half(13, 0);
  for (int i = 0; i < 6; ++i) half[i] = 0x0064C8;
  half[6] = 0x003264;  // every channel at half
  EXPECT_EQ(ring(-100 + 6.5f * g), half);
  EXPECT_EQ(ring(-100 + g / 3)[0], 0x002142u);  // a third of 0x64 and 0xC8, truncated
}

TEST_F(SelvaFpClientTest, TheEncoderMovesTheRowsLevelAndTheRingFollows) {
  AddMonitor(0, kStereoFormat, {1, 2}, 1);
  Attach();
  gm->AssignDefaultKeys(kDesk, 0, -1);
  const int level = Row(MP::kSpeakerLevel, 0);
  ASSERT_EQ(Key(kDesk, 0, 13).row, level);
  Write(level, -100);
  EXPECT_EQ(RingLeds(), std::vector<int>(13, 0));
  desk->Turn(224);  // 112 dB in half steps: to the soft maximum
  EXPECT_FLOAT_EQ(Read(level), 12.0f);
  EXPECT_EQ(RingLeds(), std::vector<int>(13, 0x0064C8));
  desk->Turn(-60);
  EXPECT_FLOAT_EQ(Read(level), -18.0f);
  const std::vector<int> ring = RingLeds();  // -18 dB lies in LED 9's span
  EXPECT_EQ(ring[8], 0x0064C8);
  EXPECT_GT(ring[9], 0);
  EXPECT_LT(ring[9], 0x0064C8);
  EXPECT_EQ(ring[10], 0);
}

TEST_F(SelvaFpClientTest, TheFrontMeterShowsTheSelectedSpeakerSet) {
  struct {
    int format;
    std::vector<u32> channels;
    std::vector<int> want;
  } cases[] = {{kStereoFormat, {3, 4}, {2051, 2052}}, {kMonoFormat, {7}, {2055, 2055}}};
  int monitor = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Each case is the control room in turn.
    if (monitor > 0) Write(Row(MP::kEuConMode, static_cast<u32>(monitor - 1)), 0);
    AddMonitor(monitor, c.format, c.channels, 1);
    if (monitor == 0) Attach();
    gm->AssignDefaultKeys(kDesk, 0, -1);
    ASSERT_EQ(gm->DeskClient()->CurrentRow(), 0u);
    ASSERT_EQ(gm->DeskClient()->GetRowMonitor(0), monitor);
    Write(ElementRow(GT_OUTPUTS, monitor, 0), 1);
    EXPECT_EQ(desk->Values(kFrontPpm, 16, 2), c.want);
    ++monitor;
  }
}

TEST_F(SelvaFpClientTest, ARowsMonitorComesFromItsAssignments) {
  AddMonitor(0);
  const int outputs2 = AddMonitor(2);
  CSelvaFpClient* client = Attach();
  EXPECT_EQ(client->GetRowMonitor(3), -1);
  EXPECT_EQ(client->GetRowMonitor(8), -1);
  // An element of monitor 2's speaker set: the monitor that offers the set.
  const SGroup* outputs = pm->GetGroup(outputs2, nullptr);
  const SGroup* set = pm->GetGroup(static_cast<int>(outputs->elements[0].ref), nullptr);
  gm->SetKeyAssign(kDesk, 3, 5, Assign(static_cast<int>(set->elements[1].rowActive)));
  EXPECT_EQ(client->GetRowMonitor(3), 2);
  // A per-monitor parameter names its monitor at once.
  gm->SetKeyAssign(kDesk, 3, 6, Assign(Row(MP::kDimSpeakers, 0)));
  EXPECT_EQ(client->GetRowMonitor(3), 0);
  // A global parameter names none.
  gm->SetKeyAssign(kDesk, 4, 12, Assign(Row(MP::kTalkbackActive, 0)));
  EXPECT_EQ(client->GetRowMonitor(4), -1);
}

}  // namespace
