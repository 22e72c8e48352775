// A studio of simulated network units goes through a setting file: it is saved, the units'
// values are changed on the units themselves, the file is loaded back while the loading dialog
// polls, and afterwards every stored row of class 2 and up holds its saved value on the units
// again (read back over a fresh connection).

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/SockCont.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

struct SUnitDef {
  const char* serial;
  const char* name;
  const char* address;
  int id;
};
const SUnitDef kUnits[] = {{"VR0001", "Booth", "198.51.100.10", 3}, {"VR0002", "Hall", "198.51.100.11", 4}};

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

class SetupStudio : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    CreateMainThreadWindow();
    std::vector<std::string> addresses;
    for (auto& u : kUnits) addresses.push_back(u.address);
    ASSERT_TRUE(AddStudioLink(addresses));
    for (auto& u : kUnits) {
      unitsim::SNetUnitConfig c;
      c.type = "Varro";
      c.serial = u.serial;
      c.name = u.name;
      c.unitId = u.id;
      c.address = u.address;
      units.push_back(&sim.AddNetUnit(c));
    }
    ASSERT_TRUE(sim.Start());
  }
  void TearDown() override {
    StopStudio();
    sim.Stop();
    DestroyMainThreadWindow();
  }

  void StartStudio() {
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); },
                                                   [this](bool m) { app.modified = app.modified || m; });
    app.inventory = inventory.get();
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
    for (auto& u : kUnits) inventory->AddWantedDevice(std::wstring(u.serial, u.serial + strlen(u.serial)));
    inventory->RescanDevices();
    ASSERT_TRUE(RunUntil([&] {
      for (auto& u : kUnits)
        if (State(u.serial) != USTATE_READY) return false;
      return true;
    }));
  }
  void StopStudio() {
    if (tick) KillTimer(nullptr, tick);
    tick = 0;
    app.inventory = nullptr;
    if (inventory) inventory->Shutdown();
    inventory.reset();
  }
  bool RunUntil(const std::function<bool()>& done, int guardMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }
  int State(const char* serial) {
    int state = -1;
    return inventory->GetUnitState(std::wstring(serial, serial + strlen(serial)), &state) == 0 ? state : -1;
  }
  IKvParams* Params(const char* serial) {
    SDevInfo* d = inventory->FindDevice(std::wstring(serial, serial + strlen(serial)));
    return d && d->sockCont && d->sockCont->unitRecord ? d->sockCont->unitRecord->params : nullptr;
  }

  // Every readable row of class 2 and up: (id, key) -> value or text.
  struct SSaved {
    float value;
    std::wstring text;
  };
  std::map<std::pair<u32, u32>, SSaved> StoredRows(IKvParams* params) {
    std::map<std::pair<u32, u32>, SSaved> rows;
    for (u32 i = 0; i < params->GetParamCount(); ++i) {
      int cls = 0;
      SParamDesc desc;
      SSaved saved{};
      if (params->GetParamAux(i, &cls) != KV_OK || cls < 2 || params->GetParamDesc(i, &desc) != KV_OK)
        continue;
      if (params->GetValue(i, &saved.value, &saved.text) != KV_OK) continue;
      rows[{desc.paramId, desc.key}] = saved;
    }
    return rows;
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  std::vector<unitsim::CNetUnit*> units;
  std::unique_ptr<CInventoryMaster> inventory;
  StudioApp app;
  UINT_PTR tick = 0;
};

TEST_F(SetupStudio, SavedStudioComesBackThroughTheFile) {
  StartStudio();
  std::map<std::string, std::map<std::pair<u32, u32>, SSaved>> saved;
  for (auto& u : kUnits) {
    ASSERT_NE(Params(u.serial), nullptr);
    saved[u.serial] = StoredRows(Params(u.serial));
    EXPECT_GT(saved[u.serial].size(), 20u) << u.serial;
  }

  CKvSetup setup(&app);
  auto file = std::make_unique<CKvStream>(setup.GetSetupSize());
  ASSERT_EQ(setup.SaveSetup(file.get()), S_OK);
  ASSERT_EQ(file->GetPosition(), file->GetCapacity());

  // The engineer changes things on the units themselves.
  for (auto* unit : units)
    for (const char* channel : {"1", "2", "4"}) {
      const auto mute = unit->Value("gadmute", {"1", channel});
      ASSERT_EQ(mute.size(), 3u);
      unit->Change("gadmute", {"1", channel, mute[2] == "1" ? "0" : "1"});
      const auto phase = unit->Value("gadphase", {"1", channel});
      ASSERT_EQ(phase.size(), 3u);
      unit->Change("gadphase", {"1", channel, phase[2] == "1" ? "0" : "1"});
    }
  // The host sees the changes before the file goes back.
  ASSERT_TRUE(RunUntil([&] {
    for (auto& u : kUnits) {
      auto now = StoredRows(Params(u.serial));
      bool differs = false;
      for (auto& [key, value] : saved[u.serial])
        differs = differs || (now.count(key) && now[key].value != value.value);
      if (!differs) return false;
    }
    return true;
  }));

  LoadingStatusDialog dialog;
  file->Seek(0, 0, nullptr);
  ASSERT_EQ(setup.LoadSetup(file.get(), dialog, false), S_OK);
  EXPECT_EQ(setup.GetStoredUnitCount(), 0u);
  EXPECT_TRUE(app.warnings.empty());
  EXPECT_FALSE(app.modified);

  // The units hold the saved values: read them back over fresh connections.
  ASSERT_TRUE(RunUntil([&] {
    for (auto* unit : units)
      for (const char* channel : {"1", "2", "4"})
        if (unit->Value("gadmute", {"1", channel}).size() != 3) return false;
    return true;
  }));
  RunUntil([] { return false; }, 500);  // let the last writes land
  StopStudio();
  StartStudio();
  for (auto& u : kUnits) {
    auto now = StoredRows(Params(u.serial));
    int compared = 0;
    for (auto& [key, value] : saved[u.serial]) {
      auto it = now.find(key);
      if (it == now.end()) continue;
      ++compared;
      EXPECT_NEAR(it->second.value, value.value, 1e-3)
          << u.serial << std::hex << " row " << key.first << "/" << key.second;
      EXPECT_EQ(it->second.text, value.text)
          << u.serial << std::hex << " row " << key.first << "/" << key.second;
    }
    EXPECT_EQ(compared, static_cast<int>(saved[u.serial].size())) << u.serial;
  }
}

}  // namespace
