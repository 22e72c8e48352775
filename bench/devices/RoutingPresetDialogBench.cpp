// The routing-presets dialog on a unit with 2,048 output channels of eight types and a preset of
// 256 assigned rows: filling the output list and building the outputs menu (every channel named
// with its number within its type), beside one plain pass over the channels' type rows.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/Need.h"
#include "devices/RoutingPresetDoubles.h"

namespace {

using namespace rtpre;
using namespace rtpre_test;

// Builds one routing-presets dialog over a fake unit and times its two costly operations against a
// bare walk of the same parameters. The fixture fills the unit's rows first, hands the unit over
// through the script that the factory shares, announces and adds it to the inventory, and then
// opens the dialog on the first preset. The benchmarks share this one fixture, so none of them
// should change the unit's rows.
struct SStudio {
  SStudio() {
    auto u = MakePresetUnit(L"Big router", 1, 64, 0);
    std::vector<std::wstring> types = {L"None",   L"Analog", L"AES",  L"MADI A",
                                       L"MADI B", L"Dante",  L"ADAT", L"SDI"};
    u->Find(kOutputTypes, 0)->options = types;
    // Highest index into the eight type names, so it must follow the length of the list.
    u->Find(kOutputTypes, 0)->desc.max = 7;
    for (u32 c = 0; c < kChannels; ++c) {
      // Types cycle through 1 to 7 and skip 0, "None": channel 0 gets 1, channel 6 gets 7, channel
      // 7 gets 1 again.
      u->AddList(kOutputType, c, static_cast<float>(c % 7 + 1), types);
      u->Add(kOutputRoute, c, 0, VT_INT, 2048);
      u->AddText(kOutputName, c, L"Out " + std::to_wstring(c + 1));
    }
    u->Find(kName, 0)->text = L"Full";
    u->Find(kEnable, 0)->value = 1;
    u->Find(kChannelCount, 0)->value = 256;
    // Steps of 8 spread the assignments over the outputs: row 0 holds 1, row 255 holds 2041. As 8
    // mod 7 is 1, successive rows also move on to the next type.
    for (u32 o = 0; o < kRows; ++o) u->Find(kOutput, o)->value = static_cast<float>(o * 8 + 1);
    // Non-owning pointer, taken before the move below empties u.
    unit = u.get();
    script->next.push_back(std::move(u));
    inventory =
        std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<PresetFactory>(script));
    SDevInfo reply;
    reply.serial = L"BR1";
    reply.ip = L"198.51.100.30";
    reply.appMode = 1;
    reply.typeName = L"Pirel";
    reply.unitId = 1;
    inventory->OnUnitDiscovered(&reply);
    // The lookup uses the serial announced just above, so discovery has to come first.
    inventory->AddUnit(nullptr, inventory->FindDevice(L"BR1"));
    unit->SetStatus(US_READY);
    dialog = std::make_unique<CRoutingPreset>(inventory.get(), &ui);
    dialog->OnInitDialog(&window);
    window.presets.Select(0);
  }
  ~SStudio() {
    // The dialog holds a raw pointer to the inventory and therefore goes first.
    dialog.reset();
    inventory.reset();
  }
  CManualLoop loop;
  std::shared_ptr<SRtScript> script = std::make_shared<SRtScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  PresetUnit* unit = nullptr;
  FakeRtWindow window;
  dialog_test::FakeDialogUi ui;
  std::unique_ptr<CRoutingPreset> dialog;
};

SStudio& Studio() {
  // Built on the first call, which each benchmark makes before its timed loop, so setup stays out
  // of the figures.
  static SStudio studio;
  return studio;
}

void BM_FillOutputs(benchmark::State& state) {
  SStudio& s = Studio();
  for (auto _ : state) {
    s.dialog->FillOutputs();
    if (!kvbench::Need(state, s.window.outputs.GetItemCount() != 0, "no output was listed")) break;
  }
}
BENCHMARK(BM_FillOutputs)->Unit(benchmark::kMillisecond);

void BM_OutputsMenu(benchmark::State& state) {
  SStudio& s = Studio();
  for (auto _ : state) {
    // The menu is destroyed at the end of each pass, so its teardown is timed too.
    auto menu = s.dialog->BuildOutputsMenu(5, 1);
    if (!kvbench::Need(state, menu.menu.GetCount() != 0, "the menu is empty")) break;
  }
}
BENCHMARK(BM_OutputsMenu)->Unit(benchmark::kMillisecond);

// The yardstick: each channel's type row found, read and checked once.
void BM_OnePassOverTheChannels(benchmark::State& state) {
  SStudio& s = Studio();
  IKvParams* params = s.unit;
  u32 typeRow = 0;
  if (!kvbench::Need(state, params->FindParam(kOutputType, 0, &typeRow) == KV_OK,
                     "the unit has no output types"))
    return;
  for (auto _ : state) {
    unsigned available = 0;
    for (u32 c = 0; c < kChannels; ++c) {
      u32 row = 0;
      float value = 0;
      if (params->FindParam(kOutputType, c, &row) != KV_OK) continue;
      params->GetValue(row, &value, nullptr);
      if (params->CheckValue(row, value, 0) == KV_OK) ++available;
    }
    // Keeps the compiler from dropping the count, and the loop with it, as unused.
    benchmark::DoNotOptimize(available);
  }
}
BENCHMARK(BM_OnePassOverTheChannels)->Unit(benchmark::kMillisecond);

}  // namespace
