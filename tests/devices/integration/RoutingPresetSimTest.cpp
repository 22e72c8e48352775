// The routing-presets dialog on a simulated second-generation unit: presets are added, renamed,
// moved and given outputs and triggers from the dialog; the simulated unit holds them, and the
// dialog's lists repaint from what the unit reports (network namespace of its own).

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "IKvParams.h"
#include "app/devices/RoutingPreset.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "devices/RoutingPresetDoubles.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

using namespace rtpre;
using rtpre_test::FakeRtWindow;

constexpr const char* kAddress = "198.51.100.10";

class RoutingPresetSim : public NetNamespaceTest {
 protected:
  void SetUp() override {
    NetNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateMainThreadWindow();
    ASSERT_TRUE(AddStudioLink({kAddress}));
    unitsim::SNetUnitConfig c;
    c.type = "Vesko";
    c.serial = "VK0042";
    c.name = "Studio B";
    c.unitId = 7;
    c.address = kAddress;
    unit = &sim.AddNetUnit(c);
    ASSERT_TRUE(sim.Start());
    inventory = std::make_unique<CInventoryMaster>([this] { inventory->RescanDevices(); }, [](bool) {});
    tick = KvSetTimer(0, 1000, [this] {
      for (int i = 0; i < inventory->GetDeviceCount(); ++i) {
        SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
        if (d->connected && d->sockCont) d->sockCont->OnTimer();
      }
    });
    inventory->RescanDevices();
    ASSERT_TRUE(RunUntil([&] { return inventory->FindDevice(L"VK0042") != nullptr; }));
    device = inventory->FindDevice(L"VK0042");
    ASSERT_EQ(inventory->AddUnit(nullptr, device), S_OK);
    ASSERT_TRUE(RunUntil([&] {
      SUnitRecord* r = UnitRecordOfDevice(device);
      return r && r->statusFlags == US_READY;
    }));
    params = UnitRecordOfDevice(device)->params;
  }
  void TearDown() override {
    dialog.reset();
    if (tick) KillTimer(nullptr, tick);
    if (inventory) inventory->Shutdown();
    inventory.reset();
    sim.Stop();
    DestroyMainThreadWindow();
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
  bool UnitReadAll() {
    const unsigned tag = unit->AskAlive();
    return RunUntil([&] { return unit->AliveAnswered(tag); });
  }
  // What the simulated unit holds for a family and keys (texts without quotes).
  std::vector<std::string> Held(const std::string& family, const std::vector<std::string>& keys) {
    return unit->Value(family, keys);
  }

  CGLibLoop loop;
  unitsim::CUnitSim sim;
  unitsim::CNetUnit* unit = nullptr;
  std::unique_ptr<CInventoryMaster> inventory;
  SDevInfo* device = nullptr;
  IKvParams* params = nullptr;
  UINT_PTR tick = 0;
  FakeRtWindow window;
  dialog_test::FakeDialogUi ui;
  std::unique_ptr<CRoutingPreset> dialog;
};

TEST_F(RoutingPresetSim, PresetsAreEditedOnTheUnitAndTheListsFollowItsReports) {
  u32 row = 0;
  ASSERT_EQ(params->FindParam(kName, 0, &row), KV_OK) << "a second-generation unit keeps presets";
  dialog = std::make_unique<CRoutingPreset>(inventory.get(), &ui);
  ASSERT_TRUE(dialog->OnInitDialog(&window));
  ASSERT_EQ(window.units, (std::vector<std::string>{"Studio B, ID: 7, SN: VK0042"}));
  ASSERT_EQ(window.selected, 0);
  const int before = window.presets.GetItemCount();

  // Add a preset: the unit names it, the list shows it once the unit answered.
  ASSERT_EQ(dialog->AddPreset(), S_OK);
  ASSERT_TRUE(RunUntil([&] { return window.presets.GetItemCount() == before + 1; }));
  const int added = window.presets.GetItemCount() - 1;
  const u32 p = static_cast<u32>(window.presets.GetItemData(added));
  EXPECT_EQ(window.presets.GetItemText(added, 1), "Preset " + std::to_string(p + 1));

  // Its sixteen triggers are off, uncoloured: what the unit holds for a trigger never set.
  window.presets.Select(added);
  auto triggerCells = [&] {
    std::vector<std::string> cells;
    for (int t = 2; t < 6; ++t)
      for (int s = 2; s < 6; ++s)
        cells.push_back(window.sets.GetItemText(t, s) +
                        (dialog->GetSetCellColours(t, s, nullptr, nullptr) ? " (coloured)" : ""));
    return cells;
  };
  const std::vector<std::string> off(16, "Disabled");
  EXPECT_TRUE(RunUntil([&] { return window.sets.GetItemCount() == 6 && triggerCells() == off; }))
      << testing::PrintToString(triggerCells());

  // Rename it in place.
  window.presets.Select(added);
  dialog->PresetList().BeginEdit(added, 1);
  window.presets.UserType("Stage");
  dialog->PreTranslateKey(true, false);
  ASSERT_TRUE(RunUntil([&] {
    const int r = FindRowByData(window.presets, p);
    return r >= 0 && window.presets.GetItemText(r, 1) == "Stage";
  })) << testing::PrintToString(window.presets.Column(1));
  EXPECT_TRUE(RunUntil([&] {
    for (const std::string& f : Held("grtprename", {std::to_string(p + 1)}))
      if (f == "Stage") return true;
    return false;
  })) << "the unit holds the name";

  // A second preset, moved to the top: the order follows the unit's sort values.
  ASSERT_EQ(dialog->AddPreset(), S_OK);
  ASSERT_TRUE(RunUntil([&] { return window.presets.GetItemCount() == before + 2; }));
  const u32 second = static_cast<u32>(window.presets.GetItemData(window.presets.GetItemCount() - 1));
  ASSERT_EQ(dialog->MovePreset(window.presets.GetItemCount() - 1, CRoutingPreset::MOVE_TOP), S_OK);
  ASSERT_TRUE(RunUntil([&] { return window.presets.GetItemData(0) == second; }))
      << testing::PrintToString(window.presets.Column(1));

  // The first preset gets four rows, an output and an input, and a trigger.
  const int r = FindRowByData(window.presets, p);
  ASSERT_GE(r, 0);
  window.presets.Select(r);
  dialog->PresetList().BeginEdit(r, 2);
  window.presets.UserType("4");
  dialog->PreTranslateKey(true, false);
  ASSERT_TRUE(RunUntil([&] { return window.outputs.GetItemCount() == 4; })) << window.outputs.GetItemCount();

  auto outputs = dialog->BuildOutputsMenu(0, 1);
  ASSERT_TRUE(outputs.valid);
  u32 firstChannel = 0;
  for (u32 id = CRoutingPreset::ID_OUT_CHANNEL;
       id < CRoutingPreset::ID_OUT_CHANNEL + kChannels && !firstChannel; ++id)
    if (outputs.menu.Find(id)) firstChannel = id;
  ASSERT_NE(firstChannel, 0u) << "the unit offers output channels";
  dialog->RunOutputsCommand(outputs, firstChannel);
  ASSERT_TRUE(RunUntil([&] { return !window.outputs.GetItemText(0, 1).empty(); }));
  const std::string outputText = window.outputs.GetItemText(0, 1);

  auto inputs = dialog->BuildOutputsMenu(0, 2);
  u32 firstInput = 0;
  for (u32 id = CRoutingPreset::ID_OUT_CHANNEL;
       id < CRoutingPreset::ID_OUT_CHANNEL + kChannels && !firstInput; ++id)
    if (inputs.menu.Find(id)) firstInput = id;
  ASSERT_NE(firstInput, 0u);
  dialog->RunOutputsCommand(inputs, firstInput);
  ASSERT_TRUE(RunUntil([&] { return !window.outputs.GetItemText(0, 2).empty(); }));
  // "the next channel" for row 1 follows the row above.
  auto next = dialog->BuildOutputsMenu(1, 2);
  ASSERT_NE(next.menu.Find(CRoutingPreset::ID_OUT_NEXT), nullptr) << next.menu.Describe().substr(0, 400);
  dialog->RunOutputsCommand(next, CRoutingPreset::ID_OUT_NEXT);
  ASSERT_TRUE(RunUntil([&] { return !window.outputs.GetItemText(1, 2).empty(); }));

  const CPopupMenu triggers = dialog->BuildSourceSetMenu(2, 2);
  ASSERT_NE(triggers.Find(CRoutingPreset::ID_TRIGGER_CHANNEL + firstInput - CRoutingPreset::ID_OUT_CHANNEL),
            nullptr)
      << triggers.Describe().substr(0, 400);
  dialog->RunSourceSetCommand(
      2, 2, CRoutingPreset::ID_TRIGGER_CHANNEL + firstInput - CRoutingPreset::ID_OUT_CHANNEL);
  ASSERT_TRUE(RunUntil([&] {
    return window.sets.GetItemCount() == 6 && window.sets.GetItemText(2, 2).find(": ") != std::string::npos;
  })) << window.sets.GetItemText(2, 2);

  // What the unit holds, read back from the unit library's rows that the unit's reports set.
  u32 index = 0;
  float value = 0;
  ASSERT_EQ(params->FindParam(kOutput, p * 256, &index), KV_OK);
  params->GetValue(index, &value, nullptr);
  EXPECT_EQ(value, static_cast<float>(firstChannel - CRoutingPreset::ID_OUT_CHANNEL + 1));
  ASSERT_EQ(params->FindParam(kTriggerType, p * 16, &index), KV_OK);
  params->GetValue(index, &value, nullptr);
  EXPECT_EQ(value, 2.0f);
  EXPECT_FALSE(outputText.empty());
  // The unit received the trigger as one line with its type, bank and selection.
  auto received = [&](const std::string& head) {
    for (const std::string& line : unit->ReceivedLines())
      if (line.find(head) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(RunUntil([&] { return received("srtprintrg,"); }));
  EXPECT_TRUE(received("srtprename," + std::to_string(p + 1) + ",'Stage'"));
  EXPECT_TRUE(received("srtpresort,"));
  EXPECT_TRUE(received("srtpreoutch," + std::to_string(p + 1) + ",1,"));
  ASSERT_TRUE(UnitReadAll());
  EXPECT_TRUE(unit->UnknownRequests().empty()) << unit->UnknownRequests().front();
}

}  // namespace
