// A simulated unit attached through the fake Thunderbolt driver, found, connected and operated by
// the program's own inventory and link on the real loop: discovery answered on port 10004, the
// handshake over the device's reliable stream up to "Unit ready", and meter blocks through the
// device's datagrams. Also over a link that loses, repeats and damages packages.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "IKvParams.h"
#include "IPpmCallback.h"
#include "IPpmCntl.h"
#include "UnitEntry.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "app/inventory/ThunderboltManager.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "platform/thunderbolt/fake/FakeThunderboltDriver.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

constexpr const char* kSerial = "VR0042";
constexpr const char* kPath = "\\\\?\\tbunit#vr0042#{18249c9d}";
constexpr int kUnitReady = 8;

class CMeterCounter : public IPpmCallback {
 public:
  tKvResult OnPpmData(u32 count, SPpmValue* values) override {
    for (u32 i = 0; i < count; ++i) values[i].consumed = 1;
    received += count;
    return 0;
  }
  u32 received = 0;
};

class ThunderboltIntegration : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateMainThreadWindow();
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = kSerial;
    c.name = "Desk";
    c.unitId = 5;
    c.address = "203.0.113.40";
    unit = &sim.AddNetUnit(c);
    sim.Start();

    // The fake driver carries the unit's datagrams and its command connection.
    device = driver.Attach(kPath, kSerial, false);
    device->SetDatagramHandler([this](u16 port, const std::string& bytes) {
      if (port == 10002 && bytes == "?edev\r") device->SendDatagram(10004, unit->DiscoveryAnswer());
    });
    device->SetChannelHandler([this](bool open) {
      std::lock_guard<std::mutex> lock(linkMutex);
      if (link) link->Close();
      link.reset();
      if (!open) return;
      link = sim.Connect(
          *unit, [this](const std::string& bytes) { device->SendStream(bytes); },
          [this](const std::vector<std::uint8_t>& datagram) {
            device->SendDatagram(48879, std::string(datagram.begin(), datagram.end()));
          });
    });
    device->SetStreamHandler([this](const std::string& bytes) {
      std::lock_guard<std::mutex> lock(linkMutex);
      if (link) link->Write(bytes);
    });
  }

  void TearDown() override {
    if (tick) KillTimer(nullptr, tick);
    inventory.reset();
    ExitThunderbolt();
    {
      std::lock_guard<std::mutex> lock(linkMutex);
      if (link) link->Close();
      link.reset();
    }
    sim.Stop();
    DestroyMainThreadWindow();
  }

  // The program's side: Thunderbolt started, an inventory that wants the unit, and the links'
  // one-second tick (the main frame's timer in the program). A wanted unit that is not connected
  // yet is asked for again every few seconds.
  void StartProgram() {
    ASSERT_TRUE(InitThunderbolt());
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {});
    inventory->AddWantedDevice(L"VR0042");
    inventory->RescanDevices();
    tick = KvSetTimer(0, 1000, [this] {
      ++ticks;
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d && d->connected && d->sockCont) d->sockCont->OnTimer();
      }
      SDevInfo* d = inventory->FindDevice(L"VR0042");
      if ((!d || !d->connected) && ticks % 3 == 0) inventory->RescanDevices();
    });
  }

  bool RunUntil(const std::function<bool()>& done, int guardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!g_main_context_iteration(nullptr, FALSE))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  int State() {
    int state = -1;
    inventory->GetUnitState(L"VR0042", &state);
    return state;
  }

  IKvParams* Params() {
    int count = 0;
    SUnitEntry* list = nullptr;
    if (inventory->GetUnits(&count, &list) != S_OK) return nullptr;
    for (int i = 0; i < count; ++i)
      if (list[i].name == L"VR0042") return list[i].params;
    return nullptr;
  }

  void ExpectReadyWithMeters(int guardMs) {
    ASSERT_TRUE(RunUntil([&] { return State() == kUnitReady; }, guardMs)) << "state " << State();
    SDevInfo* found = inventory->FindDevice(L"VR0042");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->tb, L"Thunderbolt");
    ASSERT_NE(found->sockCont, nullptr);
    EXPECT_EQ(found->sockCont->linkKind, 2);

    IKvParams* params = Params();
    ASSERT_NE(params, nullptr);
    IPpmCntl* meters = params->GetPpmCntl();
    ASSERT_NE(meters, nullptr);
    const u32 handle = meters->RegisterPpmCallback(&counter);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(meters->SubscribeMeter(false, 1), 0);
    EXPECT_TRUE(RunUntil([&] { return counter.received > 0; }, guardMs)) << "no meter block arrived";
    // Over Thunderbolt the unit is told to send its meters to the link's fixed target.
    bool targeted = false;
    for (const unitsim::SMeterStream& s : unit->MeterStreams())
      targeted = targeted || (s.address == "127.0.0.1" && s.port == 48879);
    EXPECT_TRUE(targeted);
    meters->UnregisterPpmCallback(handle);
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  unitsim::CNetUnit* unit = nullptr;
  CFakeThunderboltDriver driver;
  std::shared_ptr<CFakeThunderboltDevice> device;
  std::mutex linkMutex;
  std::shared_ptr<unitsim::CInProcessLink> link;
  std::unique_ptr<CInventoryMaster> inventory;
  UINT_PTR tick = 0;
  int ticks = 0;
  CMeterCounter counter;
};

TEST_F(ThunderboltIntegration, UnitIsFoundConnectedAndSendsMeters) {
  StartProgram();
  ExpectReadyWithMeters(kvtest::kHangGuardMs);
  EXPECT_EQ(device->RequestCount(IOCTL_TB_OPEN_CHANNEL), 1u);
}

TEST_F(ThunderboltIntegration, LossyLinkStillGetsThere) {
  SFakeFaults faults;
  faults.dropToHost = 0.08;
  faults.duplicateToHost = 0.08;
  faults.corruptToHost = 0.08;
  faults.reorderToHost = 0.04;
  faults.dropFromHost = 0.08;
  faults.duplicateFromHost = 0.08;
  faults.seed = 7;
  device->SetFaults(faults);
  StartProgram();
  ExpectReadyWithMeters(kvtest::kHangGuardMs);
  // The damage was real.
  const SFakeFaultCounts hit = device->FaultCounts();
  EXPECT_GT(hit.droppedToHost + hit.corruptedToHost + hit.droppedFromHost, 0u);
  EXPECT_GT(hit.duplicatedToHost + hit.duplicatedFromHost, 0u);
}

TEST_F(ThunderboltIntegration, UnpluggedUnitIsFoundAgainOverTheNewDevice) {
  StartProgram();
  ASSERT_TRUE(RunUntil([&] { return State() == kUnitReady; }, kvtest::kHangGuardMs)) << "state " << State();
  std::weak_ptr<CThunderboltIF> before = FindThunderboltDevice(L"VR0042");
  driver.Detach(kPath);
  driver.Attach(kPath, kSerial);
  ASSERT_TRUE(RunUntil([&] { return before.expired() && FindThunderboltDevice(L"VR0042") != nullptr; },
                       kvtest::kHangGuardMs));
  // The link notices the silence and opens the stream of the new device.
  ASSERT_TRUE(
      RunUntil([&] { return device->RequestCount(IOCTL_TB_OPEN_CHANNEL) >= 2 && State() == kUnitReady; },
               kvtest::kHangGuardMs))
      << "state " << State();
}

}  // namespace
