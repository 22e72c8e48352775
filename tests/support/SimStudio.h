#pragma once

// A studio of simulated network units on a link of their own, for integration tests that run the
// program's inventory on the program's loop inside a network namespace: the units (each a "Varro"
// unless the test names another type), the setting file's application stand-in, the inventory with
// its one-second link tick, running the loop until something holds, and the units' states. Link
// with kv_inventory and kv_unitsim.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/InventoryMaster.h"
#include "app/inventory/LinkFactory.h"
#include "app/inventory/SetupApp.h"
#include "app/inventory/SockCont.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace simstudio {

struct SUnitDef {
  const char* serial;
  const char* name;
  const char* address;
  int id;
  const char* type = "Varro";
};

inline std::wstring Wide(const char* text) {
  return std::wstring(text, text + std::strlen(text));
}

// What the setting file asks of the application.
class StudioApp final : public IKvSetupApp {
 public:
  CInventoryMaster* inventory = nullptr;
  bool modified = false;
  int rescans = 0;
  std::vector<std::wstring> warnings;
  CInventoryMaster* GetInventory() override { return inventory; }
  bool HasEuConMaster() override { return false; }
  void EnableEuCon(bool) override {}
  CMidiMaster* GetMidiMaster() override { return nullptr; }
  ILOParams* GetViewStates() override { return nullptr; }
  void RescanDevices() override {
    ++rescans;
    if (inventory) inventory->RescanDevices();
  }
  bool IsSetupModified() override { return modified; }
  void SetSetupModified(bool m) override { modified = m; }
  EPromptAnswer AskAbortRetryIgnore(const std::wstring&) override { return EPromptAnswer::Ignore; }
  void ShowWarning(const std::wstring& text) override { warnings.push_back(text); }
};

class SimStudioTest : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateMainThreadWindow();
  }
  void TearDown() override {
    StopInventory();
    sim.Stop();
    DestroyMainThreadWindow();
  }

  // The units on the studio link (whose unit side also holds the further addresses), running.
  void StartUnits(const std::vector<SUnitDef>& defs, const std::vector<std::string>& furtherAddresses = {}) {
    std::vector<std::string> addresses;
    for (const SUnitDef& u : defs) addresses.push_back(u.address);
    addresses.insert(addresses.end(), furtherAddresses.begin(), furtherAddresses.end());
    ASSERT_TRUE(AddStudioLink(addresses));
    for (const SUnitDef& u : defs) {
      unitsim::SNetUnitConfig c;
      c.type = u.type;
      c.serial = u.serial;
      c.name = u.name;
      c.unitId = u.id;
      c.address = u.address;
      units.push_back(&sim.AddNetUnit(c));
    }
    ASSERT_TRUE(sim.Start());
  }
  // A new inventory that wants the given serials, its links ticking, and a discovery pass; with a
  // factory of the test's own when one is given (the program's otherwise).
  void StartInventory(const std::vector<const char*>& wanted,
                      std::unique_ptr<CLinkFactory> factory = nullptr) {
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); },
                                                   [this](bool m) { app.modified = app.modified || m; },
                                                   std::move(factory));
    app.inventory = inventory.get();
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
    for (const char* serial : wanted) inventory->AddWantedDevice(Wide(serial));
    inventory->RescanDevices();
  }
  void StopInventory() {
    if (tick) KillTimer(nullptr, tick);
    tick = 0;
    app.inventory = nullptr;
    if (inventory) inventory->Shutdown();
    inventory.reset();
  }
  // Runs the loop until done() holds; false when it did not within guardMs.
  bool RunUntil(const std::function<bool()>& done, int guardMs = kvtest::kHangGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }
  int State(const char* serial) {
    int state = -1;
    return inventory->GetUnitState(Wide(serial), &state) == 0 ? state : -1;
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::vector<unitsim::CNetUnit*> units;
  std::unique_ptr<CInventoryMaster> inventory;
  StudioApp app;
  UINT_PTR tick = 0;
};

}  // namespace simstudio
