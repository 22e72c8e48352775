// A monitor profile that names a simulated unit is opened while the unit is only discovered: the
// loading dialog waits, the profile manager connects the unit, and once the unit is ready it
// becomes the profile unit with the file's monitor switch; a profile saved and opened again on its
// unit keeps every channel of its sets (network namespace of its own).

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProfileManager.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "app/shell/LoadingStatusDialog.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/profile/OfferedChannels.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"
#include "tests/support/OwnFolder.h"

namespace {

class ProfileLoadStudio : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateMainThreadWindow();
    ASSERT_TRUE(AddStudioLink({"198.51.100.10"}));
    unitsim::SNetUnitConfig c;
    c.type = unitType;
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
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }

  // Opens the profile file and waits for its unit, as File > Open does.
  tKvResult Open(const std::string& file) {
    LoadingStatusDialog dialog;
    bool timedOut = false;
    const UINT_PTR guard = KvSetTimer(0, kvtest::kHangGuardMs, [&] {
      timedOut = true;
      if (dialog.GetPimpl()) dialog.GetPimpl()->OnCancel();
    });
    const tKvResult r = profile->LoadProfile(file, dialog, false);
    KillTimer(nullptr, guard);
    EXPECT_FALSE(timedOut) << dialog.GetPimpl()->GetStatusText();
    return r;
  }

  std::string unitType = "Varro";
  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CInventoryMaster> inventory;
  std::unique_ptr<CProfileManager> profile;
  UINT_PTR tick = 0;
  int rediscovers = 0;
  bool modified = true;
  kvtest::COwnFolder folder{"kv-profile-studio"};
  std::string path = folder.File("studio.kvprof");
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

  EXPECT_EQ(Open(path), S_OK);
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

// The lines of a file, and those with a key.
std::vector<std::string> Lines(const std::string& file, const std::string& key = {}) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (key.empty() || line.rfind(key + "=", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class ProfileRoundTrip : public ProfileLoadStudio, public ::testing::WithParamInterface<const char*> {
 protected:
  ProfileRoundTrip() { unitType = GetParam(); }
  void SetUp() override {
    ProfileLoadStudio::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The unit is found before a file opens, so the waits need no rediscovery; the waits' clock
    // stands still. A rediscovery (every 10 s of waiting) asks a unit that is not ready yet to
    // start its handshake over, and a second-generation router's handshake in the sanitizer build
    // can take longer than that on a loaded machine: it would never end.
    if (profile) profile->SetClock([] { return u64{0}; });
  }
  void TearDown() override {
    ProfileLoadStudio::TearDown();
    for (const char* suffix : {".saved", ".noboards", ".again"}) std::remove((path + suffix).c_str());
  }
  std::vector<u32> Refs(const std::wstring& name) {
    std::vector<u32> refs;
    int count = 0;
    const SGroup* groups = profile->GetGroupList(&count);
    for (int i = 0; i < count; ++i)
      if (groups[i].name == name)
        for (u32 e = 0; e < groups[i].count; ++e) refs.push_back(groups[i].elements[e].ref);
    return refs;
  }
};

// Sets holding channels of every interface the unit offers are saved, closed and opened again, from
// the file with the unit's boards and from one without them: every channel stays where it was.
TEST_P(ProfileRoundTrip, AProfileOpenedOnItsUnitKeepsEveryChannel) {
  std::ofstream(path, std::ios::binary)
      << "program_name=Korvan\r\nfile_ver=1.2\r\nprofile_unit=VR0001,3,Booth\r\n"
         "prof_unit_type="
      << unitType << "\r\nprofile_type=mon_proc,1\r\n";
  inventory->RescanDevices();
  ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(L"VR0001") != nullptr; }));
  ASSERT_EQ(Open(path), S_OK);
  ASSERT_EQ(profile->GetProfileUnitName(), L"VR0001");
  IKvParams* unit = profile->GetProfileUnit(nullptr);
  ASSERT_NE(unit, nullptr);

  std::vector<u32> refs[2];
  const std::wstring names[2] = {L"Inputs", L"Outputs"};
  for (int side = 0; side < 2; ++side) {
    const int set = profile->AddGroup(names[side], side ? GT_OUTPUT_SET : GT_INPUT_SET, 0x80, 0, 0, -1, true);
    ASSERT_GT(set, 0);
    // The first two and the last channel of each interface the unit offers (every channel of a
    // large unit would make sets of over a thousand members, slow to build channel by channel).
    const std::vector<profiletest::SOfferedChannel> offered = profiletest::OfferedChannels(*unit, side == 1);
    std::size_t inRun = 0;  // the channel's place in its run of one interface
    for (std::size_t i = 0; i < offered.size(); ++i) {
      inRun = i > 0 && offered[i - 1].iface == offered[i].iface ? inRun + 1 : 0;
      const bool last = i + 1 == offered.size() || offered[i + 1].iface != offered[i].iface;
      if (inRun > 1 && !last) continue;
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = offered[i].position + 1;
      e.unit = 3;
      profile->AddElement(static_cast<unsigned>(set), &e, true);
    }
    refs[side] = Refs(names[side]);
    ASSERT_FALSE(refs[side].empty());
    EXPECT_EQ(std::count(refs[side].begin(), refs[side].end(), 0u), 0) << "every member on a channel";
  }
  const std::string saved = path + ".saved";
  ASSERT_TRUE(profile->SaveProfile(saved));
  const std::vector<std::string> elements = Lines(saved, "elem_desc");
  EXPECT_FALSE(Lines(saved, "prof_unit_hw").empty()) << "the unit's boards are saved";

  // The same file without its boards: the unit in the list tells them.
  const std::string noBoards = path + ".noboards";
  {
    std::ofstream out(noBoards, std::ios::binary);
    for (const std::string& line : Lines(saved))
      if (line.rfind("prof_unit_hw=", 0) != 0) out << line << "\r\n";
  }
  for (const std::string& file : {saved, noBoards}) {
    SCOPED_TRACE(file);
    profile->CloseProfile(true);
    ASSERT_TRUE(Refs(names[0]).empty());
    ASSERT_EQ(Open(file), S_OK);
    EXPECT_EQ(Refs(names[0]), refs[0]);
    EXPECT_EQ(Refs(names[1]), refs[1]);
    const std::string again = path + ".again";
    ASSERT_TRUE(profile->SaveProfile(again));
    EXPECT_EQ(Lines(again, "elem_desc"), elements);
  }
}

// The three units of the demo that can carry a profile: the routers of both families and the desk.
INSTANTIATE_TEST_SUITE_P(DemoUnits, ProfileRoundTrip, ::testing::Values("Varro", "Vesko", "Selva"));

}  // namespace
