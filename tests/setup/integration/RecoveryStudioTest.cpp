// A unit put into its recovery firmware during a run (its menu's "Load recovery mode", then a
// refresh), against simulated units in a network namespace: the setting file saved then, to disk,
// keeps the serial and the settings the unit had in its application firmware. Read back, the file
// holds them; opened, it waits for the unit by its serial and, once the unit runs its application
// firmware again, gives it its settings and finishes. Saved again meanwhile, the record stays.

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IGuiParams.h"
#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/SockCont.h"
#include "app/shell/LoadingStatusDialog.h"
#include "shared/Conversions.h"
#include "tests/support/SimStudio.h"
#include "tests/support/OwnFolder.h"

namespace {

using simstudio::SUnitDef;
using simstudio::Wide;

const std::vector<SUnitDef> kUnits = {{"VR0001", "Router A", "198.51.100.10", 3},
                                      {"VR0002", "Router B", "198.51.100.11", 4}};

// The loading dialog as a test steps it: the loader's poll is kept and called by the test.
class SteppedLoading final : public ILoadingStatus {
 public:
  void Show(LoadStatusCallback callback) override { poll = std::move(callback); }
  LoadStatusCallback poll;
};

struct SStored {
  std::wstring serial, name, family;
  std::vector<u8> dump;  // size word and settings
};

// The unit records of a file, as a clone reads them.
std::vector<SStored> StoredUnits(IKvSetupApp* app, const std::string& bytes) {
  CKvSetup reader(app);
  CKvStream stream(static_cast<unsigned>(bytes.size()));
  stream.Write(reinterpret_cast<const u8*>(bytes.data()), static_cast<unsigned>(bytes.size()), nullptr);
  stream.Seek(0, 0, nullptr);
  LoadingStatusDialog none;
  std::vector<SStored> units;
  if (reader.LoadSetup(&stream, none, true) != S_OK) return units;
  for (unsigned i = 0; i < reader.GetStoredUnitCount(); ++i) {
    SStored unit;
    std::unique_ptr<CKvStream> dump(reader.GetStoredUnitStream(i, nullptr, &unit.serial, &unit.family, &unit.name));
    if (dump) unit.dump.assign(dump->Data(), dump->Data() + dump->GetCapacity());
    units.push_back(std::move(unit));
  }
  return units;
}

const SStored* Find(const std::vector<SStored>& units, const char* serial) {
  for (const SStored& u : units)
    if (u.serial == Wide(serial)) return &u;
  return nullptr;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecoveryStudio : public simstudio::SimStudioTest {
 protected:
  void TearDown() override {
    SimStudioTest::TearDown();
    std::remove(path.c_str());
  }

  // The set-up saved to the file on disk, as the program writes it (a whole file made in memory).
  bool SaveToDisk(CKvSetup& setup) {
    const unsigned size = setup.GetSetupSize();
    CKvStream stream(size);
    if (setup.SaveSetup(&stream) != S_OK || stream.GetPosition() != size) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.Data()), size);
    return static_cast<bool>(out.flush());
  }

  // Asks for a discovery every second (the Device List's Refresh) until done() holds.
  bool RefreshUntil(const std::function<bool()>& done) {
    const UINT_PTR rescan = KvSetTimer(0, 1000, [this] { inventory->RescanDevices(); });
    const bool held = RunUntil(done);
    KillTimer(nullptr, rescan);
    return held;
  }

  kvtest::COwnFolder folder{"kv-recovery-studio"};
  std::string path = folder.File("recovery.kvs");
};

TEST_F(RecoveryStudio, AUnitPutIntoRecoveryKeepsItsSerialAndSettingsInTheFile) {
  StartUnits(kUnits);
  StartInventory({kUnits[0].serial, kUnits[1].serial});
  ASSERT_TRUE(RunUntil(
      [&] { return State(kUnits[0].serial) == USTATE_READY && State(kUnits[1].serial) == USTATE_READY; }));
  CKvSetup setup(&app);
  setup.FollowInventory();
  unitsim::CNetUnit* const routerA = units[0];

  // What the units hold in their application firmware.
  ASSERT_TRUE(SaveToDisk(setup));
  const std::string whole = ReadWhole(path);
  const std::vector<SStored> ready = StoredUnits(&app, whole);
  ASSERT_EQ(ready.size(), 2u);
  const SStored* hadA = Find(ready, kUnits[0].serial);
  ASSERT_NE(hadA, nullptr);
  ASSERT_GT(hadA->dump.size(), 1000u) << "Router A's settings were not read";

  // "Load recovery mode" on Router A, then a refresh until its row says recovery mode.
  SDevInfo* device = inventory->FindDevice(Wide(kUnits[0].serial));
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->sockCont, nullptr);
  SUnitRecord* record = device->sockCont->unitRecord;
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->guiParams->SetBootMode(true), S_OK);
  ASSERT_TRUE(RefreshUntil([&] { return routerA->InRecovery() && State(kUnits[0].serial) == USTATE_RECOVERY; }))
      << "state " << State(kUnits[0].serial);

  // Saved now (Save, Save As, the close and the signals all write what SaveSetup makes), the file
  // holds both units as they were, Router A by its serial with its settings.
  ASSERT_TRUE(SaveToDisk(setup));
  const std::string saved = ReadWhole(path);
  EXPECT_EQ(saved.size(), whole.size());
  std::vector<SStored> back = StoredUnits(&app, saved);
  ASSERT_EQ(back.size(), 2u);
  const SStored* a = Find(back, kUnits[0].serial);
  ASSERT_NE(a, nullptr) << "Router A is not in the file by its serial";
  EXPECT_EQ(a->name, L"Router A");
  EXPECT_EQ(a->family, hadA->family);
  EXPECT_EQ(a->dump, hadA->dump) << "Router A's settings are not the ones it had";
  ASSERT_NE(Find(back, kUnits[1].serial), nullptr);

  // Opened: the load waits for Router A by its serial while it is in recovery.
  CKvStream stream(static_cast<unsigned>(saved.size()));
  stream.Write(reinterpret_cast<const u8*>(saved.data()), static_cast<unsigned>(saved.size()), nullptr);
  stream.Seek(0, 0, nullptr);
  SteppedLoading loading;
  u64 now = 0;
  setup.SetClock([&] { return now; });
  ASSERT_EQ(setup.LoadSetup(&stream, loading, false), S_OK);
  ASSERT_TRUE(loading.poll);
  LoadStatus status = loading.poll(false);
  ASSERT_FALSE(status.IsFinished());
  EXPECT_NE(status.Text().find(L"VR0001 (\"Router A\", ID: 3)"), std::wstring::npos)
      << CConversions::WideToUtf8Lenient(status.Text());
  EXPECT_EQ(status.Text().find(L"(\"\""), std::wstring::npos) << CConversions::WideToUtf8Lenient(status.Text());

  // A save while the load waits keeps the record too.
  ASSERT_TRUE(SaveToDisk(setup));
  back = StoredUnits(&app, ReadWhole(path));
  ASSERT_NE(Find(back, kUnits[0].serial), nullptr);
  EXPECT_EQ(Find(back, kUnits[0].serial)->dump, hadA->dump);

  // Router A runs its application firmware again: the load finds it, gives it its settings and
  // finishes, naming no unit it could not give them to.
  routerA->Reboot(0, false);
  routerA->EndReboot();
  const bool finished = RunUntil(
      [&] {
        now += CKvSetup::kRediscoverNs + 1;
        status = loading.poll(false);
        return status.IsFinished();
      },
      kvtest::kHangGuardMs);
  EXPECT_TRUE(finished) << CConversions::WideToUtf8Lenient(status.Text());
  EXPECT_EQ(app.warnings, std::vector<std::wstring>{});
  EXPECT_EQ(State(kUnits[0].serial), USTATE_READY);
  if (!finished) loading.poll(true);
}

}  // namespace
