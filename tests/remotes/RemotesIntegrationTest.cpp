// A simulated desktop controller on the studio network, found and connected by the inventory and
// made the profile unit: its front panel operates the monitor profile. A key press and encoder
// turns on the simulated panel change the control-room monitor's level and mute, which the
// monitor processing carries to the desk's outputs, and the panel's ring, row and bank LEDs
// follow; the panel is let go when the profile closes. A hardware remote on a compact converter
// does the same with its ring and key LEDs.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevInfo.h"
#include "IKvGulmoConfig.h"
#include "IKvParams.h"
#include "SerialInfo.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/LinkFactory.h"
#include "app/inventory/SockCont.h"
#include "app/profile/GulmoManager.h"
#include "app/profile/MonProcProf.h"
#include "app/profile/ProfileManager.h"
#include "app/profile/RemoteControls.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

constexpr const char* kDeskAddress = "198.51.100.10";
constexpr const wchar_t* kDeskSerial = L"SV0001";
// A compact converter that carries a hardware monitor remote.
constexpr const char* kRemoteAddress = "198.51.100.11";
constexpr const wchar_t* kRemoteSerial = L"RD0001";
constexpr int kStereo = 0x20, kMulti = 0x80;
// "LED Colour" keys of the panel: the bank LEDs, the ring and the row LEDs.
constexpr int kBankLedA = 22, kFirstRingLed = 24, kFirstRowLed = 37;

// The program's factory without the machine's serial ports.
class StudioFactory : public CLinkFactory {
 public:
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports.clear();
    return true;
  }
};

class RemotesIntegration : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(loop.IsInstalled());
    CreateMainThreadWindow();
  }
  void TearDown() override {
    KillTimer(nullptr, tick);
    profile.reset();
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
  }

  // The desk, and with `remote` also the hardware remote's unit.
  unitsim::CNetUnit& AddDesk(bool remote = false) {
    EXPECT_TRUE(AddStudioLink(remote ? std::vector<std::string>{kDeskAddress, kRemoteAddress}
                                     : std::vector<std::string>{kDeskAddress}));
    if (remote) {
      unitsim::SNetUnitConfig r;
      r.type = "Raldyn";
      r.serial = "RD0001";
      r.name = "Remote";
      r.unitId = 5;
      r.address = kRemoteAddress;
      remoteUnit = &sim.AddNetUnit(r);
    }
    unitsim::SNetUnitConfig c;
    c.type = "Selva";
    c.serial = "SV0001";
    c.name = "Desk";
    c.unitId = 4;
    c.address = kDeskAddress;
    unitsim::CNetUnit& unit = sim.AddNetUnit(c);
    unit.SetRemoteMode(true);  // the panel's switch stands on remote control
    return unit;
  }
  void StartStudio() {
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {},
                                                   std::make_unique<StudioFactory>());
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
    SProfileParts parts;
    parts.unitRecordOf = [](SDevInfo* dev) { return dev->sockCont ? dev->sockCont->unitRecord : nullptr; };
    profile = std::make_unique<CProfileManager>(
        inventory.get(), [this] { inventory->RescanDevices(); }, [](bool) {}, std::move(parts));
    monitor = profile->GetMonitorParams(0);
    remotes = dynamic_cast<CGulmoManager*>(profile->GetGulmoConfig());
    ASSERT_NE(remotes, nullptr);
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return true;
  }
  // Waits until the unit has read every line the program sent it so far: the unit asks whether
  // the program is alive, and the program's answer comes after those lines.
  bool UnitReadAll(unitsim::CNetUnit& unit) {
    const unsigned tag = unit.AskAlive();
    return RunUntil([&] { return unit.AliveAnswered(tag); });
  }
  int State(const wchar_t* serial = kDeskSerial) {
    int state = -1;
    return inventory->GetUnitState(serial, &state) == 0 ? state : -1;
  }
  void FindAndConnect() {
    inventory->AddWantedDevice(kDeskSerial);
    if (remoteUnit) inventory->AddWantedDevice(kRemoteSerial);
    inventory->RescanDevices();
    ASSERT_TRUE(RunUntil([&] {
      return State() == USTATE_READY && (!remoteUnit || State(kRemoteSerial) == USTATE_READY);
    })) << State()
        << " " << State(kRemoteSerial);
  }
  // Monitor 0 in the control room: one stereo speaker set of the desk's outputs 1 and 2, and a
  // source of its inputs 1 and 2.
  void BuildControlRoom() {
    // A group of `type` holding `refs` in its elements: unit channels of a set, or groups.
    auto group = [&](const wchar_t* name, unsigned type, int format, int option, int kind,
                     std::vector<u32> refs) {
      const int id = profile->AddGroup(name, type, format, 0, option, 0, false);
      for (u32 i = 0; i < refs.size(); ++i) {
        SElement e;
        e.kind = kind;
        e.ref = refs[i];
        if (kind == EK_GROUP)
          profile->AddElement(static_cast<unsigned>(id), &e, false);
        else
          profile->SetElement(static_cast<unsigned>(id), i, &e, false);
      }
      return static_cast<u32>(id);
    };
    group(L"Control room", GT_OUTPUTS, kMulti, 32, EK_GROUP,
          {group(L"Near field", GT_OUTPUT_SET, kStereo, 0, EK_CHANNEL, {1, 2})});
    group(L"Sources", GT_SOURCES, kMulti, 48, EK_GROUP,
          {group(L"Mix", GT_INPUT_SET, kStereo, 0, EK_CHANNEL, {1, 2})});
    Write(Row(CMonProcProf::kEuConMode, 0), 1);  // "Control Room"
  }
  // The studio with the desk as the profile unit of a control room, monitoring on, and the
  // desk's rows from the monitors' defaults.
  void StartWithDesk() {
    ASSERT_TRUE(sim.Start());
    StartStudio();
    FindAndConnect();
    BuildControlRoom();
    ASSERT_EQ(profile->SetProfileUnit(kDeskSerial, false, 0), S_OK);
    ASSERT_EQ(profile->SetMonitorActive(0, true, 0), S_OK);
    ASSERT_EQ(remotes->AssignDefaultKeys(kGulmoDesk, -1, -1), S_OK);
  }
  int Row(u32 id, u32 key) {
    u32 row = 0;
    return monitor->FindParam(id, key, &row) == KV_OK ? static_cast<int>(row) : -1;
  }
  void Write(int row, float v) {
    monitor->SetValue(static_cast<u32>(row), v, nullptr, 0, false, 0, 0, false, false);
  }
  float Read(int row) {
    float v = -999.0f;
    monitor->GetValue(static_cast<u32>(row), &v, nullptr);
    return v;
  }
  // What the program holds of the desk's row `id` (key 0); -1 without it.
  float DeskShows(u32 id) {
    SDevInfo* d = inventory->FindDevice(kDeskSerial);
    IKvParams* params =
        d && d->sockCont && d->sockCont->unitRecord ? d->sockCont->unitRecord->params : nullptr;
    u32 row = 0;
    float v = -1.0f;
    if (!params || params->FindParam(id, 0, &row) != KV_OK || params->GetValue(row, &v, nullptr) != KV_OK)
      return -1.0f;
    return v;
  }
  // Whether the desk holds this gain (dB) and mute on output `o` (1-based).
  static bool Output(unitsim::CNetUnit& desk, int o, float gain, int mute) {
    const std::vector<std::string> v = desk.Value("ggain", {"1", std::to_string(o)});
    return v.size() >= 5 && std::abs(std::stof(v[2]) - gain) < 0.05f && v[4] == std::to_string(mute);
  }
  std::vector<int> Ring(unitsim::CNetUnit& desk) {
    std::vector<int> out;
    for (int i = 0; i < 13; ++i) out.push_back(desk.LedColour(kFirstRingLed + i));
    return out;
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CInventoryMaster> inventory;
  std::unique_ptr<CProfileManager> profile;
  IKvParams* monitor = nullptr;
  CGulmoManager* remotes = nullptr;
  unitsim::CNetUnit* remoteUnit = nullptr;
  UINT_PTR tick = 0;
};

TEST_F(RemotesIntegration, TheDesksKeysAndEncoderOperateTheControlRoomAndItsLedsFollow) {
  unitsim::CNetUnit& desk = AddDesk();
  ASSERT_NO_FATAL_FAILURE(StartWithDesk());

  // The program takes the panel over and shows row 0 of the control room.
  CSelvaFpClient* panel = remotes->DeskClient();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(RunUntil([&] { return desk.Master() && panel->IsLive(); }));
  EXPECT_EQ(panel->CurrentRow(), 0u);
  const int rowBlue = 0x0064C8;  // row 0's colour
  ASSERT_TRUE(RunUntil([&] { return desk.LedColour(kFirstRowLed) == rowBlue; }));

  // Four encoder counts: +2 dB from 0 dB, and the ring shows 2 dB of -100..12.
  const int level = Row(CMonProcProf::kSpeakerLevel, 0);
  ASSERT_FLOAT_EQ(Read(level), 0.0f);
  desk.TurnEncoder(4);
  ASSERT_TRUE(RunUntil([&] { return Read(level) == 2.0f; })) << Read(level);
  // Each ring LED reaches the desk in a line of its own: the wait is for all of them.
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<int> ring = Ring(desk);
    // 2 dB lies in the twelfth LED's span.
    return ring[0] == rowBlue && ring[10] == rowBlue && ring[11] > 0 && ring[11] < rowBlue && ring[12] == 0;
  })) << testing::PrintToString(Ring(desk));

  // The monitor processing carries the level to the desk's outputs.
  ASSERT_TRUE(RunUntil([&] { return Output(desk, 1, 2.0f, 0) && Output(desk, 2, 2.0f, 0); }));

  // Turning back across the count's wrap: 8 counts down is -4 dB from 2 dB.
  desk.TurnEncoder(-8);
  ASSERT_TRUE(RunUntil([&] { return Read(level) == -2.0f; })) << Read(level);

  // "Encoder Press" mutes the control room; the row and bank LEDs turn to the mute colour.
  const int mute = Row(CMonProcProf::kMuteSpeakers, 0);
  desk.PressKey(11, true);
  desk.PressKey(11, false);
  ASSERT_TRUE(RunUntil([&] { return Read(mute) == 1.0f; }));
  ASSERT_TRUE(RunUntil([&] { return Output(desk, 1, -2.0f, 1) && Output(desk, 2, -2.0f, 1); }));
  // Each LED's colour reaches the desk in a line of its own: the wait is for both.
  ASSERT_TRUE(RunUntil([&] {
    return desk.LedColour(kFirstRowLed) == 0xAF0000 && desk.LedColour(kBankLedA) == 0xAF0000;
  })) << std::hex
      << desk.LedColour(kFirstRowLed) << ", " << desk.LedColour(kBankLedA);
  ASSERT_TRUE(UnitReadAll(desk));
  EXPECT_EQ(desk.UnknownRequests(), std::vector<std::string>{});

  // Another profile unit: the panel is let go.
  profile->CloseProfile(false);
  ASSERT_TRUE(RunUntil([&] { return !desk.Master(); }));
}

TEST_F(RemotesIntegration, APanelInLocalControlIsTakenOverWhenItSwitchesToRemote) {
  unitsim::CNetUnit& desk = AddDesk();
  desk.SetRemoteMode(false);
  ASSERT_NO_FATAL_FAILURE(StartWithDesk());
  CSelvaFpClient* panel = remotes->DeskClient();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(RunUntil([&] { return desk.Master(); }));

  // In local control the panel's encoder is its own: the program hears the turn (its row of the
  // desk's encoder count follows, and the panel's client has seen the count) and leaves the level.
  const int level = Row(CMonProcProf::kSpeakerLevel, 0);
  desk.TurnEncoder(4);
  const float count = std::stof(desk.Value("grotcount", {}).at(0));
  ASSERT_TRUE(RunUntil([&] { return DeskShows(RP_ROTARY_COUNT) == count; })) << DeskShows(RP_ROTARY_COUNT);
  EXPECT_EQ(Read(level), 0.0f);
  EXPECT_FALSE(panel->IsLive());

  desk.SetRemoteMode(true);
  ASSERT_TRUE(RunUntil([&] { return panel->IsLive() && desk.LedColour(kFirstRowLed) == 0x0064C8; }));
  desk.TurnEncoder(2);
  ASSERT_TRUE(RunUntil([&] { return Read(level) == 1.0f; })) << Read(level);
}

TEST_F(RemotesIntegration, TheDeskRemovedAndFoundAgainIsTakenOverAgain) {
  unitsim::CNetUnit& desk = AddDesk();
  ASSERT_NO_FATAL_FAILURE(StartWithDesk());
  CSelvaFpClient* panel = remotes->DeskClient();
  ASSERT_TRUE(RunUntil([&] { return panel->IsLive(); }));

  // The inventory removes the unit and deletes its parameter set; the monitor changes meanwhile.
  SDevInfo* device = inventory->FindDevice(kDeskSerial);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(inventory->RemoveUnit(nullptr, device), S_OK);
  EXPECT_EQ(panel->Unit(), nullptr);
  const int level = Row(CMonProcProf::kSpeakerLevel, 0);
  Write(level, -10);

  // Found again, it is a new unit with a new parameter set: the panel is taken over again.
  inventory->RescanDevices();
  ASSERT_TRUE(RunUntil([&] { return State() == USTATE_READY && panel->IsLive(); })) << State();
  EXPECT_NE(panel->Unit(), nullptr);
  desk.TurnEncoder(2);
  ASSERT_TRUE(RunUntil([&] { return Read(level) == -9.0f; })) << Read(level);
}

TEST_F(RemotesIntegration, AHardwareRemotesKeysAndEncoderOperateTheControlRoom) {
  AddDesk(true);
  unitsim::CNetUnit& remote = *remoteUnit;
  ASSERT_NO_FATAL_FAILURE(StartWithDesk());
  ASSERT_EQ(profile->SetProfileUnit(kRemoteSerial, true, 0), S_OK);
  ASSERT_EQ(remotes->AssignDefaultKeys(0, -1, -1), S_OK);
  CGulmoClient* client = remotes->RemoteClient(0);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(RunUntil([&] { return remote.Master() && client->IsActive(); }));
  EXPECT_EQ(client->CurrentLayer(), 0u);
  auto state = [&](const char* family, int key) {
    const std::vector<std::string> v = remote.Value(family, {std::to_string(key + 1)});
    return v.size() == 2 ? std::atoi(v[1].c_str()) : -1;
  };
  // Layer 0's LED and the level ring at 0 dB (ring LED 20 exactly).
  ASSERT_TRUE(RunUntil([&] { return state("gringledstate", 27) == 1 && state("gringledstate", 20) == 2; }));

  const int level = Row(CMonProcProf::kSpeakerLevel, 0);
  remote.TurnEncoder(-5);  // -2.5 dB: half a step from LED 19, one and a half from LED 18
  ASSERT_TRUE(RunUntil([&] { return Read(level) == -2.5f; })) << Read(level);
  // The ring's LEDs reach the remote one line each: the wait is for all three.
  ASSERT_TRUE(RunUntil([&] {
    return state("gringledstate", 18) == 1 && state("gringledstate", 19) == 3 &&
           state("gringledstate", 20) == 0;
  })) << "LEDs 18, 19, 20: "
      << state("gringledstate", 18) << ", " << state("gringledstate", 19) << ", "
      << state("gringledstate", 20);

  // "Cut" mutes the control room and its LED follows.
  const int mute = Row(CMonProcProf::kMuteSpeakers, 0);
  remote.PressKey(9, true);
  remote.PressKey(9, false);
  ASSERT_TRUE(RunUntil([&] { return Read(mute) == 1.0f && state("gledstate", 9) == 1; }));
  ASSERT_TRUE(UnitReadAll(remote));
  EXPECT_EQ(remote.UnknownRequests(), std::vector<std::string>{});

  ASSERT_EQ(profile->RemoveRemote(0), S_OK);
  ASSERT_TRUE(RunUntil([&] { return !remote.Master(); }));
}

}  // namespace
