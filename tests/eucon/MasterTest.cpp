// The EuCon library's master: version, answers before and after Init, failures and reuse.

#include "BridgeFixture.h"
#include "EuConMaster.h"
#include "eucon/EuConMasterImpl.h"

using namespace eucontest;

// Before Init there is no bridge to ask. FreezeNode then answers true for either argument, the
// same answer a frozen node gives, while the two monitor calls answer false. Exit reports success
// although it has nothing to take down.
TEST(EuConMaster, UninitialisedMasterFreezesNothingAndAnswersFalseOtherwise) {
  CEuConMasterImpl master(DefaultEuConParts());
  EXPECT_TRUE(master.FreezeNode(true));
  EXPECT_TRUE(master.FreezeNode(false));
  EXPECT_FALSE(master.FreezeMonitor(true));
  EXPECT_FALSE(master.EnableMonitor(true));
  EXPECT_TRUE(master.Exit());
  EXPECT_EQ(master.GetBridge(), nullptr);
}

class MasterTest : public BridgeTest {
 protected:
  // Several tests have already called Exit, so it must stand being called twice. It runs before
  // the base teardown because the bridge works on objects that the base fixture holds.
  void TearDown() override {
    master.Exit();
    BridgeTest::TearDown();
  }
  CEuConMasterImpl master{parts};
};

// The two arguments are withheld one at a time. Here Init leaves no bridge behind, unlike the
// later failures, where a bridge is built and held until Exit.
TEST_F(MasterTest, NullInventoryOrWindowFailsWithoutABridge) {
  EXPECT_FALSE(master.Init(nullptr, &profiles, window.GetHandle()));
  EXPECT_EQ(master.GetBridge(), nullptr);
  EXPECT_FALSE(master.Init(&invent, &profiles, nullptr));
  EXPECT_EQ(master.GetBridge(), nullptr);
  EXPECT_EQ(fake.LiveObjects(), 0);
  EXPECT_EQ(invent.RegisteredSinks() + invent.RegisteredCallbacks(), 0);
}

TEST_F(MasterTest, InitPublishesTheNodeAndExitTakesEverythingDown) {
  ASSERT_TRUE(master.Init(&invent, &profiles, window.GetHandle()));
  ASSERT_NE(master.GetBridge(), nullptr);
  EXPECT_NE(fake.RegisteredNode(), nullptr);
  EXPECT_EQ(invent.RegisteredSinks(), 1);
  // The bridge registers its sink without asking for a timer.
  EXPECT_FALSE(invent.sinkWantedTimer);
  EXPECT_EQ(invent.RegisteredCallbacks(), 1);
  EXPECT_TRUE(master.EnableMonitor(false));
  EXPECT_TRUE(master.Exit());
  EXPECT_EQ(master.GetBridge(), nullptr);
  EXPECT_EQ(fake.LiveObjects(), 0);
  EXPECT_EQ(fake.RegisteredNode(), nullptr);
  EXPECT_EQ(invent.RegisteredSinks() + invent.RegisteredCallbacks(), 0);
}

// The first bridge pointer is kept to show that the refused call neither replaces the bridge nor
// registers a second sink.
TEST_F(MasterTest, SecondInitKeepsTheBridgeAndAnswersFalse) {
  ASSERT_TRUE(master.Init(&invent, &profiles, window.GetHandle()));
  CEuConMain* first = master.GetBridge();
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  EXPECT_EQ(master.GetBridge(), first);
  EXPECT_EQ(invent.RegisteredSinks(), 1);
  master.Exit();
}

// Initialise status 3 counts as success, whereas 9 in the next test makes Init fail.
TEST_F(MasterTest, ManagerStatus3StillSucceeds) {
  fake.SetStatus("EuConManagerInitializeV21", 3);
  EXPECT_TRUE(master.Init(&invent, &profiles, window.GetHandle()));
  master.Exit();
}

TEST_F(MasterTest, OtherManagerStatusFailsAndExitStillDestroysTheManager) {
  fake.SetStatus("EuConManagerInitializeV21", 9);
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  ASSERT_NE(master.GetBridge(), nullptr);  // held until Exit
  EXPECT_EQ(master.GetBridge()->GetNode(), nullptr);
  EXPECT_EQ(invent.RegisteredSinks() + invent.RegisteredCallbacks(), 0);
  // The log is cleared first, so the single destroy line counted below can only come from Exit.
  fake.ClearLog();
  EXPECT_TRUE(master.Exit());
  EXPECT_EQ(fake.LinesStarting({"EuConManagerDestroy"}).size(), 1u);
  EXPECT_EQ(fake.LiveObjects(), 0);
}

// Exit is still needed after a failed Init: the objects made before the registration failed are
// released there.
TEST_F(MasterTest, AFailedRegistrationFailsInit) {
  fake.SetStatus("EuConRegisterNode", 21);
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  master.Exit();
  EXPECT_EQ(fake.LiveObjects(), 0);
}

// One refused registration does not take back the other, so a failed Init can leave a callback
// registered until Exit. The second half swaps the roles on the same master, which also shows that
// it can be initialised again.
TEST_F(MasterTest, AFullSinkOrCallbackTableFailsInitAndExitUndoesTheOther) {
  invent.refuseSinks = true;
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  EXPECT_EQ(invent.RegisteredCallbacks(), 1);
  master.Exit();
  EXPECT_EQ(invent.RegisteredCallbacks(), 0);
  invent.refuseSinks = false;
  invent.refuseCallbacks = true;
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  master.Exit();
  EXPECT_EQ(invent.RegisteredSinks(), 0);
}

// The answer is the state before the call, so a caller can put it back later. Two requests to
// freeze leave the property at 1, and therefore a single thaw brings it back to 0.
TEST_F(MasterTest, FreezeNodeReportsThePreviousStateAndChangesOnlyWhenNeeded) {
  ASSERT_TRUE(master.Init(&invent, &profiles, window.GetHandle()));
  const EuHandle node = NodeOf(*master.GetBridge());
  EXPECT_FALSE(master.FreezeNode(false));  // not frozen: nothing happens
  EXPECT_EQ(fake.PropOr(node, "freeze"), "0");
  EXPECT_FALSE(master.FreezeNode(true));
  EXPECT_EQ(fake.PropOr(node, "freeze"), "1");
  EXPECT_TRUE(master.FreezeNode(true));  // already frozen: not frozen twice
  EXPECT_EQ(fake.PropOr(node, "freeze"), "1");
  fake.ClearLog();
  EXPECT_TRUE(master.FreezeNode(false));
  EXPECT_EQ(fake.PropOr(node, "freeze"), "0");
  // Lifting the freeze makes exactly two such calls, and the refresh has to come first.
  const auto lines = fake.LinesStarting({"EuNodeRefresh", "EuNodeThaw"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("EuNodeRefresh", 0), 0u);
  master.Exit();
}

// While the node is frozen, the monitor request is answered with true and not remembered, so it
// has to be repeated after the node is thawed. On a thawed node the answer is false even if the
// monitor is already frozen: it does not report the monitor's previous state.
TEST_F(MasterTest, FreezeMonitorAnswersTrueOnAFrozenNodeAndKeepsItsFlag) {
  profiles.monitorActive = true;
  ASSERT_TRUE(master.Init(&invent, &profiles, window.GetHandle()));
  CEuConMain* bridge = master.GetBridge();
  ASSERT_TRUE(bridge->HasMonitor());
  master.FreezeNode(true);
  EXPECT_TRUE(master.FreezeMonitor(true));
  EXPECT_FALSE(bridge->IsMonitorFrozen());
  master.FreezeNode(false);
  EXPECT_FALSE(master.FreezeMonitor(true));
  EXPECT_TRUE(bridge->IsMonitorFrozen());
  EXPECT_EQ(fake.PropOr(parts.monitors.back()->Handle(), "freeze"), "1");
  EXPECT_FALSE(master.FreezeMonitor(true));  // same request: not frozen twice
  EXPECT_EQ(fake.PropOr(parts.monitors.back()->Handle(), "freeze"), "1");
  EXPECT_FALSE(master.FreezeMonitor(false));
  EXPECT_EQ(fake.PropOr(parts.monitors.back()->Handle(), "freeze"), "0");
  master.Exit();
}

TEST_F(MasterTest, WithoutTheClientLibraryInitFailsAndTheMasterIsReusable) {
  eusdk::UsePlaceForTests({folder.path + "/missing", "libEuCon2.so"});
  // Init gives only true or false, so a bridge is built directly to see the status code. The inner
  // block destroys it before the master builds its own.
  int status = 0;
  {
    CEuConMain bridge(&invent, &profiles, window.GetHandle(), &status, parts);
    EXPECT_EQ(status, EU_LIBRARY_MISSING);
  }
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  EXPECT_EQ(invent.RegisteredSinks() + invent.RegisteredCallbacks(), 0);
  EXPECT_TRUE(master.Exit());
  EXPECT_EQ(master.GetBridge(), nullptr);
  // The library is installed now: the same master initialises.
  UseBuild(KV_FAKE_EUCON_FULL);
  EXPECT_TRUE(master.Init(&invent, &profiles, window.GetHandle()));
  EXPECT_TRUE(master.Exit());
  EXPECT_EQ(fake.LiveObjects(), 0);
}

TEST_F(MasterTest, AMissingRegistrationEntryFailsInitWith47) {
  UseBuild(KV_FAKE_EUCON_LACKING);
  // As above, the direct bridge gives the code that Init reduces to false. A library that lacks an
  // entry has a different status from one that is absent.
  int status = 0;
  {
    CEuConMain bridge(&invent, &profiles, window.GetHandle(), &status, parts);
    EXPECT_EQ(status, EU_ENTRY_MISSING);
  }
  EXPECT_FALSE(master.Init(&invent, &profiles, window.GetHandle()));
  master.Exit();
  EXPECT_EQ(fake.LiveObjects(), 0);
}
