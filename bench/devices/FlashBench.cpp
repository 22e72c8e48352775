// A 4 MB firmware file (S3 records of 32 data bytes): reading and checking it whole, and the
// firmware update streaming all its records to a unit that acknowledges each step at once, so the
// records per second show what the dialog itself costs. Reports MB/s and records/s.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/devices/FlashProg.h"
#include "bench/Need.h"
#include "devices/DeviceListDoubles.h"
#include "devices/FlashTestFiles.h"

using namespace dev_test;

namespace {

std::string FourMegabytes(unsigned* records) {
  std::string text = ";Type:Varro,Release:2.3.0.0\r\n";
  unsigned n = 0;
  while (text.size() < 4u * 1024u * 1024u) {
    text += flash_test::S3(0x1000000 + 32 * n, 32) + "\r\n";
    ++n;
  }
  *records = n;
  return text;
}

void BM_ReadAndCheck(benchmark::State& state) {
  unsigned records = 0;
  const std::string text = FourMegabytes(&records);
  CFlashFile file;
  for (auto _ : state) {
    CFlashFile::SError error;
    const bool read = file.Read(text, &error);
    if (!kvbench::Need(state, read, error.reason.c_str())) break;
    benchmark::DoNotOptimize(file.Records().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["records"] = records;
}
BENCHMARK(BM_ReadAndCheck)->Unit(benchmark::kMillisecond);

// A device list's inventory with one connected unit, as the dialog's tests build it.
class Studio : public DeviceListTest {
 public:
  void TestBody() override {}
  DevUnit* Unit() {
    SDevInfo* device = Discover(L"A-1", L"198.51.100.2", 1);
    auto rows = BaseRows(L"Varro", 1, L"Room", L"A-1");
    rows.push_back({0x1000068, 0, 0, L"cpufw: 2.2.0.0", VT_STRING});
    return Connect(device, rows);
  }
  CInventoryMaster* Inventory() { return inventory.get(); }
  dialog_test::FakeDialogUi& Ui() { return ui; }
};

void BM_StreamRecords(benchmark::State& state) {
  unsigned records = 0;
  flash_test::TempFolder folder;
  const std::string path = folder.Write("big.flash", FourMegabytes(&records));
  Studio studio;
  DevUnit* unit = studio.Unit();
  for (auto _ : state) {
    SFlashProgEnv env;
    env.chooseFiles = [&](const std::string&, std::vector<std::string>* paths) {
      *paths = {path};
      return true;
    };
    state.PauseTiming();
    unit->programmed.clear();
    unit->programmed.reserve(records + 8);
    state.ResumeTiming();
    CFlashProg dialog(studio.Inventory(), &studio.Ui(), env);
    dialog.SetDevice(studio.Inventory()->FindDevice(L"A-1"));
    dialog.OnInitDialog(nullptr);
    dialog.OnFileOpen();
    // The unit acknowledges every step as soon as it has it.
    for (std::size_t acked = 0; acked < unit->programmed.size(); ++acked)
      dialog.OnFlashProgress(false, unit->programmed[acked][0] - '0');
    if (!kvbench::Need(state, unit->programmed.size() == records + 2, "not every record went out")) break;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_StreamRecords)->Unit(benchmark::kMillisecond);

}  // namespace
