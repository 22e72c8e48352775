// The groups page on a simulated converter over TCP: once the unit is ready the user picks it as
// the profile's unit, builds a monitor with an output set from the tree's menu and switches the
// monitor processing on; the profile holds all of it (network namespace of its own).

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "EditorTestSupport.h"
#include "ProfileManager.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

using namespace editor_test;

namespace {

// Connects the sheet's groups page, shown in fake windows, to a real inventory and profile that
// talk to one simulated unit. SetUp starts the unit before it makes the inventory and the profile,
// and the test then creates the sheet on top of them. User actions go through the fakes or
// straight to the page's handlers, while network replies and timer ticks arrive only when RunUntil
// pumps the main context. TearDown releases the sheet, the profile and the inventory in that
// order, since each holds pointers to the later ones.
class GroupsPageStudio : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateMainThreadWindow();
    ASSERT_TRUE(AddStudioLink({"198.51.100.10"}));
    unitsim::SNetUnitConfig c;
    c.type = "Varro";
    c.serial = "VR0001";
    c.name = "Main rack";
    c.unitId = 3;
    c.address = "198.51.100.10";
    sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start());
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {});
    // Passes a one-second tick to every connected device that has a socket container.
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
    profile = std::make_unique<CProfileManager>(
        inventory.get(), [this] { inventory->RescanDevices(); }, [](bool) {});
  }
  void TearDown() override {
    // SetUp may have ended early on a skip or failure, so the timer and the inventory are checked
    // before use.
    if (tick) KillTimer(nullptr, tick);
    sheet.reset();
    profile.reset();
    // The inventory shuts down while the simulated unit is still running; the simulation stops
    // afterwards.
    if (inventory) inventory->Shutdown();
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // This iteration sleeps until an event arrives, so the deadline is looked at only between
      // events. The one-second timer from SetUp keeps them coming.
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }
  GroupsWindow& Groups() { return window.groups; }
  // The id must be in place before the click, because the menu is answered during it. Setting it
  // back to 0 keeps a later menu from repeating the choice.
  void Command(TreeItem item, u32 id) {
    Groups().ui.pickId = id;
    Groups().tree.UserRightClick(item);
    Groups().ui.pickId = 0;
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::unique_ptr<CInventoryMaster> inventory;
  std::unique_ptr<CProfileManager> profile;
  UINT_PTR tick = 0;
  // The window and its prompts are declared before the sheet that uses them, so they outlive it.
  SheetWindow window;
  FakeDialogUi sheetUi;
  std::unique_ptr<CMonCtrlConf> sheet;
};

TEST_F(GroupsPageStudio, ASimulatedUnitBecomesTheProfileUnitOfANewMonitor) {
  inventory->RescanDevices();
  ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(L"VR0001") != nullptr; }));
  SMonCtrlEnv env;
  env.inventory = inventory.get();
  env.inventoryParam = inventory.get();
  sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), env);
  sheet->OnInitDialog(&window, &sheetUi);
  EXPECT_TRUE(Groups().combo.empty()) << "a discovered unit that is not connected is not offered";

  ASSERT_EQ(inventory->AddUnit(nullptr, inventory->FindDevice(L"VR0001")), 0);
  ASSERT_TRUE(RunUntil([&] {
    // The size is tested first, so the entry is never read from an empty list. The text joins the
    // configured name, id 3 and serial.
    return Groups().combo.size() == 1 && Groups().combo[0].text == "Main rack, ID: 3, SN: VR0001";
  })) << (Groups().combo.empty() ? std::string("no entry") : Groups().combo[0].text);

  ASSERT_TRUE(Groups().Pick("Main rack"));
  CMonCtrlGroups& page = *sheet->FindPage<CMonCtrlGroups>();
  // The handler is called by hand, as a real window would do after the selection changed.
  page.OnUnitSelChange();
  EXPECT_EQ(profile->GetProfileUnitName(), L"VR0001");
  EXPECT_TRUE(Groups().enabled[IDC_GROUPS_TREE]);

  Command(0, ID_GROUP_ADD_MONITOR);
  const TreeItem head = Groups().tree.Find("Monitor");
  ASSERT_NE(head, 0u);
  // The search starts at the new monitor's head item, so the "Outputs" found is the one below it.
  Command(Groups().tree.Find("Outputs", head), ID_GROUP_ADD_NEW);
  EXPECT_NE(Groups().tree.Find("New output set", head), 0u);

  // The box changes first and the handler runs after it, the order a real check box follows.
  Groups().checks[IDC_GROUPS_ENABLE_MONITOR] = true;
  page.OnEnableMonitor();
  EXPECT_TRUE(profile->IsMonitorActive(0));
  const SGroup* monitor = profile->FindGroupByNumber(GT_OUTPUTS, 0);
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->name, L"Monitor");
  ASSERT_EQ(monitor->count, 1u);
  // The element's reference is the number of another group, which leads from the monitor to its
  // output set.
  const SGroup* set = profile->GetGroup(static_cast<int>(monitor->elements[0].ref), nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->type, static_cast<u32>(GT_OUTPUT_SET));
  EXPECT_EQ(monitor->elements[0].unit, 3) << "the selected unit's id";
  // The single menu command that made the monitor must also have made these groups, each with
  // number 0 of its type.
  for (u32 type : {GT_SOURCES, GT_METERS, GT_FOLD_DOWN})
    EXPECT_NE(profile->FindGroupByNumber(type, 0), nullptr);
  sheet->OnDestroy();
}

}  // namespace
