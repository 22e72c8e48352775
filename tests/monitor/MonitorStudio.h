#pragma once

// The GUI tests' studio with the real profile manager over it, off screen: the studio's network
// units are also listed as discovered devices of the inventory double, each with its unit record,
// so that the profile manager reaches them. Shared by the monitor tests and the monitor benchmark.

#include <map>
#include <memory>
#include <vector>

#include "DevInfo.h"
#include "UnitRecord.h"
#include "app/profile/ProfileManager.h"
#include "editor/EditorTestSupport.h"
#include "guiunits/GuiUnits.h"

namespace montest {

// The studio's inventory with its network units also listed as discovered devices.
class CDeviceInvent : public guiunits::CFakeInvent {
 public:
  int GetDeviceCount() override { return static_cast<int>(devices.size()); }
  SDevInfo* GetDevice(unsigned i) override { return i < devices.size() ? devices[i].get() : nullptr; }
  std::vector<std::unique_ptr<SDevInfo>> devices;
  std::map<SDevInfo*, SUnitRecord> records;
};

struct SMonitorStudio {
  SMonitorStudio() {
    edtest::InstallOffscreenPlatform();
    inventory.entries = studio.inventory.entries;
    for (auto& net : studio.net) {
      auto dev = std::make_unique<SDevInfo>();
      dev->serial = net->Serial();
      dev->typeName = net->Model();
      dev->connected = true;
      dev->appMode = 1;  // ready with all its parameters: its application firmware runs
      SUnitRecord& record = inventory.records[dev.get()];
      record.params = net->Params();
      record.statusFlags = US_READY;
      inventory.devices.push_back(std::move(dev));
    }
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* dev) -> SUnitRecord* {
      auto it = inventory.records.find(dev);
      return it == inventory.records.end() ? nullptr : &it->second;
    };
    profile = std::make_unique<CProfileManager>(
        &inventory, [] {}, [](bool) {}, std::move(parts));
  }

  guiunits::CStudio studio;
  CDeviceInvent inventory;
  std::unique_ptr<CProfileManager> profile;
};

}  // namespace montest
