// Discovery over Thunderbolt through the inventory: the request goes out through every attached
// device and the answers reach the device map marked as Thunderbolt.
#include <gtest/gtest.h>

#include "ThunderboltTestSupport.h"
#include "app/inventory/InventoryMaster.h"

namespace {

using namespace tbtest;

// The program's factory without the discovery socket (unit tests open none).
class CNoSocketFactory : public CLinkFactory {
 public:
  std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
    return nullptr;
  }
  // Reaches no network adapter, so a unit these tests find can only have answered over the
  // Thunderbolt link.
  int BroadcastFromAdapters(const std::string&, bool) override { return 0; }
};

class ThunderboltDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateMainThreadWindow();
    // Attached before InitThunderbolt, so this unit is already present when the program's side
    // starts; ArrivingUnitIsAskedAndFound covers one that comes later.
    unit = driver.Attach(kPath, kSerial, false);
    unit->SetDatagramHandler([this](u16 port, const std::string& bytes) {
      // Answers only the exact request on port 10002, and sends the answer to 10004, where
      // discovery listens.
      if (port == 10002 && bytes == "?edev\r")
        unit->SendDatagram(10004, "!edev,0,1,3,'Desk','Varro',0,'S-1001'\r");
    });
    InitThunderbolt();
    inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<CNoSocketFactory>());
  }
  void TearDown() override {
    // The inventory goes before the Thunderbolt side it uses. Calls still queued are then run
    // while the main-thread window exists, and that window goes last.
    inventory.reset();
    ExitThunderbolt();
    loop.RunPending();
    DestroyMainThreadWindow();
  }

  // Declared first and so destroyed last, after the driver, the unit and the inventory.
  CManualLoop loop;
  CFakeThunderboltDriver driver;
  std::shared_ptr<CFakeThunderboltDevice> unit;
  std::unique_ptr<CInventoryMaster> inventory;
};

TEST_F(ThunderboltDiscovery, BroadcastIsAnsweredOverTheLink) {
  inventory->BroadcastDiscovery();
  // The answer arrives in two steps: the device's reader must have finished with it, and then the
  // loop must run what was queued. Looking for the unit before both could miss it.
  ASSERT_TRUE(unit->WaitReaderIdle());
  loop.RunPending();
  SDevInfo* found = inventory->FindDevice(L"S-1001");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->tb, L"Thunderbolt");
  // No address, because the unit was found over the link and not the network.
  EXPECT_EQ(found->ip, L"");
  EXPECT_EQ(found->name, L"Desk");
  EXPECT_EQ(found->typeName, L"Varro");
  EXPECT_EQ(found->unitId, 3);
}

// Nothing here calls BroadcastDiscovery: handling the arrival notice is what sends the request to
// the new unit.
TEST_F(ThunderboltDiscovery, ArrivingUnitIsAskedAndFound) {
  auto second = driver.Attach("\\\\?\\tbunit#0002", "S-2002");
  second->SetDatagramHandler([&](u16 port, const std::string&) {
    if (port == 10002) second->SendDatagram(10004, "!edev,0,1,4,'Rack','Varro',0,'S-2002'\r");
  });
  loop.RunPending();  // the arrival notice
  ASSERT_TRUE(second->WaitReaderIdle());
  loop.RunPending();
  EXPECT_NE(inventory->FindDevice(L"S-2002"), nullptr);
}

TEST_F(ThunderboltDiscovery, AnswersAfterTheInventoryIsGoneAreDropped) {
  // Only the inventory goes; the Thunderbolt side keeps running, so the answer sent next is still
  // read but finds no discovery callback.
  inventory.reset();
  unit->SendDatagram(10004, "!edev,0,1,3,'Desk','Varro',0,'S-1001'\r");
  ASSERT_TRUE(unit->WaitReaderIdle());
  loop.RunPending();
  EXPECT_EQ(ThunderboltManager::Instance().GetDiscoveryCallback(), nullptr);
}

TEST_F(ThunderboltDiscovery, InventoryKnowsTheAttachedSerial) {
  // A factory of its own, with no discovery run before: the attached device's serial alone decides
  // the answer.
  CLinkFactory factory;
  EXPECT_TRUE(factory.IsThunderboltDevice(L"S-1001"));
  EXPECT_FALSE(factory.IsThunderboltDevice(L"S-9999"));
}

}  // namespace
