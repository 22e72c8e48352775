// EuCon switched on and off the way the program does it, over a real inventory on the program's
// loop with simulated network units: the library's master from its exported factory, shared with
// the profile manager, the stand-in client library in the folder the build trusts. Each test runs
// in a network namespace of its own.

#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "EuConMaster.h"
#include "IKvParams.h"
#include "UnitEntry.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/LinkFactory.h"
#include "app/inventory/MessageSupport.h"
#include "app/inventory/SockCont.h"
#include "app/profile/MonProcProf.h"
#include "app/profile/ProfileManager.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/eucon/EuConApi.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

const std::string kTrustedLibrary = std::string(KV_EUCON_TRUSTED_DIR) + "/" + KV_EUCON_TRUSTED_FILE;

// Puts the stand-in into the trusted folder (whole, by renaming a finished copy, since other tests
// may be loading it at the same time).
::testing::AssertionResult InstallStandIn() {
  std::error_code ec;
  std::filesystem::create_directories(KV_EUCON_TRUSTED_DIR, ec);
  if (chmod(KV_EUCON_TRUSTED_DIR, 0755) != 0) return ::testing::AssertionFailure() << "no trusted folder";
  const std::string partial = kTrustedLibrary + ".part" + std::to_string(getpid());
  std::filesystem::copy_file(KV_FAKE_EUCON_FULL, partial, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec || chmod(partial.c_str(), 0755) != 0 || rename(partial.c_str(), kTrustedLibrary.c_str()) != 0)
    return ::testing::AssertionFailure() << "cannot install the stand-in: " << ec.message();
  return ::testing::AssertionSuccess();
}

// The program's link factory without the machine's serial ports.
class NoSerialFactory : public CLinkFactory {
 public:
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports.clear();
    return true;
  }
};

class EuConIntegration : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(loop.IsInstalled());
    ASSERT_TRUE(InstallStandIn());
    CreateMainThreadWindow();
    messageSupport = std::make_unique<CMessageSupport>();
  }
  void TearDown() override {
    KillTimer(nullptr, tick);
    // A test that ended before it switched EuCon off: the master lets go of the inventory and the
    // profiles before they go.
    if (master) SwitchOff();
    profiles.reset();
    inventory.reset();
    sim.Stop();
    messageSupport.reset();
    DestroyMainThreadWindow();
  }

  void StartStudio() {
    ASSERT_TRUE(AddStudioLink({"198.51.100.10", "198.51.100.11"}));
    for (const auto& [serial, address] :
         {std::pair{"VR0001", "198.51.100.10"}, std::pair{"MS0002", "198.51.100.11"}}) {
      unitsim::SNetUnitConfig c;
      c.type = serial[0] == 'V' ? "Varro" : "Mesko";
      c.serial = serial;
      c.name = serial;
      c.unitId = 3;
      c.address = address;
      sim.AddNetUnit(c);
    }
    ASSERT_TRUE(sim.Start());
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, nullptr,
                                                   std::make_unique<NoSerialFactory>());
    inventory->SetMessageSupport(messageSupport.get());
    profiles = std::make_unique<CProfileManager>(inventory.get(), nullptr, nullptr);
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
  }
  bool Ready(const wchar_t* serial) {
    int state = -1;
    return inventory->GetUnitState(serial, &state) == 0 && state == USTATE_READY;
  }
  void Connect(const wchar_t* serial) {
    inventory->AddWantedDevice(serial);
    inventory->RescanDevices();
    ASSERT_TRUE(RunUntil([&] { return Ready(serial); }));
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }

  // The program's EuCon command: on creates, initialises and shares the master; off takes it back.
  bool SwitchOn() {
    master = std::shared_ptr<CEuConMaster>(KvEuConMain());
    if (!master->Init(inventory.get(), profiles.get(), messageSupport->GetHandle())) {
      master->Exit();
      master.reset();
      return false;
    }
    profiles->SetEuConMaster(master);
    return true;
  }
  void SwitchOff() {
    profiles->SetEuConMaster(nullptr);
    master->Exit();
    master.reset();
  }

  // The stand-in's test functions, once the binding loaded it.
  template <class Fn>
  Fn StandIn(const char* name) {
    void* lib = dlopen(kTrustedLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(lib, name));
    dlclose(lib);
    return fn;
  }
  int LiveObjects() { return StandIn<int (*)()>("FakeEuLiveObjects")(); }
  EuHandle RegisteredNode() { return StandIn<EuHandle (*)()>("FakeEuRegisteredNode")(); }
  int ManagerUp() { return StandIn<int (*)()>("FakeEuManagerUp")(); }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CMessageSupport> messageSupport;
  std::unique_ptr<CInventoryMaster> inventory;
  std::unique_ptr<CProfileManager> profiles;
  std::shared_ptr<CEuConMaster> master;
  UINT_PTR tick = 0;
};

}  // namespace

TEST_F(EuConIntegration, SwitchesOnAndOffOverRealUnits) {
  StartStudio();
  Connect(L"VR0001");
  ASSERT_TRUE(SwitchOn());
  EXPECT_NE(RegisteredNode(), nullptr);
  EXPECT_EQ(ManagerUp(), 1);
  // A unit arriving while EuCon is on reaches the bridge through the inventory's callbacks.
  Connect(L"MS0002");
  // The profile manager freezes and thaws the node around its bulk changes.
  EXPECT_FALSE(master->FreezeNode(true));
  EXPECT_TRUE(master->FreezeNode(false));
  SwitchOff();
  EXPECT_EQ(LiveObjects(), 0);
  EXPECT_EQ(RegisteredNode(), nullptr);
  EXPECT_EQ(ManagerUp(), 0);
  // On again, and off with the units still there.
  ASSERT_TRUE(SwitchOn());
  EXPECT_NE(RegisteredNode(), nullptr);
  SwitchOff();
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(EuConIntegration, UnitsLeavingWhileEuConIsOnAreLetGo) {
  StartStudio();
  Connect(L"VR0001");
  Connect(L"MS0002");
  ASSERT_TRUE(SwitchOn());
  SDevInfo* leaving = inventory->FindDevice(L"VR0001");
  ASSERT_NE(leaving, nullptr);
  inventory->RemoveWantedDevice(L"VR0001");
  inventory->RemoveUnit(nullptr, leaving);
  EXPECT_EQ(inventory->GetUnitCount(), 1);
  SwitchOff();
  EXPECT_EQ(LiveObjects(), 0);
}

namespace {

// The processors registered under the bridge's node, by label.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = list.find(',', from)) != std::string::npos; from = at + 1)
    out.push_back(list.substr(from, at - from));
  return out;
}

IKvParams* ParamsOf(CInventoryMaster& inventory, const wchar_t* name) {
  int count = 0;
  SUnitEntry* list = nullptr;
  if (FAILED(inventory.GetUnits(&count, &list)) || !list) return nullptr;
  for (int i = 0; i < count; ++i)
    if (list[i].name == name) return list[i].params;
  return nullptr;
}

int PresentChannels(IKvParams* params) {
  int n = 0;
  for (u32 c = 0; c < 64; ++c) {
    u32 row = 0;
    float v = 0;
    if (params->FindParam(0x2000000, c, &row) == 0 && params->GetValue(row, &v, nullptr) == 0 &&
        static_cast<int>(v) != 0)
      ++n;
  }
  return n;
}

}  // namespace

TEST_F(EuConIntegration, ReadyUnitsPublishTheirStripsAndMuteMovesGoBothWays) {
  StartStudio();
  Connect(L"VR0001");
  Connect(L"MS0002");
  // The first unit was ready before the loop ran for the second one's handshake: both are ready
  // when EuCon comes on.
  ASSERT_TRUE(RunUntil([&] { return Ready(L"VR0001") && Ready(L"MS0002"); }));
  ASSERT_TRUE(SwitchOn());
  auto prop = StandIn<const char* (*)(EuHandle, const char*)>("FakeEuProp");
  auto find = StandIn<EuHandle (*)(const char*)>("FakeEuFind");
  auto inject = StandIn<int (*)(EuHandle, int, int, int, int, int, EuHandle, unsigned short, int)>(
      "FakeEuInjectPrimitive");
  ASSERT_TRUE(prop && find && inject);
  IKvParams* varro = ParamsOf(*inventory, L"VR0001");
  IKvParams* mesko = ParamsOf(*inventory, L"MS0002");
  ASSERT_TRUE(varro && mesko);
  const int strips = PresentChannels(varro) + PresentChannels(mesko);
  ASSERT_GT(PresentChannels(varro), 0);
  // The System processor, the strips, and with the profile's monitor processing off nothing more.
  const std::vector<std::string> processors = Split(prop(RegisteredNode(), "processors"));
  ASSERT_EQ(static_cast<int>(processors.size()), 1 + strips)
      << "VR0001 " << PresentChannels(varro) << " channels, MS0002 " << PresentChannels(mesko);
  // The first strip is the first unit's first present channel, numbered 1.
  int count = 0;
  SUnitEntry* list = nullptr;
  ASSERT_EQ(inventory->GetUnits(&count, &list), 0);
  ASSERT_EQ(count, 2);
  const std::wstring firstName = list[0].name;
  IKvParams* params = list[0].params;
  const EuHandle first = find(processors[1].c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(prop(first, "attr47"), "1");
  // Its first present channel.
  u32 channel = 0;
  for (u32 row = 0; channel < 64; ++channel) {
    float v = 0;
    if (params->FindParam(0x2000000, channel, &row) == 0 && params->GetValue(row, &v, nullptr) == 0 && v != 0)
      break;
  }
  u32 mute = 0;
  ASSERT_EQ(params->FindParam(0x10038, channel, &mute), 0);
  ASSERT_EQ(params->CheckValue(mute, 1, 0), 0);
  float before = -1;
  ASSERT_EQ(params->GetValue(mute, &before, nullptr), 0);
  // The mute button pressed on the surface's thread reaches the simulated unit.
  unitsim::CNetUnit* unit = sim.FindNetUnit(std::string(firstName.begin(), firstName.end()));
  ASSERT_NE(unit, nullptr);
  const auto simMute = [&] {
    const auto v = unit->Value("gadmute", {"1", std::to_string(channel + 1)});
    return v.size() >= 3 ? v[2] : std::string("?");
  };
  const std::string simBefore = simMute();
  ASSERT_EQ(inject(first, 43, 0, 2, 0, 7, nullptr, 1, 1), 0);
  EXPECT_TRUE(RunUntil([&] { return simMute() != simBefore; })) << simBefore;
  float now = -1;
  params->GetValue(mute, &now, nullptr);
  EXPECT_NE(now, before);
  // The unit mutes or unmutes by itself: the strip's mute display follows.
  auto clear = StandIn<void (*)()>("FakeEuClearLog");
  auto log = StandIn<const char* (*)()>("FakeEuLog");
  clear();
  unit->Change("gadmute", {"1", std::to_string(channel + 1), before != 0 ? "1" : "0"});
  EXPECT_TRUE(RunUntil([&] {
    float v = -1;
    return params->GetValue(mute, &v, nullptr) == 0 && v == before;
  }));
  EXPECT_NE(std::string(log()).find("EuPrimitiveControlSetCurrentIndex"), std::string::npos);
  SwitchOff();
  EXPECT_EQ(LiveObjects(), 0);
}

namespace {

// A control room on the router's outputs 65 and 66 with a source of its inputs 1 and 2: monitor 0,
// the main monitor ("Control Room").
void BuildControlRoom(CProfileManager& profiles) {
  auto group = [&](const wchar_t* name, unsigned type, int format, int option, int kind,
                   std::vector<u32> refs) {
    const int id = profiles.AddGroup(name, type, format, 0, option, 0, false);
    for (u32 i = 0; i < refs.size(); ++i) {
      SElement e;
      e.kind = kind;
      e.ref = refs[i];
      if (kind == EK_GROUP)
        profiles.AddElement(static_cast<unsigned>(id), &e, false);
      else
        profiles.SetElement(static_cast<unsigned>(id), i, &e, false);
    }
    return static_cast<u32>(id);
  };
  group(L"Control room", GT_OUTPUTS, kMultiFormat, 32, EK_GROUP,
        {group(L"Near field", GT_OUTPUT_SET, 0x20, 0, EK_CHANNEL, {65, 66})});
  group(L"Sources", GT_SOURCES, kMultiFormat, 48, EK_GROUP,
        {group(L"Mix", GT_INPUT_SET, 0x20, 0, EK_CHANNEL, {1, 2})});
  IKvParams* monitor = profiles.GetMonitorParams(0);
  u32 mode = 0;
  ASSERT_EQ(monitor->FindParam(CMonProcProf::kEuConMode, 0, &mode), KV_OK);
  monitor->SetValue(mode, 1.0f, nullptr, 0, false, 0, 0, false, false);
}

// Whether the router holds this route, gain (dB) and mute on output `o` (1-based).
bool Holds(unitsim::CNetUnit& unit, int o, int source, float gain, int mute) {
  const auto cross = unit.Value("gcross", {std::to_string(o)});
  const auto level = unit.Value("ggain", {"1", std::to_string(o)});
  return cross.size() >= 2 && cross[1] == std::to_string(source) && level.size() >= 5 &&
         std::abs(std::stof(level[2]) - gain) < 0.05f && level[4] == std::to_string(mute);
}

}  // namespace

TEST_F(EuConIntegration, TheMainKnobTurnedOnTheSurfaceSetsTheControlRoomLevelOnTheProfileUnit) {
  StartStudio();
  Connect(L"VR0001");
  ASSERT_NO_FATAL_FAILURE(BuildControlRoom(*profiles));
  ASSERT_EQ(profiles->SetProfileUnit(L"VR0001", false, 0), S_OK);
  ASSERT_EQ(profiles->SetMonitorActive(0, true, 0), S_OK);
  unitsim::CNetUnit* router = sim.FindNetUnit("VR0001");
  ASSERT_NE(router, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Holds(*router, 65, 1, 0.0f, 0) && Holds(*router, 66, 2, 0.0f, 0); }));

  // EuCon on with monitoring active: the monitor processor is published beside System.
  ASSERT_TRUE(SwitchOn());
  auto prop = StandIn<const char* (*)(EuHandle, const char*)>("FakeEuProp");
  auto find = StandIn<EuHandle (*)(const char*)>("FakeEuFind");
  auto inject = StandIn<int (*)(EuHandle, int, int, int, int, int, EuHandle, unsigned short, int)>(
      "FakeEuInjectPrimitive");
  auto knobPrimitive = StandIn<EuHandle (*)(EuHandle, int)>("EuControlKnobGetPrimitiveV21");
  auto entries = StandIn<int (*)(EuHandle)>("EuPrimitiveControlGetValueTableSizeV21");
  auto valueAt = StandIn<float (*)(EuHandle, int)>("EuPrimitiveControlGetValueAtFloatV21");
  ASSERT_TRUE(prop && find && inject && knobPrimitive && entries && valueAt);
  const auto has = [&](EuHandle h, const char* key, const char* value) {
    const char* v = prop(h, key);
    return v && std::string(v) == value;
  };
  EuHandle monitorProcessor = nullptr;
  for (const std::string& label : Split(prop(RegisteredNode(), "processors")))
    if (EuHandle h = find(label.c_str()); h && has(h, "attr17", "2")) monitorProcessor = h;
  ASSERT_NE(monitorProcessor, nullptr) << prop(RegisteredNode(), "processors");
  // Knob 0, the main monitor's level, published and standing at the profile's 0 dB.
  EuHandle knob = nullptr;
  for (const std::string& label : Split(prop(monitorProcessor, "controls")))
    if (EuHandle h = find(label.c_str()); h && has(h, "id", "0")) knob = h;
  ASSERT_NE(knob, nullptr) << prop(monitorProcessor, "controls");
  const EuHandle level = knobPrimitive(knob, 0);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(std::stof(prop(level, "currentFloat")), 0.0f);

  // The surface turns the knob to the table entry of -10 dB, on the stand-in's thread.
  int entry = -1;
  for (int i = 0; i < entries(level); ++i)
    if (std::abs(valueAt(level, i) + 10.0f) < 0.001f) entry = i;
  ASSERT_GE(entry, 0) << entries(level) << " entries";
  IKvParams* monitor = profiles->GetMonitorParams(0);
  u32 speakerLevel = 0;
  ASSERT_EQ(monitor->FindParam(CMonProcProf::kSpeakerLevel, 0, &speakerLevel), KV_OK);
  ASSERT_EQ(inject(monitorProcessor, 43, 0, 0, 0, 0, level, static_cast<unsigned short>(entry), 1), 0);
  EXPECT_TRUE(RunUntil([&] {
    float v = 0;
    return monitor->GetValue(speakerLevel, &v, nullptr) == KV_OK && v == -10.0f;
  }));

  // The monitor computation carries the level to the profile unit's speaker outputs.
  EXPECT_TRUE(RunUntil([&] { return Holds(*router, 65, 1, -10.0f, 0) && Holds(*router, 66, 2, -10.0f, 0); }))
      << router->Value("ggain", {"1", "65"}).size();
  EXPECT_EQ(std::stof(prop(level, "currentFloat")), -10.0f);
  SwitchOff();
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(EuConIntegration, ASourceFaderMovedOnTheSurfaceSetsItsLevelOnTheProfileUnitAndItsMeterIsShown) {
  StartStudio();
  Connect(L"VR0001");
  ASSERT_NO_FATAL_FAILURE(BuildControlRoom(*profiles));
  ASSERT_EQ(profiles->SetProfileUnit(L"VR0001", false, 0), S_OK);
  ASSERT_EQ(profiles->SetMonitorActive(0, true, 0), S_OK);
  unitsim::CNetUnit* router = sim.FindNetUnit("VR0001");
  ASSERT_NE(router, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Holds(*router, 65, 1, 0.0f, 0) && Holds(*router, 66, 2, 0.0f, 0); }));

  ASSERT_TRUE(SwitchOn());
  auto prop = StandIn<const char* (*)(EuHandle, const char*)>("FakeEuProp");
  auto find = StandIn<EuHandle (*)(const char*)>("FakeEuFind");
  auto inject = StandIn<int (*)(EuHandle, int, int, int, int, int, EuHandle, unsigned short, int)>(
      "FakeEuInjectPrimitive");
  auto injectNode = StandIn<int (*)(EuHandle, int, const void*, unsigned, const void*, unsigned, int)>(
      "FakeEuInjectNodeCallback");
  auto batchCount = StandIn<int (*)()>("FakeEuBatchCount");
  auto batch = StandIn<const char* (*)(int)>("FakeEuBatch");
  auto faderPrimitive = StandIn<EuHandle (*)(EuHandle, int)>("EuControlFaderGetPrimitiveV21");
  auto entries = StandIn<int (*)(EuHandle)>("EuPrimitiveControlGetValueTableSizeV21");
  auto valueAt = StandIn<float (*)(EuHandle, int)>("EuPrimitiveControlGetValueAtFloatV21");
  ASSERT_TRUE(prop && find && inject && injectNode && batchCount && batch && faderPrimitive && entries &&
              valueAt);
  const auto has = [&](EuHandle h, const char* key, const char* value) {
    const char* v = prop(h, key);
    return v && std::string(v) == value;
  };
  const auto control = [&](EuHandle processor, const char* id) -> EuHandle {
    for (const std::string& label : Split(prop(processor, "controls")))
      if (EuHandle h = find(label.c_str()); h && has(h, "id", id)) return h;
    return nullptr;
  };
  // The mix strip of monitor 1's first source, "Mix": number 1024.
  EuHandle strip = nullptr;
  for (const std::string& label : Split(prop(RegisteredNode(), "processors")))
    if (EuHandle h = find(label.c_str()); h && has(h, "attr47", "1024")) strip = h;
  ASSERT_NE(strip, nullptr) << prop(RegisteredNode(), "processors");
  EuHandle fader = control(strip, "2");
  EuHandle meter = control(strip, "4");
  ASSERT_TRUE(fader && meter);
  EXPECT_EQ(std::string(prop(control(strip, "0"), "attr35")), "1");

  // The surface moves the fader to -10 dB, on the stand-in's thread.
  const EuHandle position = faderPrimitive(fader, 0);
  int entry = -1;
  for (int i = 0; i < entries(position); ++i)
    if (std::abs(valueAt(position, i) + 10.0f) < 0.001f) entry = i;
  ASSERT_GE(entry, 0) << entries(position) << " entries";
  IKvParams* monitor = profiles->GetMonitorParams(0);
  SGroup* sources = profiles->FindGroupByNumber(GT_SOURCES, 0);
  ASSERT_NE(sources, nullptr);
  u32 level = 0;
  ASSERT_EQ(monitor->FindParam(CMonProcProf::kElementLevel, CMonProcProf::ElementKey(sources->id, 0), &level),
            KV_OK);
  ASSERT_EQ(inject(strip, 43, 0, 2, 0, 0, position, static_cast<unsigned short>(entry), 1), 0);
  EXPECT_TRUE(RunUntil([&] {
    float v = 0;
    return monitor->GetValue(level, &v, nullptr) == KV_OK && std::abs(v + 10.0f) < 0.01f;
  }));
  // The monitor computation carries the source's level to the profile unit's speaker outputs.
  EXPECT_TRUE(RunUntil([&] { return Holds(*router, 65, 1, -10.0f, 0) && Holds(*router, 66, 2, -10.0f, 0); }))
      << router->Value("ggain", {"1", "65"}).size();

  // The surface shows the strip's meter: the profile unit's meter stream reaches the batches.
  std::vector<unsigned char> record(EuMeterRecordSize, 0);
  const std::uint64_t handle = reinterpret_cast<std::uintptr_t>(meter);
  const std::uint32_t index = 7, format = 2u << 27 | 3;
  const std::uint32_t userId = static_cast<std::uint32_t>(std::stoul(prop(meter, "userId")));
  std::memcpy(&record[EuMeterRecordHandleAt], &handle, 8);
  std::memcpy(&record[EuMeterRecordIndexAt], &index, 4);
  std::memcpy(&record[EuMeterRecordFormatAt], &format, 4);
  std::memcpy(&record[EuMeterRecordUserIdAt], &userId, 4);
  ASSERT_EQ(injectNode(RegisteredNode(), 65, nullptr, 0, record.data(), 1, 1), 0);
  // The unit's input strips push their own blocks too: any batch from now on may carry the strip's.
  int seen = batchCount();
  bool shown = false;
  EXPECT_TRUE(RunUntil([&] {
    for (const int n = batchCount(); seen < n && !shown; ++seen)
      shown = std::string(batch(seen)).find("index=7 channels=2 ch0=") != std::string::npos;
    return shown;
  })) << batchCount();
  SwitchOff();
  EXPECT_EQ(LiveObjects(), 0);
}
