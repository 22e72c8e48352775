// The model configuration that ends every handshake and every hardware change, and the checks a
// routing view makes for each channel it draws.

#include "CardKinds.h"
#include "IUnitParCallback.h"
#include "IpCom.h"
#include "KvParams.h"
#include "VarroAdapt.h"
#include "bench/Need.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A unit with a board in every position, as its handshake reports them.
std::unique_ptr<CIpCom> FittedUnit(const std::wstring& model, tBoardFamily family,
                                   const tCardKind (&cards)[8]) {
  // The adapter is reached through the link, so the reference stays valid while the link lives;
  // returning the pointer doesn't move the object.
  auto link = std::make_unique<CIpCom>(model);
  CVarroAdapt& a = *link->Adapter();
  auto text = [&](u32 id, u32 key, const std::wstring& t) { *a.StoredText(a.LocateRow(id, key)) = t; };
  // Fits a board by setting two rows under the same key: 1 in 0x1000048 and the part number text
  // in 0x1000058.
  auto board = [&](u32 key, const std::wstring& partNumber) {
    a.StoreValue(a.LocateRow(0x1000048, key), 1.0f);
    text(0x1000058, key, partNumber + L" board");
  };
  board(0, PartNumberOf(tCardKind::MainBoardDigiLink, family));
  // Key 1 is the one position whose kind of board depends on the family.
  board(1,
        PartNumberOf(family == tBoardFamily::FirstGen ? tCardKind::SfpModule : tCardKind::ThunderboltModule));
  board(21, PartNumberOf(tCardKind::SfpModule));
  board(16, L"DNT-IP");
  // The eight cards take keys 7 to 14, so cards[4], the MADI card, lands on key 11.
  for (u32 s = 0; s < 8; ++s) board(s + 7, PartNumberOf(cards[s]));
  text(0x1000068, 0, L"cpufw: 2.4.4.3, fpga: 1.0.0.7");
  text(0x1000068, 16, L"swoskel: 0.4.1.1");
  return link;
}

// Eight different kinds, so a build has to deal with a mix of cards rather than one kind repeated.
constexpr tCardKind kCards[8] = {tCardKind::AdMicCard,    tCardKind::DaCard,   tCardKind::SdiCard,
                                 tCardKind::AesEbuCard,   tCardKind::MadiCard, tCardKind::DanteCard,
                                 tCardKind::DigiLinkCard, tCardKind::ZorpaCard};

void BM_BuildFirstGeneration(benchmark::State& state) {
  auto link = FittedUnit(L"Varro", tBoardFamily::FirstGen, kCards);
  // The unit is fitted once, outside the timing. From the second pass on, the tables are built
  // again on an adapter that already has them.
  for (auto _ : state) link->Adapter()->BuildModelTables();
  if (link->Adapter()->RowCount() == 0) state.SkipWithError("the model has no rows");
}
BENCHMARK(BM_BuildFirstGeneration)->Unit(benchmark::kMillisecond);

void BM_BuildSecondGeneration(benchmark::State& state) {
  auto link = FittedUnit(L"Vesko", tBoardFamily::SecondGen, kCards);
  for (auto _ : state) link->Adapter()->BuildModelTables();
  if (link->Adapter()->RowCount() == 0) state.SkipWithError("the model has no rows");
}
BENCHMARK(BM_BuildSecondGeneration)->Unit(benchmark::kMillisecond);

// Every destination channel of the matrix asked once, as a routing view does when it redraws.
void BM_CheckEveryCrossPoint(benchmark::State& state) {
  // The tables are built before the search below, which looks for the cross point rows in the
  // unit's store.
  auto link = FittedUnit(L"Vesko", tBoardFamily::SecondGen, kCards);
  link->Adapter()->BuildModelTables();
  CKvParams& store = *link->Params();
  u32 first = 0;
  if (!kvbench::Need(state, store.FindParam(0x180010, 0, &first) == KV_OK, "the unit has no cross points"))
    return;
  for (auto _ : state) {
    int open = 0;
    // Looks up the first row once and reaches the others by adding k, so it relies on the 4096
    // rows lying one after another in key order. The search is thus left out of the measured time.
    for (u32 k = 0; k < 4096; ++k) open += store.CheckValue(first + k, 0.0f, 0) == KV_OK;
    benchmark::DoNotOptimize(open);
  }
}
BENCHMARK(BM_CheckEveryCrossPoint)->Unit(benchmark::kMillisecond);

}  // namespace
