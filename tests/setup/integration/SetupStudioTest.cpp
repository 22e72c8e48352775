// A studio of simulated network units goes through a setting file: it is saved, the units'
// values are changed on the units themselves, the file is loaded back while the loading dialog
// polls, and afterwards every stored row of class 2 and up holds its saved value on the units
// again (read back over a fresh connection).

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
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
#include "app/shell/LoadingStatusDialog.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/SimStudio.h"

namespace {

using simstudio::SUnitDef;
const std::vector<SUnitDef> kUnits = {{"VR0001", "Booth", "198.51.100.10", 3},
                                      {"VR0002", "Hall", "198.51.100.11", 4}};

class SetupStudio : public simstudio::SimStudioTest {
 protected:
  void SetUp() override {
    SimStudioTest::SetUp();
    StartUnits(kUnits);
  }

  void StartStudio() {
    StartInventory({kUnits[0].serial, kUnits[1].serial});
    ASSERT_TRUE(RunUntil([&] {
      for (auto& u : kUnits)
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
  // The program reads a file of 16 such units, with a megabyte for the other records.
  u64 largest = 0;
  for (unsigned i = 0; i < inventory->GetUnitRecordCount(); ++i)
    largest = std::max<u64>(largest, setup.GetRecordSize(SR_UNIT, i));
  EXPECT_GT(largest, 1000000u) << "the units' parameter dumps";
  EXPECT_LT(16 * largest + 1024 * 1024, CKvSetup::kMaxFileBytes);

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
