// The network settings and clone dialogs against simulated network units on a link of their own:
// a unit that is not connected gets the address-setting line for its serial and is found at the
// address it gives, and a unit cloned from another unit, or from that unit's record in a saved
// setting file, ends with the source's stored values; a unit the simulator cannot serve at its new
// address is found again where it was. The device list keeps a name typed into a
// unit's cell through a restart chosen from the unit's menu and through the refills of the list
// while units restart, and lists a unit in its recovery firmware in recovery mode again after it
// restarted or lost its connection.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "app/devices/CloneDialog.h"
#include "app/devices/NetworkSettings.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/SockCont.h"
#include "app/shell/LoadingStatusDialog.h"
#include "devices/DeviceDialogDoubles.h"
#include "tests/support/SimStudio.h"

namespace dev_test {
namespace {

using simstudio::SUnitDef;
using simstudio::Wide;
// Two connected units and one the inventory only discovers.
const std::vector<SUnitDef> kUnits = {{"VR0001", "Booth", "198.51.100.20", 3},
                                      {"VR0002", "Hall", "198.51.100.11", 4},
                                      {"VR0003", "Spare", "198.51.100.12", 5}};
// An address of the units' side that no unit answers on at first.
constexpr const char* kFreeAddress = "198.51.100.21";

class DeviceDialogsNet : public simstudio::SimStudioTest {
 protected:
  void SetUp() override {
    SimStudioTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartUnits(kUnits, {kFreeAddress});
    StartInventory({kUnits[0].serial, kUnits[1].serial});
    ASSERT_TRUE(RunUntil([&] {
      return State(kUnits[0].serial) == USTATE_READY && State(kUnits[1].serial) == USTATE_READY &&
             inventory->FindDevice(Wide(kUnits[2].serial)) != nullptr;
    }));
  }
  // The mute and phase switches of three inputs, as a unit holds them.
  std::vector<std::string> Switches(unitsim::CNetUnit* unit) {
    std::vector<std::string> values;
    for (const char* family : {"gadmute", "gadphase"})
      for (const char* channel : {"1", "2", "4"}) {
        const auto v = unit->Value(family, {"1", channel});
        values.push_back(v.size() == 3 ? v[2] : "?");
      }
    return values;
  }
  // The host's values of a unit's rows.
  std::vector<float> HostValues(const char* serial) {
    std::vector<float> values;
    SUnitRecord* record = UnitRecordOfDevice(inventory->FindDevice(Wide(serial)));
    if (!record || !record->params) return values;
    for (u32 i = 0; i < record->params->GetParamCount(); ++i) {
      float v = 0.0f;
      record->params->GetValue(i, &v, nullptr);
      values.push_back(v);
    }
    return values;
  }
  // Turns the switches of a unit over, on the unit itself, and waits until the host has seen it.
  void Flip(unitsim::CNetUnit* unit, const char* serial) {
    const std::vector<float> before = HostValues(serial);
    for (const char* family : {"gadmute", "gadphase"})
      for (const char* channel : {"1", "2", "4"}) {
        const auto v = unit->Value(family, {"1", channel});
        ASSERT_EQ(v.size(), 3u);
        unit->Change(family, {"1", channel, v[2] == "1" ? "0" : "1"});
      }
    ASSERT_TRUE(RunUntil([&] {
      const std::vector<float> after = HostValues(serial);
      int changed = 0;
      for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) changed += before[i] != after[i];
      return changed >= 6;
    }));
  }

  // The clone dialog lists connected, ready units only. A unit's connection may have ended since
  // the last look (a unit gives it up when the host leaves its alive requests unanswered, as it
  // does while a long save holds up the loop under load) and be made and handshaken anew: the
  // dialog is opened once both units are ready again.
  void WaitBothReady() {
    const bool ready = RunUntil(
        [&] { return State(kUnits[0].serial) == USTATE_READY && State(kUnits[1].serial) == USTATE_READY; });
    ASSERT_TRUE(ready) << "states " << State(kUnits[0].serial) << ", " << State(kUnits[1].serial);
  }

  FakeDialogUi ui;
};

// The unit takes the settings at once and is found at its new address by the next discovery, an
// address that no interface of the units' side held before.
TEST_F(DeviceDialogsNet, UnconnectedUnitGetsTheAddressLineForItsSerialAndIsFoundThere) {
  SDevInfo* spare = inventory->FindDevice(Wide(kUnits[2].serial));
  ASSERT_NE(spare, nullptr);
  ASSERT_FALSE(spare->connected);
  CNetworkSettings dialog(inventory.get(), &ui);
  dialog.SetDevice(spare);
  FakeNetWindow window;
  ASSERT_TRUE(dialog.OnInitDialog(&window));
  window.TypeMain({198, 51, 100, 31}, {255, 255, 255, 0}, {198, 51, 100, 1});
  dialog.OnOK();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(window.ends, std::vector<int>{IDC_NET_OK});
  EXPECT_EQ(inventory->FindDevice(Wide(kUnits[2].serial)), nullptr) << "forgotten until it answers again";
  ASSERT_TRUE(RunUntil([&] { return !units[2]->AddressLines().empty(); }));
  EXPECT_EQ(units[2]->AddressLines().front(),
            "%eip,'VR0003',0,'198.51.100.31','255.255.255.0','198.51.100.1',1\r");
  EXPECT_TRUE(units[0]->AddressLines().empty()) << "other units keep their settings";

  app.RescanDevices();
  EXPECT_TRUE(RunUntil([&] {
    SDevInfo* found = inventory->FindDevice(Wide(kUnits[2].serial));
    return found && found->ip == L"198.51.100.31";
  }));
  EXPECT_EQ(units[2]->Address(), "198.51.100.31");
  EXPECT_FALSE(inventory->FindDevice(Wide(kUnits[2].serial))->connected) << "it stays as the user left it";
  EXPECT_EQ(sim.Errors(), std::vector<std::string>{});
}

TEST_F(DeviceDialogsNet, ConnectedUnitGivenANewAddressRestartsAndIsFoundThere) {
  SDevInfo* booth = inventory->FindDevice(Wide(kUnits[0].serial));
  ASSERT_NE(booth, nullptr);
  ASSERT_EQ(booth->ip, L"198.51.100.20");
  CNetworkSettings dialog(inventory.get(), &ui);
  dialog.SetDevice(booth);
  FakeNetWindow window;
  ASSERT_TRUE(dialog.OnInitDialog(&window));
  // The unit's Dante interfaces are as they left the factory: they obtain their addresses
  // automatically, and the user changes only the main CPU's address.
  ASSERT_GT(dialog.EntryCount(), 0u);
  EXPECT_TRUE(window.checks[IDC_NET_PRI_AUTO]);
  EXPECT_FALSE(window.checks[IDC_NET_PRI_MANUAL]);
  EXPECT_TRUE(dialog.Automatic(0));
  window.TypeMain({198, 51, 100, 21}, {255, 255, 255, 0}, {198, 51, 100, 1});
  dialog.OnOK();
  ASSERT_EQ(ui.boxes.size(), 1u) << "the restart question, nothing else";
  EXPECT_EQ(ui.boxes[0].buttons, EPromptButtons::YesNo);
  EXPECT_EQ(window.ends, std::vector<int>{IDC_NET_OK});
  // OK only sends the lines; the unit takes them on the simulator's thread, the restart last.
  ASSERT_TRUE(RunUntil([&] { return units[0]->RestartCount() >= 1; })) << "no restart";
  EXPECT_EQ(units[0]->RestartCount(), 1);
  for (const std::string& line : units[0]->ReceivedLines())
    for (const char* set : {"sbkip", "sbksecip", "scdntip", "scdntsecip"})
      EXPECT_EQ(line.find(set), std::string::npos) << "the Dante interfaces are left as they are: " << line;
  // Forgotten, the unit is found again under its new address and connected there.
  const UINT_PTR rescan = KvSetTimer(0, 1000, [this] { inventory->RescanDevices(); });
  EXPECT_TRUE(RunUntil([&] {
    SDevInfo* found = inventory->FindDevice(Wide(kUnits[0].serial));
    return found && found->ip == L"198.51.100.21" && State(kUnits[0].serial) == USTATE_READY;
  }));
  KillTimer(nullptr, rescan);
  EXPECT_EQ(units[0]->Address(), kFreeAddress);

  // The dialog opened again shows the settings the unit now has.
  CNetworkSettings again(inventory.get(), &ui);
  again.SetDevice(inventory->FindDevice(Wide(kUnits[0].serial)));
  FakeNetWindow reopened;
  ASSERT_TRUE(again.OnInitDialog(&reopened));
  EXPECT_TRUE(reopened.checks[IDC_NET_MAIN_MANUAL]);
  EXPECT_FALSE(reopened.checks[IDC_NET_MAIN_AUTO]);
  EXPECT_EQ(reopened.ips[IDC_NET_MAIN_IP].octets, (TIpOctets{198, 51, 100, 21}));
  EXPECT_EQ(reopened.ips[IDC_NET_MAIN_MASK].octets, (TIpOctets{255, 255, 255, 0}));
  EXPECT_EQ(reopened.ips[IDC_NET_MAIN_GATEWAY].octets, (TIpOctets{198, 51, 100, 1}));
  EXPECT_TRUE(reopened.checks[IDC_NET_PRI_AUTO]);
}

// Where the simulator adds no address (here it is told it runs in the machine's first network
// namespace), a unit given one that no interface holds keeps its settings, whether it was
// connected (new main settings and a restart) or not (the address-setting broadcast): the
// simulator says why, and the next discovery finds the unit where it was.
TEST_F(DeviceDialogsNet, AUnitTheSimulatorCannotServeAtItsNewAddressIsFoundWhereItWas) {
  sim.SetNamespaceCheck([](std::string* why) {
    *why = "this is the machine's first network namespace";
    return false;
  });
  for (const std::size_t u : {std::size_t{2}, std::size_t{0}}) {
    const char* serial = kUnits[u].serial;
    SCOPED_TRACE(serial);
    const std::size_t said = sim.Errors().size();
    CNetworkSettings dialog(inventory.get(), &ui);
    dialog.SetDevice(inventory->FindDevice(Wide(serial)));
    FakeNetWindow window;
    ASSERT_TRUE(dialog.OnInitDialog(&window));
    window.TypeMain({203, 0, 113, 20}, {255, 255, 255, 0}, {203, 0, 113, 1});
    dialog.OnOK();
    EXPECT_EQ(window.ends, std::vector<int>{IDC_NET_OK});
    ASSERT_TRUE(RunUntil([&] { return sim.Errors().size() > said; }));
    const std::vector<std::string> errors = sim.Errors();
    ASSERT_EQ(errors.size(), said + 1) << "said once";
    EXPECT_NE(errors.back().find(std::string(serial) + " keeps " + kUnits[u].address +
                                 ": it cannot be served at 203.0.113.20: no interface holds it"),
              std::string::npos)
        << errors.back();
    const UINT_PTR rescan = KvSetTimer(0, 1000, [this] { inventory->RescanDevices(); });
    EXPECT_TRUE(RunUntil([&] {
      SDevInfo* found = inventory->FindDevice(Wide(serial));
      return found && found->ip == Wide(kUnits[u].address) && (u == 2 || State(serial) == USTATE_READY);
    }));
    KillTimer(nullptr, rescan);
    EXPECT_EQ(units[u]->Address(), kUnits[u].address);
  }
  EXPECT_EQ(units[0]->RestartCount(), 1);
  EXPECT_EQ(sim.Errors().size(), 2u);
}

// A name typed into a unit's cell of the device list: Restart chosen from the unit's menu writes
// it first, and the unit holds it when it is back. The list filled anew while the name is typed
// (another unit renamed on its front panel moves ahead of it; another unit restarts, a discovery
// pass drops it and finds it again) leaves the edit open over the unit's row, and Return then
// gives the unit the name.
TEST_F(DeviceDialogsNet, ANameTypedInTheDeviceListIsKeptThroughRestartsAndRefills) {
  enum class EThen { RestartFromItsMenu, AnotherUnitMovesAhead, AnotherUnitRestartsAndIsFoundAgain };
  struct SCase {
    const char* what;
    EThen then;
    const char* typed;
  };
  for (const SCase& c : {SCase{"Restart chosen from its menu", EThen::RestartFromItsMenu, "Booth A"},
                         SCase{"another unit renamed ahead of it", EThen::AnotherUnitMovesAhead, "Booth B"},
                         SCase{"another unit restarts and is found again",
                               EThen::AnotherUnitRestartsAndIsFoundAgain, "Booth C"}}) {
    SCOPED_TRACE(c.what);
    [&] {
      FakeWindow window;
      FakeDialogUi listUi;
      CSerialList list(inventory.get(), &listUi);
      ASSERT_TRUE(list.OnInitDialog(&window));
      auto rowOf = [&window](const char* serial) {
        for (int r = 0; r < window.ip.GetItemCount(); ++r)
          if (window.ip.GetItemText(r, 6) == serial) return r;
        return -1;
      };
      // The name a unit holds ("gdevid": its ID and its name).
      auto nameOf = [](unitsim::CNetUnit* unit) {
        const std::vector<std::string> id = unit->Value("gdevid", {});
        return id.size() == 2 ? id[1] : std::string("?");
      };
      const char* const booth = kUnits[0].serial;
      const char* const hall = kUnits[1].serial;
      const std::string hallName = nameOf(units[1]);
      const int row = rowOf(booth);
      ASSERT_GE(row, 0);
      window.ip.UserClick(row, 5);
      ASSERT_TRUE(list.IpList().IsEditing());
      window.ip.UserType(c.typed);
      const int fills = window.ip.clears;
      switch (c.then) {
        case EThen::RestartFromItsMenu: {
          const int restarts = units[0]->RestartCount() + 1;
          listUi.pick = "Restart";
          window.ip.UserRightClick(row);
          ASSERT_EQ(listUi.boxes.size(), 1u) << "the restart question, nothing else";
          EXPECT_TRUE(RunUntil([&] { return units[0]->RestartCount() == restarts; })) << "no restart";
          EXPECT_TRUE(RunUntil([&] { return State(booth) != USTATE_READY; })) << "it did not go";
          EXPECT_TRUE(RunUntil([&] { return State(booth) == USTATE_READY; })) << "it did not come back";
          break;
        }
        case EThen::AnotherUnitMovesAhead:
          units[1]->Change("gdevid", {std::to_string(kUnits[1].id), "Aula"});
          ASSERT_TRUE(
              RunUntil([&] { return rowOf(hall) >= 0 && window.ip.GetItemText(rowOf(hall), 5) == "Aula"; }));
          EXPECT_LT(rowOf(hall), rowOf(booth));
          break;
        case EThen::AnotherUnitRestartsAndIsFoundAgain: {
          units[1]->Reboot(0, false);
          ASSERT_TRUE(RunUntil([&] { return State(hall) != USTATE_READY; })) << "it did not go";
          // Refresh while it is away: it answers no discovery and is dropped from the list.
          list.OnRefresh();
          ASSERT_TRUE(RunUntil([&] { return rowOf(hall) < 0; })) << "it was not dropped";
          units[1]->EndReboot();
          list.OnRefresh();
          ASSERT_TRUE(RunUntil([&] { return rowOf(hall) >= 0 && State(hall) == USTATE_READY; }))
              << "it was not found again";
          break;
        }
      }
      if (c.then != EThen::RestartFromItsMenu) {
        ASSERT_GT(window.ip.clears, fills) << "the list was not filled anew";
        ASSERT_TRUE(list.IpList().IsEditing()) << "the refill ended the edit";
        EXPECT_EQ(list.IpList().GetResult().row, rowOf(booth)) << "the edit stays over its unit's row";
        EXPECT_EQ(window.ip.editorText, c.typed);
        EXPECT_TRUE(list.PreTranslateKey(true, false));
      }
      EXPECT_FALSE(list.IpList().IsEditing());
      EXPECT_TRUE(RunUntil([&] { return nameOf(units[0]) == c.typed; }))
          << "the unit holds \"" << nameOf(units[0]) << "\"";
      EXPECT_TRUE(RunUntil([&] {
        return rowOf(booth) >= 0 && window.ip.GetItemText(rowOf(booth), 5) == c.typed;
      })) << "the list shows it";
      EXPECT_NE(nameOf(units[1]), c.typed);
      // The other unit gets its name back for the next case.
      if (nameOf(units[1]) != hallName) {
        units[1]->Change("gdevid", {std::to_string(kUnits[1].id), hallName});
        EXPECT_TRUE(
            RunUntil([&] { return rowOf(hall) >= 0 && window.ip.GetItemText(rowOf(hall), 5) == hallName; }));
      }
      list.OnDestroy();
    }();
  }
  EXPECT_EQ(sim.Errors(), std::vector<std::string>{});
}

// Put into its recovery firmware from its menu and found there by Refresh, a unit is listed in
// recovery mode and asked, on its recovery port, only for its network settings and its main
// board's configuration and versions. Restarted from its menu, or its connection lost, it comes
// back in its recovery firmware and is taken up again the same way: still "Recovery mode" with no
// hardware health, asked the same three things and nothing else (no identity, no other board, no
// meters).
TEST_F(DeviceDialogsNet, AUnitInItsRecoveryFirmwareIsTakenUpAgainInRecoveryMode) {
  enum class EThen { RestartFromItsMenu, ConnectionLost };
  struct SCase {
    const char* what;
    EThen then;
  };
  const char* const booth = kUnits[0].serial;
  unitsim::CNetUnit* const unit = units[0];
  FakeWindow window;
  FakeDialogUi listUi;
  CSerialList list(inventory.get(), &listUi);
  ASSERT_TRUE(list.OnInitDialog(&window));
  auto rowOf = [&window](const char* serial) {
    for (int r = 0; r < window.ip.GetItemCount(); ++r)
      if (window.ip.GetItemText(r, 6) == serial) return r;
    return -1;
  };
  // The unit's state and hardware health as its row shows them.
  auto rowReads = [&]() -> std::vector<std::string> {
    const int row = rowOf(booth);
    if (row < 0) return {"no row"};
    return {window.ip.GetItemText(row, 1), window.ip.GetItemText(row, 2)};
  };
  // The command of a line the unit received (after its prefix, up to its first field).
  auto command = [](const std::string& line) { return line.substr(1, line.find(',') - 1); };
  // The lines the unit received from `from` on, but for the keep-alive traffic and the command
  // that restarted it.
  auto askedSince = [unit, command](std::size_t from) {
    const std::vector<std::string> lines = unit->ReceivedLines();
    std::vector<std::string> asked;
    for (std::size_t i = from; i < lines.size(); ++i)
      if (command(lines[i]) != "aliverequest" && command(lines[i]) != "srestart") asked.push_back(lines[i]);
    return asked;
  };
  // The lines since `from` hold the short handshake, and an alive request the program sent after
  // it: the handshake has been answered and the program has had its ticks since.
  auto shookHandsSince = [unit](std::size_t from) {
    const std::vector<std::string> lines = unit->ReceivedLines();
    bool handshake = false;
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i] == "?gswver,2") handshake = true;
      if (handshake && lines[i].rfind("?aliverequest", 0) == 0) return true;
    }
    return false;
  };
  const std::vector<std::string> kShortHandshake = {"?gip", "?ghwconf,2", "?gswver,2"};

  // Into the recovery firmware, and found there.
  listUi.pick = "Load recovery mode";
  window.ip.UserRightClick(rowOf(booth));
  ASSERT_EQ(listUi.boxes.size(), 1u) << "the question, nothing else";
  ASSERT_TRUE(RunUntil([&] { return unit->InRecovery() && unit->ListenPort() == 23; })) << "not in recovery";
  const std::size_t inRecovery = unit->ReceivedLines().size();
  list.OnRefresh();
  ASSERT_TRUE(RunUntil([&] { return shookHandsSince(inRecovery); })) << "not taken up in recovery";
  const std::vector<std::string> firstReads = rowReads();
  ASSERT_EQ(firstReads[0], "Recovery mode");
  ASSERT_NE(firstReads[1], "OK");
  ASSERT_EQ(askedSince(inRecovery), kShortHandshake);

  for (const SCase& c : {SCase{"Restart chosen from its menu", EThen::RestartFromItsMenu},
                         SCase{"its connection lost", EThen::ConnectionLost}}) {
    SCOPED_TRACE(c.what);
    const std::size_t before = unit->ReceivedLines().size();
    switch (c.then) {
      case EThen::RestartFromItsMenu: {
        const int restarts = unit->RestartCount() + 1;
        listUi.pick = "Restart";
        window.ip.UserRightClick(rowOf(booth));
        ASSERT_TRUE(RunUntil([&] { return unit->RestartCount() == restarts; })) << "no restart";
        break;
      }
      case EThen::ConnectionLost: {
        // The next line the program sends ends the connection on the unit's side.
        unitsim::SFaults drop;
        drop.dropAfterLines = 1;
        unit->SetFaults(drop);
        ASSERT_TRUE(RunUntil([&] { return unit->ReceivedLines().size() > before; }));
        unit->SetFaults({});
        break;
      }
    }
    EXPECT_TRUE(RunUntil([&] { return rowReads()[0] != "Recovery mode"; })) << "it did not go";
    ASSERT_TRUE(RunUntil([&] { return shookHandsSince(before); }))
        << "it was not connected again; the row reads " << testing::PrintToString(rowReads())
        << ", the unit was asked " << testing::PrintToString(askedSince(before));
    EXPECT_TRUE(unit->InRecovery());
    EXPECT_EQ(rowReads(), firstReads);
    EXPECT_EQ(askedSince(before), kShortHandshake);
    EXPECT_EQ(unit->MeterStreams().size(), 0u);
    EXPECT_EQ(unit->UnknownRequests(), std::vector<std::string>{});
  }
  list.OnDestroy();
  EXPECT_EQ(sim.Errors(), std::vector<std::string>{});
}

TEST_F(DeviceDialogsNet, UnitsClonedFromAUnitAndFromASavedFile) {
  // A setting file of the studio as it is now.
  CKvSetup setup(&app);
  auto file = std::make_unique<CKvStream>(setup.GetSetupSize());
  ASSERT_EQ(setup.SaveSetup(file.get()), S_OK);
  const std::vector<std::string> saved = Switches(units[0]);

  // The source changes; the target is cloned from it.
  Flip(units[0], kUnits[0].serial);
  const std::vector<std::string> now = Switches(units[0]);
  ASSERT_NE(now, saved);
  ASSERT_NE(Switches(units[1]), now);
  CKvSetupCloneFace face(&setup);
  ASSERT_NO_FATAL_FAILURE(WaitBothReady());
  {
    CloneDialog dialog(inventory.get(), &face, &ui, [] {});
    FakeCloneWindow window;
    ASSERT_TRUE(dialog.OnInitDialog(&window));
    window.targets.Pick("Hall, ID: 4, SN: VR0002");
    dialog.OnTargetChanged();
    ASSERT_EQ(window.sources.Texts(), std::vector<std::string>{"Booth, ID: 3, SN: VR0001"});
    ASSERT_EQ(window.sources.Selected(), "Booth, ID: 3, SN: VR0001");
    dialog.OnOK();
    EXPECT_TRUE(ui.boxes.empty());
  }
  EXPECT_TRUE(RunUntil([&] { return Switches(units[1]) == now; }));
  EXPECT_EQ(Switches(units[1]), now);

  // The file read for cloning: its record of the source goes to the target.
  LoadingStatusDialog loading;
  file->Seek(0, 0, nullptr);
  ASSERT_EQ(setup.LoadSetup(file.get(), loading, true), S_OK);
  ASSERT_EQ(setup.GetStoredUnitCount(), 2u);
  ASSERT_NO_FATAL_FAILURE(WaitBothReady());
  {
    CloneDialog dialog(inventory.get(), &face, &ui, [] {});
    FakeCloneWindow window;
    ASSERT_TRUE(dialog.OnInitDialog(&window));
    window.targets.Pick("Hall, ID: 4, SN: VR0002");
    dialog.OnTargetChanged();
    window.ClickRadio(IDC_CLONE_FROM_FILE);
    dialog.OnSourceKindChanged();
    window.sources.Pick("Booth, ID: 3, SN: VR0001");
    dialog.OnOK();
    EXPECT_TRUE(ui.boxes.empty());
  }
  EXPECT_TRUE(RunUntil([&] { return Switches(units[1]) == saved; }));
  EXPECT_EQ(Switches(units[1]), saved);
  EXPECT_EQ(Switches(units[0]), now) << "the source is left as it is";
}

}  // namespace
}  // namespace dev_test
