// Meter path of network units: 16 streams of 510 slots (two units of eight streams, encoding B,
// every datagram carrying all 255 entries, that is 510 records) passed to the units the way the
// host does, decoded and delivered to one receiver that keeps every channel; beside the floor of
// copying the same bytes. The "cpu%@25/s" counter is the share of one core the decoding takes at
// 25 datagrams per second per stream (400 per second in all), from the measured time per datagram.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IPpmCallback.h"
#include "IpCom.h"
#include "VarroAdapt.h"

namespace {

constexpr int kUnits = 2;
constexpr u32 kStreamsPerUnit = 8;
constexpr u32 kSlots = 510;
constexpr double kDatagramsPerSecond = 25.0 * kUnits * kStreamsPerUnit;

const SIpRowSource& NoRows() {
  static const SIpRowSource source = [] {
    SIpRowSource s;
    s.findParam = [](u32, SIpRowSource::SParam*) { return false; };
    return s;
  }();
  return source;
}

class CKeeper : public IPpmCallback {
 public:
  tKvResult OnPpmData(u32 count, SPpmValue* values) override {
    for (u32 i = 0; i < count; ++i) {
      values[i].consumed = 1;
      sum += values[i].level;
    }
    records += count;
    return 0;
  }
  double sum = 0;
  std::int64_t records = 0;
};

std::string Datagram(u32 id, u32 seed) {
  std::string d(4 * (260 / 4 + 255), '\0');
  for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<char>(id >> (24 - 8 * i));
  d[4] = static_cast<char>(255);
  for (u32 k = 0; k < 255; ++k) d[5 + k] = static_cast<char>(k);
  for (u32 k = 0; k < 255; ++k) {
    const u32 w = ((seed + k) * 2654435761u) & 0xFFFFFF;
    std::memcpy(d.data() + 260 + 4 * k, &w, 4);
  }
  return d;
}

struct SSetup {
  std::vector<std::unique_ptr<CIpCom>> links;
  std::vector<std::string> datagrams;  // one per stream, unit by unit
  CKeeper keeper;

  SSetup() {
    for (int u = 0; u < kUnits; ++u) {
      auto link = std::make_unique<CIpCom>(L"Varro", NoRows());
      link->SetSendFunction([](char*, int) { return 0; });
      CVarroAdapt* a = link->Adapter();
      a->SetStreamCapacity(kSlots);
      a->SetEncodingA(false);
      a->SetMeterTarget(L"127.0.0.1", 5000);
      a->RegisterPpmCallback(&keeper);
      for (u32 c = 0; c < kStreamsPerUnit * kSlots; ++c) a->SubscribeMeter(c >= 2048, c % 2048 + 1);
      for (u32 s = 0; s < kStreamsPerUnit; ++s) {
        const u32 id = 100 * static_cast<u32>(u + 1) + s;
        a->OnMeterStreamId(id);
        datagrams.push_back(Datagram(id, s));
      }
      links.push_back(std::move(link));
    }
  }
};

SSetup& Setup() {
  static SSetup s;
  return s;
}

using Clock = std::chrono::steady_clock;

void Counters(benchmark::State& state, std::int64_t datagrams, std::int64_t bytes, Clock::duration elapsed) {
  state.counters["datagrams/s"] =
      benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kIsRate);
  const double perDatagram = std::chrono::duration<double>(elapsed).count() / static_cast<double>(datagrams);
  state.counters["cpu%@25/s"] = perDatagram * kDatagramsPerSecond * 100.0;
  state.SetBytesProcessed(bytes);
}

// The floor: the same bytes copied once, datagram by datagram.
void BM_MeterDecodeDeliver_Floor(benchmark::State& state) {
  SSetup& s = Setup();
  std::vector<char> out(s.datagrams.size() * 1280);
  std::int64_t n = 0, bytes = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    char* to = out.data();
    for (const std::string& d : s.datagrams) {
      std::memcpy(to, d.data(), d.size());
      to += d.size();
      bytes += static_cast<std::int64_t>(d.size());
      ++n;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Counters(state, n, bytes, Clock::now() - start);
}
BENCHMARK(BM_MeterDecodeDeliver_Floor);

// Through the host's entry point: every datagram of the 16 streams decoded and delivered.
void BM_MeterDecodeDeliver(benchmark::State& state) {
  SSetup& s = Setup();
  std::int64_t n = 0, bytes = 0;
  const std::int64_t recordsBefore = s.keeper.records;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    for (u32 i = 0; i < s.datagrams.size(); ++i) {
      const std::string& d = s.datagrams[i];
      s.links[i / kStreamsPerUnit]->OnReceive(d.data(), static_cast<int>(d.size()), true);
      bytes += static_cast<std::int64_t>(d.size());
      ++n;
    }
  }
  const Clock::duration elapsed = Clock::now() - start;
  benchmark::DoNotOptimize(s.keeper.sum);
  if (s.keeper.records - recordsBefore != n * kSlots) state.SkipWithError("records lost");
  Counters(state, n, bytes, elapsed);
}
BENCHMARK(BM_MeterDecodeDeliver);

}  // namespace
