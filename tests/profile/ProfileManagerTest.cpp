// The profile manager against a fake inventory, fake units and recording doubles of the monitor
// processing and the remote manager.

#include "ProfileManager.h"

#include "DevInfo.h"
#include "InventoryTestDoubles.h"
#include "ProfileTestDoubles.h"
#include "app/inventory/SockCont.h"
#include "shared/ChannelTables.h"

#include <gtest/gtest.h>

using namespace profiletest;

namespace {

// Format codes handed to AddGroup. The tests read elements 0 to 5 of a k51 group, so index 5 is
// used where they need its sixth channel.
constexpr int kStereo = 0x20, k51 = 0x50, kMulti = 0x80;

// Wires a manager to the fakes and keeps raw pointers into the parts it owns. Members are
// destroyed in reverse order, so pm, declared last, goes first, while the inventory it unregisters
// from and the units and observer it was given still exist.
class ProfileManagerTest : public ::testing::Test {
 protected:
  // Without the double's records the manager finds the units through the inventory's links.
  explicit ProfileManagerTest(bool recordsOfTheDouble = true) {
    // Both factories capture the fixture and move ownership to the manager. The pointers kept in
    // mp and rm therefore dangle once pm is reset.
    SProfileParts parts;
    parts.makeMonitorProcessing = [this](IKvGroups* groups, std::function<void(bool)> modified) {
      auto p = std::make_unique<FakeMonitorProcessing>(groups);
      mp = p.get();
      // What the processing does when it is made: it brings the talkback input group.
      groups->AddGroup(L"Talk back input", GT_TALKBACK, kMulti, 0, 0, -1, false);
      modified(false);
      return p;
    };
    parts.makeRemoteManager = [this](IKvProfMan*, std::function<void(bool)>) {
      auto r = std::make_unique<FakeRemoteManager>();
      rm = r.get();
      return r;
    };
    // Left empty, this function makes the manager follow dev->sockCont->unitRecord instead, which
    // is the path ProfileManagerOnLinks tests.
    if (recordsOfTheDouble) parts.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    pm = std::make_unique<CProfileManager>(
        &inv, [this] { ++rediscovers; }, [this](bool m) { modified.push_back(m); }, std::move(parts));
    // The observer registers after construction, so nothing the constructor does, such as creating
    // the talkback group, shows up in its events.
    pm->RegisterGrpCallback(&observer);
  }

  // A discovered and connected unit.
  SDevInfo* Unit(const std::wstring& serial, const std::wstring& type, u32 flags = US_READY, int unitId = 3) {
    // The fixture owns the unit because Connect receives a bare pointer. The newest unit is at the
    // back of the vector until the next call.
    units.push_back(std::make_unique<FakeUnit>(serial, type));
    SDevInfo* dev = inv.Discover(serial, type, unitId);
    inv.Connect(dev, units.back().get(), flags);
    return dev;
  }
  // Needs a connected device, since the record is followed without a check. The cast holds because
  // the tests connect nothing but FakeUnit objects.
  FakeUnit* UnitOf(SDevInfo* dev) { return static_cast<FakeUnit*>(inv.RecordOf(dev)->params); }

  // Gives a device a link bound to its unit record, as the inventory does when it connects one.
  void Link(SDevInfo* dev) {
    // The device gets a plain pointer to a link that the fixture owns, so that pointer has to be
    // cleared before the links are destroyed.
    links.push_back(std::make_unique<CSockCont>(nullptr));
    links.back()->unitRecord = inv.RecordOf(dev);
    dev->sockCont = links.back().get();
  }

  FakeInventory inv;
  std::vector<std::unique_ptr<FakeUnit>> units;
  std::vector<std::unique_ptr<CSockCont>> links;
  FakeMonitorProcessing* mp = nullptr;
  FakeRemoteManager* rm = nullptr;
  int rediscovers = 0;
  std::vector<bool> modified;
  RecordingGroupObserver observer;
  std::unique_ptr<CProfileManager> pm;
};

TEST_F(ProfileManagerTest, RegistersWithTheInventoryAndOwnsItsParts) {
  EXPECT_EQ(inv.inventCallbacks[0], pm.get());
  EXPECT_EQ(inv.paramCallbacks[0], pm.get());
  int count = 0;
  SGroup* groups = pm->GetGroupList(&count);
  // The one group is the talkback input that the processing factory adds, so the factory has
  // already run by the time the constructor returns.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(groups[0].type, static_cast<u32>(GT_TALKBACK));
  EXPECT_EQ(pm->GetGroups(), static_cast<IKvGroups*>(pm.get()));
  EXPECT_EQ(pm->GetMonitorParams(0), mp->GetParams());
  EXPECT_EQ(pm->GetMonitorParams(1), nullptr);
  EXPECT_FALSE(pm->IsMonitorActive(0));
  // Destroying the manager must empty both callback slots, or the inventory would go on calling a
  // deleted object.
  pm.reset();
  EXPECT_EQ(inv.inventCallbacks[0], nullptr);
  EXPECT_EQ(inv.paramCallbacks[0], nullptr);
}

TEST(ProfileManagerParts, WithoutRemoteManagerTheProfileUnitCannotBeSet) {
  FakeInventory inv;
  SProfileParts parts;
  // A factory may return null. The manager then has to work without that part and refuse the calls
  // that need it.
  parts.makeRemoteManager = [](IKvProfMan*, std::function<void(bool)>) { return nullptr; };
  CProfileManager pm(&inv, nullptr, nullptr, std::move(parts));
  // AB12 was not discovered either, which gives E_FAIL when a remote manager exists.
  // E_ACCESSDENIED here shows that the missing part is checked before the serial.
  EXPECT_EQ(pm.SetProfileUnit(L"AB12", false, 0), E_ACCESSDENIED);
  EXPECT_EQ(pm.SetMonitorActive(0, true, 0), E_ACCESSDENIED);
  EXPECT_EQ(pm.GetGulmoConfig(), nullptr);
  EXPECT_EQ(pm.GetMonitorParams(1), nullptr);
}

TEST(ProfileManagerParts, TheStandardProcessingFollowsTheModelsGroups) {
  FakeInventory inv;
  std::vector<bool> modified;
  // Passing no parts makes the manager build its own processing, which adds the talkback group
  // just as the double does.
  CProfileManager pm(&inv, nullptr, [&](bool m) { modified.push_back(m); });
  IKvParams* params = pm.GetMonitorParams(0);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->GetParamCount(), 201u);
  int count = 0;
  SGroup* groups = pm.GetGroupList(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(groups[0].type, static_cast<u32>(GT_TALKBACK));
  EXPECT_EQ(modified.back(), false);

  const int set = pm.AddGroup(L"Main", GT_OUTPUT_SET, k51, 0, 0, 0, false);
  ASSERT_GT(set, 0);
  u32 row = 0;
  // Adding a group gives the processing one row per element, found by a key of group id and
  // element index. This lookup is the baseline for the KV_NOT_FOUND after closing.
  EXPECT_EQ(params->FindParam(0x3021000, ElementKey(set, 5), &row), KV_OK);
  // The 2 is not a count, as the next line finds a single band. The same 2 goes into the band's
  // key further down.
  EXPECT_EQ(pm.AddEqBand(static_cast<unsigned>(set), 0, -1), 2);
  EXPECT_EQ(pm.GetEqBandCount(static_cast<unsigned>(set), 0, nullptr, nullptr), 1u);
  // Closing removes the output set along with its element and band rows, but the talkback group
  // survives, so the group count returns to 1.
  pm.CloseProfile(false);
  EXPECT_EQ(params->FindParam(0x3021000, ElementKey(set, 5), &row), KV_NOT_FOUND);
  EXPECT_EQ(params->FindParam(0x3022000, BandKey(set, 2, 0), &row), KV_NOT_FOUND);
  pm.GetGroupList(&count);
  EXPECT_EQ(count, 1);
}

class ProfileManagerOnLinks : public ProfileManagerTest {
 protected:
  ProfileManagerOnLinks() : ProfileManagerTest(false) {}
  // The manager goes first, while the links it reads are intact. The devices' pointers are then
  // cleared because the base fixture destroys links before inv, which would otherwise hold devices
  // pointing at freed links.
  ~ProfileManagerOnLinks() override {
    pm.reset();
    for (auto& dev : inv.devices) dev->sockCont = nullptr;
  }
};

TEST_F(ProfileManagerOnLinks, ADevicesUnitIsTheOneItsLinkIsBoundTo) {
  SDevInfo* dev = Unit(L"AB12", L"Selva");
  EXPECT_EQ(pm->SetProfileUnit(L"AB12", false, 0), E_ACCESSDENIED) << "no link: no unit to drive";

  Link(dev);
  // The refused call still left AB12 as the profile unit, and setting the same serial again does
  // nothing. Emptying it first makes the next call a real change that looks the unit up again.
  pm->SetProfileUnit(L"", false, 0);
  ASSERT_EQ(pm->SetProfileUnit(L"AB12", false, 0), S_OK);
  // The desk controller's front panel is driven through the profile unit's own record.
  ASSERT_EQ(rm->units.count(kDeskController), 1u);
  // Each entry of rm->units is a pair: whether the slot is active, and the unit it drives.
  EXPECT_EQ(rm->units[kDeskController].second, UnitOf(dev));
}

// --- profile unit ---------------------------------------------------------------------------------

TEST_F(ProfileManagerTest, AnUndiscoveredProfileUnitIsRefusedAndEmptiesTheProfileUnit) {
  Unit(L"AB12", L"Varro");
  ASSERT_EQ(pm->SetProfileUnit(L"AB12", false, 0), S_OK);
  // Earlier events are dropped so that the check below sees just what the repeated call causes.
  observer.profileEvents.clear();
  EXPECT_EQ(pm->SetProfileUnit(L"AB12", false, 0), S_OK);  // the same unit: nothing happens
  EXPECT_TRUE(observer.profileEvents.empty());
  mp->calls.clear();
  // Unlike a discovered device without a unit, an unknown serial is not kept: name and type are
  // emptied and the processing is switched off, yet the observer gets no event.
  EXPECT_EQ(pm->SetProfileUnit(L"ZZ99", false, 0), E_FAIL);
  EXPECT_TRUE(pm->GetProfileUnitName().empty());
  EXPECT_TRUE(pm->GetProfileUnitType().empty());
  EXPECT_TRUE(mp->Called("SetActive(0,0)"));
  EXPECT_TRUE(observer.profileEvents.empty());
}

// One row per unit type: the expected base of the sum sources, and whether the unit brings its own
// desk controller.
struct SUnitTypeCase {
  const wchar_t* type;
  int sumBase;
  bool desk;
};

class ProfileUnitTypes : public ProfileManagerTest, public ::testing::WithParamInterface<SUnitTypeCase> {};

TEST_P(ProfileUnitTypes, SetTheSumSourceBaseAndTheDeskController) {
  const SUnitTypeCase& c = GetParam();
  // Unit id 9 differs from the helper's default of 3, so finding 9 in the elements below proves
  // that they took the id from this device.
  SDevInfo* dev = Unit(L"AB12", c.type, US_READY, 9);
  // The group exists before the profile unit is chosen, so setting the unit has to rewrite the
  // elements of existing groups as well.
  const int set = pm->AddGroup(L"Out", GT_OUTPUT_SET, k51, 0, 0, 0, true);
  EXPECT_EQ(pm->SetProfileUnit(L"AB12", false, 0), S_OK);
  EXPECT_EQ(pm->GetProfileUnitName(), L"AB12");
  EXPECT_EQ(pm->GetProfileUnitType(), c.type);
  EXPECT_EQ(mp->sumSourceBase, c.sumBase);
  int owner = 0;
  EXPECT_EQ(pm->GetProfileUnit(&owner), UnitOf(dev));
  EXPECT_EQ(owner, 7);  // a new lock owner of the unit
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(pm->GetGroup(set, nullptr)->elements[i].unit, 9);
  EXPECT_TRUE(mp->Called("ClaimOutputs(" + std::to_string(set) + ",0)"));
  EXPECT_TRUE(mp->Called("ValidateSetReferences(" + std::to_string(set) + ")"));
  EXPECT_EQ(mp->CountCalls("Activate"), 1);
  // The count is tested first because operator[] on the map would insert an entry for a slot that
  // was not set.
  EXPECT_EQ(rm->units.count(kDeskController) != 0 && rm->units[kDeskController].first, c.desk);
  EXPECT_EQ(observer.profileEvents, (std::vector<std::pair<unsigned, unsigned>>{{PC_UNITS, 0}}));
}

// Test names use the first five letters of the type, so a new type needs at least five characters
// and a prefix that differs from the others: Ralda and Raldyn become Ralda and Raldy.
INSTANTIATE_TEST_SUITE_P(
    Types, ProfileUnitTypes,
    ::testing::Values(SUnitTypeCase{L"Varro", 977, false}, SUnitTypeCase{L"Mesko", 977, false},
                      SUnitTypeCase{L"Rinta", 977, false}, SUnitTypeCase{L"Rinto", 977, false},
                      SUnitTypeCase{L"Radori", 977, false}, SUnitTypeCase{L"Ralda", 977, false},
                      SUnitTypeCase{L"Raldyn", 977, false}, SUnitTypeCase{L"Brana", 977, false},
                      SUnitTypeCase{L"Selva", 65, true}, SUnitTypeCase{L"Vesko", 2497, false},
                      SUnitTypeCase{L"Pirel", 2497, false}, SUnitTypeCase{L"Tessin", 2497, false},
                      SUnitTypeCase{L"Halde", 2497, false}, SUnitTypeCase{L"Rudal", 2497, false},
                      SUnitTypeCase{L"Lumet", 2497, false}, SUnitTypeCase{L"Nonesuch", 977, false}),
    [](const auto& info) { return std::string(info.param.type, info.param.type + 5); });

TEST_F(ProfileManagerTest, ADeviceWithoutUnitBecomesTheProfileUnitButCannotBeDriven) {
  inv.Discover(L"AB12", L"Varro");
  // Refused for lack of a unit to drive, but the choice is kept and announced, so the name is set
  // and one event is sent while Activate is not called.
  EXPECT_EQ(pm->SetProfileUnit(L"AB12", false, 0), E_ACCESSDENIED);
  EXPECT_EQ(pm->GetProfileUnitName(), L"AB12");
  EXPECT_EQ(observer.profileEvents.size(), 1u);
  EXPECT_EQ(mp->CountCalls("Activate"), 0);
}

TEST_F(ProfileManagerTest, ChangingTheProfileUnitResetsTheOldUnitsWrites) {
  Unit(L"AA01", L"Selva");
  Unit(L"BB02", L"Varro");
  pm->SetProfileUnit(L"AA01", false, 0);
  pm->SetMonitorActive(0, true, 0);
  // Both logs are cleared so that front() is the first call made by the switch. The old unit must
  // be released before the new one is set up.
  mp->calls.clear();
  rm->calls.clear();
  EXPECT_EQ(pm->SetProfileUnit(L"BB02", false, 0), S_OK);
  EXPECT_EQ(mp->calls.front(), "Deactivate(0)");
  EXPECT_EQ(rm->calls.front(), "SetRemoteUnit(256,0)");  // the old desk controller is let go
  EXPECT_TRUE(mp->active);                               // the processing stays on, now on the new unit
}

// --- monitor processing on and off ------------------------------------------------------------------

TEST_F(ProfileManagerTest, TheMonitorIsOnlySwitchedOnWithADiscoveredProfileUnit) {
  auto euCon = std::make_shared<FakeEuCon>();
  pm->SetEuConMaster(euCon);
  // Without a profile unit the request still returns S_OK, so success alone does not mean that the
  // monitor is on. IsMonitorActive tells.
  EXPECT_EQ(pm->SetMonitorActive(0, true, 0), S_OK);
  EXPECT_FALSE(pm->IsMonitorActive(0));
  EXPECT_TRUE(observer.profileEvents.empty());

  Unit(L"AB12", L"Varro");
  pm->SetProfileUnit(L"AB12", false, 0);
  observer.profileEvents.clear();
  euCon->calls.clear();
  mp->calls.clear();
  EXPECT_EQ(pm->SetMonitorActive(0, true, 0), S_OK);
  EXPECT_TRUE(pm->IsMonitorActive(0));
  EXPECT_EQ(observer.profileEvents, (std::vector<std::pair<unsigned, unsigned>>{{PC_MONITOR, 0}}));
  EXPECT_EQ(euCon->calls, std::vector<std::string>{"EnableMonitor(1)"});
  EXPECT_EQ(mp->CountCalls("ValidateSetReferences"), 1);  // every group: the talkback input
  pm->SetMonitorActive(0, true, 0);
  EXPECT_EQ(observer.profileEvents.size(), 1u);  // no change, no event
  // Other monitor indexes are accepted without effect: switching off index 3 leaves monitor 0
  // running.
  EXPECT_EQ(pm->SetMonitorActive(3, false, 0), S_OK);
  EXPECT_TRUE(pm->IsMonitorActive(0));
  EXPECT_FALSE(pm->IsMonitorActive(3));
  pm->FreezeMonitor(0, true);
  // Index 2 does not reach EuCon, so the last recorded call is still the freeze of monitor 0.
  pm->FreezeMonitor(2, false);
  EXPECT_EQ(euCon->calls.back(), "FreezeMonitor(1)");
}

// --- remotes --------------------------------------------------------------------------------------

TEST_F(ProfileManagerTest, RemoteSlotsAreHandedOutAndChecked) {
  // Slot -1 asks for a free slot, and the slots are filled in order from 0 to 15. The serials need
  // not be discovered.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(pm->SetProfileUnit(L"R" + std::to_wstring(i), true, -1), S_OK) << i;
  EXPECT_EQ(rm->serials[0], L"R0");
  EXPECT_EQ(rm->serials[15], L"R15");
  EXPECT_EQ(pm->SetProfileUnit(L"R16", true, -1), E_ACCESSDENIED);
  // Slot numbers above 15 are refused even when given explicitly; the desk controller's number is
  // the exception.
  EXPECT_EQ(pm->SetProfileUnit(L"R16", true, 17), E_ACCESSDENIED);
  // An empty serial marks the slot as unattached instead of clearing it. RemoveRemote is what
  // leaves an empty string.
  EXPECT_EQ(pm->SetProfileUnit(L"", true, 4), S_OK);
  EXPECT_EQ(rm->serials[4], UnattachedText);
}

TEST_F(ProfileManagerTest, ARemoteMovedToAnotherSlotLeavesTheOldSlotUnattached) {
  // A ready profile unit comes first, because a remote is activated only while the profile unit is
  // ready.
  Unit(L"MAIN", L"Varro");
  pm->SetProfileUnit(L"MAIN", false, 0);
  Unit(L"X", L"Rinto");
  ASSERT_EQ(pm->SetProfileUnit(L"X", true, 1), S_OK);
  EXPECT_TRUE(rm->units[1].first);
  rm->calls.clear();
  observer.profileEvents.clear();
  // Giving a serial that already sits in slot 1 a new slot moves it, and the whole move is
  // reported with a single event.
  ASSERT_EQ(pm->SetProfileUnit(L"X", true, 3), S_OK);
  EXPECT_EQ(rm->serials[1], UnattachedText);
  EXPECT_EQ(rm->serials[3], L"X");
  EXPECT_TRUE(rm->Called("SetRemoteUnit(1,0)"));
  EXPECT_TRUE(rm->HasClient(1));  // the slot keeps its client with its keys
  EXPECT_TRUE(rm->units[3].first);
  EXPECT_EQ(observer.profileEvents, (std::vector<std::pair<unsigned, unsigned>>{{PC_UNITS, 0}}));
}

TEST_F(ProfileManagerTest, TheDeskControllerSlotStoresNoSerial) {
  Unit(L"MAIN", L"Selva");
  pm->SetProfileUnit(L"MAIN", false, 0);
  EXPECT_EQ(pm->SetProfileUnit(L"MAIN", true, kDeskController), S_OK);
  // The desk controller's number lies outside the serial slots, so its serial must not be written
  // to any of them.
  for (const std::wstring& s : rm->serials) EXPECT_TRUE(s.empty());
  EXPECT_TRUE(rm->units[kDeskController].first);
}

TEST_F(ProfileManagerTest, ARemoteWaitsForTheProfileUnitToBeReady) {
  // US_READY does not count as ready while US_NOT_RESPONDING is set with it.
  SDevInfo* main = Unit(L"MAIN", L"Varro", US_READY | US_NOT_RESPONDING);
  pm->SetProfileUnit(L"MAIN", false, 0);
  inv.Report(main, US_READY | US_NOT_RESPONDING);
  Unit(L"REM", L"Rinto");
  pm->SetMonitorActive(0, true, 0);
  rm->calls.clear();
  ASSERT_EQ(pm->SetProfileUnit(L"REM", true, 2), S_OK);
  EXPECT_TRUE(rm->Called("SetClient(2,1)"));  // a client without a unit
  EXPECT_EQ(rm->units.count(2), 0u);

  // The profile unit's report alone attaches the waiting remote; SetProfileUnit is not called for
  // it again.
  inv.Report(main, US_READY);
  ASSERT_EQ(rm->units.count(2), 1u);
  EXPECT_TRUE(rm->units[2].first);
  // REM was discovered second, so it is devices[1]. The slot must drive the remote's own unit, not
  // the profile unit.
  EXPECT_EQ(rm->units[2].second, UnitOf(inv.devices[1].get()));
}

TEST_F(ProfileManagerTest, RemoveRemoteClearsTheSlot) {
  // REM was not discovered, yet the slot stores its serial, so there is something to remove.
  pm->SetProfileUnit(L"REM", true, 5);
  EXPECT_EQ(pm->RemoveRemote(16), E_ACCESSDENIED);
  EXPECT_EQ(pm->RemoveRemote(6), S_OK);  // empty: nothing
  observer.profileEvents.clear();
  EXPECT_EQ(pm->RemoveRemote(5), S_OK);
  EXPECT_TRUE(rm->serials[5].empty());
  EXPECT_TRUE(rm->Called("SetClient(5,0)"));
  EXPECT_EQ(observer.profileEvents.size(), 1u);
}

// --- closing --------------------------------------------------------------------------------------

TEST_F(ProfileManagerTest, CloseProfileEmptiesTheProfileAndLeavesEuConFrozenUnlessAskedToThaw) {
  auto euCon = std::make_shared<FakeEuCon>();
  pm->SetEuConMaster(euCon);
  Unit(L"MAIN", L"Varro");
  pm->SetProfileUnit(L"MAIN", false, 0);
  pm->SetMonitorActive(0, true, 0);
  pm->SetProfileUnit(L"REM", true, 0);
  const int codes[] = {0x100};
  pm->AddFormat(1, L"custom", codes);
  pm->AddGroup(L"Out", GT_OUTPUT_SET, kStereo, 0, 0, 0, true);
  SElement e;
  e.kind = EK_CHANNEL;
  e.ref = 4;
  // The talkback group was added during construction, ahead of the output set, so it stays at
  // index 0. A null count pointer is accepted.
  const int talkback = pm->GetGroupList(nullptr)[0].id;
  pm->AddElement(static_cast<unsigned>(talkback), &e, true);
  modified.clear();
  mp->calls.clear();

  // The result tells whether the node was frozen before the call: false here, true on the second
  // close, and false again after the test thaws it by hand. Passing true thaws the node at the end
  // only if it was not frozen on entry.
  EXPECT_FALSE(pm->CloseProfile(false));
  EXPECT_TRUE(euCon->nodeFrozen);
  EXPECT_FALSE(pm->IsMonitorActive(0));
  EXPECT_TRUE(mp->Called("SetActive(0,1)"));
  int count = 0;
  SGroup* groups = pm->GetGroupList(&count);
  ASSERT_EQ(count, 1);
  // The talkback group keeps its id but loses the element added above, so the profile is emptied
  // without recreating this group.
  EXPECT_EQ(groups[0].id, talkback);
  EXPECT_EQ(groups[0].count, 0u);
  pm->GetFormatList(&count);
  // The custom format is gone and the 17 built-in ones remain.
  EXPECT_EQ(count, 17);
  EXPECT_TRUE(rm->serials[0].empty());
  EXPECT_TRUE(pm->GetProfileUnitName().empty());
  EXPECT_EQ(modified.back(), false);

  EXPECT_TRUE(pm->CloseProfile(true));  // it was frozen: stays frozen
  EXPECT_TRUE(euCon->nodeFrozen);
  euCon->nodeFrozen = false;
  EXPECT_FALSE(pm->CloseProfile(true));
  EXPECT_FALSE(euCon->nodeFrozen);
  EXPECT_EQ(euCon->calls.back(), "FreezeNode(0)");
}

// --- the inventory's reports ----------------------------------------------------------------------

TEST_F(ProfileManagerTest, FollowsTheProfileUnitAndARemoteAsTheyComeChangeAndGo) {
  auto euCon = std::make_shared<FakeEuCon>();
  pm->SetEuConMaster(euCon);
  SDevInfo* main = Unit(L"MAIN", L"Varro");
  SDevInfo* remote = Unit(L"REM", L"Rinto");
  pm->SetProfileUnit(L"MAIN", false, 0);
  pm->SetProfileUnit(L"REM", true, 0);
  pm->SetMonitorActive(0, true, 0);
  ASSERT_TRUE(rm->units[0].first);

  // The profile unit stops answering: EuCon's monitor freezes and the remote goes inactive.
  euCon->calls.clear();
  inv.Report(main, US_READY | US_NOT_RESPONDING);
  EXPECT_EQ(euCon->calls, std::vector<std::string>{"FreezeMonitor(1)"});
  EXPECT_FALSE(rm->units[0].first);

  // Ready again: everything is switched on again.
  euCon->calls.clear();
  inv.Report(main, US_READY);
  // The order matters here: the monitor is enabled before it is thawed. When the unit leaves, the
  // calls run the other way round, freezing before disabling.
  EXPECT_EQ(euCon->calls, (std::vector<std::string>{"EnableMonitor(1)", "FreezeMonitor(0)"}));
  EXPECT_TRUE(rm->units[0].first);

  // The remote restarts: its slot follows its own readiness.
  inv.Report(remote, US_BUSY);
  EXPECT_FALSE(rm->units[0].first);
  inv.Report(remote, US_READY);
  EXPECT_TRUE(rm->units[0].first);

  // The profile unit leaves the unit list.
  euCon->calls.clear();
  inv.Disconnect(main);
  EXPECT_EQ(euCon->calls, (std::vector<std::string>{"FreezeMonitor(1)", "EnableMonitor(0)"}));
  EXPECT_FALSE(rm->units[0].first);
  EXPECT_EQ(rm->units[0].second, UnitOf(remote));  // detached with its own unit

  // And comes back: once it is ready the monitor and the remote are on again.
  units.push_back(std::make_unique<FakeUnit>(L"MAIN", L"Varro"));
  // With just US_IDENTITY the unit is connected but not ready, so the remote stays inactive until
  // the US_READY report.
  inv.Connect(main, units.back().get(), US_IDENTITY);
  EXPECT_FALSE(rm->units[0].first);
  euCon->calls.clear();
  inv.Report(main, US_READY);
  EXPECT_EQ(euCon->calls, (std::vector<std::string>{"EnableMonitor(1)", "FreezeMonitor(0)"}));
  EXPECT_TRUE(rm->units[0].first);
  // The device now has a new FakeUnit, so the manager must return that one and not the pointer
  // from before the disconnect.
  EXPECT_EQ(pm->GetProfileUnit(nullptr), units.back().get());
}

TEST_F(ProfileManagerTest, ASampleRateChangeOfTheProfileUnitRescansItsEqResources) {
  SDevInfo* main = Unit(L"MAIN", L"Vesko");
  SDevInfo* other = Unit(L"OTHER", L"Vesko");
  pm->SetProfileUnit(L"MAIN", false, 0);
  // Set returns the row of the parameter, which is how the reports below name what changed.
  const u32 rate = UnitOf(main)->Set(0x80098, 0, 48000);
  const u32 gain = UnitOf(main)->Set(0x180010, 3, 0);
  UnitOf(other)->Set(0x80098, 0, 48000);
  mp->calls.clear();
  // Two reports that must be ignored: the right parameter from a unit that is not the profile
  // unit, then another parameter from the profile unit itself.
  inv.ReportParam(other, rate);
  inv.ReportParam(main, gain);
  EXPECT_TRUE(mp->calls.empty());
  inv.ReportParam(main, rate);
  // The EQ resources are scanned before the monitor is computed. The closing 7 matches the lock
  // owner that GetProfileUnit returns in the unit type test.
  EXPECT_EQ(mp->calls, (std::vector<std::string>{"ScanEqResources(1,0)", "ComputeMonitor(0,0,0,7)"}));

  // A null device is accepted and ignored, whereas a known device whose unit has been disconnected
  // is a bad argument.
  EXPECT_EQ(pm->OnUnitParChanged(nullptr, nullptr, 0, 0, 0, nullptr), KV_OK);  // a serial unit
  inv.Disconnect(main);
  EXPECT_EQ(pm->OnUnitParChanged(nullptr, main, 0, rate, 0, nullptr), KV_BAD_ARG);  // no unit
}

TEST_F(ProfileManagerTest, StateReportsOfUnknownDevicesChangeNothing) {
  EXPECT_EQ(pm->OnUnitStateChanged(L"NOBODY", USTATE_READY), S_OK);
  EXPECT_EQ(pm->OnUnitListChanged(0, nullptr), S_OK);
  EXPECT_TRUE(rm->calls.empty());
  // A manager can be built with no inventory and no callbacks, but state reports are then refused
  // instead of ignored.
  CProfileManager lone(nullptr, nullptr, nullptr);
  EXPECT_EQ(lone.OnUnitStateChanged(L"X", USTATE_READY), E_ACCESSDENIED);
}

}  // namespace
