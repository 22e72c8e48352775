// Discovery over real interfaces: the inventory broadcasts from every adapter of a namespace of the
// test's own, a unit answers the way units do, and the answer reaches the device map. Also the
// address-setting broadcast and the interface watcher on the system's change notifications.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "app/inventory/Discovery.h"
#include "app/inventory/InventoryMaster.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/net/NetworkInterfaceWatcher.h"
#include "support/NetNamespace.h"

namespace {

using net_test::CUdp;
using net_test::Settle;
using net_test::WaitUntil;

class DiscoveryNetTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ns.Ok()) GTEST_SKIP() << ns.Error();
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
      if (data == kEdevRequest) m_reply.SendTo(m_answer, ip, kDiscoveryPort);
    }
  }
  std::vector<std::string> requests;

 private:
  std::string m_answer;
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
  ASSERT_TRUE(WaitUntil(
      loop, [&] { return inventory.FindDevice(L"AB12") != nullptr; }, [&] { unit.Serve(); }));
  SDevInfo* dev = inventory.FindDevice(L"AB12");
  EXPECT_EQ(dev->ip, L"198.51.100.2");
  EXPECT_EQ(dev->name, L"Booth");
  EXPECT_EQ(dev->unitId, 7);
  EXPECT_FALSE(dev->connected) << "not wanted";
  ASSERT_FALSE(unit.requests.empty());
  EXPECT_EQ(unit.requests[0], "?edev\r");
  Settle(loop);
  EXPECT_EQ(inventory.GetDeviceCount(), 1) << "answers to every copy merge into one device";
  EXPECT_EQ(rediscovers, 0);
}

TEST_F(DiscoveryNetTest, AnswersThatDoNotParseAreDropped) {
  CInventoryMaster inventory(nullptr, nullptr);
  CSimpleUnit unit("!edev,0,1,7,'Booth','Varro',3,'AB12'\r\n");
  inventory.BroadcastDiscovery();
  WaitUntil(
      loop, [&] { return unit.requests.size() >= 2; }, [&] { unit.Serve(); });
  Settle(loop, 200);
  EXPECT_EQ(inventory.GetDeviceCount(), 0);
}

TEST_F(DiscoveryNetTest, AddressSettingLineGoesOutFromEveryAdapter) {
  CUdp unit("0.0.0.0", kUnitPort, true);
  EXPECT_TRUE(
      BroadcastIpSettings(L"AB12", false, L"198.51.100.50", L"255.255.255.0", L"198.51.100.254", true));
  EXPECT_FALSE(
      BroadcastIpSettings(L"AB12", false, L"198.51.100.50'", L"255.255.255.0", L"198.51.100.254", true));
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
  if (!ns.Ok()) GTEST_SKIP() << ns.Error();
  CManualLoop loop;
  int calls = 0;
  NetworkInterfaceWatcher watcher([&] { ++calls; }, 5);
  ASSERT_TRUE(watcher.IsWatching());
  ASSERT_TRUE(ns.AddVethPair("kvwa", "203.0.113.1", "kvwb", "203.0.113.2")) << ns.Error();
  ASSERT_TRUE(ns.AddAddress("kvwa", "203.0.113.9/24")) << ns.Error();
  // The notifications arrive on the loop; the quiet period runs on its virtual clock.
  Settle(loop, 200);
  EXPECT_EQ(calls, 0);
  loop.Advance(4999);
  EXPECT_EQ(calls, 0);
  loop.Advance(1);
  EXPECT_EQ(calls, 1);
  loop.Advance(60000);
  EXPECT_EQ(calls, 1);
}

}  // namespace
