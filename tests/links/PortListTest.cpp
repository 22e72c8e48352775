// The inventory's port list kept current as ports come and go, with serial units open on them:
// the units of removed ports are closed, a renamed port keeps its unit, a port that comes back has
// none, an arrival never closes a unit, and a list that cannot be read changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IKvInventCallback.h"
#include "SerialInfo.h"
#include "UnitEntry.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/InventoryMaster.h"
#include "links/LinkTestSupport.h"
#include "platform/loop/ManualLoop.h"

namespace {

using links_test::SerialStandIn;

// Each test edits the simulated machine's port table and tells the inventory that something
// changed. The inventory then reads the table back through the nested factory, and the test
// compares its port list, links and unit counts with what should have survived. The fixture is
// also the inventory's callback, so unit list notifications land in the same object. Start() must
// come first, since the helpers use the inventory without checking it.
class PortListTest : public ::testing::Test, public IKvInventCallback {
 protected:
  class Factory : public CLinkFactory {
   public:
    explicit Factory(PortListTest* test) : m_test(test) {}
    // The serial variant is needed here: it supplies a fake transport whose open succeeds by
    // default, and it has no IP interface.
    CUnitMaster* CreateUnitModel(bool, const std::wstring&) override {
      auto* unit = new SerialStandIn();
      m_test->units.push_back(unit);
      return unit;
    }
    std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
      return nullptr;
    }
    // The output is emptied even on failure, so the inventory must go by the return value: an
    // empty result with false means unknown, not that every port is gone. The entry ttyUSB0
    // becomes /dev/ttyUSB0 with the friendly name "Converter cable (ttyUSB0)".
    bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
      ports.clear();
      if (!m_test->enumerationWorks) return false;
      for (const auto& [name, description] : m_test->machine) {
        SSerialInfo p;
        p.devicePath = L"/dev/" + name;
        p.portName = name;
        p.description = description;
        p.friendlyName = description + L" (" + name + L")";
        p.available = true;
        ports.push_back(p);
      }
      return true;
    }
    int BroadcastFromAdapters(const std::string&, bool) override { return 0; }
    void BroadcastThunderbolt(const std::string&) override {}
    bool IsThunderboltDevice(const std::wstring&) override { return false; }
    void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)>) override {}

   private:
    PortListTest* m_test;
  };

  // The port list is read while the inventory is constructed, so changes to the table before this
  // call shape the initial list. The callback is registered afterwards and hears nothing from
  // construction.
  void Start() {
    inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<Factory>(this));
    inventory->RegisterInventCallback(this);
  }
  // Returns null for an unlisted name. Tests look the port up again after each update instead of
  // holding the pointer across it.
  SSerialInfo* Port(const std::wstring& name) {
    for (unsigned i = 0; i < inventory->GetPortCount(); ++i) {
      if (inventory->GetPort(i)->portName == name) return inventory->GetPort(i);
    }
    return nullptr;
  }
  std::vector<std::wstring> PortNames() {
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < inventory->GetPortCount(); ++i) names.push_back(inventory->GetPort(i)->portName);
    return names;
  }
  // The name must be listed, because the lookup result is passed on unchecked. A failed assertion
  // leaves only this helper, not the calling test.
  void Open(const std::wstring& name) { ASSERT_EQ(inventory->AddUnit(Port(name), nullptr), 0); }

  HRESULT OnUnitStateChanged(std::wstring, int) override { return 0; }
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override {
    std::vector<std::wstring> names;
    for (unsigned i = 0; i < count; ++i) names.push_back(list[i].name);
    lists.push_back(names);
    return 0;
  }

  // Members are destroyed in reverse order, so the inventory goes first, while the loop and the
  // vectors its callbacks write to still exist.
  CManualLoop loop;
  std::vector<std::pair<std::wstring, std::wstring>> machine = {{L"ttyS0", L"Built-in"},
                                                                {L"ttyUSB0", L"Converter cable"}};
  bool enumerationWorks = true;
  std::vector<SerialStandIn*> units;
  std::vector<std::vector<std::wstring>> lists;
  std::unique_ptr<CInventoryMaster> inventory;
};

TEST_F(PortListTest, TheListIsBuiltAtStartInEnumerationOrder) {
  Start();
  EXPECT_EQ(PortNames(), (std::vector<std::wstring>{L"ttyS0", L"ttyUSB0"}));
  EXPECT_EQ(Port(L"ttyUSB0")->devicePath, L"/dev/ttyUSB0");
  EXPECT_EQ(Port(L"ttyUSB0")->dataCom, nullptr);
}

TEST_F(PortListTest, UnpluggingTheAdapterOfAnOpenUnitClosesIt) {
  Start();
  Open(L"ttyUSB0");
  ASSERT_NE(Port(L"ttyUSB0")->dataCom, nullptr);
  ASSERT_TRUE(Port(L"ttyUSB0")->dataCom->IsOpen());
  // Drops the notifications from opening, so the front entry below is the first one caused by the
  // removal.
  lists.clear();
  machine.pop_back();
  inventory->UpdateSerialPorts(3);
  EXPECT_EQ(PortNames(), (std::vector<std::wstring>{L"ttyS0"}));
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists.front(), std::vector<std::wstring>{});
  EXPECT_EQ(inventory->GetUnitRecordCount(), 0u);
  EXPECT_EQ(inventory->GetUnitCount(), 0);
}

TEST_F(PortListTest, ARenamedPortKeepsItsUnit) {
  Start();
  Open(L"ttyUSB0");
  // Comparing this pointer later proves the link was carried over, not closed and reopened, while
  // the description was refreshed.
  CDataCom* const link = Port(L"ttyUSB0")->dataCom;
  machine[1].second = L"Converter cable, second revision";
  inventory->UpdateSerialPorts(1);
  ASSERT_NE(Port(L"ttyUSB0"), nullptr);
  EXPECT_EQ(Port(L"ttyUSB0")->dataCom, link);
  EXPECT_EQ(Port(L"ttyUSB0")->description, L"Converter cable, second revision");
  EXPECT_EQ(inventory->GetUnitCount(), 1);
}

TEST_F(PortListTest, APortThatComesBackHasNoUnit) {
  Start();
  Open(L"ttyUSB0");
  auto cable = machine.back();
  machine.pop_back();
  inventory->UpdateSerialPorts(3);
  machine.push_back(cable);
  // The port is listed again under the same name, but the earlier removal already ended its link.
  inventory->UpdateSerialPorts(2);
  ASSERT_NE(Port(L"ttyUSB0"), nullptr);
  EXPECT_EQ(Port(L"ttyUSB0")->dataCom, nullptr);
  EXPECT_EQ(inventory->GetUnitCount(), 0);
}

TEST_F(PortListTest, AnArrivalKeepsAMissingPortWithItsUnit) {
  Start();
  Open(L"ttyUSB0");
  CDataCom* const link = Port(L"ttyUSB0")->dataCom;
  machine = {{L"ttyS0", L"Built-in"}, {L"ttyUSB1", L"Another cable"}};
  inventory->UpdateSerialPorts(2);
  // The enumerated ports come first and the missing one is kept at the end, still holding its
  // link.
  EXPECT_EQ(PortNames(), (std::vector<std::wstring>{L"ttyS0", L"ttyUSB1", L"ttyUSB0"}));
  EXPECT_EQ(Port(L"ttyUSB0")->dataCom, link);
  EXPECT_EQ(inventory->GetUnitCount(), 1);
  // Its removal closes it.
  inventory->UpdateSerialPorts(3);
  EXPECT_EQ(PortNames(), (std::vector<std::wstring>{L"ttyS0", L"ttyUSB1"}));
  EXPECT_EQ(inventory->GetUnitCount(), 0);
}

TEST_F(PortListTest, AListThatCannotBeReadChangesNothing) {
  Start();
  Open(L"ttyUSB0");
  enumerationWorks = false;
  inventory->UpdateSerialPorts(3);
  EXPECT_EQ(PortNames(), (std::vector<std::wstring>{L"ttyS0", L"ttyUSB0"}));
  EXPECT_EQ(inventory->GetUnitCount(), 1);
}

TEST_F(PortListTest, OtherKindsDoNothing) {
  Start();
  // With an empty table, any reread that applied removals would show up as lost names.
  machine.clear();
  inventory->UpdateSerialPorts(7);
  EXPECT_EQ(PortNames(), (std::vector<std::wstring>{L"ttyS0", L"ttyUSB0"}));
}

}  // namespace
