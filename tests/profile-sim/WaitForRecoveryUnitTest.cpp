// The wait of a monitor profile for its unit, against simulated units (network namespace of their
// own): a unit in its recovery firmware is not taken for an application unit by the wait's
// rediscovery. Its link is left as it is (no application handshake, no meters), its row stays in
// recovery mode, and the profile keeps waiting for it. A profile saved while the unit is in recovery
// mode names it, and its boards, as when it ran its application firmware. A unit in its application
// firmware whose handshake has not finished is still asked for its whole handshake again by the
// rediscovery.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ProfileManager.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/LoadingStatus.h"
#include "tests/support/SimStudio.h"
#include "tests/support/OwnFolder.h"

namespace {

using simstudio::SUnitDef;
using simstudio::Wide;

// Router A goes into its recovery firmware; Router B stays in its application firmware.
const std::vector<SUnitDef> kUnits = {{"VR0001", "Router A", "198.51.100.10", 3},
                                      {"VR0002", "Router B", "198.51.100.11", 4}};

// The loading dialog as a test steps it: the loader's poll is kept and called by the test.
class SteppedLoading final : public ILoadingStatus {
 public:
  void Show(LoadStatusCallback callback) override { m_poll = std::move(callback); }
  bool Shown() const { return static_cast<bool>(m_poll); }
  LoadStatus Poll() { return m_poll(false); }
  void Cancel() {
    if (m_poll) m_poll(true);
    m_poll = nullptr;
  }

 private:
  LoadStatusCallback m_poll;
};

// The command of a line a unit received (after its prefix, up to its first field).
std::string Command(const std::string& line) {
  return line.substr(1, line.find(',') - 1);
}

class WaitForRecoveryUnit : public simstudio::SimStudioTest {
 protected:
  void SetUp() override {
    SimStudioTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartUnits(kUnits);
    StartInventory({kUnits[0].serial, kUnits[1].serial});
    ASSERT_TRUE(RunUntil(
        [&] { return State(kUnits[0].serial) == USTATE_READY && State(kUnits[1].serial) == USTATE_READY; }));
    profile = std::make_unique<CProfileManager>(
        inventory.get(), [this] { inventory->RescanDevices(); }, [](bool) {});
    profile->SetClock([this] { return now; });
  }
  void TearDown() override {
    loading.Cancel();
    profile.reset();
    SimStudioTest::TearDown();
    std::remove(path.c_str());
  }

  // The lines a unit received from `from` on, but for the keep-alive traffic.
  static std::vector<std::string> AskedSince(unitsim::CNetUnit* unit, std::size_t from) {
    const std::vector<std::string> lines = unit->ReceivedLines();
    std::vector<std::string> asked;
    for (std::size_t i = from; i < lines.size(); ++i)
      if (Command(lines[i]) != "aliverequest") asked.push_back(lines[i]);
    return asked;
  }
  static int CountOf(unitsim::CNetUnit* unit, const std::string& line) {
    const std::vector<std::string> lines = unit->ReceivedLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  // Once this holds, the unit has read every line the program sent to it before the call, and the
  // program has read every line the unit sent before it read those.
  bool RoundTrip(unitsim::CNetUnit* unit) {
    for (int i = 0; i < 2; ++i) {
      const unsigned tag = unit->AskAlive();
      if (!RunUntil([&] { return unit->AliveAnswered(tag); })) return false;
    }
    return true;
  }

  // Opens a profile naming the unit as File > Open does, and waits for it.
  void Open(const SUnitDef& unit) {
    std::ofstream(path, std::ios::binary)
        << "program_name=Korvan\r\nfile_ver=1.2\r\nprofile_unit=" << unit.serial << "," << unit.id << ","
        << unit.name << "\r\nprof_unit_type=Varro\r\nprofile_type=mon_proc,1\r\n";
    ASSERT_EQ(profile->LoadProfile(path, loading, false), S_OK);
    ASSERT_TRUE(loading.Shown());
  }
  // One poll of the wait, after the time between two rediscoveries when `rediscover` is set;
  // empty when the wait has finished.
  std::wstring Poll(bool rediscover) {
    if (rediscover) now += CProfileManager::kRediscoverNs + 1'000'000'000ull;
    const LoadStatus status = loading.Poll();
    return status.IsFinished() ? std::wstring() : status.Text();
  }

  // The one-second tick of the links reconnects and starts over a handshake that makes no
  // progress, which asks the whole handshake as the wait does: it stops here, so that what a
  // unit is asked from now on comes from the wait.
  void StopLinkTicks() {
    if (tick) KillTimer(nullptr, tick);
    tick = 0;
  }

  u64 now = 0;
  SteppedLoading loading;
  std::unique_ptr<CProfileManager> profile;
  kvtest::COwnFolder folder{"kv-recovery-wait"};
  std::string path = folder.File("recovery_wait.kvprof");
};

TEST_F(WaitForRecoveryUnit, AUnitInRecoveryIsLeftAsItIsAndAnUnfinishedHandshakeIsAskedAgain) {
  unitsim::CNetUnit* const routerA = units[0];
  unitsim::CNetUnit* const routerB = units[1];
  const char* const serialA = kUnits[0].serial;
  const char* const serialB = kUnits[1].serial;
  // Router A restarts in its recovery firmware and is found there: taken up in recovery mode with
  // the short handshake on its recovery port.
  const std::vector<std::string> kShortHandshake = {"?gip", "?ghwconf,2", "?gswver,2"};
  routerA->Reboot(0, true);
  ASSERT_TRUE(RunUntil([&] { return State(serialA) != USTATE_READY; })) << "it did not go";
  const std::size_t inRecovery = routerA->ReceivedLines().size();
  routerA->EndReboot();
  ASSERT_TRUE(RunUntil([&] { return routerA->InRecovery() && routerA->ListenPort() == 23; }));
  const UINT_PTR rescan = KvSetTimer(0, 1000, [this] { inventory->RescanDevices(); });
  const bool takenUp = RunUntil([&] {
    return State(serialA) == USTATE_RECOVERY && AskedSince(routerA, inRecovery) == kShortHandshake;
  });
  KillTimer(nullptr, rescan);
  ASSERT_TRUE(takenUp) << "state " << State(serialA) << ", asked "
                       << testing::PrintToString(AskedSince(routerA, inRecovery));
  ASSERT_TRUE(RoundTrip(routerA));
  ASSERT_EQ(AskedSince(routerA, inRecovery), kShortHandshake);
  ASSERT_EQ(State(serialA), USTATE_RECOVERY);

  // Router B leaves the host's list and answers nothing from now on: the wait connects it again,
  // and its handshake does not finish.
  SDevInfo* deviceB = inventory->FindDevice(Wide(serialB));
  ASSERT_NE(deviceB, nullptr);
  inventory->RemoveWantedDevice(Wide(serialB));
  ASSERT_EQ(inventory->RemoveUnit(nullptr, deviceB), S_OK);
  ASSERT_FALSE(inventory->FindDevice(Wide(serialB)) && inventory->FindDevice(Wide(serialB))->connected);
  unitsim::SFaults stall;
  stall.stall = true;
  routerB->SetFaults(stall);
  StopLinkTicks();

  struct SCase {
    const char* what;
    unitsim::CNetUnit* unit;
    const SUnitDef& def;
  };
  const SCase cases[] = {{"a unit in its recovery firmware", routerA, kUnits[0]},
                         {"a unit whose handshake does not finish", routerB, kUnits[1]}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Open(c.def));
    // The first poll connects Router B, which is not connected.
    const std::wstring first = Poll(false);
    ASSERT_NE(first.find(Wide(c.def.serial)), std::wstring::npos) << "not waited for";
    if (c.unit == routerB) ASSERT_TRUE(RunUntil([&] { return CountOf(routerB, "?gdevid") >= 1; }));
    const int identities = CountOf(c.unit, "?gdevid");
    const int boards = CountOf(c.unit, "?ghwconf,3");
    const std::size_t before = c.unit->ReceivedLines().size();

    // The rediscovery of the wait, and the polls after it.
    const std::wstring afterRediscovery = Poll(true);
    if (c.unit == routerA) {
      ASSERT_TRUE(RoundTrip(routerA));
      // At most the short handshake its link asks in recovery.
      std::vector<std::string> beyond;
      for (const std::string& line : AskedSince(routerA, before))
        if (std::find(kShortHandshake.begin(), kShortHandshake.end(), line) == kShortHandshake.end())
          beyond.push_back(line);
      EXPECT_EQ(beyond, std::vector<std::string>{});
      EXPECT_EQ(routerA->MeterStreams().size(), 0u);
      EXPECT_EQ(State(serialA), USTATE_RECOVERY);
      EXPECT_TRUE(routerA->InRecovery());
    } else {
      // The whole handshake: the identity and every board, not only the main one.
      EXPECT_TRUE(RunUntil([&] {
        return CountOf(routerB, "?gdevid") > identities && CountOf(routerB, "?ghwconf,3") > boards;
      })) << "the wait did not ask for the whole handshake again";
    }
    const std::wstring later = Poll(false);
    EXPECT_NE(afterRediscovery.find(Wide(c.def.serial)), std::wstring::npos) << "no longer waited for";
    EXPECT_NE(later.find(Wide(c.def.serial)), std::wstring::npos) << "no longer waited for";
    EXPECT_EQ(profile->GetProfileUnitName(), L"");
    loading.Cancel();
  }
  EXPECT_EQ(routerA->UnknownRequests(), std::vector<std::string>{});
  EXPECT_EQ(sim.Errors(), std::vector<std::string>{});
}

// A profile of Router A saved while Router A runs its recovery firmware names it as the profile
// saved while it ran its application firmware does, and opened again it waits for Router A by its
// serial.
TEST_F(WaitForRecoveryUnit, AProfileSavedWhileItsUnitIsInRecoveryStillNamesIt) {
  unitsim::CNetUnit* const routerA = units[0];
  const char* const serialA = kUnits[0].serial;
  ASSERT_NO_FATAL_FAILURE(Open(kUnits[0]));
  ASSERT_TRUE(RunUntil([&] { return Poll(false).empty(); })) << "the profile did not find Router A";
  ASSERT_EQ(profile->GetProfileUnitName(), Wide(serialA));
  const std::string ready = profile->BuildProfileText();
  ASSERT_NE(ready.find(std::string("profile_unit=") + serialA + ",3,Router A"), std::string::npos) << ready;

  routerA->Reboot(0, true);
  ASSERT_TRUE(RunUntil([&] { return State(serialA) != USTATE_READY; })) << "it did not go";
  routerA->EndReboot();
  const UINT_PTR rescan = KvSetTimer(0, 1000, [this] { inventory->RescanDevices(); });
  const bool takenUp = RunUntil([&] { return routerA->InRecovery() && State(serialA) == USTATE_RECOVERY; });
  KillTimer(nullptr, rescan);
  ASSERT_TRUE(takenUp) << "state " << State(serialA);

  EXPECT_EQ(profile->BuildProfileText(), ready);
  const std::string saved = path + ".saved.kvprof";
  ASSERT_TRUE(profile->SaveProfile(saved));
  std::ifstream in(saved, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(saved.c_str());
  EXPECT_EQ(written, ready);
}

}  // namespace
