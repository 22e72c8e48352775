// Saving and loading a setting file of 16 large network units in the list form (about 3.5 MB of
// parameter dump each), the load including every unit's settings applied. Reports milliseconds
// per file and MB/s.

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "app/inventory/KvSetup.h"
#include "app/shell/LoadingStatusDialog.h"
#include "bench/Need.h"
#include "inventory/InventoryDoubles.h"
#include "platform/loop/ManualLoop.h"

using namespace inv_test;

namespace {

constexpr unsigned kUnits = 16;
constexpr unsigned kRows = 170000;  // 20 bytes each in the list form, plus a few text rows

// Rows with storeClass 0 for the name and serial, eight labels, then kRows float rows, so the
// returned order is fixed and position equals index in HashedParams.
std::vector<SRow> LargeUnit(unsigned n) {
  std::vector<SRow> rows;
  rows.reserve(kRows + 8);
  rows.push_back({0x1000000, 0, 3.0f, L"Varro", true, VT_LIST, 0});
  rows.push_back({0x1000020, 0, 0, L"VR" + std::to_wstring(n), true, VT_STRING, 0});
  for (unsigned i = 0; i < 8; ++i) rows.push_back({0x20010, i, 0, L"Channel label", true, VT_STRING, 3});
  // Keys run from 0 to 4095 and the id steps up after each 4096 rows, so no pair of id and key
  // repeats. Row 4097, for example, gets id 0x30001 and key 1. The values cycle from 0 to 96.
  for (unsigned i = 0; i < kRows; ++i)
    rows.push_back({0x30000u + (i >> 12), i & 0xFFF, static_cast<float>(i % 97), L"", true, VT_FLOAT, 2});
  return rows;
}

// A target whose rows are found by hash, as the unit model finds them.
class HashedParams final : public IKvParams {
 public:
  // Copies the rows and maps each pair of id and key to its position. The id is widened to 64 bits
  // before the shift, since shifting a 32-bit value by 32 is undefined. Id 0x20010 with key 3
  // becomes 0x0002001000000003 and leads to index 5.
  explicit HashedParams(const std::vector<SRow>& rows) : m_rows(rows) {
    for (u32 i = 0; i < m_rows.size(); ++i)
      m_index[(static_cast<u64>(m_rows[i].id) << 32) | m_rows[i].key] = i;
  }
  unsigned GetParamCount() override { return static_cast<unsigned>(m_rows.size()); }
  // Leaves *index untouched when the pair is unknown, so a caller must check the result before
  // using it.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    auto it = m_index.find((static_cast<u64>(id) << 32) | key);
    if (it == m_index.end()) return KV_NOT_FOUND;
    *index = it->second;
    return KV_OK;
  }
  // Clears the whole descriptor first, so fields not set here hold no leftovers from an earlier
  // call. The index must be below GetParamCount().
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    *desc = SParamDesc{};
    desc->paramId = m_rows[index].id;
    desc->key = m_rows[index].key;
    desc->valueType = m_rows[index].valueType;
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32 index, int* value) override {
    *value = m_rows[index].storeClass;
    return KV_OK;
  }
  // Either output may be null, which lets a caller ask for the number or the text alone.
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (value) *value = m_rows[index].value;
    if (text) *text = m_rows[index].text;
    return KV_OK;
  }
  // Stores the number in any case and the text when one is given; the remaining arguments have no
  // effect. There is no check and no callback, so the target adds little to the measured time.
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32, bool, u8, int, bool, bool) override {
    m_rows[index].value = value;
    if (text) m_rows[index].text = *text;
    return KV_OK;
  }
  tKvResult CheckValue(u32, float, int) override { return KV_OK; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  unsigned RegisterParCallback(IKvParCallback*) override { return 0; }
  bool UnregisterParCallback(u32) override { return false; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

 private:
  std::vector<SRow> m_rows;
  // Holds positions in m_rows, which stay valid because rows are neither added nor removed after
  // construction.
  std::unordered_map<u64, u32> m_index;
};

// Host for CKvSetup with nothing behind it but the inventory. Prompts are answered with Ignore at
// once, so a run can't stop to wait for a user.
class NullApp final : public IKvSetupApp {
 public:
  CInventoryMaster* inventory = nullptr;
  CInventoryMaster* GetInventory() override { return inventory; }
  bool HasEuConMaster() override { return false; }
  void EnableEuCon(bool) override {}
  CMidiMaster* GetMidiMaster() override { return nullptr; }
  ILOParams* GetViewStates() override { return nullptr; }
  void RescanDevices() override {}
  bool IsSetupModified() override { return false; }
  void SetSetupModified(bool) override {}
  EPromptAnswer AskAbortRetryIgnore(const std::wstring&) override { return EPromptAnswer::Ignore; }
  void ShowWarning(const std::wstring&) override {}
};

// Builds kUnits ready units and, for each, a separate target with identical rows. Members are
// destroyed in reverse order, so the inventory goes before the script and the loop.
struct SStudio {
  SStudio() {
    inventory =
        std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<FakeLinkFactory>(script));
    for (unsigned n = 0; n < kUnits; ++n) {
      // The rows are put in the script before AddUnit runs, with the unit's number n as their
      // position.
      script->unitRows.push_back(LargeUnit(n));
      SDevInfo reply;
      reply.serial = L"VR" + std::to_wstring(n);
      reply.ip = L"198.51.100.20";
      reply.appMode = 1;
      reply.typeName = L"Varro";
      // The device is announced first because the next line looks it up by the same serial.
      inventory->OnUnitDiscovered(&reply);
      inventory->AddUnit(nullptr, inventory->FindDevice(reply.serial));
      // Relies on units being added in order, so that record n is the one just added. The ready
      // state is set by hand here.
      inventory->GetUnitRecord(n)->statusFlags = US_READY;
      targets.push_back(std::make_unique<HashedParams>(LargeUnit(n)));
    }
    app.inventory = inventory.get();
  }
  CManualLoop loop;
  std::shared_ptr<SFactoryScript> script = std::make_shared<SFactoryScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  std::vector<std::unique_ptr<HashedParams>> targets;
  NullApp app;
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops,
// so the cost of building the units is not measured.
SStudio& Studio() {
  static SStudio studio;
  return studio;
}

void BM_SaveSetup(benchmark::State& state) {
  SStudio& s = Studio();
  CKvSetup setup(&s.app);
  const unsigned size = setup.GetSetupSize();
  for (auto _ : state) {
    // A new stream for each pass, so its creation and release are part of the measured time.
    CKvStream file(size);
    if (!kvbench::Need(state, setup.SaveSetup(&file) == S_OK, "save failed")) break;
    benchmark::DoNotOptimize(file.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["file_MB"] = size / 1e6;
}
BENCHMARK(BM_SaveSetup)->Unit(benchmark::kMillisecond);

void BM_LoadSetupAndApply(benchmark::State& state) {
  SStudio& s = Studio();
  CKvSetup setup(&s.app);
  CKvStream file(setup.GetSetupSize());
  setup.SaveSetup(&file);
  LoadingStatusDialog dialog;
  for (auto _ : state) {
    // Saving and the previous pass have both moved the position, so the file is rewound before it
    // is read again.
    file.Seek(0, 0, nullptr);
    if (!kvbench::Need(state, setup.LoadSetup(&file, dialog, true) == S_OK, "load failed")) break;
    for (unsigned i = 0; i < setup.GetStoredUnitCount(); ++i) {
      std::unique_ptr<CKvStream> dump(setup.GetStoredUnitStream(i, nullptr, nullptr, nullptr, nullptr));
      dump->Seek(0, 0, nullptr);
      SUnitRecord target;
      // Stored unit i is paired with target i, which works because both were built from
      // LargeUnit(i) in the same order. The same targets are reused in later passes and get the
      // same values again.
      target.params = s.targets[i].get();
      if (!kvbench::Need(state, setup.ApplyStoredUnit(dump.get(), &target) == S_OK, "apply failed")) return;
      dump->Free();
    }
  }
  // Counts the file once per pass, although the time also covers applying the units, so the rate
  // is for load and apply together.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.GetCapacity());
  state.counters["file_MB"] = file.GetCapacity() / 1e6;
}
BENCHMARK(BM_LoadSetupAndApply)->Unit(benchmark::kMillisecond);

}  // namespace
