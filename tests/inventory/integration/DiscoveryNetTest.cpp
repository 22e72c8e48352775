// Discovery over real interfaces: the inventory broadcasts from every adapter of a namespace of the
// test's own, a unit answers the way units do, and the answer reaches the device map; a second
// program on the machine leaves the answer port to the first. Also the address-setting broadcast
// and the interface watcher on the system's change notifications.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "app/inventory/Discovery.h"
#include "app/inventory/InventoryMaster.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/net/NetworkInterfaceWatcher.h"
#include "support/NetNamespace.h"

namespace {

using net_test::CUdp;
using net_test::WaitUntil;

class DiscoveryNetTest : public testing::Test {
 protected:
  void SetUp() override {
    if (ns.Refused()) GTEST_SKIP() << ns.Error();
    ASSERT_TRUE(ns.Ok()) << ns.Error();
    ASSERT_TRUE(ns.AddVethPair("kvda", "198.51.100.1", "kvdb", "198.51.100.2")) << ns.Error();
    CreateMainThreadWindow();
  }
  void TearDown() override { DestroyMainThreadWindow(); }

  CNetNamespace ns;
  CManualLoop loop;
};

// A unit on 198.51.100.2: it hears broadcasts on its port and answers every request to the
// sender's discovery port, from its own address.
class CSimpleUnit {
 public:
  explicit CSimpleUnit(std::string answer) : m_answer(std::move(answer)) {}
  bool Ok() const { return m_listen.bound && m_reply.bound; }
  void Serve() {
    std::string data;
    sockaddr_in from{};
    while (m_listen.Receive(&data, &from)) {
      requests.push_back(data);
      char ip[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
      m_asker = ip;
      if (data == kEdevRequest) m_reply.SendTo(m_answer, ip, kDiscoveryPort);
    }
  }
  // Sends another answer to the last request's sender, behind those sent so far.
  void AnswerAgain(const std::string& answer) { m_reply.SendTo(answer, m_asker, kDiscoveryPort); }
  std::vector<std::string> requests;

 private:
  std::string m_answer;
  std::string m_asker;
  CUdp m_listen{"0.0.0.0", kUnitPort, true};
  CUdp m_reply{"198.51.100.2", 0};
};

TEST_F(DiscoveryNetTest, BroadcastAnswerPutsTheDeviceIntoTheMap) {
  int rediscovers = 0;
  CInventoryMaster inventory([&] { ++rediscovers; }, nullptr);
  ASSERT_TRUE(inventory.HasDiscoveryListener()) << "the answer port is free in our namespace";
  CSimpleUnit unit("!edev,0,1,7,'Booth','Varro',3,'AB12'\r");
  ASSERT_TRUE(unit.Ok());

  inventory.BroadcastDiscovery();
  // The request comes from each of the two adapters; the unit answers each copy.
  ASSERT_TRUE(WaitUntil(
      loop, [&] { return inventory.FindDevice(L"AB12") != nullptr && unit.requests.size() >= 2; },
      [&] { unit.Serve(); }));
  SDevInfo* dev = inventory.FindDevice(L"AB12");
  EXPECT_EQ(dev->ip, L"198.51.100.2");
  EXPECT_EQ(dev->name, L"Booth");
  EXPECT_EQ(dev->unitId, 7);
  EXPECT_FALSE(dev->connected) << "not wanted";
  EXPECT_EQ(unit.requests[0], "?edev\r");
  // Another unit's answer behind them: once it is in the map, every answer before it was taken.
  unit.AnswerAgain("!edev,0,1,8,'Hall','Varro',3,'CD34'\r");
  ASSERT_TRUE(WaitUntil(loop, [&] { return inventory.FindDevice(L"CD34") != nullptr; }));
  EXPECT_EQ(inventory.GetDeviceCount(), 2) << "answers to every copy merge into one device";
  EXPECT_EQ(rediscovers, 0);
}

// The units answer to one port of this machine, which only one program can hear. The program that
// runs first keeps it: a later one (another user's Korvan, one started with -m, any program that
// holds the port) runs without it and says why, and the first one's look for units still finds
// its units, also after the later one has looked for them.
TEST_F(DiscoveryNetTest, TheFirstProgramOnTheMachineKeepsTheAnswerPort) {
  const std::string said =
      "another program on this machine uses UDP port 10004, so units cannot be found from here";
  // What holds the port first: a socket bound without address reuse, one bound with it (as
  // earlier Korvans bound theirs), or another inventory.
  for (const char* holder : {"plain socket", "socket with address reuse"}) {
    SCOPED_TRACE(holder);
    CUdp first("0.0.0.0", kDiscoveryPort, std::string(holder) != "plain socket");
    ASSERT_TRUE(first.bound);
    CInventoryMaster later(nullptr, nullptr);
    EXPECT_FALSE(later.HasDiscoveryListener());
    EXPECT_EQ(later.DiscoveryProblem(), said);
  }

  CInventoryMaster first(nullptr, nullptr);
  ASSERT_TRUE(first.HasDiscoveryListener());
  EXPECT_EQ(first.DiscoveryProblem(), "");
  CSimpleUnit unit("!edev,0,1,7,'Booth','Varro',3,'AB12'\r");
  ASSERT_TRUE(unit.Ok());
  first.BroadcastDiscovery();
  ASSERT_TRUE(WaitUntil(
      loop, [&] { return first.FindDevice(L"AB12") != nullptr && unit.requests.size() >= 2; },
      [&] { unit.Serve(); }));

  CInventoryMaster second(nullptr, nullptr);
  EXPECT_FALSE(second.HasDiscoveryListener());
  EXPECT_EQ(second.DiscoveryProblem(), said);
  // Both look for units, the second one last; then the first one's look ends (its Refresh).
  first.BroadcastDiscovery();
  second.BroadcastDiscovery();
  ASSERT_TRUE(WaitUntil(
      loop, [&] { return unit.requests.size() >= 6; }, [&] { unit.Serve(); }));
  // An answer behind all of them: where it lands, every answer before it landed.
  unit.AnswerAgain("!edev,0,1,8,'Hall','Varro',3,'CD34'\r");
  ASSERT_TRUE(WaitUntil(loop, [&] { return first.FindDevice(L"CD34") || second.FindDevice(L"CD34"); }));
  EXPECT_NE(first.FindDevice(L"CD34"), nullptr) << "the answers went to the later program";
  EXPECT_EQ(second.GetDeviceCount(), 0);
  EXPECT_EQ(first.OnTimer(), S_OK);
  EXPECT_NE(first.FindDevice(L"AB12"), nullptr) << "the first program's look dropped its unit";
}

// A later program without the answer port takes it at its next look for units once the program
// that held it has let it go (ended, or killed: the system frees the port either way). A look
// while the port is still held leaves it to its holder: the request goes out as ever, the holder
// gets the answers, and the later program still says why it finds nothing.
TEST_F(DiscoveryNetTest, ALaterProgramTakesTheAnswerPortAtItsNextLookOnceItIsFree) {
  const std::string said =
      "another program on this machine uses UDP port 10004, so units cannot be found from here";
  enum class EHolder { PlainSocket, SocketWithReuse, Inventory };
  struct SCase {
    const char* name;
    EHolder holder;
    bool refresh;  // the next look is a Refresh (broadcast and sweep), else a broadcast alone
  } cases[] = {
      {"plain socket, broadcast", EHolder::PlainSocket, false},
      {"socket with address reuse, Refresh", EHolder::SocketWithReuse, true},
      {"another inventory, Refresh", EHolder::Inventory, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CUdp> socketHolder;
    std::unique_ptr<CInventoryMaster> inventoryHolder;
    if (c.holder == EHolder::Inventory) {
      inventoryHolder = std::make_unique<CInventoryMaster>(nullptr, nullptr);
      ASSERT_TRUE(inventoryHolder->HasDiscoveryListener());
    } else {
      socketHolder = std::make_unique<CUdp>("0.0.0.0", kDiscoveryPort, c.holder == EHolder::SocketWithReuse);
      ASSERT_TRUE(socketHolder->bound);
    }
    CInventoryMaster later(nullptr, nullptr);
    ASSERT_FALSE(later.HasDiscoveryListener());
    ASSERT_EQ(later.DiscoveryProblem(), said);
    CSimpleUnit unit("!edev,0,1,7,'Booth','Varro',3,'AB12'\r");
    ASSERT_TRUE(unit.Ok());

    // Still held: the look asks as every look does, and the answers go to the holder.
    if (c.refresh)
      later.RescanDevices();
    else
      later.BroadcastDiscovery();
    std::vector<std::string> heldAnswers;
    ASSERT_TRUE(WaitUntil(
        loop,
        [&] {
          if (inventoryHolder) return inventoryHolder->FindDevice(L"AB12") != nullptr && unit.requests.size() >= 2;
          std::string d;
          sockaddr_in from{};
          while (socketHolder->Receive(&d, &from)) heldAnswers.push_back(d);
          return !heldAnswers.empty() && unit.requests.size() >= 2;
        },
        [&] { unit.Serve(); }));
    for (const std::string& request : unit.requests) EXPECT_EQ(request, "?edev\r");
    for (const std::string& answer : heldAnswers) EXPECT_EQ(answer, "!edev,0,1,7,'Booth','Varro',3,'AB12'\r");
    EXPECT_FALSE(later.HasDiscoveryListener()) << "the later program took the port from its holder";
    EXPECT_EQ(later.DiscoveryProblem(), said);
    EXPECT_EQ(later.GetDeviceCount(), 0);

    // The holder lets the port go; the next look takes it and hears the unit.
    socketHolder.reset();
    inventoryHolder.reset();
    const std::size_t asked = unit.requests.size();
    if (c.refresh)
      later.RescanDevices();
    else
      later.BroadcastDiscovery();
    EXPECT_TRUE(later.HasDiscoveryListener());
    EXPECT_EQ(later.DiscoveryProblem(), "");
    ASSERT_TRUE(WaitUntil(
        loop, [&] { return later.FindDevice(L"AB12") != nullptr && unit.requests.size() >= asked + 2; },
        [&] { unit.Serve(); }))
        << "the later program did not hear the unit";
    EXPECT_EQ(later.FindDevice(L"AB12")->ip, L"198.51.100.2");
    // It keeps the port: a further program is the one left without it now.
    CInventoryMaster further(nullptr, nullptr);
    EXPECT_EQ(further.DiscoveryProblem(), said);
    further.BroadcastDiscovery();
    EXPECT_TRUE(later.HasDiscoveryListener());
  }
}

TEST_F(DiscoveryNetTest, AnswersThatDoNotParseAreDropped) {
  CInventoryMaster inventory(nullptr, nullptr);
  CSimpleUnit unit("!edev,0,1,7,'Booth','Varro',3,'AB12'\r\n");
  inventory.BroadcastDiscovery();
  ASSERT_TRUE(WaitUntil(
      loop, [&] { return unit.requests.size() >= 2; }, [&] { unit.Serve(); }));
  // A sound answer of another unit behind them: once it is in the map, the ones before it were taken.
  unit.AnswerAgain("!edev,0,1,8,'Hall','Varro',3,'CD34'\r");
  ASSERT_TRUE(WaitUntil(loop, [&] { return inventory.FindDevice(L"CD34") != nullptr; }));
  EXPECT_EQ(inventory.FindDevice(L"AB12"), nullptr);
  EXPECT_EQ(inventory.GetDeviceCount(), 1);
}

TEST_F(DiscoveryNetTest, AddressSettingLineGoesOutFromEveryAdapter) {
  CUdp unit("0.0.0.0", kUnitPort, true);
  // Settings that do not make a line are sent nowhere: had they been, their lines would arrive
  // before those of the sound settings sent after them.
  EXPECT_FALSE(
      BroadcastIpSettings(L"AB12", false, L"198.51.100.50'", L"255.255.255.0", L"198.51.100.254", true));
  EXPECT_TRUE(
      BroadcastIpSettings(L"AB12", false, L"198.51.100.50", L"255.255.255.0", L"198.51.100.254", true));
  std::vector<std::string> got;
  WaitUntil(loop, [&] {
    std::string d;
    sockaddr_in from{};
    while (unit.Receive(&d, &from)) got.push_back(d);
    return got.size() >= 2;
  });
  ASSERT_GE(got.size(), 2u);
  for (const std::string& line : got)
    EXPECT_EQ(line, "%eip,'AB12',0,'198.51.100.50','255.255.255.0','198.51.100.254',1\r");
}

TEST(InterfaceWatcherNetTest, AnAddressChangeLeadsToOneCallbackAfterTheQuietPeriod) {
  CNetNamespace ns;
  if (ns.Refused()) GTEST_SKIP() << ns.Error();
  ASSERT_TRUE(ns.Ok()) << ns.Error();
  CManualLoop loop;
  int calls = 0;
  NetworkInterfaceWatcher watcher([&] { ++calls; }, 5);
  ASSERT_TRUE(watcher.IsWatching());
  // An address on the loopback, which is up already: the system queues the notification on the
  // watcher's socket before `ip` ends (a new link would bring further ones later, once the system
  // has brought its carrier up), and the loop reads it at once. The quiet period runs on the loop's
  // virtual clock.
  ASSERT_TRUE(ns.AddAddress("lo", "203.0.113.9/24")) << ns.Error();
  loop.RunPending();
  EXPECT_EQ(calls, 0);
  loop.Advance(4999);
  EXPECT_EQ(calls, 0);
  loop.Advance(1);
  EXPECT_EQ(calls, 1);
  loop.Advance(60000);
  EXPECT_EQ(calls, 1);
}

}  // namespace
