// Reads arbitrary bytes as a setting file into an inventory with two stand-in units (one of the
// list form, one of the raw form) and a serial port, answering the port boxes from the input; then
// cuts every stored unit's dump out and applies it to both units, and runs one matching pass.
// Nothing may crash, hang, leak or allocate beyond what the input holds.
//
// The studio is built once (it costs more than reading any file) and brought back after each
// input to what it was: the port closed, the units' rows and records as made, the MIDI ports,
// mode and mapper state as set up. What cannot be put back that way makes a new studio.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "app/inventory/KvSetup.h"
#include "app/inventory/MessageSupport.h"
#include "app/shell/LoadingStatusDialog.h"
#include "fuzz/support/FuzzSupport.h"
#include "inventory/InventoryDoubles.h"
#include "midi/MidiMappers.h"
#include "midi/MidiMasterImpl.h"
#include "platform/loop/ManualLoop.h"
#include "platform/midi/memory/MemoryMidi.h"

using namespace inv_test;

namespace {

class FuzzApp final : public IKvSetupApp {
 public:
  CInventoryMaster* inventory = nullptr;
  CMidiMaster* midi = nullptr;
  int answers = 0;
  CInventoryMaster* GetInventory() override { return inventory; }
  bool HasEuConMaster() override { return false; }
  void EnableEuCon(bool) override {}
  CMidiMaster* GetMidiMaster() override { return midi; }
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

std::vector<SRow> RawUnit() {
  return {{0x1000000, 0, 1.0f, L"", true, VT_LIST, 0}, {0x1000020, 0, 0, L"R1", true, VT_STRING, 0}};
}

// The studio every input is read into: a serial port, a network unit of the list form (AB12) and
// one of the raw form (R1), both ready, and the MIDI library with a surface's ports open (on the
// in-memory back end) and the mapper of `midiMode` active.
struct SStudio {
  CManualLoop loop;
  std::shared_ptr<SFactoryScript> script = std::make_shared<SFactoryScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  std::shared_ptr<CMemoryMidi> midiPorts = std::make_shared<CMemoryMidi>();
  std::unique_ptr<CMessageSupport> messages = std::make_unique<CMessageSupport>();
  CMidiMasterImpl midi{MidiMappers()};

  int mode;                     // the MIDI mode set up
  std::vector<u8> mapperState;  // the active mapper's state as set up

  explicit SStudio(int midiMode = 1) : mode(midiMode) {
    SSerialInfo port;
    port.portName = L"ttyUSB0";
    port.description = L"Conv";
    port.available = true;
    script->ports = {port};
    inventory =
        std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<FakeLinkFactory>(script));
    inventory->UpdateSerialPorts(0);
    script->unitRows.push_back(ListUnit());
    script->unitRows.push_back(RawUnit());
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
    midiPorts->SetPorts({"Surface In"}, {"Surface Out"});
    SetMidiBackend(midiPorts);
    inventory->SetMessageSupport(messages.get());
    if (!midi.Init(inventory.get(), messages->GetHandle()) || midi.OpenOutput(0, false) != S_OK ||
        midi.OpenInput(0, false) != S_OK || midi.SetMode(midiMode) != S_OK)
      std::abort();
    unsigned length = 0;
    const u8* state = nullptr;
    if (midi.GetMapperState(&length, &state) == S_OK && state) mapperState.assign(state, state + length);
  }

  FakeUnit* Unit(unsigned i) { return static_cast<FakeUnit*>(inventory->GetUnitRecord(i)->master); }

  // Brings the studio back to what it was made as after an input; false when that cannot be done
  // in place (the caller then makes a new one).
  bool Restore() {
    // A port the input opened is closed again (its unit goes with it).
    if (SSerialInfo* port = inventory->GetPort(0); port && port->dataCom)
      inventory->RemoveUnit(port, nullptr);
    if (inventory->GetUnitRecordCount() != 2 || script->units.size() < 2) return false;
    script->units.resize(2);
    script->unitRows.clear();
    const std::vector<SRow> rows[2] = {ListUnit(), RawUnit()};
    for (unsigned i = 0; i < 2; ++i) {
      SUnitRecord* record = inventory->GetUnitRecord(i);
      FakeUnit* unit = Unit(i);
      if (unit != script->units[i]) return false;
      record->statusFlags = US_READY;
      unit->m_rows = rows[i];
      unit->sets.clear();
      unit->resyncs.clear();
      unit->rawSent.clear();
      unit->rawBlock = i == 1 ? std::vector<u8>{1, 2, 3, 4} : std::vector<u8>{};
    }
    bool option = false;
    if (midi.GetInputDevice(&option) != 0 || option) midi.OpenInput(0, false);
    if (midi.GetOutputDevice(&option) != 0 || option) midi.OpenOutput(0, false);
    if (midi.GetMode() != mode) midi.SetMode(mode);
    unsigned length = 0;
    const u8* state = nullptr;
    if (midi.GetMapperState(&length, &state) != S_OK || !state ||
        std::vector<u8>(state, state + length) != mapperState)
      midi.SetMapperState(static_cast<unsigned>(mapperState.size()), mapperState.data());
    // Work an input queued runs before the next one, as the program's loop would run it.
    loop.RunPending();
    return true;
  }
  ~SStudio() {
    midi.Exit();
    SetMidiBackend(nullptr);
    inventory->SetMessageSupport(nullptr);
    inventory.reset();
    messages.reset();
  }
};

// The seeds: the setting files the program saves of this studio (the port closed with the encoder
// controller's mapper, the port open with the preamp remote's).
void WriteSeeds(const char* folder) {
  for (bool portOpen : {false, true}) {
    SStudio studio(portOpen ? 0 : 1);
    if (portOpen) {
      studio.script->unitRows.push_back(ListUnit());
      studio.inventory->AddUnit(studio.inventory->GetPort(0), nullptr);
    }
    FuzzApp app;
    app.inventory = studio.inventory.get();
    app.midi = &studio.midi;
    CKvSetup setup(&app);
    CKvStream file(setup.GetSetupSize());
    fuzz::Require(setup.SaveSetup(&file) == S_OK);
    const u8* bytes = file.Data();
    fuzz::WriteSeed(folder, portOpen ? "studio_port_open.kvs" : "studio.kvs",
                    std::vector<u8>(bytes, bytes + file.GetPosition()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  // The studio kept across inputs allocates in one input and frees in a later one.
  fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

namespace {
SStudio* g_studio = nullptr;  // the studio every input is read into
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_studio) g_studio = new SStudio();
  SStudio& studio = *g_studio;
  CInventoryMaster* inventory = studio.inventory.get();

  FuzzApp app;
  app.inventory = inventory;
  app.midi = &studio.midi;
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
  if (!studio.Restore()) {
    delete g_studio;
    g_studio = new SStudio();
  }
  return 0;
}
