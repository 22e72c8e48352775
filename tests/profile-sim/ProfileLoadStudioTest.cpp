// A monitor profile that names a simulated unit is opened while the unit is only discovered: the
// loading dialog waits, the profile manager connects the unit, and once the unit is ready it
// becomes the profile unit with the file's monitor switch (network namespace of its own).

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

#include "ProfileManager.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "app/shell/LoadingStatusDialog.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

class ProfileLoadStudio : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    CreateMainThreadWindow();
    ASSERT_TRUE(AddStudioLink({"198.51.100.10"}));
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "VR0001";
    c.name = "Booth";
    c.unitId = 3;
    c.address = "198.51.100.10";
    sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start());
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {});
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
    profile = std::make_unique<CProfileManager>(
        inventory.get(),
        [this] {
          ++rediscovers;
          inventory->RescanDevices();
        },
        [this](bool m) { modified = m; });
  }
  void TearDown() override {
    if (tick) KillTimer(nullptr, tick);
    profile.reset();
    if (inventory) inventory->Shutdown();
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
    std::remove(path.c_str());
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CInventoryMaster> inventory;
  std::unique_ptr<CProfileManager> profile;
  UINT_PTR tick = 0;
  int rediscovers = 0;
  bool modified = true;
  std::string path = "/tmp/kvprof_studio_" + std::to_string(::getpid()) + ".kvprof";
};

TEST_F(ProfileLoadStudio, TheWaitConnectsTheNamedUnitAndMakesItTheProfileUnit) {
  std::ofstream(path, std::ios::binary) << "program_name=Korvan\r\nfile_ver=1.2\r\n"
                                           "profile_unit=VR0001,3,Booth\r\nprof_unit_type=Varro\r\n"
                                           "profile_type=mon_proc,1\r\n"
                                           "group_desc=21,2,32,0,0,0,0,2\r\ngroup_name=Speakers\r\n"
                                           "elem_desc=65,1,3\r\nelem_desc=66,1,3\r\n"
                                           "group_desc=60,32,128,0,32,0,0,1\r\ngroup_name=Control Room\r\n"
                                           "elem_desc=21,2,3\r\n";
  // The unit answers discovery but nobody asked for it yet.
  inventory->RescanDevices();
  ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(L"VR0001") != nullptr; }));
  SDevInfo* device = inventory->FindDevice(L"VR0001");
  EXPECT_FALSE(device->connected);

  LoadingStatusDialog dialog;
  bool timedOut = false;
  const UINT_PTR guard = KvSetTimer(0, 60000, [&] {
    timedOut = true;
    if (dialog.GetPimpl()) dialog.GetPimpl()->OnCancel();
  });
  EXPECT_EQ(profile->LoadProfile(path, dialog, false), S_OK);
  KillTimer(nullptr, guard);
  EXPECT_FALSE(timedOut) << dialog.GetPimpl()->GetStatusText();
  EXPECT_TRUE(device->connected);
  EXPECT_EQ(profile->GetProfileUnitName(), L"VR0001");
  EXPECT_TRUE(profile->IsMonitorActive(0));
  EXPECT_FALSE(modified) << "a freshly opened profile counts as unmodified";
  int count = 0;
  SGroup* groups = profile->GetGroupList(&count);
  bool monitor = false;
  for (int i = 0; i < count; ++i) monitor = monitor || (groups[i].type == GT_OUTPUTS && groups[i].count == 1);
  EXPECT_TRUE(monitor);
}

}  // namespace
