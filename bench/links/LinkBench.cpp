// Network units made live through the inventory and their links, against simulated units reached
// over a veth link inside the benchmark's network namespace (scripts/bench runs it in one):
//   AddUnitToReady/N: from AddUnit of N discovered units until every one is "Unit ready".
//   WriteRoundTrip: a write through IKvParams until the simulator holds it, and the simulator's
//   own change until it reaches an inventory listener.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DevInfo.h"
#include "IKvInventParamCB.h"
#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "bench/Need.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/GLibLoop.h"
#include "tests/support/NetNamespace.h"
#include "tools/unitsim/UnitSim.h"

namespace {

constexpr int kUnits = 16;
constexpr u32 kAdMute = 0x10038;

std::string UnitAddress(int i) {
  return "198.51.100." + std::to_string(10 + i);
}
std::wstring Serial(int i) {
  wchar_t s[16];
  std::swprintf(s, 16, L"VR%04d", i + 1);
  return s;
}

// The studio: a veth link with the units' addresses, the simulator, the program's loop.
struct SStudio {
  CGLibLoop loop;
  unitsim::CUnitSim sim;
  bool ok = false;
  SStudio() {
    std::string error;
    std::vector<std::string> addresses;
    for (int i = 0; i < kUnits; ++i) addresses.push_back(UnitAddress(i));
    if (!netns::AddVethPair(netns::kHostInterface, netns::kHostAddress, netns::kUnitInterface, addresses,
                            &error)) {
      std::fprintf(stderr, "bench_links: %s (run it through scripts/bench)\n", error.c_str());
      return;
    }
    for (int i = 0; i < kUnits; ++i) {
      unitsim::SNetUnitConfig c;
      c.type = "Varro";
      const std::wstring serial = Serial(i);
      c.serial = std::string(serial.begin(), serial.end());
      c.name = "Unit " + std::to_string(i + 1);
      c.unitId = i + 1;
      c.address = UnitAddress(i);
      sim.AddNetUnit(c);
    }
    CreateMainThreadWindow();
    ok = sim.Start();
  }
  static SStudio& Get() {
    static SStudio* studio = new SStudio();
    return *studio;
  }
};

bool RunUntil(const std::function<bool()>& done, int guardMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// The same for a state of the simulator, which wakes no source of the program's loop: the loop is
// turned without waiting until the simulator holds it.
bool RunUntilUnitHolds(const std::function<bool()>& done, int guardMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::yield();
  }
  return true;
}

// The last value reported for each row: reports of other rows (the echo of the benchmark's own
// write among them) may arrive in the same loop pass, in any order.
struct SListener : IKvInventParamCB {
  tKvResult OnUnitParChanged(SSerialInfo*, SDevInfo*, int, unsigned index, float value,
                             const std::wstring*) override {
    values[index] = value;
    ++count;
    return 0;
  }
  bool Holds(unsigned index, float value) const {
    const auto it = values.find(index);
    return it != values.end() && it->second == value;
  }
  std::map<unsigned, float> values;
  int count = 0;
};

std::unique_ptr<CInventoryMaster> MakeInventory(int units) {
  auto inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {});
  for (int i = 0; i < units; ++i) {
    SDevInfo reply;
    const std::string address = UnitAddress(i);
    reply.ip = std::wstring(address.begin(), address.end());
    reply.appMode = 1;
    reply.typeName = L"Varro";
    reply.serial = Serial(i);
    inventory->OnUnitDiscovered(&reply);
  }
  return inventory;
}

bool AllReady(CInventoryMaster& inventory, int units) {
  for (int i = 0; i < units; ++i) {
    int state = -1;
    if (inventory.GetUnitState(Serial(i), &state) != 0 || state != USTATE_READY) return false;
  }
  return true;
}

void AddUnitToReady(benchmark::State& state) {
  SStudio& studio = SStudio::Get();
  if (!kvbench::Need(state, studio.ok, "no studio")) return;
  const int units = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto inventory = MakeInventory(units);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < units; ++i) inventory->AddUnit(nullptr, inventory->FindDevice(Serial(i)));
    if (!kvbench::Need(state, RunUntil([&] { return AllReady(*inventory, units); }), "not ready")) return;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    inventory.reset();
  }
}
BENCHMARK(AddUnitToReady)->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void WriteRoundTrip(benchmark::State& state) {
  SStudio& studio = SStudio::Get();
  if (!kvbench::Need(state, studio.ok, "no studio")) return;
  auto inventory = MakeInventory(1);
  inventory->AddUnit(nullptr, inventory->FindDevice(Serial(0)));
  if (!kvbench::Need(state, RunUntil([&] { return AllReady(*inventory, 1); }), "not ready")) return;
  SListener listener;
  inventory->RegisterParCallback(&listener);
  IKvParams* params = inventory->FindDevice(Serial(0))->sockCont->unitRecord->params;
  unitsim::CNetUnit* unit = studio.sim.FindNetUnit("VR0001");
  u32 row = 0, other = 0;
  if (!kvbench::Need(state,
                     params->FindParam(kAdMute, 0, &row) == 0 && params->FindParam(kAdMute, 2, &other) == 0,
                     "no rows"))
    return;
  // Every write and every change of the unit is to the other value than the one held: the model
  // reports only values that change, and the simulator keeps its values from the runs before.
  auto flipped = [&](u32 index) {
    float held = 0;
    params->GetValue(index, &held, nullptr);
    return held < 0.5f ? 1 : 0;
  };
  for (auto _ : state) {
    const int value = flipped(row);
    const std::string text = std::to_string(value);
    params->SetValue(row, static_cast<float>(value), nullptr, 0, false, 0, 0, false, false);
    const bool written = RunUntilUnitHolds([&] {
      const auto v = unit->Value("gadmute", {"1", "1"});
      return v.size() == 3 && v[2] == text;
    });
    if (!kvbench::Need(state, written, "write lost")) return;
    const int change = flipped(other);
    unit->Change("gadmute", {"1", "3", std::to_string(change)});
    if (!kvbench::Need(state, RunUntil([&] { return listener.Holds(other, static_cast<float>(change)); }),
                       "report lost"))
      return;
  }
  inventory->UnregisterParCallback(1);
}
BENCHMARK(WriteRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
