// A studio of simulated network units goes through a setting file: it is saved, the units'
// values are changed (on the units themselves, or from the host as a user does), the file goes
// back (opened while the loading dialog polls, or each unit's record cloned onto it; or a unit
// that still holds what the changed one held is cloned onto it), and afterwards every stored row
// of class 2 and up holds its saved value on the units again (read back over a fresh connection),
// as the next save would write it.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/devices/CloneDialog.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/SockCont.h"
#include "app/shell/LoadingStatusDialog.h"
#include "devices/DeviceDialogDoubles.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/SimStudio.h"

namespace {

using simstudio::SUnitDef;

// A unit value as the simulated unit holds it: a family and the keys of its get request.
struct SUnitValue {
  const char* family;
  std::vector<std::string> keys;
};

enum class EChange {
  SwitchesOnTheUnits,      // the mute and phase of inputs 1, 2 and 4 turned over on the units
  SixDbGainFromTheHost,    // the desk's "6dB Gain" clicked over
  AdaptSourceFromTheHost,  // "Adapt to" set to the first source after "Internal" that the unit offers
};

// How the settings come back: File > Open; File > Clone Settings from each unit's record in the
// file onto that unit; or File > Clone Settings from the second unit, which holds what the first
// one held at the save and is left as it is, onto the first (the only one changed then).
enum class EBack { Open, CloneFromFile, CloneFromUnit };

// One round trip: the units, what they hold before the host connects, the change made between
// the save and the open, and the values on the units that the change and the open touch.
struct SRoundTrip {
  const char* name;
  std::vector<SUnitDef> units;
  std::vector<std::pair<SUnitValue, std::string>> held;  // each unit holds these value fields
  EChange change;
  std::vector<SUnitValue> watched;
  EBack back = EBack::Open;
};

void PrintTo(const SRoundTrip& trip, std::ostream* os) {
  *os << trip.name;
}

// The mute and phase switches of inputs 1, 2 and 4: as the unit holds them, and the host's row of
// each (its id, and the input counted from 0 as its key).
struct SInputSwitch {
  SUnitValue value;
  u32 paramId;
  u32 key;
};

std::vector<SInputSwitch> InputSwitchRows() {
  std::vector<SInputSwitch> switches;
  for (const auto& [family, paramId] : {std::pair{"gadmute", 0x10038u}, std::pair{"gadphase", 0x10028u}})
    for (const u32 input : {1u, 2u, 4u})
      switches.push_back({{family, {"1", std::to_string(input)}}, paramId, input - 1});
  return switches;
}

std::vector<SUnitValue> InputSwitches() {
  std::vector<SUnitValue> values;
  for (const SInputSwitch& s : InputSwitchRows()) values.push_back(s.value);
  return values;
}

// The desk's line outputs 1 .. 16 at levels of their own, and its "6dB Gain".
std::vector<std::pair<SUnitValue, std::string>> DeskLevels(bool gain) {
  std::vector<std::pair<SUnitValue, std::string>> held{{{"gltdagain", {}}, gain ? "1" : "0"}};
  for (int k = 1; k <= 16; ++k)
    held.push_back({{"gltdaoutlevel", {std::to_string(k)}}, std::to_string(-k) + ".50"});
  return held;
}

std::vector<SUnitValue> DeskGainAndLevels() {
  std::vector<SUnitValue> values{{"gltdagain", {}}};
  for (int k = 1; k <= 16; ++k) values.push_back({"gltdaoutlevel", {std::to_string(k)}});
  return values;
}

constexpr u32 kSampleRateAdapt = 0x80028;

const SRoundTrip kRoundTrips[] = {
    // The rate-adapt source the units start with goes into the file and comes back from it.
    {"AdaptSourceChangedFromTheHost",
     {{"VR0001", "Router A", "198.51.100.10", 3}, {"SV0001", "Desk", "198.51.100.11", 4, "Selva"}},
     {},
     EChange::AdaptSourceFromTheHost,
     {{"grateadptsrc", {}}}},
    {"AdaptSourceChangedFromTheHostCloned",
     {{"VR0001", "Router A", "198.51.100.10", 3}, {"SV0001", "Desk", "198.51.100.11", 4, "Selva"}},
     {},
     EChange::AdaptSourceFromTheHost,
     {{"grateadptsrc", {}}},
     EBack::CloneFromFile},
    {"SwitchesChangedOnTheUnits",
     {{"VR0001", "Booth", "198.51.100.10", 3}, {"VR0002", "Hall", "198.51.100.11", 4}},
     {},
     EChange::SwitchesOnTheUnits,
     InputSwitches()},
    // The desk stores its line output levels as they read, with the 6 dB of the gain stage while
    // it is on: the file's gain converts them, whatever the desk holds when the file goes back.
    {"DeskGainSwitchedOnAfterTheSave",
     {{"SV0001", "Desk", "198.51.100.10", 3, "Selva"}},
     DeskLevels(false),
     EChange::SixDbGainFromTheHost,
     DeskGainAndLevels()},
    {"DeskGainSwitchedOffAfterTheSave",
     {{"SV0001", "Desk", "198.51.100.10", 3, "Selva"}},
     DeskLevels(true),
     EChange::SixDbGainFromTheHost,
     DeskGainAndLevels()},
    {"SwitchesChangedOnTheUnitsCloned",
     {{"VR0001", "Booth", "198.51.100.10", 3}, {"VR0002", "Hall", "198.51.100.11", 4}},
     {},
     EChange::SwitchesOnTheUnits,
     InputSwitches(),
     EBack::CloneFromFile},
    {"DeskGainSwitchedOnAfterTheSaveCloned",
     {{"SV0001", "Desk", "198.51.100.10", 3, "Selva"}},
     DeskLevels(false),
     EChange::SixDbGainFromTheHost,
     DeskGainAndLevels(),
     EBack::CloneFromFile},
    {"DeskGainSwitchedOffAfterTheSaveCloned",
     {{"SV0001", "Desk", "198.51.100.10", 3, "Selva"}},
     DeskLevels(true),
     EChange::SixDbGainFromTheHost,
     DeskGainAndLevels(),
     EBack::CloneFromFile},
    {"DeskGainSwitchedOnAfterTheSaveClonedFromAnotherDesk",
     {{"SV0001", "Desk", "198.51.100.10", 3, "Selva"}, {"SV0002", "Booth desk", "198.51.100.11", 4, "Selva"}},
     DeskLevels(false),
     EChange::SixDbGainFromTheHost,
     DeskGainAndLevels(),
     EBack::CloneFromUnit},
    {"DeskGainSwitchedOffAfterTheSaveClonedFromAnotherDesk",
     {{"SV0001", "Desk", "198.51.100.10", 3, "Selva"}, {"SV0002", "Booth desk", "198.51.100.11", 4, "Selva"}},
     DeskLevels(true),
     EChange::SixDbGainFromTheHost,
     DeskGainAndLevels(),
     EBack::CloneFromUnit},
};

class SetupStudio : public simstudio::SimStudioTest, public testing::WithParamInterface<SRoundTrip> {
 protected:
  void SetUp() override {
    SimStudioTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartUnits(GetParam().units);
  }

  void StartStudio() {
    std::vector<const char*> serials;
    for (auto& u : GetParam().units) serials.push_back(u.serial);
    StartInventory(serials);
    ASSERT_TRUE(RunUntil([&] {
      for (auto& u : GetParam().units)
        if (State(u.serial) != USTATE_READY) return false;
      return true;
    }));
  }
  void StopStudio() { StopInventory(); }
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

  // The watched values as the units hold them now: those of one unit, and of all.
  std::vector<std::vector<std::string>> WatchedOn(std::size_t unit) {
    std::vector<std::vector<std::string>> values;
    for (const SUnitValue& v : GetParam().watched) values.push_back(units[unit]->Value(v.family, v.keys));
    return values;
  }
  std::vector<std::vector<std::string>> Watched() {
    std::vector<std::vector<std::string>> values;
    for (std::size_t i = 0; i < units.size(); ++i)
      for (auto& value : WatchedOn(i)) values.push_back(std::move(value));
    return values;
  }
  // Whether the host shows the input switches as the unit holds them.
  bool HostShowsTheSwitches(std::size_t unit) {
    IKvParams* params = Params(GetParam().units[unit].serial);
    for (const SInputSwitch& s : InputSwitchRows()) {
      const std::vector<std::string> held = units[unit]->Value(s.value.family, s.value.keys);
      u32 row = 0;
      float shown = -1.0f;
      if (held.size() != 3 || params->FindParam(s.paramId, s.key, &row) != KV_OK ||
          params->GetValue(row, &shown, nullptr) != KV_OK || shown != std::stof(held[2]))
        return false;
    }
    return true;
  }

  // The units the change is made on: the first ones.
  std::size_t Changed() const { return GetParam().back == EBack::CloneFromUnit ? 1 : units.size(); }
  static std::string ListText(const SUnitDef& u) {
    return std::string(u.name) + ", ID: " + std::to_string(u.id) + ", SN: " + u.serial;
  }

  void Change() {
    switch (GetParam().change) {
      case EChange::SwitchesOnTheUnits:
        for (std::size_t i = 0; i < Changed(); ++i)
          for (const SUnitValue& v : InputSwitches()) {
            unitsim::CNetUnit* unit = units[i];
            const auto now = unit->Value(v.family, v.keys);
            ASSERT_EQ(now.size(), 3u);
            unit->Change(v.family, {v.keys[0], v.keys[1], now[2] == "1" ? "0" : "1"});
          }
        break;
      case EChange::SixDbGainFromTheHost:
        for (std::size_t i = 0; i < Changed(); ++i) {
          IKvParams* params = Params(GetParam().units[i].serial);
          u32 gain = 0;
          float on = 0.0f;
          ASSERT_EQ(params->FindParam(0x20009, 0, &gain), KV_OK);
          ASSERT_EQ(params->GetValue(gain, &on, nullptr), KV_OK);
          // As the desk's button writes it.
          ASSERT_EQ(params->SetValue(gain, on != 0.0f ? 0.0f : 1.0f, nullptr, 0, false, 0, 0, false, false),
                    KV_OK);
        }
        break;
      case EChange::AdaptSourceFromTheHost:
        for (std::size_t i = 0; i < Changed(); ++i) {
          IKvParams* params = Params(GetParam().units[i].serial);
          u32 adapt = 0;
          SParamDesc desc;
          ASSERT_EQ(params->FindParam(kSampleRateAdapt, 0, &adapt), KV_OK);
          ASSERT_EQ(params->GetParamDesc(adapt, &desc), KV_OK);
          int source = 1;
          while (source <= static_cast<int>(desc.max) &&
                 params->CheckValue(adapt, static_cast<float>(source), 0) != KV_OK)
            ++source;
          ASSERT_LE(source, static_cast<int>(desc.max)) << "a source to adapt to";
          // As the Sync tab's "Adapt to" menu writes it.
          ASSERT_EQ(
              params->SetValue(adapt, static_cast<float>(source), nullptr, 0, false, 0, 0, false, false),
              KV_OK);
        }
        break;
    }
  }
};

TEST_P(SetupStudio, SavedStudioComesBackThroughTheFile) {
  for (auto* unit : units)
    for (auto& [value, field] : GetParam().held) {
      std::vector<std::string> fields = value.keys;
      fields.push_back(field);
      unit->SetValue(value.family, fields);
    }
  StartStudio();
  std::map<std::string, std::map<std::pair<u32, u32>, SSaved>> saved;
  for (auto& u : GetParam().units) {
    ASSERT_NE(Params(u.serial), nullptr);
    saved[u.serial] = StoredRows(Params(u.serial));
    EXPECT_GT(saved[u.serial].size(), 20u) << u.serial;
  }
  const std::vector<std::vector<std::string>> held = Watched();
  for (const auto& value : held) ASSERT_FALSE(value.empty());

  CKvSetup setup(&app);
  auto file = std::make_unique<CKvStream>(setup.GetSetupSize());
  ASSERT_EQ(setup.SaveSetup(file.get()), S_OK);
  ASSERT_EQ(file->GetPosition(), file->GetCapacity());
  // The program reads a file of 16 such units, with a megabyte for the other records.
  u64 largest = 0;
  for (unsigned i = 0; i < inventory->GetUnitRecordCount(); ++i)
    largest = std::max<u64>(largest, setup.GetRecordSize(SR_UNIT, i));
  EXPECT_GT(largest, 1000000u) << "the units' parameter dumps";
  EXPECT_LT(16 * largest + 1024 * 1024, CKvSetup::kMaxFileBytes);

  // The save held the loop, as File > Save does, and a slow one outlasts a unit's patience: a unit
  // that heard nothing from the host for three of its alive periods gave the connection up, and a
  // write on it is lost (the host sends nothing twice; its reconnect reads the unit's values back).
  // The change is made once every unit has heard the host since the save, on a connection the host
  // has ready.
  std::vector<std::size_t> linesAtSave;
  for (auto* unit : units) linesAtSave.push_back(unit->ReceivedLines().size());
  ASSERT_TRUE(RunUntil([&] {
    for (std::size_t i = 0; i < units.size(); ++i)
      if (units[i]->ReceivedLines().size() == linesAtSave[i] ||
          State(GetParam().units[i].serial) != USTATE_READY)
        return false;
    return true;
  })) << "the units are connected again after the save";

  std::vector<std::vector<std::vector<std::string>>> heldOn;
  for (std::size_t i = 0; i < units.size(); ++i) heldOn.push_back(WatchedOn(i));
  ASSERT_NO_FATAL_FAILURE(Change());
  // The host and each changed unit both have the whole change before the file goes back. The file
  // writes only what differs from what the host holds: a switch turned on a unit whose report has
  // not reached the host yet would be left turned.
  ASSERT_TRUE(RunUntil([&] {
    for (std::size_t i = 0; i < Changed(); ++i) {
      const char* serial = GetParam().units[i].serial;
      auto now = StoredRows(Params(serial));
      bool differs = false;
      for (auto& [key, value] : saved[serial])
        differs = differs || (now.count(key) && now[key].value != value.value);
      if (!differs || WatchedOn(i) == heldOn[i]) return false;
      if (GetParam().change == EChange::SwitchesOnTheUnits && !HostShowsTheSwitches(i)) return false;
    }
    return true;
  })) <<
      [&] {
        std::string seen;
        for (std::size_t i = 0; i < Changed(); ++i) {
          seen += std::string(GetParam().units[i].serial) + " state " +
                  std::to_string(State(GetParam().units[i].serial)) + " holds";
          for (const auto& value : WatchedOn(i)) seen += " " + testing::PrintToString(value);
          seen += "; ";
        }
        return seen;
      }();

  LoadingStatusDialog dialog;
  file->Seek(0, 0, nullptr);
  if (GetParam().back == EBack::Open) {
    ASSERT_EQ(setup.LoadSetup(file.get(), dialog, false), S_OK);
    EXPECT_EQ(setup.GetStoredUnitCount(), 0u);
    EXPECT_FALSE(app.modified);
  } else {
    const bool fromFile = GetParam().back == EBack::CloneFromFile;
    if (fromFile) {
      ASSERT_EQ(setup.LoadSetup(file.get(), dialog, true), S_OK);
      ASSERT_EQ(setup.GetStoredUnitCount(), GetParam().units.size());
    }
    CKvSetupCloneFace face(&setup);
    for (std::size_t i = 0; i < Changed(); ++i) {
      const SUnitDef& u = GetParam().units[i];
      dev_test::FakeDialogUi ui;
      CloneDialog clone(inventory.get(), &face, &ui, [] {});
      dev_test::FakeCloneWindow window;
      ASSERT_TRUE(clone.OnInitDialog(&window));
      window.targets.Pick(ListText(u));
      ASSERT_EQ(window.targets.Selected(), ListText(u));
      clone.OnTargetChanged();
      if (fromFile) {
        window.ClickRadio(IDC_CLONE_FROM_FILE);
        clone.OnSourceKindChanged();
      }
      const std::string source = ListText(fromFile ? u : GetParam().units[1]);
      window.sources.Pick(source);
      ASSERT_EQ(window.sources.Selected(), source);
      clone.OnOK();
      EXPECT_TRUE(ui.boxes.empty()) << u.serial;
    }
  }
  EXPECT_TRUE(app.warnings.empty());

  // The units hold the saved values: read them back over fresh connections.
  EXPECT_TRUE(RunUntil([&] { return Watched() == held; })) << "the units hold what they held at the save";
  StopStudio();
  StartStudio();
  for (auto& u : GetParam().units) {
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

INSTANTIATE_TEST_SUITE_P(Changed, SetupStudio, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<SRoundTrip>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
