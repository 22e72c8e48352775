// A simulated serial converter on a pseudo-terminal goes through a setting file: the studio is
// saved with the converter's port open, the converter's front panel is changed, and the file is
// opened again, either over the running studio or by a new inventory as at a start. Either way the
// converter ends ready, and both the unit and the host hold the saved parameter block.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IGuiParams.h"
#include "SerialInfo.h"
#include "UnitRecord.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/LinkFactory.h"
#include "app/shell/LoadingStatusDialog.h"
#include "tests/support/SimStudio.h"
#include "tools/unitsim/UnitSim.h"

namespace {

const std::wstring kPortName = L"pts-converter";

// The program's factory with the machine's serial ports replaced by the converter's pty.
class PtyFactory : public CLinkFactory {
 public:
  explicit PtyFactory(SSerialInfo port) : m_port(std::move(port)) {}
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports = {m_port};
    return true;
  }

 private:
  SSerialInfo m_port;
};

struct SReopenCase {
  const char* name;
  bool newInventory;  // the file is opened by a new inventory, as at a start
};

class SetupSerial : public simstudio::SimStudioTest, public ::testing::WithParamInterface<SReopenCase> {
 protected:
  void SetUp() override {
    SimStudioTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    unitsim::SSerialUnitConfig config;
    config.name = "Booth";
    config.identityIntervalMs = 200;
    converter = &sim.AddSerialUnit(config);
    ASSERT_TRUE(sim.Start());
    const std::string path = sim.SerialPath(*converter);
    port.devicePath = std::wstring(path.begin(), path.end());
    port.portName = kPortName;
    port.description = L"Simulated converter";
    port.friendlyName = L"Simulated converter (pts-converter)";
    port.available = true;
  }

  void StartInventory() { SimStudioTest::StartInventory({}, std::make_unique<PtyFactory>(port)); }
  int ConverterState() {
    int state = -1;
    return inventory->GetUnitState(kPortName, &state) == 0 ? state : -1;
  }
  u32 Flags() {
    SSerialInfo* open = inventory->GetPort(0);
    return open && open->dataCom && open->dataCom->unitRecord ? open->dataCom->unitRecord->statusFlags : 0;
  }
  // The parameter block as the host holds it.
  std::vector<u8> HostBlock() {
    SSerialInfo* open = inventory->GetPort(0);
    SUnitRecord* record = open && open->dataCom ? open->dataCom->unitRecord : nullptr;
    int length = 0;
    const u8* data = nullptr;
    if (!record || !record->guiParams || FAILED(record->guiParams->GetRawBlock(&length, &data)) ||
        length <= 0)
      return {};
    return std::vector<u8>(data, data + length);
  }

  unitsim::CSerialUnit* converter = nullptr;
  SSerialInfo port;
};

TEST_P(SetupSerial, AnOpenedFileBringsItsConverterBackToReadyWithTheSavedBlock) {
  StartInventory();
  ASSERT_EQ(inventory->GetPortCount(), 1u);
  ASSERT_EQ(inventory->AddUnit(inventory->GetPort(0), nullptr), S_OK);
  ASSERT_TRUE(RunUntil([&] { return ConverterState() == USTATE_READY; })) << ConverterState();

  CKvSetup setup(&app);
  auto file = std::make_unique<CKvStream>(setup.GetSetupSize());
  ASSERT_EQ(setup.SaveSetup(file.get()), S_OK);
  ASSERT_EQ(file->GetPosition(), file->GetCapacity());
  const std::vector<u8> saved = converter->Block();
  ASSERT_EQ(HostBlock(), saved);

  // The engineer turns the first mic gain on the converter itself; the host follows.
  const int address = unitsim::CSerialUnit::AddressOfController(0, 4);
  ASSERT_GE(address, unitsim::CSerialUnit::kBlockBase);
  const std::size_t offset = static_cast<std::size_t>(address - unitsim::CSerialUnit::kBlockBase);
  const u8 turned = saved[offset] == 30 ? 31 : 30;
  converter->TurnControl(0, 4, turned);
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<u8> host = HostBlock();
    return host.size() > offset && host[offset] == turned;
  }));

  if (GetParam().newInventory) {
    StopInventory();
    StartInventory();
    ASSERT_EQ(inventory->GetPort(0)->dataCom, nullptr);
  }
  LoadingStatusDialog dialog;
  file->Seek(0, 0, nullptr);
  ASSERT_EQ(setup.LoadSetup(file.get(), dialog, false), S_OK);
  EXPECT_EQ(setup.GetStoredUnitCount(), 0u);
  EXPECT_TRUE(app.warnings.empty());
  ASSERT_NE(inventory->GetPort(0)->dataCom, nullptr);

  EXPECT_TRUE(RunUntil([&] { return ConverterState() == USTATE_READY && HostBlock() == saved; }))
      << "state " << ConverterState() << " flags 0x" << std::hex << Flags();
  EXPECT_EQ(converter->Block(), saved);
  EXPECT_EQ(converter->Unknown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Opened, SetupSerial,
                         ::testing::Values(SReopenCase{"OverTheRunningStudio", false},
                                           SReopenCase{"AtAStart", true}),
                         [](const ::testing::TestParamInfo<SReopenCase>& info) { return info.param.name; });

}  // namespace
