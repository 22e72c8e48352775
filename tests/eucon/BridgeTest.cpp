// The bridge core: construction and teardown order, unit tracking, numbering and the monitor parts.

#include "BridgeFixture.h"

#include <algorithm>

using namespace eucontest;

namespace {

// The calls of the stand-in that tell the order of the build or the teardown.
std::vector<std::string> Milestones(const FakeClient& fake) {
  // Each entry is a prefix of a log line. The two attribute prefixes run on into "node", so
  // attributes set on other kinds of objects stay out. EuNodeSyncNode and EuNodeRefresh are listed
  // although neither expected sequence below has them: the tests compare whole vectors, so a sync
  // or refresh during build or teardown fails them.
  return fake.LinesStarting({"EuConManager", "EuNodeCreate", "EuNodeFreeze", "EuNodeThaw", "EuNodeRefresh",
                             "EuNodeSyncNode", "EuNodeSetPersistenceID",
                             "EuCommonSetAttributeInt32String node", "EuCommonSetAttributeInt32Int32 node",
                             "EuTableManager", "EuNodeRegisterProcessor", "EuNodeUnregisterProcessor",
                             "EuConRegisterNode", "EuConUnregisterNode", "EuNodeDestroy",
                             "EuPrimitiveTableDestroy"});
}

// Matches a whole entry, not a prefix: "unit1 Renumber" would not find "unit1 Renumber 1".
bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(BridgeTest, ConstructionOrder) {
  FakeUnitParams unit;
  // The unit is in the inventory before Build, so the constructor itself has to find, bind and
  // number it; no list change is sent here.
  invent.Add(L"VR1", 8, &unit);
  parts.log.stripsByModel[L"Varro"] = 4;
  // Starts at a value other than 0, so that the check for 0 proves the constructor wrote it.
  int status = -1;
  auto bridge = Build(&status);
  EXPECT_EQ(status, 0);
  // Labels share one running number: tables 1 to 5, node 6, processor 7. The tables are thus made
  // before the node but added to the table manager only while it is frozen. All setup of the node
  // lies between freeze and thaw, and the registration comes last.
  const std::vector<std::string> expected = {
      "EuConManagerInitializeV21 2 32",
      "EuNodeCreate node6",
      "EuNodeFreeze node6",
      "EuCommonSetAttributeInt32Int32 node6 3",
      "EuNodeSetPersistenceID node6 Korvan",
      "EuCommonSetAttributeInt32String node6 Korvan",
      "EuCommonSetAttributeInt32String node6 Korvan",
      "EuTableManagerAddTable KvSwitch table1",
      "EuTableManagerAddTable KvGainTable table2",
      "EuTableManagerAddTable KvGainTableEmpty table3",
      "EuTableManagerAddTable KvMixGainTable table4",
      "EuTableManagerAddTable KvPanTable table5",
      "EuNodeRegisterProcessor node6 processor7",
      "EuNodeThaw node6",
      "EuConRegisterNode node6 ''",
  };
  EXPECT_EQ(Milestones(fake), expected);
  const EuHandle node = NodeOf(*bridge);
  // The log shows the value of an attribute but not its number, which makes the two "Korvan" lines
  // look alike. These properties tell them apart: attributes 1 and 5 hold the name, 95 holds the
  // 3.
  EXPECT_EQ(fake.PropOr(node, "attr95"), "3");
  EXPECT_EQ(fake.PropOr(node, "attr1"), "Korvan");
  EXPECT_EQ(fake.PropOr(node, "attr5"), "Korvan");
  EXPECT_EQ(fake.PropOr(node, "registered"), "1");
  EXPECT_EQ(fake.PropOr(node, "freeze"), "0");
  // The units were bound and numbered while the node was frozen, before the registration.
  EXPECT_EQ(parts.log.calls,
            (std::vector<std::string>{"system Create", "unit1 Create", "unit1 Bind", "unit1 Renumber 1"}));
  // The bridge enters itself twice, as a message sink that asks for no timer and as a callback for
  // unit changes. Teardown has to take back both.
  EXPECT_TRUE(invent.sinks[0] == bridge.get());
  EXPECT_FALSE(invent.sinkWantedTimer);
  EXPECT_TRUE(invent.callbacks[0] == bridge.get());
}

TEST_F(BridgeTest, TeardownOrderAndTheManagerIsAlwaysDestroyed) {
  FakeUnitParams unit;
  invent.Add(L"VR1", 8, &unit);
  // An active monitor in the profile makes the constructor build the monitor parts, so teardown
  // has three processors to unregister instead of one.
  profiles.monitorActive = true;
  auto bridge = Build();
  // The labels are taken while the bridge lives, since its handles cannot be asked for after the
  // reset.
  const std::string node = fake.Label(NodeOf(*bridge));
  const std::string monitor = fake.Label(parts.monitors.back()->Handle());
  fake.ClearLog();
  parts.log.calls.clear();
  bridge.reset();
  // Processors are unregistered and tables removed in the order they were added, but the tables
  // are destroyed in reverse, and only after the manager is gone. The node is frozen first and
  // never thawed: it goes from frozen to unregistered to destroyed.
  const std::vector<std::string> expected = {
      "EuNodeFreeze " + node,
      "EuNodeUnregisterProcessor " + node + " processor7",
      "EuNodeUnregisterProcessor " + node + " " + monitor,
      "EuNodeUnregisterProcessor " + node + " processor9",
      "EuTableManagerRemoveTable KvSwitch",
      "EuTableManagerRemoveTable KvGainTable",
      "EuTableManagerRemoveTable KvGainTableEmpty",
      "EuTableManagerRemoveTable KvMixGainTable",
      "EuTableManagerRemoveTable KvPanTable",
      "EuConUnregisterNode " + node,
      "EuNodeDestroy " + node,
      "EuConManagerDestroy",
      "EuPrimitiveTableDestroy table5",
      "EuPrimitiveTableDestroy table4",
      "EuPrimitiveTableDestroy table3",
      "EuPrimitiveTableDestroy table2",
      "EuPrimitiveTableDestroy table1",
  };
  EXPECT_EQ(Milestones(fake), expected);
  // Sink and callback went before the units' managers.
  EXPECT_EQ(invent.RegisteredSinks() + invent.RegisteredCallbacks(), 0);
  EXPECT_EQ(parts.log.calls, (std::vector<std::string>{"unit1 Delete", "mix Delete"}));
  EXPECT_EQ(unit.registered, 0);
  EXPECT_EQ(fake.LiveObjects(), 0);
}

TEST_F(BridgeTest, AnEmptyListStillMakesTheRecordsSoLaterUnitsArePublished) {
  FakeUnitParams unit;
  auto bridge = Build();
  // An empty set of records differs from none at all. With none, the callbacks are refused and a
  // unit arriving later could not be taken in.
  ASSERT_TRUE(bridge->HasRecords());
  EXPECT_TRUE(bridge->GetRecords().empty());
  parts.log.stripsByModel[L"Varro"] = 8;
  invent.Add(L"VR1", 8, &unit);
  invent.ListChanged();
  ASSERT_EQ(bridge->GetRecords().size(), 1u);
  EXPECT_EQ(parts.log.calls.back(), "unit1 Renumber 1");
  EXPECT_TRUE(Contains(parts.log.calls, "unit1 Bind"));
}

TEST_F(BridgeTest, CallbacksBeforeTheRecordsExistAreRefused) {
  // A status other than 0 from the first library call stops the construction before the records
  // are made.
  fake.SetStatus("EuConManagerInitializeV21", 7);
  auto bridge = Build();
  SUnitEntry entry{L"VR1", 8, nullptr};
  EXPECT_EQ(bridge->OnUnitListChanged(1, &entry), E_ACCESSDENIED);
  // A null list is reported as such even without records, so the pointer is checked before the
  // access.
  EXPECT_EQ(bridge->OnUnitListChanged(1, nullptr), E_POINTER);
  EXPECT_EQ(bridge->OnUnitStateChanged(L"VR1", 8), E_ACCESSDENIED);
}

TEST_F(BridgeTest, NumberingRunsAcrossUnitsAndFollowsRemoval) {
  FakeUnitParams eight(L"Varro"), two(L"Mesko");
  parts.log.stripsByModel[L"Varro"] = 8;
  parts.log.stripsByModel[L"Mesko"] = 2;
  invent.Add(L"A", 8, &eight);
  invent.Add(L"B", 8, &two);
  auto bridge = Build();
  const u64 first = bridge->GetRecords()[0].managerId;
  const u64 second = bridge->GetRecords()[1].managerId;
  // A takes strips 1 to 8, so B starts at 1 + 8 = 9. Once A is gone, B starts at 1 again.
  EXPECT_EQ(parts.log.numbers[first], 1u);
  EXPECT_EQ(parts.log.numbers[second], 9u);
  invent.units.erase(invent.units.begin());
  invent.ListChanged();
  ASSERT_EQ(bridge->GetRecords().size(), 1u);
  EXPECT_EQ(bridge->GetRecords()[0].managerId, second);  // the staying unit keeps its manager
  EXPECT_EQ(parts.log.numbers[second], 1u);
  EXPECT_EQ(parts.log.liveManagers, 1);
  EXPECT_EQ(eight.registered, 0);  // the leaving unit's manager let go of its parameter set
}

TEST_F(BridgeTest, TheFirstOfTwoSameNamedRecordsTakesTheState) {
  FakeUnitParams a, b;
  invent.Add(L"X", 4, &a);
  invent.Add(L"X", 4, &b);
  auto bridge = Build();
  parts.log.calls.clear();
  EXPECT_EQ(bridge->OnUnitStateChanged(L"X", 8), S_OK);
  // The search by name stops at the first match: record 0 goes from 4 to 8, while record 1 keeps
  // its 4.
  EXPECT_EQ(bridge->GetRecords()[0].state, 8);
  EXPECT_EQ(bridge->GetRecords()[1].state, 4);
  EXPECT_EQ(parts.log.calls[0], "unit1 Bind");
  // A name that no record has is not an error.
  EXPECT_EQ(bridge->OnUnitStateChanged(L"nobody", 8), S_OK);
}

struct EligibilityCase {
  const char* name;
  const wchar_t* model;
  bool hasModel;
  int state;
  bool bound;           // at construction
  bool boundWhenReady;  // when the unit becomes ready later
};

class EligibilityTest : public BridgeTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(EligibilityTest, DecidesWhetherTheUnitIsBound) {
  const EligibilityCase& c = GetParam();
  FakeUnitParams unit(c.model, c.hasModel);
  invent.Add(L"U", c.state, &unit);
  auto bridge = Build();
  EXPECT_EQ(Contains(parts.log.calls, "unit1 Bind"), c.bound);
  // Becoming ready later binds only eligible units too.
  invent.StateChanged(L"U", 6);
  // Going through 6 makes the step to 8 a real change even for a unit that began at 8. The log is
  // cleared after it, so a bind made at construction cannot count here.
  parts.log.calls.clear();
  invent.StateChanged(L"U", 8);
  EXPECT_EQ(Contains(parts.log.calls, "unit1 Bind"), c.boundWhenReady);
}

// Refusal goes by the exact model name, whatever the state: "Ralda" and "Raldyn" stay unbound,
// "ralda" is bound. A unit without a model row matches no refused name and is bound like others.
INSTANTIATE_TEST_SUITE_P(Bridge, EligibilityTest,
                         ::testing::Values(EligibilityCase{"ReadyConverter", L"Varro", true, 8, true, true},
                                           EligibilityCase{"NotReady", L"Varro", true, 4, false, true},
                                           EligibilityCase{"Ralda", L"Ralda", true, 8, false, false},
                                           EligibilityCase{"Raldyn", L"Raldyn", true, 8, false, false},
                                           EligibilityCase{"CaseCounts", L"ralda", true, 8, true, true},
                                           EligibilityCase{"NoModelRow", L"", false, 8, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, RemotesAreNeverBoundInAnyState) {
  FakeUnitParams remote(L"Raldyn");
  invent.Add(L"R", 4, &remote);
  auto bridge = Build();
  // Covers the path through state changes; the list change below covers a remote that arrives
  // already at 8.
  for (int state : {8, 6, 8}) invent.StateChanged(L"R", state);
  invent.units.push_back({L"R2", 8, &remote});
  invent.ListChanged();
  EXPECT_FALSE(Contains(parts.log.calls, "unit1 Bind"));
  EXPECT_FALSE(Contains(parts.log.calls, "unit2 Bind"));
}

TEST_F(BridgeTest, AUnitLeavingReadyFreezesItsStripsAndReturningThawsThem) {
  FakeUnitParams unit;
  invent.Add(L"U", 8, &unit);
  auto bridge = Build();
  parts.log.calls.clear();
  invent.StateChanged(L"U", 6);
  invent.StateChanged(L"U", 8);
  // Leaving 8 only freezes the strips, with no unbinding or new numbers. On return the unit is
  // bound before its strips are thawed, and numbered last.
  EXPECT_EQ(parts.log.calls, (std::vector<std::string>{"unit1 FreezeStrips 1", "unit1 Bind",
                                                       "unit1 FreezeStrips 0", "unit1 Renumber 1"}));
}

TEST_F(BridgeTest, ArrivalsAreFrozenUntilReadyAndSameNameWithOtherParamsIsANewUnit) {
  FakeUnitParams first, second;
  invent.Add(L"U", 8, &first);
  auto bridge = Build();
  parts.log.calls.clear();
  // A unit is known by name and parameter set together. The new U shares only the name with the
  // old one and V only the parameters, so neither inherits unit1: it is deleted, and managers 2
  // and 3 are made.
  invent.units = {{L"U", 8, &second}, {L"V", 4, &first}};
  invent.ListChanged();
  EXPECT_TRUE(Contains(parts.log.calls, "unit1 Delete"));
  EXPECT_TRUE(Contains(parts.log.calls, "unit2 Bind"));
  EXPECT_TRUE(Contains(parts.log.calls, "unit2 FreezeStrips 0"));
  EXPECT_TRUE(Contains(parts.log.calls, "unit3 FreezeStrips 1"));
  EXPECT_FALSE(Contains(parts.log.calls, "unit3 Bind"));
  EXPECT_EQ(parts.log.liveManagers, 2);
}

TEST_F(BridgeTest, UnitChangesFreezeTheMonitorProcessorAgain) {
  FakeUnitParams unit;
  invent.Add(L"U", 8, &unit);
  profiles.monitorActive = true;
  auto bridge = Build();
  ASSERT_TRUE(bridge->HasMonitor());
  const EuHandle monitor = parts.monitors.back()->Handle();
  EXPECT_FALSE(bridge->FreezeMonitor(true));
  EXPECT_EQ(fake.PropOr(monitor, "freeze"), "1");
  invent.StateChanged(L"U", 6);
  // The property is a depth, not a flag. The explicit freeze makes it 1, the state change 2, and a
  // list change with the same units 3.
  EXPECT_EQ(fake.PropOr(monitor, "freeze"), "2");
  invent.ListChanged();
  EXPECT_EQ(fake.PropOr(monitor, "freeze"), "3");
  // Not frozen: unit changes leave it alone.
  bridge->FreezeMonitor(false);
  // The depth left after the thaw is read rather than expected to be 0; what matters is that the
  // next unit change does not add to it.
  const std::string depth = fake.PropOr(monitor, "freeze");
  invent.StateChanged(L"U", 8);
  EXPECT_EQ(fake.PropOr(monitor, "freeze"), depth);
}

TEST_F(BridgeTest, EnableMonitorCreatesRegistersAndRemovesInsideAFreeze) {
  auto bridge = Build();
  const EuHandle node = NodeOf(*bridge);
  fake.ClearLog();
  EXPECT_TRUE(bridge->EnableMonitor(true));
  EXPECT_TRUE(bridge->HasMonitor());
  EXPECT_EQ(parts.log.calls.back(), "mix Attach");
  EXPECT_TRUE(bridge->EnableMonitor(true));  // again: only attached again
  EXPECT_EQ(parts.monitors.size(), 1u);
  EXPECT_EQ(std::count(parts.log.calls.begin(), parts.log.calls.end(), "mix Attach"), 2);
  // These lines come from both enabling calls. The first six or more begin with one freeze, two
  // registrations and the sync, so both processors are in place before the node is synced.
  const auto lines = fake.LinesStarting(
      {"EuNodeFreeze", "EuNodeRegisterProcessor", "EuNodeSyncNode", "EuNodeRefresh", "EuNodeThaw"});
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("EuNodeFreeze", 0), 0u);
  EXPECT_EQ(lines[1].rfind("EuNodeRegisterProcessor", 0), 0u);
  EXPECT_EQ(lines[2].rfind("EuNodeRegisterProcessor", 0), 0u);
  EXPECT_EQ(lines[3].rfind("EuNodeSyncNode", 0), 0u);
  const std::string registered = fake.PropOr(node, "processors");
  EXPECT_EQ(
      registered.rfind("processor7," + std::string(fake.Label(parts.monitors.back()->Handle())) + ",", 0),
      0u);
  // Each name in the list ends with a comma, so three commas mean three processors: the bridge's
  // own, the monitor and one more registered with it. Disabling takes out the last two.
  EXPECT_EQ(std::count(registered.begin(), registered.end(), ','), 3);
  EXPECT_TRUE(bridge->EnableMonitor(false));
  EXPECT_FALSE(bridge->HasMonitor());
  EXPECT_EQ(fake.PropOr(node, "processors"), "processor7,");
  EXPECT_EQ(fake.PropOr(node, "freeze"), "0");
  // Inside a freeze of the caller nothing is refreshed or thawed.
  bridge->Freeze(true);
  fake.ClearLog();
  bridge->EnableMonitor(true);
  EXPECT_TRUE(fake.LinesStarting({"EuNodeThaw", "EuNodeRefresh", "EuNodeSyncNode"}).empty());
  // Still 1 with no thaw logged: EnableMonitor added no level of its own, and the caller has to
  // end the freeze it began.
  EXPECT_EQ(fake.PropOr(node, "freeze"), "1");
}
