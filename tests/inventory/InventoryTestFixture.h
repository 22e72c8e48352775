#pragma once

// An inventory on the manual loop with stand-in unit models and links, and an observer that records
// every call in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "InventoryDoubles.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/ManualLoop.h"

namespace inv_test {

class InventoryTest : public testing::Test {
 protected:
  void SetUp() override { Make(); }
  void TearDown() override {
    inventory.reset();
    EXPECT_EQ(FakeUnit::Alive(), 0) << "unit models left";
    EXPECT_EQ(FakeSockCont::Alive(), 0) << "network links left";
    EXPECT_EQ(FakeDataCom::Alive(), 0) << "serial links left";
  }

  // (Re)creates the inventory, e.g. after filling in the serial ports.
  void Make() {
    inventory.reset();
    inventory = std::make_unique<CInventoryMaster>(
        [this] { ++rediscovers; }, [this](bool modified) { modifiedCalls.push_back(modified); },
        std::make_unique<FakeLinkFactory>(script));
    observer.calls.clear();
    ASSERT_EQ(inventory->RegisterInventCallback(&observer), 1u);
    ASSERT_EQ(inventory->RegisterParCallback(&observer), 1u);
  }

  // A discovered device, as its answer would put it in the map.
  SDevInfo* Discover(const std::wstring& serial, const std::wstring& ip = L"198.51.100.20", int appMode = 1,
                     const std::wstring& type = L"Varro") {
    SDevInfo reply;
    reply.serial = serial;
    reply.ip = ip;
    reply.appMode = appMode;
    reply.typeName = type;
    inventory->OnUnitDiscovered(&reply);
    return inventory->FindDevice(serial);
  }

  // A connected network unit with the given unit ID.
  SDevInfo* Connect(const std::wstring& serial, float id) {
    script->unitRows.push_back(UnitRows(id));
    SDevInfo* dev = Discover(serial);
    EXPECT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
    return dev;
  }

  FakeUnit* UnitOf(const SDevInfo* dev) { return static_cast<FakeUnit*>(dev->sockCont->unitRecord->master); }

  std::vector<std::wstring> ListNames() {
    int count = 0;
    SUnitEntry* list = nullptr;
    EXPECT_EQ(inventory->GetUnits(&count, &list), S_OK);
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) names.push_back(list[i].name);
    return names;
  }

  CManualLoop loop;
  std::shared_ptr<SFactoryScript> script = std::make_shared<SFactoryScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  RecordingObserver observer;
  int rediscovers = 0;
  std::vector<bool> modifiedCalls;
};

}  // namespace inv_test
