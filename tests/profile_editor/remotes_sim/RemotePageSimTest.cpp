// A simulated hardware remote on the studio network, attached to the profile from the hardware-
// remote page, its "Dim" key of layer 0 assigned there to the control room's "Dim Speakers": a
// press on the remote then dims the control room. A rename typed in the page's tree reaches the
// remote, and the tree shows the name the remote confirms.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevInfo.h"
#include "IKvGulmoConfig.h"
#include "SerialInfo.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/LinkFactory.h"
#include "app/inventory/SockCont.h"
#include "app/profile/GulmoManager.h"
#include "app/profile/MonProcProf.h"
#include "app/profile/ProfileManager.h"
#include "app/profile_editor/MonCtrlGulmo.h"
#include "dialogs/DialogFakes.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "profile_editor/PageTreeFake.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

// Two simulated network units feed a real inventory, profile and remote page, while fakes stand in
// for the tree, the switch list and the menus. RunUntil drives everything by pumping the GLib main
// context, so replies, timers and callbacks are handled only while the test waits. The test builds
// the inventory, then the profile, then the page, because each one is handed pointers to those
// before it. TearDown goes the other way and unregisters the page's callbacks while their owners
// still exist.
constexpr const char* kDeskAddress = "198.51.100.30";
// This and the remote's serial must match the narrow strings given to the simulated units in the
// test, because inventory lookups use the wide form.
constexpr const wchar_t* kDeskSerial = L"VR0001";
constexpr const char* kRemoteAddress = "198.51.100.31";
constexpr const wchar_t* kRemoteSerial = L"RD0007";
constexpr int kStereo = 0x20, kMulti = 0x80;
// The same number is the data of the key's row in the switch list and the key index pressed on the
// simulated remote.
constexpr unsigned kDimKey = 7;

// Reports a successful search that found no ports, so serial ports of the host machine play no
// part in the test.
class NoSerialPorts : public CLinkFactory {
 public:
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports.clear();
    return true;
  }
};

// Chooses the entry at the end of a path of texts in the next menu.
class PathUi final : public IDialogUi {
 public:
  // One text per menu level, set before the right click that opens the menu. It stays in place
  // until the next assignment, and every text but the last names a sub-menu.
  std::vector<std::string> path;
  EPromptResult MessageBox(const std::wstring&, EPromptButtons, EPromptIcon, bool) override {
    return EPromptResult::Ok;
  }
  // Goes down one level per text and returns the id of the command at the end. With {"Control
  // room", "Dim Speakers"} it finds the first text, enters its sub-menu and returns the id of the
  // second. An empty path, a missing text or a last entry that is no command gives 0.
  u32 TrackPopupMenu(const CPopupMenu& menu) override {
    const CPopupMenu* level = &menu;
    for (std::size_t i = 0; i < path.size(); ++i) {
      const CPopupMenu::SEntry* found = nullptr;
      // Separators are passed over, and of several entries with the same text the first one wins.
      for (const auto& entry : level->Entries())
        if (!found && entry.kind != CPopupMenu::SEntry::Separator && entry.text == path[i]) found = &entry;
      if (!found) return 0;
      if (i + 1 == path.size()) return found->kind == CPopupMenu::SEntry::Command ? found->id : 0;
      level = found->subMenu.get();
    }
    return 0;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

class RemotePageSim : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that call, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(loop.IsInstalled());
    CreateMainThreadWindow();
  }
  void TearDown() override {
    // The three callbacks are registered right after the page is made, so a page that exists also
    // has valid handles. A test that stopped earlier has nothing to unregister.
    if (page) {
      profile->UnregisterGrpCallback(grpHandle);
      profile->GetGulmoConfig()->UnregisterConfCallback(confHandle);
      inventory->UnregisterParCallback(paramHandle);
      page->OnDestroy();
      page.reset();
    }
    // The timer's callback reads the inventory, so it must stop before the inventory goes.
    KillTimer(nullptr, tick);
    // The profile was given a raw pointer to the inventory and therefore has to go first.
    profile.reset();
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
  }
  // Checks the condition before the deadline, so one that already holds succeeds without pumping
  // at all. Iterations do not block, and the short sleep lets changes that wake no main-context
  // source be noticed too.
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
  // A failed lookup gives -1, so a wait for the ready state simply goes on while the inventory
  // does not know the unit yet.
  int State(const wchar_t* serial) {
    int state = -1;
    return inventory->GetUnitState(serial, &state) == 0 ? state : -1;
  }
  float Read(int row) {
    // If the call leaves the value untouched, the result matches neither the 0 nor the 1 that the
    // test looks for.
    float v = -999.0f;
    profile->GetMonitorParams(0)->GetValue(static_cast<u32>(row), &v, nullptr);
    return v;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CInventoryMaster> inventory;
  std::unique_ptr<CProfileManager> profile;
  std::unique_ptr<CMonCtrlGulmo> page;
  editor_test::FakePageTree tree;
  dialog_test::FakeReportList switches{IDC_GULMO_SWITCHES, 600, 300};
  PathUi ui;
  unsigned grpHandle = 0, confHandle = 0, paramHandle = 0;
  UINT_PTR tick = 0;
};

TEST_F(RemotePageSim, ARemoteAttachedAndAssignedFromThePageDrivesTheProfile) {
  ASSERT_TRUE(AddStudioLink({kDeskAddress, kRemoteAddress}));
  unitsim::SNetUnitConfig d;
  d.type = "Varro";
  d.serial = "VR0001";
  d.name = "Main";
  d.unitId = 1;
  d.address = kDeskAddress;
  sim.AddNetUnit(d);
  unitsim::SNetUnitConfig r;
  r.type = "Raldyn";
  r.serial = "RD0007";
  r.name = "Remote";
  r.unitId = 5;
  r.address = kRemoteAddress;
  unitsim::CNetUnit& remote = sim.AddNetUnit(r);
  ASSERT_TRUE(sim.Start());

  // The callback reads the member when it is called, not when the lambda is made, so it can refer
  // to the inventory being built here.
  inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {},
                                                 std::make_unique<NoSerialPorts>());
  // Gives each connected device that has a socket container its regular OnTimer call, once a
  // second, for as long as the loop is pumped.
  tick = KvSetTimer(0, 1000, [this] {
    for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
      SDevInfo* dev = inventory->GetDevice(static_cast<unsigned>(i));
      if (dev->connected && dev->sockCont) dev->sockCont->OnTimer();
    }
  });
  profile = std::make_unique<CProfileManager>(
      inventory.get(), [this] { inventory->RescanDevices(); }, [](bool) {});
  inventory->AddWantedDevice(kDeskSerial);
  inventory->AddWantedDevice(kRemoteSerial);
  inventory->RescanDevices();
  ASSERT_TRUE(
      RunUntil([&] { return State(kDeskSerial) == USTATE_READY && State(kRemoteSerial) == USTATE_READY; }));

  // The control room: one stereo speaker set of the unit's outputs 1 and 2.
  const int set = profile->AddGroup(L"Near field", GT_OUTPUT_SET, kStereo, 0, 0, 0, false);
  // Channel references count from 1, so elements 0 and 1 refer to outputs 1 and 2.
  for (u32 c = 0; c < 2; ++c) {
    SElement e;
    e.kind = EK_CHANNEL;
    e.ref = c + 1;
    profile->SetElement(static_cast<unsigned>(set), c, &e, false);
  }
  const int room = profile->AddGroup(L"Control room", GT_OUTPUTS, kMulti, 0, 32, 0, false);
  // A group element refers to the number AddGroup returned, so the speaker set has to be added
  // before this reference can be made.
  SElement ref;
  ref.kind = EK_GROUP;
  ref.ref = static_cast<u32>(set);
  profile->AddElement(static_cast<unsigned>(room), &ref, false);
  ASSERT_EQ(profile->SetProfileUnit(kDeskSerial, false, 0), S_OK);
  ASSERT_EQ(profile->SetMonitorActive(0, true, 0), S_OK);

  // The page, told what the sheet would pass on.
  SRemotePageEnv env;
  env.inventory = inventory.get();
  page = std::make_unique<CMonCtrlGulmo>(profile.get(), profile.get(), env);
  grpHandle = profile->RegisterGrpCallback(page.get());
  confHandle = profile->GetGulmoConfig()->RegisterConfCallback(page.get());
  paramHandle = inventory->RegisterParCallback(page.get());
  ASSERT_TRUE(page->OnInitDialog(&tree, &switches, &ui));

  // The second text is built from the unit's type-independent details set above: id 5 and serial
  // RD0007.
  ui.path = {"Add new GULMO", "Remote, ID: 5, SN: RD0007"};
  tree.UserRightClick(0);
  // Checked without pumping the loop, so the menu command itself has to enter the remote in slot
  // 0.
  ASSERT_EQ(profile->GetGulmoConfig()->GetRemoteNames()[0], kRemoteSerial);
  auto* remotes = dynamic_cast<CGulmoManager*>(profile->GetGulmoConfig());
  ASSERT_NE(remotes, nullptr);
  CGulmoClient* client = remotes->RemoteClient(0);
  ASSERT_NE(client, nullptr);
  // Both ends must agree before a key is pressed: the unit has a master and the program's client
  // is active.
  ASSERT_TRUE(RunUntil([&] { return remote.Master() && client->IsActive(); }));
  ASSERT_EQ(tree.Roots().size(), 1u);
  EXPECT_EQ(tree.Texts(tree.Roots()[0]), (std::vector<std::string>{"Remote", "5", "RD0007"}));

  // Layer 0 switched on, and its "Dim" key to the control room's "Dim Speakers".
  const TreeItem layer = tree.ByData(CMonCtrlGulmo::LayerItemData(0, 0));
  ui.path = {"Active"};
  tree.UserRightClick(layer);
  EXPECT_EQ(tree.GetItemText(layer, 0), "Layer 1 (Active)");
  ui.path = {"Control room", "Dim Speakers"};
  switches.UserRightClick(FindRowByData(switches, kDimKey));
  u32 dim = 0;
  ASSERT_EQ(profile->GetMonitorParams(0)->FindParam(CMonProcProf::kDimSpeakers, 0, &dim), KV_OK);
  EXPECT_EQ(switches.GetItemText(FindRowByData(switches, kDimKey), 4), "Dim Speakers");
  // The starting value of 0 shows that the 1 awaited below comes from the key.
  ASSERT_EQ(Read(static_cast<int>(dim)), 0.0f);
  remote.PressKey(static_cast<int>(kDimKey), true);
  remote.PressKey(static_cast<int>(kDimKey), false);
  ASSERT_TRUE(RunUntil([&] { return Read(static_cast<int>(dim)) == 1.0f; })) << Read(static_cast<int>(dim));

  // A rename typed in the tree reaches the remote; the tree shows what it confirms.
  ui.path = {"Rename"};
  const TreeItem item = tree.Roots()[0];
  tree.UserRightClick(item);
  ASSERT_EQ(tree.editing, item);
  tree.UserType("Booth remote");
  ASSERT_TRUE(tree.UserEndEdit());
  // Looks for the name anywhere in the unit's stored values, so the test does not depend on its
  // position.
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<std::string> v = remote.Value("gdevid", {});
    return std::find(v.begin(), v.end(), "Booth remote") != v.end();
  }));
  // The unit having the name is not enough: the tree is compared only once the new name has come
  // back into the inventory.
  ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(kRemoteSerial)->name == L"Booth remote"; }));
  EXPECT_EQ(tree.Texts(item), (std::vector<std::string>{"Booth remote", "5", "RD0007"}));
  // Without this wait, a line still on its way could be missed by the check for unknown requests.
  ASSERT_TRUE(UnitReadAll(remote));
  EXPECT_EQ(remote.UnknownRequests(), std::vector<std::string>{});
}

}  // namespace
