// The report path of the inventory: a unit's parameter report goes from the unit's store through
// its link into the inventory and on to 16 listeners (views, bridges, the profile manager). A full
// handshake reports every one of a unit's 174441 rows, so reports per second here bound how fast a
// studio comes up. Beside it, the store's own notification to a single observer.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "IKvInventParamCB.h"
#include "IKvParCallback.h"
#include "IpCom.h"
#include "KvParams.h"
#include "UnitMaster.h"
#include "UnitObjects.h"
#include "VarroAdapt.h"
#include "app/inventory/Discovery.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/SockCont.h"
#include "bench/Need.h"
#include "platform/loop/ManualLoop.h"

namespace {

constexpr u32 kMicGain = 0x10010;

// Activates every row and list value, as after a handshake with a fully fitted unit.
void Activate(CUnitMaster& master) {
  CVarroAdapt& adapt = *master.objects->ipCom->Adapter();
  for (u32 r = 0; r < adapt.RowCount(); ++r) {
    adapt.SetActive(r, true);
    for (u32 v = 0; v < 8; ++v) adapt.SetAvailable(r, v, true);
  }
}

// A link that is connected at once and sends nowhere.
class CBenchLink final : public CSockCont {
 public:
  using CSockCont::CSockCont;
  tKvResult Connect() override {
    linkKind = 1;
    return S_OK;
  }
  tKvResult Send(char*, int) override { return S_OK; }
};

class CBenchFactory final : public CLinkFactory {
 public:
  CUnitMaster* CreateUnitModel(bool isIp, const std::wstring& typeName) override {
    auto* master = new CUnitMaster(isIp, typeName);
    Activate(*master);
    return master;
  }
  CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
    return new CBenchLink(std::move(setupModified));
  }
  std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
    return nullptr;
  }
  int BroadcastFromAdapters(const std::string&, bool) override { return 0; }
};

class CCountingListener final : public IKvInventParamCB, public IKvParCallback {
 public:
  u64 count = 0;
  tKvResult OnUnitParChanged(SSerialInfo*, SDevInfo*, int, unsigned, float, const std::wstring*) override {
    ++count;
    return KV_OK;
  }
  tKvResult OnParChanged(int, u32, float, const std::wstring*) override {
    ++count;
    return KV_OK;
  }
};

// The store alone: a changing write and its notification to one observer.
void BM_StoreNotification(benchmark::State& state) {
  CUnitMaster master(true, L"Varro");
  Activate(master);
  CCountingListener observer;
  master.params->RegisterParCallback(&observer);
  u32 row = 0;
  if (!kvbench::Need(state, master.params->FindParam(kMicGain, 5, &row) == KV_OK,
                     "the unit has no mic gain row"))
    return;
  float v = 0;
  for (auto _ : state) {
    v = v > 60 ? 0 : v + 1;
    if (!kvbench::Need(state,
                       KvStored(master.params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false)),
                       "the write was not stored"))
      break;
  }
  state.SetItemsProcessed(static_cast<int64_t>(observer.count));
}
BENCHMARK(BM_StoreNotification);

struct SStudio {
  explicit SStudio(int listeners)
      : inventory(
            nullptr, [this](bool) { ++modified; }, std::make_unique<CBenchFactory>()) {
    SDevInfo reply;
    reply.serial = L"BENCH1";
    reply.ip = L"198.51.100.10";
    reply.appMode = 1;
    reply.typeName = L"Varro";
    inventory.OnUnitDiscovered(&reply);
    inventory.AddUnit(nullptr, inventory.FindDevice(L"BENCH1"));
    for (int i = 0; i < listeners; ++i) inventory.RegisterParCallback(&listener);
    params = inventory.GetUnitRecord(0)->params;
    found = params->FindParam(kMicGain, 5, &row) == KV_OK;
  }
  CManualLoop loop;
  u64 modified = 0;
  CCountingListener listener;
  CInventoryMaster inventory;
  IKvParams* params = nullptr;
  u32 row = 0;
  bool found = false;
};

// A unit's reports through its link and the inventory to N listeners (16 is the table's size).
void BM_InventoryReport(benchmark::State& state) {
  SStudio studio(static_cast<int>(state.range(0)));
  float v = 0;
  u64 reports = 0;
  if (!kvbench::Need(state, studio.found, "the unit has no mic gain row")) return;
  for (auto _ : state) {
    v = v > 60 ? 0 : v + 1;
    if (!kvbench::Need(
            state, KvStored(studio.params->SetValue(studio.row, v, nullptr, 0, false, 0, 0, false, false)),
            "the write was not stored"))
      break;
    ++reports;
  }
  state.SetItemsProcessed(static_cast<int64_t>(reports));
  state.counters["listener_calls"] = static_cast<double>(studio.listener.count);
}
BENCHMARK(BM_InventoryReport)->Arg(0)->Arg(16);

}  // namespace

// A discovery flood: one LAN host answers with 16,000 made-up serials (what one datagram each may
// carry). The merge of all of them into a fresh inventory, then one tick of the main frame's link
// timer, which walks the device map by position. Beside it, the parse of the same answers alone
// (the floor: every answer is parsed whatever the map does with it).
std::vector<std::vector<char>> FloodAnswers(int n) {
  std::vector<std::vector<char>> answers;
  for (int i = 0; i < n; ++i) {
    const std::string line = "!edev,0,1,12,'Booth','Varro',5,'F" + std::to_string(100000 + i) + "'\r";
    answers.emplace_back(line.begin(), line.end());
  }
  return answers;
}

void BM_DiscoveryFlood(benchmark::State& state) {
  const auto answers = FloodAnswers(static_cast<int>(state.range(0)));
  CManualLoop loop;
  for (auto _ : state) {
    CInventoryMaster inventory(nullptr, nullptr, std::make_unique<CBenchFactory>());
    for (const auto& a : answers) inventory.OnUdpDiscovery(a, "198.51.100.7");
    const int count = inventory.GetDeviceCount();
    for (int i = 0; i < count; ++i) {
      SDevInfo* device = inventory.GetDevice(static_cast<unsigned>(i));
      if (device && device->connected && device->sockCont) device->sockCont->OnTimer();
    }
    state.counters["devices_kept"] = count;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * answers.size()));
}
BENCHMARK(BM_DiscoveryFlood)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_DiscoveryFloodParseFloor(benchmark::State& state) {
  const auto answers = FloodAnswers(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const auto& a : answers)
      benchmark::DoNotOptimize(ParseEdevReply(std::string_view(a.data(), a.size())));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * answers.size()));
}
BENCHMARK(BM_DiscoveryFloodParseFloor)->Arg(16000)->Unit(benchmark::kMillisecond);
