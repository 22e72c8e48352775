// Reads arbitrary bytes as a setting file into an inventory with two stand-in units (one of the
// list form, one of the raw form) and a serial port, answering the port boxes from the input; then
// cuts every stored unit's dump out and applies it to both units, and runs one matching pass.
// Nothing may crash, hang, leak or allocate beyond what the input holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/inventory/KvSetup.h"
#include "inventory/InventoryDoubles.h"
#include "platform/loop/ManualLoop.h"

using namespace inv_test;

namespace {

class FuzzApp final : public IKvSetupApp {
 public:
  CInventoryMaster* inventory = nullptr;
  int answers = 0;
  CInventoryMaster* GetInventory() override { return inventory; }
  bool HasEuConMaster() override { return false; }
  void EnableEuCon(bool) override {}
  CMidiMaster* GetMidiMaster() override { return nullptr; }
  ILOParams* GetViewStates() override { return nullptr; }
  void RescanDevices() override {}
  bool IsSetupModified() override { return false; }
  void SetSetupModified(bool) override {}
  // Retry a few times, then Ignore; Abort once in a while.
  EPromptAnswer AskAbortRetryIgnore(const std::wstring&) override {
    ++answers;
    if (answers % 7 == 0) return EPromptAnswer::Abort;
    return answers % 3 == 0 ? EPromptAnswer::Ignore
                            : (answers > 20 ? EPromptAnswer::Ignore : EPromptAnswer::Retry);
  }
  void ShowWarning(const std::wstring&) override {}
};

std::vector<SRow> ListUnit() {
  return {{0x1000000, 0, 3.0f, L"Varro", true, VT_LIST, 0}, {0x1000020, 0, 0, L"AB12", true, VT_STRING, 0},
          {0x1000028, 0, 3.0f, L"", true, VT_INT, 1},       {0x10038, 2, 0, L"", true, VT_SWITCH, 2},
          {0x10040, 2, 0, L"", true, VT_FLOAT, 2},          {0x20010, 0, 0, L"x", true, VT_STRING, 3}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CManualLoop loop;
  auto script = std::make_shared<SFactoryScript>();
  SSerialInfo port;
  port.portName = L"ttyUSB0";
  port.description = L"Conv";
  port.available = true;
  script->ports = {port};
  auto inventory =
      std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<FakeLinkFactory>(script));
  inventory->UpdateSerialPorts(0);
  script->unitRows.push_back(ListUnit());
  script->unitRows.push_back(
      {{0x1000000, 0, 1.0f, L"", true, VT_LIST, 0}, {0x1000020, 0, 0, L"R1", true, VT_STRING, 0}});
  for (const wchar_t* serial : {L"AB12", L"R1"}) {
    SDevInfo reply;
    reply.serial = serial;
    reply.ip = L"198.51.100.20";
    reply.appMode = 1;
    reply.typeName = L"Varro";
    inventory->OnUnitDiscovered(&reply);
    inventory->AddUnit(nullptr, inventory->FindDevice(serial));
  }
  for (unsigned i = 0; i < inventory->GetUnitRecordCount(); ++i)
    inventory->GetUnitRecord(i)->statusFlags = US_READY;
  static_cast<FakeUnit*>(inventory->GetUnitRecord(1)->master)->rawBlock = {1, 2, 3, 4};

  FuzzApp app;
  app.inventory = inventory.get();
  {
    CKvSetup setup(&app);
    CKvStream file(static_cast<unsigned>(size));
    if (size) file.Write(data, static_cast<unsigned>(size), nullptr);
    LoadingStatusDialog dialog;
    setup.LoadSetup(&file, dialog, true);
    if (setup.GetStoredUnitCount() > CKvSetup::kMaxStoredUnits) std::abort();
    for (unsigned i = 0; i < setup.GetStoredUnitCount(); ++i) {
      if (setup.GetStoredUnits()[i].record->GetCapacity() > size + CKvSetup::kUnitRecordFixed) std::abort();
      std::unique_ptr<CKvStream> dump(setup.GetStoredUnitStream(i, nullptr, nullptr, nullptr, nullptr));
      if (!dump) continue;
      for (unsigned u = 0; u < inventory->GetUnitRecordCount(); ++u) {
        dump->Seek(0, 0, nullptr);
        setup.ApplyStoredUnit(dump.get(), inventory->GetUnitRecord(u));
      }
      dump->Free();
    }
    std::wstring pending;
    setup.ConnectStoredUnits(pending, true);
  }
  inventory.reset();
  return 0;
}
