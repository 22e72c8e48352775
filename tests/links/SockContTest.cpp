// The network unit's link on the manual loop, inside a real inventory: the echo-gated connect,
// the command stream into the model, meters, status flags, parameter reports and the one-second
// tick with its echo-gated reconnect. The unit's end of the TCP connection is played by the test.
#include "app/inventory/SockCont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DevInfo.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/OskelSocket.h"
#include "links/LinkTestSupport.h"
#include "platform/loop/ManualLoop.h"

namespace {

using links_test::FakeLinkEnv;
using links_test::StandInUnit;

// The failure bit with 1 below it: the result of a connect whose echo never came.
constexpr tKvResult kNoEcho = static_cast<tKvResult>(0x80000001u);

// A Thunderbolt device as the link uses it.
class FakeThunderbolt final : public IThunderboltLink {
 public:
  // The callbacks are kept where the test can reach them, so it can play the device by calling
  // them and can see whether the link has cleared them.
  void SetStreamCallback(TThunderboltCallbackPtr cb) override { stream = std::move(cb); }
  void SetMeterCallback(TThunderboltCallbackPtr cb) override { meter = std::move(cb); }
  const TThunderboltCallbackPtr& GetStreamCallback() const override { return stream; }
  const TThunderboltCallbackPtr& GetMeterCallback() const override { return meter; }
  bool OpenChannel() override {
    ++channelOpens;
    return channelOpens > 1;  // the first open fails: the link does not care
  }
  bool CloseChannel() override {
    ++channelCloses;
    return true;
  }
  // Takes every byte at once; the record shows exactly what the link sent.
  unsigned Send(const char* data, unsigned length) override {
    sent.append(data, length);
    return length;
  }
  TThunderboltCallbackPtr stream;
  TThunderboltCallbackPtr meter;
  int channelOpens = 0;
  int channelCloses = 0;
  std::string sent;
};

class LinkTest : public ::testing::Test {
 protected:
  class Factory : public CLinkFactory {
   public:
    explicit Factory(LinkTest* test) : m_test(test) {}
    // The fixture notes the model so that tests can report through it. It never deletes it, so the
    // pointer must not be used once the unit has been removed.
    CUnitMaster* CreateUnitModel(bool, const std::wstring&) override {
      m_test->unit = new StandInUnit();
      return m_test->unit;
    }
    // The link under test is the real class; only its environment is the fake one.
    CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
      return new CSockCont(std::move(setupModified), m_test->env.Make());
    }
    // No listener is made, so discovery replies reach the inventory only when a test passes them
    // in through Discover().
    std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
      return nullptr;
    }
    // Success with an empty list, so no serial port of the machine running the test can get into
    // the inventory.
    bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
      ports.clear();
      return true;
    }
    int BroadcastFromAdapters(const std::string&, bool) override { return 0; }
    void BroadcastThunderbolt(const std::string&) override {}
    bool IsThunderboltDevice(const std::wstring&) override { return false; }
    void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)>) override {}

   private:
    LinkTest* m_test;
  };

  void SetUp() override {
    // Only calls with true are counted; a call that clears the mark leaves the number alone.
    inventory = std::make_unique<CInventoryMaster>([] {}, [this](bool m) { modified += m ? 1 : 0; },
                                                   std::make_unique<Factory>(this));
    // Reads the status flags at the moment the environment asks, which lets a test check what was
    // already set when the connect began. The value 0xDEAD stands for "no record yet" and so
    // differs from a record whose flags are 0.
    env.flagsNow = [this] {
      SDevInfo* d = Device();
      return d && d->sockCont && d->sockCont->unitRecord ? d->sockCont->unitRecord->statusFlags : 0xDEADu;
    };
  }

  // The reply is a local object, so the pointer handed back is the inventory's own device, looked
  // up again by serial number.
  SDevInfo* Discover(int appMode) {
    SDevInfo reply;
    reply.ip = L"198.51.100.10";
    reply.appMode = appMode;
    reply.unitId = 3;
    reply.name = L"Booth";
    reply.typeName = L"Varro";
    reply.serial = L"VR0001";
    EXPECT_EQ(inventory->OnUnitDiscovered(&reply), 0);
    return Device();
  }
  // Looks the device up on each call instead of keeping a pointer, and gives null while there is
  // no inventory, as flagsNow may ask at any time.
  SDevInfo* Device() { return inventory ? inventory->FindDevice(L"VR0001") : nullptr; }
  CSockCont* Link() { return Device() ? Device()->sockCont : nullptr; }
  // Mode 1 is a unit in its application firmware, mode 0 one in recovery.
  tKvResult Add(int appMode = 1) { return inventory->AddUnit(nullptr, Discover(appMode)); }
  // Connects a unit in application firmware and clears what the connect recorded.
  void Connected() {
    ASSERT_EQ(Add(), 0);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(Link()->linkKind, CSockCont::LINK_TCP);
  }

  // Members are destroyed from the last to the first, so the inventory and its links go while the
  // environment and the loop they use still exist. Keep the loop at the top.
  CManualLoop loop;
  FakeLinkEnv env;
  StandInUnit* unit = nullptr;
  int modified = 0;
  std::unique_ptr<CInventoryMaster> inventory;
};

// ---- connect ----

TEST_F(LinkTest, AUnitThatNeverAnswersTheEchoIsNotConnected) {
  // With 0 the fake check never answers, whatever the number of polls.
  env.echoAnswerOnPoll = 0;
  EXPECT_EQ(Add(), kNoEcho);
  ASSERT_EQ(env.checks.size(), 1u);
  EXPECT_EQ(env.echoChecks[0], (std::pair<std::string, unsigned>{"198.51.100.10", 10002}));
  // One look at once, then a wait on the check for the rest of the echo's time.
  EXPECT_EQ(env.checks[0]->polls, 1);
  // The wait is a single one of 1050, not a row of short ones.
  EXPECT_EQ(env.checks[0]->waits, std::vector<unsigned>{1050});
  EXPECT_TRUE(env.connects.empty());
  EXPECT_FALSE(Device()->connected);
  ASSERT_NE(Link(), nullptr);  // the link stays with the device for a later attempt
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_NONE);
  EXPECT_EQ(Link()->unitRecord, nullptr);
}

// An answer on the third poll misses the immediate look, so this connect has to go through the
// wait. The echo is asked on port 10002 and the commands then go to port 10003; one check serves
// the whole attempt.
TEST_F(LinkTest, AnEchoThatComesLaterIsWaitedForOnTheCheckThenTheCommandPortIsConnected) {
  env.echoAnswerOnPoll = 3;
  ASSERT_EQ(Add(), 0);
  ASSERT_EQ(env.checks.size(), 1u);
  EXPECT_EQ(env.checks[0]->waits, std::vector<unsigned>{1050});
  ASSERT_EQ(env.connects.size(), 1u);
  EXPECT_EQ(env.connects[0].address, "198.51.100.10");
  EXPECT_EQ(env.connects[0].port, 10003);
  EXPECT_TRUE(Device()->connected);
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_TCP);
  // The meter path: a listener, announced with the connection's local address.
  EXPECT_EQ(env.listenersAlive, 1);
  ASSERT_EQ(unit->meterTargets.size(), 1u);
  EXPECT_EQ(unit->meterTargets[0], (std::pair<std::wstring, int>{L"127.0.0.1", 40001}));
  // The model's lines go out on the connection.
  EXPECT_EQ(unit->SendLine("?gdevid\r"), 0);
  EXPECT_EQ(env.PeerRead(), "?gdevid\r");
}

// Flag 0x400 must already be set when the TCP connect starts, not after it, which is why the flags
// are taken at that moment. The single false in the resync list is the short handshake.
TEST_F(LinkTest, RecoveryFirmwareConnectsToPort23WithoutEchoOrMeters) {
  ASSERT_EQ(Add(0), 0);
  EXPECT_TRUE(env.echoChecks.empty());
  ASSERT_EQ(env.connects.size(), 1u);
  EXPECT_EQ(env.connects[0].port, 23);
  EXPECT_EQ(env.connects[0].flagsAtConnect, 0x400u);
  EXPECT_EQ(env.listenersMade, 0);
  EXPECT_TRUE(unit->meterTargets.empty());
  EXPECT_EQ(unit->resyncs, (std::vector<bool>{false}));
}

// The errno value is added to 0x80000000, so the caller can tell the cause. On Linux ECONNREFUSED
// is 111, which gives 0x8000006F.
TEST_F(LinkTest, AFailedTcpConnectGivesTheErrorAboveTheFailureBit) {
  env.connectError = ECONNREFUSED;
  EXPECT_EQ(Add(), static_cast<tKvResult>(0x80000000u + ECONNREFUSED));
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_NONE);
  EXPECT_FALSE(Device()->connected);
}

// Meters are an extra: when their listener fails, the connect still returns 0 and the model is
// simply never given a meter target.
TEST_F(LinkTest, WithoutAMeterListenerTheConnectionStillStands) {
  env.meterListenerFails = true;
  ASSERT_EQ(Add(), 0);
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_TCP);
  EXPECT_TRUE(unit->meterTargets.empty());
}

TEST_F(LinkTest, AThunderboltUnitUsesTheDevicesStreamAndMeters) {
  auto tb = std::make_shared<FakeThunderbolt>();
  env.thunderbolt = tb;
  // The echo is set to never answer, so the successful connect proves that this path does not ask
  // for one.
  env.echoAnswerOnPoll = 0;
  ASSERT_EQ(Add(), 0);
  EXPECT_TRUE(env.echoChecks.empty());
  EXPECT_TRUE(env.connects.empty());
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_THUNDERBOLT);
  EXPECT_EQ(tb->channelOpens, 1);
  // There is no TCP socket to take a local address from, so the model gets the loopback address
  // with the port 48879 instead.
  EXPECT_EQ(Link()->GetSocket()->GetLocalAddress(), L"");
  ASSERT_EQ(unit->meterTargets.size(), 1u);
  EXPECT_EQ(unit->meterTargets[0], (std::pair<std::wstring, int>{L"127.0.0.1", 48879}));

  // Both callbacks act as soon as they are called; no loop run stands between the device and the
  // model here.
  ASSERT_TRUE(tb->stream && tb->meter);
  (*tb->stream)(std::vector<char>{'!', 'o', 'k', '\r'});
  EXPECT_EQ(unit->lines, (std::vector<std::string>{"!ok\r"}));
  (*tb->meter)(std::vector<char>{1, 2, 3});
  ASSERT_EQ(unit->meters.size(), 1u);
  EXPECT_EQ(unit->SendLine("?x\r"), 0);
  EXPECT_EQ(tb->sent, "?x\r");

  // Neither callback outlives the link.
  inventory->RemoveUnit(nullptr, Device());
  EXPECT_EQ(tb->stream, nullptr);
  EXPECT_EQ(tb->meter, nullptr);
  EXPECT_EQ(tb->channelCloses, 1);
}

// ---- the command stream ----

TEST_F(LinkTest, TwoLinesAndAHalfInOneReadLeaveTheHalfForTheNextRead) {
  Connected();
  // Drops whatever the connect itself delivered, so that the indexes below start at this read.
  unit->receives.clear();
  env.PeerWrite("!aa\r!bb\r!c");
  loop.RunPending();
  ASSERT_EQ(unit->receives.size(), 3u);
  // The link offers the model the whole buffer again and again and removes what was consumed: 10
  // bytes less 4 leave 6, less 4 leave 2. A result of 0 ends the round, as the model needs more
  // bytes, and the two left over wait in the buffer.
  EXPECT_EQ(unit->receives[0].length, 10);
  EXPECT_EQ(unit->receives[0].consumed, 4);
  EXPECT_EQ(unit->receives[1].length, 6);
  EXPECT_EQ(unit->receives[1].consumed, 4);
  EXPECT_EQ(unit->receives[2].length, 2);
  EXPECT_EQ(unit->receives[2].consumed, 0);
  EXPECT_EQ(Link()->receiveBuffer, (std::vector<char>{'!', 'c'}));
  env.PeerWrite("c\r");
  loop.RunPending();
  EXPECT_EQ(unit->lines, (std::vector<std::string>{"!aa\r", "!bb\r", "!cc\r"}));
  EXPECT_TRUE(Link()->receiveBuffer.empty());
}

// Reopening must throw away the rest of the old stream. If "!half" stayed, the first line of the
// new connection would arrive as "!half!new\r".
TEST_F(LinkTest, ANewConnectionStartsWithAnEmptyBuffer) {
  Connected();
  env.PeerWrite("!half");
  loop.RunPending();
  ASSERT_FALSE(Link()->receiveBuffer.empty());
  ASSERT_EQ(Link()->OpenSocket(), 0);
  EXPECT_TRUE(Link()->receiveBuffer.empty());
  env.PeerWrite("!new\r");
  loop.RunPending();
  EXPECT_EQ(unit->lines, (std::vector<std::string>{"!new\r"}));
}

// A datagram goes to the model marked as a meter and apart from the command buffer, so it cannot
// break up a half-received line.
TEST_F(LinkTest, MeterDatagramsGoToTheModelAsMeters) {
  Connected();
  ASSERT_NE(env.lastListener, nullptr);
  env.lastListener->callback({'m', 'e', 't'}, "198.51.100.10");
  ASSERT_EQ(unit->meters.size(), 1u);
  EXPECT_EQ(unit->meters[0], (std::vector<char>{'m', 'e', 't'}));
  EXPECT_TRUE(unit->receives.back().isMeter);
}

TEST_F(LinkTest, ThePeersCloseDisconnectsAndKeepsTheLinkKind) {
  Connected();
  ::shutdown(env.Peer(), SHUT_WR);
  loop.RunPending();
  // A close by the peer also takes down the meter listener. The link kind stays at TCP, so the
  // kind alone does not tell whether the connection is open; ask the socket for that.
  EXPECT_EQ(env.listenersAlive, 0);
  EXPECT_FALSE(Link()->GetSocket()->IsTcpOpen());
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_TCP);
  EXPECT_EQ(Link()->Send(const_cast<char*>("x"), 1), E_FAIL);
}

// ---- status ----

TEST_F(LinkTest, NotRespondingTwiceClosesTheConnectionOnce) {
  Connected();
  // Starting from 0x7 makes 0x10000 a real change. The close hangs on the change of the flags, not
  // on their value, as the repeated report further down shows.
  unit->ReportStatus(0x7);
  unit->ReportStatus(0x10000);
  loop.RunPending();
  EXPECT_TRUE(env.PeerSeesClose());
  // Reopened by hand: the same flags again are no change and leave the new connection alone.
  ASSERT_EQ(Link()->OpenSocket(), 0);
  unit->ReportStatus(0x10000);
  EXPECT_FALSE(env.PeerSeesClose());
  EXPECT_TRUE(Link()->GetSocket()->IsTcpOpen());
  EXPECT_EQ(Link()->unitRecord->statusFlags, 0x10000u);
}

TEST_F(LinkTest, BusyWhileReadyClosesTheConnection) {
  Connected();
  unit->ReportStatus(0x7);
  EXPECT_TRUE(Link()->GetSocket()->IsTcpOpen());
  // 0x1007 is 0x7 with the bit 0x1000 added. The connection is closed within the report itself,
  // before any loop run.
  unit->ReportStatus(0x1007);
  EXPECT_FALSE(Link()->GetSocket()->IsTcpOpen());
  EXPECT_TRUE(env.PeerSeesClose());
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_TCP);
}

TEST_F(LinkTest, AReportFromInsideTheReceiveMayCloseTheConnection) {
  Connected();
  unit->ReportStatus(0x7);
  // The model reports "busy" and answers while it parses the first line; the rest of the read is
  // still parsed, and the answer to a closed connection fails cleanly.
  std::vector<int> sends;
  // The report closes the connection while the link is still in the middle of handing over lines.
  // The link must therefore not count on an open socket after the model returns: "!two\r" from the
  // same read is still delivered, and only the answer fails.
  unit->onLine = [&](const std::string& line) {
    if (line != "!one\r") return;
    unit->ReportStatus(0x1007);
    sends.push_back(unit->SendLine("?again\r"));
  };
  env.PeerWrite("!one\r!two\r");
  loop.RunPending();
  EXPECT_EQ(unit->lines, (std::vector<std::string>{"!one\r", "!two\r"}));
  EXPECT_EQ(sends, (std::vector<int>{E_FAIL}));
  EXPECT_FALSE(Link()->GetSocket()->IsTcpOpen());
  EXPECT_TRUE(env.PeerSeesClose());
}

TEST_F(LinkTest, EveryParameterReportMarksTheSetupModified) {
  Connected();
  // Taken as a difference, since the connect may have marked the setup before. Three reports give
  // three marks; they are not merged into one.
  const int before = modified;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(unit->ReportParam(0, static_cast<u32>(i), 1.0f), 0);
  EXPECT_EQ(modified - before, 3);
}

// A link made by hand and never bound has no model, device or record to work on. Each entry point
// must notice this and return its own error instead of following a null pointer.
TEST_F(LinkTest, AnUnboundLinkRefusesReports) {
  CSockCont link([](bool) {}, env.Make());
  EXPECT_EQ(link.OnStatus(7), E_FAIL);
  EXPECT_EQ(link.OnParChanged(0, 0, 0.0f, nullptr), KV_BAD_ARG);
  EXPECT_EQ(link.BindUnit(nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(link.Connect(), E_FAIL);
  EXPECT_EQ(link.OpenSocket(), E_FAIL);
  EXPECT_EQ(link.GetDevice(), nullptr);
}

// ---- the one-second tick ----

TEST_F(LinkTest, ARespondingUnitIsTickedByItsModel) {
  Connected();
  unit->ReportStatus(0x7);
  // The tests call the tick themselves, so they need not wait for real seconds.
  Link()->OnTimer();
  Link()->OnTimer();
  EXPECT_EQ(unit->ticks, 2);
}

// While the unit is silent, its model is not ticked and no TCP connect is tried; only echo
// requests go out. A request is polled on the five ticks after it was sent and then replaced, so a
// lost echo costs six ticks at most before the next one.
TEST_F(LinkTest, ASilentUnitIsProbedEverySixthTickAndReopenedOnItsEcho) {
  Connected();
  unit->ReportStatus(0x7);
  unit->ReportStatus(0x10000);
  env.echoAnswerOnPoll = 0;
  const size_t checksBefore = env.checks.size();
  Link()->OnTimer();  // tick 1: a request
  ASSERT_EQ(env.checks.size(), checksBefore + 1);
  for (int t = 2; t <= 6; ++t) Link()->OnTimer();  // ticks 2..6: polls
  EXPECT_EQ(env.checks.back()->polls, 5);
  EXPECT_EQ(env.checks.size(), checksBefore + 1);
  Link()->OnTimer();  // tick 7: a fresh request
  EXPECT_EQ(env.checks.size(), checksBefore + 2);
  EXPECT_EQ(unit->ticks, 0);
  EXPECT_EQ(env.connects.size(), 1u);

  // The unit answers: the next tick sees it and reopens (the connect's own check passes at once).
  env.echoAnswerOnPoll = 1;
  // Puts a check that answers on its first poll in place of the silent one. The link and the
  // environment must hold the same object, or the tick would go on polling the old check.
  env.checks.back() = std::make_shared<links_test::FakeEchoCheck>(1);
  Link()->echoCheck = env.checks.back();
  Link()->OnTimer();
  EXPECT_EQ(env.connects.size(), 2u);
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_TCP);
  // The reopen resets the flags from 0x10000 to 1 and asks for the full handshake. The used check
  // is let go, so a later silence begins with a request of its own.
  EXPECT_EQ(Link()->unitRecord->statusFlags, 1u);
  EXPECT_EQ(unit->resyncs.back(), true);
  EXPECT_EQ(Link()->echoCheck, nullptr);
}

// A unit in its recovery firmware is reopened as its first connect took it: on its recovery port,
// marked recovery and asked only the short handshake, with no meters.
TEST_F(LinkTest, ASilentUnitInItsRecoveryFirmwareIsReopenedInRecovery) {
  ASSERT_EQ(Add(0), 0);
  // 0x10001 carries the silent bit 0x10000 together with bit 0; after the reopen both are gone and
  // only the recovery flag remains.
  unit->ReportStatus(0x10001);
  Link()->OnTimer();  // a request, answered at once
  Link()->OnTimer();
  ASSERT_EQ(env.connects.size(), 2u);
  EXPECT_EQ(env.connects[1].port, 23);
  EXPECT_EQ(Link()->unitRecord->statusFlags, 0x400u);
  int state = -1;
  EXPECT_EQ(inventory->GetUnitState(L"VR0001", &state), 0);
  EXPECT_EQ(state, USTATE_RECOVERY);
  EXPECT_EQ(unit->resyncs, (std::vector<bool>{false, false}));
  EXPECT_EQ(env.listenersMade, 0);
  EXPECT_TRUE(unit->meterTargets.empty());
}

TEST_F(LinkTest, AFailedReopenLeavesTheUnitSilent) {
  Connected();
  unit->ReportStatus(0x10000);
  Link()->OnTimer();  // a request, answered at once
  // The error is set between the two ticks because the connect is made on the second one, when the
  // echo is seen. The flags keep their silent value after the failure, so the unit does not look
  // as if it had come back.
  env.connectError = EHOSTUNREACH;
  Link()->OnTimer();
  EXPECT_EQ(Link()->linkKind, CSockCont::LINK_NONE);
  EXPECT_EQ(Link()->unitRecord->statusFlags, 0x10000u);
}

// Flags that stay at 0x1 for 30 ticks are still tolerated; the 31st tick starts the full handshake
// again.
TEST_F(LinkTest, AStalledHandshakeIsStartedOver) {
  Connected();
  unit->resyncs.clear();
  unit->ReportStatus(0x1);
  for (int t = 0; t < 30; ++t) Link()->OnTimer();
  EXPECT_TRUE(unit->resyncs.empty());
  Link()->OnTimer();
  EXPECT_EQ(unit->resyncs, (std::vector<bool>{true}));
}

// The move from 0x1 to 0x3 starts the count again: 20 and 20 ticks make 40, more than the 30
// allowed, yet nothing restarts. At 0x7 the handshake is over, and even 60 ticks without a change
// are no stall.
TEST_F(LinkTest, AHandshakeThatMovesOnIsLeftAlone) {
  Connected();
  unit->resyncs.clear();
  unit->ReportStatus(0x1);
  for (int t = 0; t < 20; ++t) Link()->OnTimer();
  unit->ReportStatus(0x3);
  for (int t = 0; t < 20; ++t) Link()->OnTimer();
  unit->ReportStatus(0x7);
  for (int t = 0; t < 60; ++t) Link()->OnTimer();
  EXPECT_TRUE(unit->resyncs.empty());
}

}  // namespace
