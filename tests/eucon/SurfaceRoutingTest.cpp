// Surface records from the client library's threads to the UI thread: routed to their consumer and
// freed exactly once on every road (the leak checker watches).

#include "BridgeFixture.h"

using namespace eucontest;

namespace {

class SurfaceRoutingTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    invent.Add(L"A", 8, &unitA);
    invent.Add(L"B", 8, &unitB);
    profiles.monitorActive = true;
    bridge = Build();
  }
  void TearDown() override {
    if (fake.WaitIdle) fake.WaitIdle();
    bridge.reset();
    BridgeTest::TearDown();
  }
  void Post(u64 owner, int kind, int index = 0, int controlId = 3) {
    auto c = std::make_unique<SSurfaceChange>();
    c->owner = owner;
    c->kind = kind;
    c->index = index;
    c->event = EU_EVENT_VALUE_CHANGED;
    c->controlId = controlId;
    ASSERT_TRUE(bridge->PostSurfaceChange(std::move(c)));
  }
  u64 IdOf(size_t record) const { return bridge->GetRecords()[record].managerId; }

  FakeUnitParams unitA, unitB, newcomer;
  std::unique_ptr<CEuConMain> bridge;
};

}  // namespace

TEST_F(SurfaceRoutingTest, RecordsReachTheirConsumer) {
  Post(IdOf(1), EU_KIND_INPUT_STRIP, 5);
  Post(0, EU_KIND_MONITOR);
  Post(0, EU_KIND_MIX, 528);
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 3u);
  loop.RunPending();
  EXPECT_EQ(parts.log.consumers,
            (std::vector<std::string>{"unit" + std::to_string(IdOf(1)), "monitor", "mix"}));
  EXPECT_EQ(parts.log.consumed[0].index, 5);
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
}

TEST_F(SurfaceRoutingTest, APrimitiveCallbackOnTheClientThreadArrivesOnTheUiThread) {
  const EuHandle monitor = parts.monitors.back()->Handle();
  ASSERT_EQ(fake.InjectPrimitive(monitor, 43, 2, 27, 105, 1, nullptr, 640, 1), 0);
  loop.RunPending();
  ASSERT_EQ(parts.log.consumed.size(), 1u);
  const SSurfaceChange& c = parts.log.consumed[0];
  EXPECT_EQ(c.kind, EU_KIND_MONITOR);
  EXPECT_EQ(c.event, 43);
  EXPECT_EQ(c.arg2, 2);
  EXPECT_EQ(c.controlId, 27);
  EXPECT_EQ(c.memberId, 105);
  EXPECT_EQ(c.primitiveIndex, 1);
  EXPECT_EQ(c.valueIndex, 640);
}

TEST_F(SurfaceRoutingTest, ARecordWhoseOwnerLeftIsFreedWithoutEffect) {
  const u64 leaving = IdOf(0);
  Post(leaving, EU_KIND_INPUT_STRIP);
  invent.units.erase(invent.units.begin());
  invent.ListChanged();
  // A new unit arrives; its manager never takes the old one's records.
  invent.Add(L"C", 8, &newcomer);
  invent.ListChanged();
  loop.RunPending();
  EXPECT_TRUE(parts.log.consumed.empty());
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
}

TEST_F(SurfaceRoutingTest, UnknownOwnersAndMissingProcessorsFreeTheRecord) {
  Post(9999, EU_KIND_INPUT_STRIP);
  bridge->EnableMonitor(false);
  Post(0, EU_KIND_MONITOR);
  Post(0, EU_KIND_MIX);
  loop.RunPending();
  EXPECT_TRUE(parts.log.consumed.empty());
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
}

TEST_F(SurfaceRoutingTest, WordsThatNameNoRecordAreIgnored) {
  SSurfaceChange onTheStack;
  EXPECT_EQ(bridge->OnMessage(WM_SINK_EVENT, reinterpret_cast<WPARAM>(&onTheStack), 0), 0);
  EXPECT_EQ(bridge->OnMessage(WM_SINK_EVENT, 0, 0), 0);
  EXPECT_EQ(bridge->OnMessage(WM_SINK_OVERFLOW, 1, 0), 0);
  EXPECT_TRUE(parts.log.consumed.empty());
}

// The sink is unregistered while records are in flight: the window drops the messages, and the
// records are freed with the bridge.
TEST_F(SurfaceRoutingTest, RecordsInFlightWhenTheSinkGoesAreFreedOnce) {
  Post(IdOf(0), EU_KIND_INPUT_STRIP);
  Post(0, EU_KIND_MIX);
  for (IKvMessages*& sink : invent.sinks) sink = nullptr;
  loop.RunPending();
  EXPECT_EQ(window.dropped, 2);
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 2u);
  bridge.reset();  // frees them; the leak checker would report a record lost
  EXPECT_TRUE(parts.log.consumed.empty());
}

TEST_F(SurfaceRoutingTest, ARecordPostedAfterTheWindowIsGoneIsFreedAtOnce) {
  CManualLoop* l = &loop;
  (void)l;
  auto lonely = std::make_unique<SinkWindow>(invent);
  int status = 0;
  auto other = std::make_unique<CEuConMain>(&invent, &profiles, lonely->GetHandle(), &status, parts);
  lonely.reset();
  auto c = std::make_unique<SSurfaceChange>();
  c->kind = EU_KIND_MIX;
  EXPECT_FALSE(other->PostSurfaceChange(std::move(c)));
  EXPECT_EQ(other->PendingSurfaceChanges(), 0u);
}

// The monitor processor goes while the client library's thread is still calling its primitive
// hook: the library waits for a running hook, and records that arrive after it is gone are freed
// without a consumer (the sanitizers watch both).
TEST_F(SurfaceRoutingTest, AProcessorGoesWhileItsHookRuns) {
  const EuHandle monitor = parts.monitors.back()->Handle();
  for (int i = 0; i < 200; ++i)
    fake.InjectPrimitive(monitor, 43, 0, 1, 0, 0, nullptr, static_cast<u16>(i), 0);
  bridge->EnableMonitor(false);
  fake.WaitIdle();
  loop.RunPending();
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
  EXPECT_LE(parts.log.consumed.size(), 200u);
}
