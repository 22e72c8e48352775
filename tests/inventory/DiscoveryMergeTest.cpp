// Discovery on the inventory's side: broadcasts, merging answers into the device map, reconnects,
// wanted devices and the sweep at the end of a pass.

#include "InventoryTestFixture.h"
#include "app/inventory/Discovery.h"

namespace inv_test {
namespace {

using testing::ElementsAre;

// Feeds discovery answers to the inventory, as raw bytes through its UDP and Thunderbolt entry
// points or as finished records, and checks the device map, the links and the observer calls that
// result. Answers are matched by serial. Marking devices stale, letting some answer and then
// calling OnTimer makes one pass, whose sweep drops the silent ones. The links are fakes set up
// through the script, and time moves only through loop.Advance.
std::vector<char> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST_F(InventoryTest, UdpAnswerEntersTheMapWithItsSourceAddress) {
  inventory->OnUdpDiscovery(Bytes("!edev,0,1,12,'Booth','Varro',5,'AB12'\r"), "198.51.100.7");
  SDevInfo* dev = inventory->FindDevice(L"AB12");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->ip, L"198.51.100.7");
  EXPECT_TRUE(dev->tb.empty());
  EXPECT_EQ(dev->name, L"Booth");
  EXPECT_FALSE(dev->connected);
  EXPECT_EQ(dev->sockCont, nullptr);
  EXPECT_THAT(observer.calls, ElementsAre("list"));

  inventory->OnUdpDiscovery(Bytes("garbage"), "198.51.100.8");
  // The line feed after the CR makes the parser refuse this answer, so neither call adds a device.
  inventory->OnUdpDiscovery(Bytes("!edev,0,1,12,'Booth','Varro',5,'AB12'\r\n"), "198.51.100.8");
  EXPECT_EQ(inventory->GetDeviceCount(), 1);
}

TEST_F(InventoryTest, AnswerOnBothPathsKeepsBothAddresses) {
  ASSERT_TRUE(script->thunderboltCallback) << "the inventory listens to the Thunderbolt manager";
  // This path brings no source address, so tb gets a fixed text and ip stays empty until a UDP
  // answer fills it.
  script->thunderboltCallback(Bytes("!edev,0,1,1,'n','Varro',0,'T1'\r"));
  SDevInfo* dev = inventory->FindDevice(L"T1");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->tb, L"Thunderbolt");
  EXPECT_TRUE(dev->ip.empty());
  inventory->OnUdpDiscovery(Bytes("!edev,0,1,1,'n','Varro',0,'T1'\r"), "198.51.100.3");
  EXPECT_EQ(dev->ip, L"198.51.100.3");
  EXPECT_EQ(dev->tb, L"Thunderbolt");
  // The second answer updates the same record in place, so pointers to it stay good.
  EXPECT_EQ(inventory->FindDevice(L"T1"), dev);
}

TEST_F(InventoryTest, BroadcastMarksStaleAndSendsOnEveryPath) {
  SDevInfo* dev = Discover(L"S1");
  inventory->BroadcastDiscovery();
  EXPECT_TRUE(dev->stale);
  EXPECT_THAT(script->thunderboltBroadcasts, ElementsAre(kEdevRequest));
  EXPECT_THAT(script->broadcasts, ElementsAre(kEdevRequest));
  // An answer from the same address clears it and takes over mode, name and ID, not the type.
  SDevInfo reply;
  reply.serial = L"S1";
  // The address must match the known one: an idle device answering from elsewhere would stay
  // stale.
  reply.ip = dev->ip;
  reply.appMode = 1;
  reply.name = L"New";
  reply.unitId = 42;
  reply.typeName = L"Mesko";
  reply.aux = 9;
  inventory->OnUnitDiscovered(&reply);
  EXPECT_FALSE(dev->stale);
  EXPECT_EQ(dev->name, L"New");
  EXPECT_EQ(dev->unitId, 42);
  EXPECT_EQ(dev->typeName, L"Varro");
  EXPECT_EQ(dev->aux, 0);
  EXPECT_EQ(inventory->OnUnitDiscovered(nullptr), E_POINTER);
}

TEST_F(InventoryTest, ConnectedUnitAnsweringFromANewAddressIsReconnectedThere) {
  SDevInfo* old = Connect(L"S1", 1);
  auto* oldLink = static_cast<FakeSockCont*>(old->sockCont);
  (void)oldLink;
  observer.calls.clear();
  SDevInfo* now = Discover(L"S1", L"198.51.100.99");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->ip, L"198.51.100.99");
  EXPECT_TRUE(now->connected);
  EXPECT_EQ(script->sockConts.size(), 2u) << "a new link for the new device";
  // Two links were made and one is alive, so the old one was deleted and oldLink must not be used
  // from here on.
  EXPECT_EQ(FakeSockCont::Alive(), 1);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 1u);
  EXPECT_THAT(ListNames(), ElementsAre(L"S1"));
}

// Only a connected unit is moved to a new address. For an idle device the answer from another
// address changes nothing, not even the stale mark, so the next sweep removes the record.
TEST_F(InventoryTest, UnconnectedDeviceKeepsItsOldAddressAndStaysStale) {
  SDevInfo* dev = Discover(L"S1", L"198.51.100.1");
  inventory->MarkAllStale();
  Discover(L"S1", L"198.51.100.2");
  EXPECT_EQ(inventory->FindDevice(L"S1"), dev);
  EXPECT_EQ(dev->ip, L"198.51.100.1");
  EXPECT_TRUE(dev->stale);
  inventory->OnTimer();
  EXPECT_EQ(inventory->FindDevice(L"S1"), nullptr) << "the sweep drops it";
}

TEST_F(InventoryTest, SwitchToRecoveryFirmwareReconnects) {
  Connect(L"S1", 1);
  SDevInfo* now = Discover(L"S1", L"198.51.100.20", 0);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->appMode, 0);
  EXPECT_TRUE(now->connected);
  EXPECT_EQ(script->sockConts.size(), 2u);
  EXPECT_THAT(UnitOf(now)->resyncs, ElementsAre(false));
  // Back to the application firmware is no reconnect by itself.
  Discover(L"S1", L"198.51.100.20", 1);
  // The address is the same as in the previous answer, so the mode going from 0 to 1 is the only
  // change, and the link count stays at two.
  EXPECT_EQ(script->sockConts.size(), 2u);
}

TEST_F(InventoryTest, UnitNowOnThunderboltDropsItsNetworkConnection) {
  SDevInfo* dev = Connect(L"S1", 1);
  auto* link = static_cast<FakeSockCont*>(dev->sockCont);
  Discover(L"S1");
  // The serial is not yet among the Thunderbolt devices, so an ordinary answer leaves the socket
  // open.
  EXPECT_EQ(link->closeSockets, 0);
  script->thunderboltDevices.push_back(L"S1");
  Discover(L"S1");
  EXPECT_EQ(link->closeSockets, 1);
  // The fake's CloseSocket only counts and leaves linkKind at 1, so the test sets the Thunderbolt
  // kind itself.
  link->linkKind = 2;
  Discover(L"S1");
  EXPECT_EQ(link->closeSockets, 1) << "already on Thunderbolt";
}

TEST_F(InventoryTest, WantedDeviceIsConnectedWhenItAnswers) {
  inventory->AddWantedDevice(L"W1");
  SDevInfo* dev = Discover(L"W1");
  EXPECT_TRUE(dev->connected);
  // A failed connect is retried by the next answer.
  inventory->AddWantedDevice(L"W2");
  // The factory copies this into a link when it makes one, so it has to be set before the answer
  // arrives.
  script->nextConnect = E_FAIL;
  SDevInfo* w2 = Discover(L"W2");
  EXPECT_FALSE(w2->connected);
  // nextConnect still says E_FAIL, so a newly made link would fail again; success shows that the
  // retry uses the existing link.
  static_cast<FakeSockCont*>(w2->sockCont)->connectResult = S_OK;
  Discover(L"W2");
  EXPECT_TRUE(w2->connected);
}

// A flood of answers with made-up serials: the map keeps a bounded number of idle devices, never
// at the cost of a wanted or connected one, and repeated answers cost no list rebuild.
TEST_F(InventoryTest, DeviceMapStaysBoundedUnderAFloodOfAnswers) {
  constexpr unsigned kCap = CInventoryMaster::kMaxIdleDevices;
  SDevInfo* unit = Connect(L"U0000", 1);
  inventory->AddWantedDevice(L"W9999");
  auto serial = [](unsigned i) {
    std::wstring text = std::to_wstring(i);
    // Padding to five digits makes text order equal number order: 42 becomes F00042. A number of
    // six digits would wrap the unsigned subtraction, so kCap + 1 must stay below 100000. F also
    // sorts before the U and W serials.
    return L"F" + std::wstring(5 - text.size(), L'0') + text;
  };
  for (unsigned i = 0; i < kCap + 500; ++i) Discover(serial(i));
  // The unit is connected and does not count against the cap, so kCap idle devices fit beside it
  // and the last 500 answers are refused.
  EXPECT_EQ(inventory->GetDeviceCount(), static_cast<int>(kCap + 1)) << "the idle devices and the unit";
  EXPECT_NE(inventory->FindDevice(serial(0)), nullptr) << "devices that answer this pass stay";
  EXPECT_NE(inventory->FindDevice(serial(kCap - 1)), nullptr);
  EXPECT_EQ(inventory->FindDevice(serial(kCap)), nullptr) << "the answer past the cap is dropped";

  // A wanted device always gets in and is connected.
  SDevInfo* wanted = Discover(L"W9999");
  ASSERT_NE(wanted, nullptr);
  EXPECT_TRUE(wanted->connected);
  EXPECT_EQ(inventory->FindDevice(L"U0000"), unit);

  // Answers that change nothing rebuild nothing; a new name does.
  observer.calls.clear();
  for (unsigned i = 0; i < 10; ++i) Discover(serial(i));
  Discover(L"U0000");
  EXPECT_TRUE(observer.calls.empty());
  SDevInfo reply = *inventory->FindDevice(serial(3));
  reply.name = L"Renamed";
  inventory->OnUnitDiscovered(&reply);
  EXPECT_EQ(observer.calls.size(), 1u);

  // After a broadcast the devices that stay silent give way to new answers, in map order.
  inventory->BroadcastDiscovery();
  Discover(serial(0));
  // The map is full again, so this answer needs a stale idle device to replace. serial(0) has just
  // cleared its mark, which makes serial(1) the first candidate.
  Discover(serial(kCap + 1));
  EXPECT_NE(inventory->FindDevice(serial(kCap + 1)), nullptr);
  EXPECT_NE(inventory->FindDevice(serial(0)), nullptr) << "it answered again";
  EXPECT_EQ(inventory->FindDevice(serial(1)), nullptr) << "the first silent idle device gave way";
  // kCap idle devices plus the connected U0000 and W9999; one left as one came.
  EXPECT_EQ(inventory->GetDeviceCount(), static_cast<int>(kCap + 2));

  // Positions follow the map's order through every change.
  std::vector<std::wstring> order;
  for (int i = 0; i < inventory->GetDeviceCount(); ++i) order.push_back(inventory->GetDevice(i)->serial);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.front(), serial(0));
  EXPECT_EQ(order.back(), L"W9999");
  EXPECT_EQ(inventory->GetDevice(static_cast<unsigned>(order.size())), nullptr);
}

TEST_F(InventoryTest, SweepForgetsSilentDevicesButKeepsRespondingUnits) {
  SDevInfo* ready = Connect(L"A", 1);
  SDevInfo* silent = Connect(L"B", 2);
  Discover(L"C");
  Discover(L"D");
  ready->sockCont->unitRecord->statusFlags = US_READY;
  // Ready alone does not save a stale unit: the not-responding flag beside it lets the sweep drop
  // B.
  silent->sockCont->unitRecord->statusFlags = US_READY | US_NOT_RESPONDING;
  inventory->MarkAllStale();
  Discover(L"D");  // answered
  inventory->OnTimer();
  EXPECT_NE(inventory->FindDevice(L"A"), nullptr) << "connected and responding";
  EXPECT_EQ(inventory->FindDevice(L"B"), nullptr) << "connected but not responding";
  EXPECT_EQ(inventory->FindDevice(L"C"), nullptr) << "no answer";
  EXPECT_NE(inventory->FindDevice(L"D"), nullptr);
  // D is still in the device map but was never connected, so the unit list shows A alone.
  EXPECT_THAT(ListNames(), ElementsAre(L"A"));
  EXPECT_EQ(rediscovers, 0);
}

TEST_F(InventoryTest, SweepAsksForAtMostFourExtraPasses) {
  inventory->AddWantedDevice(L"Absent");  // not in the map: does not count
  EXPECT_EQ(inventory->OnTimer(), S_OK);
  EXPECT_EQ(rediscovers, 0);
  inventory->AddWantedDevice(L"W");
  script->nextConnect = E_FAIL;
  Discover(L"W");
  // W is in the map, wanted, unconnected and not stale, so the sweep keeps it and every pass has a
  // reason to ask again. Six passes still yield four requests.
  for (int pass = 0; pass < 6; ++pass) inventory->OnTimer();
  EXPECT_EQ(rediscovers, 4);
  EXPECT_EQ(inventory->GetRediscoveryCount(), 4u);
}

TEST_F(InventoryTest, RescanSweepsTwoSecondsAfterTheBroadcast) {
  Discover(L"Quiet");
  inventory->RescanDevices();
  EXPECT_EQ(script->broadcasts.size(), 1u);
  loop.Advance(1000);
  // The sweep due at 2000 ms moves to 3000 ms. The next step reaches 2999 ms, where the device is
  // still there, and one more millisecond removes it.
  inventory->RescanDevices();  // moves the sweep
  loop.Advance(1999);
  EXPECT_NE(inventory->FindDevice(L"Quiet"), nullptr);
  loop.Advance(1);
  EXPECT_EQ(inventory->FindDevice(L"Quiet"), nullptr);
  // One shot.
  Discover(L"Again");
  inventory->MarkAllStale();
  // No timer is left after the sweep, so even a stale device survives the ten seconds.
  loop.Advance(10000);
  EXPECT_NE(inventory->FindDevice(L"Again"), nullptr);
}

}  // namespace
}  // namespace inv_test
