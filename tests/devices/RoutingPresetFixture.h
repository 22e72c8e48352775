/*
 * Builds the chain a test needs: an inventory with the scripted factory, a discovered device, a
 * unit attached to it, and the dialog on top. Connect covers discovery and attachment, OneUnit
 * fills preset rows and then calls Connect, and Open creates the dialog last, so units connected
 * before it are there when it first fills. The inventory is made by whichever step comes first and
 * then shared.
 */
#pragma once

// A fixture that opens the routing-presets dialog's rules on an inventory of stand-in units
// (RoutingPresetDoubles.h) with a manual loop.

#include <gtest/gtest.h>

#include "devices/RoutingPresetDoubles.h"

namespace rtpre_test {

class RoutingPresetTest : public testing::Test {
 protected:
  void TearDown() override {
    // The dialog holds a plain pointer to the inventory, so it goes first. Tests that run several
    // cases call this by hand between them.
    dialog.reset();
    inventory.reset();
  }
  void MakeInventory() {
    if (!inventory)
      inventory =
          std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<PresetFactory>(script));
  }
  SDevInfo* Discover(const std::wstring& serial, const std::wstring& type, const std::wstring& name = L"Unit",
                     int unitId = 1) {
    MakeInventory();
    SDevInfo reply;
    reply.serial = serial;
    reply.ip = L"198.51.100.20";
    reply.appMode = 1;
    reply.typeName = type;
    reply.name = name;
    reply.unitId = unitId;
    inventory->OnUnitDiscovered(&reply);
    return inventory->FindDevice(serial);
  }
  // A connected unit of that type with the given rows, reporting those status flags.
  PresetUnit* Connect(const std::wstring& serial, const std::wstring& type, std::unique_ptr<PresetUnit> unit,
                      u32 flags = US_READY, const std::wstring& name = L"Unit", int unitId = 1) {
    SDevInfo* device = Discover(serial, type, name, unitId);
    // Queued before AddUnit, which makes the factory take the front of the queue.
    script->next.push_back(std::move(unit));
    EXPECT_EQ(inventory->AddUnit(nullptr, device), S_OK);
    PresetUnit* u = script->units.back();
    u->SetStatus(flags);
    return u;
  }
  // One ready Vesko with the given presets (p, name, enabled, order value, channel count).
  struct SPresetSpec {
    u32 p;
    std::wstring name;
    bool enabled;
    float order;
    float count = 8;
  };
  PresetUnit* OneUnit(const std::vector<SPresetSpec>& presets, unsigned inputs = 16, unsigned outputs = 16) {
    auto unit = MakePresetUnit(L"Booth", 3, inputs, outputs);
    for (const SPresetSpec& s : presets) {
      // Set directly in the rows, so that writes holds nothing but what the dialog does later.
      unit->Find(rtpre::kName, s.p)->text = s.name;
      unit->Find(rtpre::kEnable, s.p)->value = s.enabled ? 1.0f : 0.0f;
      unit->Find(rtpre::kOrder, s.p)->value = s.order;
      unit->Find(rtpre::kChannelCount, s.p)->value = s.count;
    }
    return Connect(L"VK0001", L"Vesko", std::move(unit), US_READY, L"Booth", 3);
  }
  void Open() {
    MakeInventory();
    SRoutingPresetEnv env;
    env.openDeviceList = [this] { ++deviceListRuns; };
    dialog = std::make_unique<CRoutingPreset>(inventory.get(), &ui, env);
    ASSERT_TRUE(dialog->OnInitDialog(&window));
  }
  void SelectPresetRow(int row) { window.presets.Select(row); }
  std::vector<float> OrderWrites(PresetUnit* unit) {
    std::vector<float> out;
    for (const SWrite& w : unit->WritesOf(rtpre::kOrder)) out.push_back(w.value);
    return out;
  }

  // Members are destroyed from last to first: the dialog goes before the window, the ui and the
  // inventory it points to, and the loop goes last.
  CManualLoop loop;
  std::shared_ptr<SRtScript> script = std::make_shared<SRtScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  FakeRtWindow window;
  FakeDialogUi ui;
  int deviceListRuns = 0;
  std::unique_ptr<CRoutingPreset> dialog;
};

}  // namespace rtpre_test
