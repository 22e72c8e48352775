// The hardware remote's client against a fake remote and the real monitor parameters: attach and
// detach, the level ring, the encoder across the 16-bit wrap, the key modes on the loop's time,
// layer stepping and the layer LEDs.

#include "RemoteTestSupport.h"

#include <gtest/gtest.h>

using namespace profiletest;

namespace {

using MP = CMonProcProf;
constexpr u32 kSwitchLed = 0x200018, kRingLed = 0x200020, kSwitchMode = 0x200000, kSwitchValue = 0x200008;

class GulmoClientTest : public RemoteTest {
 protected:
  GulmoClientTest() {
    AddMonitor(0);
    remote = NewUnit(L"REM1", L"Rinto");
    level = Row(MP::kSpeakerLevel, 0);
    dim = Row(MP::kDimSpeakers, 0);
    talk = Row(MP::kTalkbackActive, 0);
  }
  // Attaches the remote to slot 0 with layer 0 on.
  CGulmoClient* Attach() {
    gm->SetRemoteUnit(0, true, remote);
    gm->SetLayerActive(0, 0, true);
    return gm->RemoteClient(0);
  }
  std::vector<int> Ring() { return remote->Values(kRingLed, 0, 27); }

  FakeControlUnit* remote = nullptr;
  int level = -1, dim = -1, talk = -1;
};

TEST_F(GulmoClientTest, AttachTakesOverTheRemoteAndDetachLetsItGo) {
  remote->Report(0x200028, 0, 123);
  remote->Report(0x200010, 4, 1);  // a key held while the remote is attached
  remote->Report(kSwitchMode, 3, 2);
  CGulmoClient* client = Attach();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->IsActive());  // the remote answered "Master"
  EXPECT_EQ(remote->Value(0x1000088, 0), 1.0f);
  EXPECT_EQ(remote->Observers(), 1u);
  // Every key's mode is set to 0, the stored mode locally, then sent with the value.
  for (u32 key = 0; key < 12; ++key) {
    const auto mode = remote->WritesTo(kSwitchMode, key);
    const auto value = remote->WritesTo(kSwitchValue, key);
    ASSERT_EQ(mode.size(), 1u);
    ASSERT_EQ(value.size(), 1u);
    EXPECT_TRUE(mode[0].localOnly);
    EXPECT_FALSE(value[0].localOnly);
    EXPECT_EQ(value[0].force, key == 3) << key;  // only the key whose mode changed is forced
  }
  EXPECT_EQ(remote->Values(kRingLed, 27, 4), (std::vector<int>{1, 0, 0, 0}));

  gm->SetRemoteUnit(0, true, remote);  // attaching again registers once
  EXPECT_EQ(remote->Observers(), 1u);

  EXPECT_EQ(gm->SetRemoteUnit(0, false, remote), S_OK);
  EXPECT_EQ(remote->Observers(), 0u);
  EXPECT_EQ(remote->Value(0x1000088, 0), 0.0f);
  EXPECT_EQ(client->Unit(), nullptr);
  EXPECT_EQ(client->OnKey(0, true), E_ACCESSDENIED);
}

TEST_F(GulmoClientTest, RefusesEverythingWithoutMonitorParameters) {
  CGulmoClient bare(nullptr);
  EXPECT_FALSE(bare.HasTables());
  EXPECT_EQ(bare.SetUnit(remote, true), E_KV_INVALID);
  EXPECT_EQ(bare.SetLayerActive(0, true), E_ACCESSDENIED);
  EXPECT_EQ(bare.ShowLayer(0), E_ACCESSDENIED);
  EXPECT_EQ(remote->Observers(), 0u);
}

struct SRingCase {
  float level;
  std::vector<std::pair<unsigned, int>> lit;  // LED, state; every other LED is 0
};

class LevelRing : public GulmoClientTest, public ::testing::WithParamInterface<SRingCase> {};

TEST_P(LevelRing, LightsTheLedsNearTheLevel) {
  const SRingCase& c = GetParam();
  std::vector<int> want(27, 0);
  for (const auto& [led, state] : c.lit) want[led] = state;
  std::vector<int> states;
  for (unsigned led = 0; led < 27; ++led) states.push_back(CGulmoClient::RingState(c.level, led));
  EXPECT_EQ(states, want);

  CGulmoClient* client = Attach();
  EXPECT_EQ(client->ShowLevel(c.level, false), S_OK);
  EXPECT_EQ(Ring(), want);
  client->ShowLevel(c.level, true);
  EXPECT_EQ(Ring(), std::vector<int>(27, 0));
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRing,
                         ::testing::Values(SRingCase{-20.0f, {{10, 2}}},
                                           SRingCase{-19.0f, {{10, 3}, {11, 3}}},
                                           SRingCase{-19.5f, {{10, 3}, {11, 1}}}, SRingCase{-45.0f, {{0, 3}}},
                                           SRingCase{-40.0f, {{0, 2}}}, SRingCase{12.0f, {{26, 2}}},
                                           SRingCase{20.0f, {{26, 3}}}, SRingCase{0.5f, {{20, 3}, {21, 1}}}));

TEST_F(GulmoClientTest, TheEncoderStepsHalfDecibelsAcrossTheCountsWrap) {
  remote->Report(0x200028, 0, 65534);
  CGulmoClient* client = Attach();
  gm->SetKeyAssign(0, 0, 12, Assign(level));
  Write(level, -20.3f);
  remote->Report(0x200028, 0, 1);  // three counts on, through the wrap
  EXPECT_FLOAT_EQ(Read(level), -19.0f);
  EXPECT_EQ(Ring()[10], 3);  // the ring follows: -19 dB
  EXPECT_EQ(Ring()[11], 3);

  remote->Report(0x200028, 0, 65533);  // four counts back
  EXPECT_FLOAT_EQ(Read(level), -21.0f);
  remote->Report(0x200028, 0, 65533 - 200);  // far past the soft minimum
  EXPECT_FLOAT_EQ(Read(level), -100.0f);
  EXPECT_EQ(client->CurrentLayer(), 0u);
}

TEST_F(GulmoClientTest, AnEncoderStepTheProcessingRefusesChangesNothing) {
  // Monitor 5 has no outputs: its level does not apply.
  const int other = Row(MP::kSpeakerLevel, 5);
  Attach();
  gm->SetKeyAssign(0, 0, 12, Assign(other));
  const float before = Read(other);
  remote->Report(0x200028, 0, 10);
  EXPECT_EQ(Read(other), before);
  // The refused counts are not kept for the next turn.
  gm->SetKeyAssign(0, 0, 12, Assign(level));
  Write(level, -20.0f);
  remote->Report(0x200028, 0, 12);
  EXPECT_FLOAT_EQ(Read(level), -19.0f);
}

TEST_F(GulmoClientTest, ALatchKeyTogglesOnAShortPressAndIsMomentaryWhenHeld) {
  Attach();
  gm->SetKeyAssign(0, 0, 7, Assign(dim, KM_LATCH, 0));
  ASSERT_EQ(Key(0, 0, 7).hold, 5);

  remote->Press(7, true);
  EXPECT_EQ(Read(dim), 1.0f);
  loop.Advance(300);
  remote->Press(7, false);
  EXPECT_EQ(Read(dim), 1.0f);  // a short press stays on
  EXPECT_EQ(remote->Value(kSwitchLed, 7), 1.0f);
  loop.Advance(2000);
  remote->Press(7, true);
  EXPECT_EQ(Read(dim), 0.0f);  // the next press switches off
  remote->Press(7, false);
  EXPECT_EQ(Read(dim), 0.0f);

  remote->Press(7, true);
  EXPECT_EQ(Read(dim), 1.0f);
  loop.Advance(800);
  remote->Press(7, false);
  EXPECT_EQ(Read(dim), 0.0f);  // held past the hold time: off at the release
  EXPECT_EQ(remote->Value(kSwitchLed, 7), 0.0f);
}

TEST_F(GulmoClientTest, RawFollowsTheKeyAndOtherModesToggleOnPresses) {
  Attach();
  gm->SetKeyAssign(0, 0, 8, Assign(talk));  // talkback becomes Raw
  gm->SetKeyAssign(0, 0, 9, Assign(dim, KM_ONE_SHOT, 3));
  remote->Press(8, true);
  EXPECT_EQ(Read(talk), 1.0f);
  remote->Press(8, false);
  EXPECT_EQ(Read(talk), 0.0f);

  remote->Press(9, true);
  remote->Press(9, false);
  EXPECT_EQ(Read(dim), 1.0f);
  remote->Press(9, true);
  EXPECT_EQ(Read(dim), 0.0f);
  remote->Press(9, true);  // still held: not a new press
  EXPECT_EQ(Read(dim), 0.0f);
}

TEST_F(GulmoClientTest, KeysActOnlyWhileTheRemoteIsMaster) {
  Attach();
  gm->SetKeyAssign(0, 0, 7, Assign(dim));
  remote->Report(0x1000088, 0, 0);  // the remote gives up control
  remote->Press(7, true);
  remote->Press(7, false);
  EXPECT_EQ(Read(dim), 0.0f);
  EXPECT_EQ(gm->RemoteClient(0)->ShowKey(7, 1), E_ACCESSDENIED);
  remote->Report(0x1000088, 0, 1);
  remote->Press(7, true);
  EXPECT_EQ(Read(dim), 1.0f);
}

TEST_F(GulmoClientTest, TheLayerKeyStepsThroughTheActiveLayers) {
  CGulmoClient* client = Attach();
  gm->SetLayerActive(0, 0, false);
  EXPECT_EQ(client->CurrentLayer(), 4u);
  EXPECT_EQ(remote->Value(kSwitchLed, 10), 0.0f);
  EXPECT_EQ(remote->Values(kRingLed, 27, 4), (std::vector<int>{0, 0, 0, 0}));

  // Switching a layer on while none was active makes it current.
  gm->AssignDefaultKeys(0, 1, 0);
  gm->SetLayerActive(0, 3, true);
  EXPECT_EQ(client->CurrentLayer(), 1u);
  EXPECT_EQ(remote->Value(kSwitchLed, 10), 1.0f);
  EXPECT_EQ(remote->Values(kRingLed, 27, 4), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(Ring()[20], 2);  // layer 1's encoder shows the level: 0 dB

  const unsigned seen[] = {3, 1, 3};
  for (unsigned want : seen) {
    remote->Press(10, true);
    remote->Press(10, false);
    EXPECT_EQ(client->CurrentLayer(), want);
  }
  EXPECT_EQ(remote->Values(kRingLed, 27, 4), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(Ring(), std::vector<int>(27, 0));  // layer 3 has no encoder assignment

  // Switching off the current layer moves on to the next active one after it.
  gm->SetLayerActive(0, 3, false);
  EXPECT_EQ(client->CurrentLayer(), 1u);
}

TEST_F(GulmoClientTest, AKeyWithoutAssignmentDoesNothing) {
  Attach();
  remote->log.clear();
  remote->Press(2, true);
  remote->Press(2, false);
  EXPECT_EQ(remote->log.size(), 0u);
  EXPECT_EQ(Read(dim), 0.0f);
}

TEST_F(GulmoClientTest, AssignedIndicatorsFollowTheMonitorParameters) {
  Attach();
  gm->SetKeyAssign(0, 0, 7, Assign(dim));
  gm->SetKeyAssign(0, 0, 12, Assign(level));
  Write(dim, 1);
  EXPECT_EQ(remote->Value(kSwitchLed, 7), 1.0f);
  Write(level, -20);
  EXPECT_EQ(Ring()[10], 2);
  gm->SetKeyAssign(0, 0, 12, Assign(-1));
  EXPECT_EQ(Ring(), std::vector<int>(27, 0));  // an unassigned encoder leaves the ring dark
}

}  // namespace
