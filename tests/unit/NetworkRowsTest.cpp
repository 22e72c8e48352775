// The rows of a network unit built from the real catalogue: counts, keys, first texts and the
// per-row port labels, and how the labels follow a change of an interface mode.

#include "IpCom.h"
#include "KvParams.h"
#include "UnitTestDoubles.h"
#include "VarroAdapt.h"
#include "shared/UnitTables.h"

#include <gtest/gtest.h>

#include <memory>

using namespace unit_test;

namespace {

constexpr u32 kSyncInput = 0x80008, kSampleRateAdapt = 0x80028, kOptionMode = 0x80070, kRedundancy = 0x80071,
              kDigiLinkMode = 0x80078, kPhd = 0x80080, kAdatOut = 0x80121, kAdatIn = 0x80122,
              kRouteSources = 0x180000, kRouteDest = 0x180008, kTrigger = 0x210068, kInputLabel = 0x180028;

class NetUnit {
 public:
  explicit NetUnit(const std::wstring& model) : link(model), store(*link.Params()), adapt(*link.Adapter()) {
    store.RegisterParCallback(&observer);
  }
  u32 Row(u32 id, u32 key = 0) {
    u32 row = 0;
    EXPECT_EQ(store.FindParam(id, key, &row), KV_OK) << std::hex << id << " " << key;
    return row;
  }
  std::vector<std::wstring> Labels(u32 id, u32 key = 0) {
    SParamDesc d;
    EXPECT_EQ(store.GetParamDesc(Row(id, key), &d), KV_OK);
    if (!d.optionTexts) return {};
    return std::vector<std::wstring>(d.optionTexts, d.optionTexts + static_cast<int>(d.max) + 1);
  }
  std::wstring Text(u32 id, u32 key = 0) {
    std::wstring t = L"?";
    EXPECT_EQ(store.GetValue(Row(id, key), nullptr, &t), KV_OK);
    return t;
  }
  // Makes rows of these ids writable with every list value, as a model configuration would.
  void Enable(std::initializer_list<u32> ids) {
    for (u32 id : ids) {
      for (u32 r = adapt.LocateRow(id, 0); r < adapt.RowCount() && adapt.RowParamId(r) == id; ++r) {
        adapt.SetActive(r, true);
        for (u32 v = 0; v < 64; ++v) adapt.SetAvailable(r, v, true);
      }
    }
  }
  tKvResult Set(u32 id, u32 key, float value) {
    return store.SetValue(Row(id, key), value, nullptr, 0, false, 0, 0, false, false);
  }
  // A value as the unit reports it: stored, then the labels follow.
  void Report(u32 id, u32 key, float value) {
    const u32 row = Row(id, key);
    const float old = adapt.StoredValue(row);
    adapt.StoreValue(row, value);
    adapt.BuildLabels(row, old);
  }
  bool Reread(u32 id, u32 key = 0) {
    const u32 row = Row(id, key);
    for (const ParEvent& e : observer.events)
      if (e.event == PE_REREAD && e.index == row) return true;
    return false;
  }

  CIpCom link;
  CKvParams& store;
  CVarroAdapt& adapt;
  RecordingObserver observer;
};

}  // namespace

TEST(NetworkRows, SameTableOnEveryModel) {
  NetUnit varro(L"Varro");
  ASSERT_EQ(varro.store.GetParamCount(), 174441u);
  for (const std::wstring& model : {UnitTypeNames[5], UnitTypeNames[8], UnitTypeNames[12]}) {
    NetUnit other(model);
    ASSERT_EQ(other.store.GetParamCount(), 174441u);
    for (u32 r = 0; r < 174441u; r += 97) {
      ASSERT_EQ(other.adapt.RowParamId(r), varro.adapt.RowParamId(r)) << r;
      ASSERT_EQ(other.adapt.RowKey(r), varro.adapt.RowKey(r)) << r;
    }
  }
  // Keys count from 0 within each id, and every id of the table is found at first.
  u32 row = 0;
  EXPECT_EQ(varro.store.FindParam(0x210020, 32767, &row), KV_OK);
  EXPECT_EQ(varro.store.FindParam(0x210020, 32768, &row), KV_NOT_FOUND);
  EXPECT_EQ(row, 174441u);
  SParamDesc d;
  varro.store.GetParamDesc(varro.Row(0x10008, 63), &d);
  EXPECT_EQ(d.paramId, 0x10008u);  // not the name code of its info record
  EXPECT_EQ(d.key, 63u);
  int aux = -1;
  varro.store.GetParamAux(varro.Row(0x10008), &aux);
  EXPECT_EQ(aux, 2);
  varro.store.GetParamAux(varro.Row(0x10000), &aux);
  EXPECT_EQ(aux, 0);
  EXPECT_EQ(varro.store.GetParamName(varro.Row(0x10010, 5)), "Mic Gain");
}

// Every row of the full table knows its parameter: the rows of one parameter follow each other
// with keys 0, 1, ..., share its id and end where the next parameter starts, and a row is found
// again by its id and key (parameters of one row and of thousands lie side by side).
TEST(NetworkRows, EveryRowKnowsItsParameter) {
  NetUnit unit(L"Varro");
  const u32 rows = unit.adapt.RowCount();
  ASSERT_EQ(rows, 174441u);
  u32 params = 0, single = 0, start = 0, end = 0;
  for (u32 r = 0; r < rows; ++r) {
    if (r == end) {
      start = r;
      end = unit.adapt.ParamRowsEnd(r);
      ASSERT_GT(end, r);
      ++params;
      if (end == r + 1) ++single;
    }
    ASSERT_EQ(unit.adapt.ParamRowsEnd(r), end) << r;
    ASSERT_EQ(unit.adapt.RowKey(r), r - start) << r;
    ASSERT_EQ(unit.adapt.RowParamId(r), unit.adapt.RowParamId(start)) << r;
    u32 found = rows;
    ASSERT_EQ(unit.store.FindParam(unit.adapt.RowParamId(r), r - start, &found), KV_OK) << r;
    ASSERT_EQ(found, r);
  }
  EXPECT_EQ(end, rows);
  EXPECT_GT(params, 100u);
  EXPECT_GT(single, 10u);
}

TEST(NetworkRows, FirstTextsOfStringRows) {
  NetUnit unit(L"Varro");
  for (u32 k = 0; k < 64; ++k) {
    EXPECT_EQ(unit.Text(0x100010, k), L"< AD >");
    EXPECT_EQ(unit.Text(0x100018, k), L"< DA >");
  }
  EXPECT_EQ(unit.Text(kInputLabel, 7), L"");
  EXPECT_EQ(unit.Text(0x1000038), L"");  // Unit Name
  EXPECT_EQ(unit.Text(0x190089, 9215), L"");
}

TEST(NetworkRows, RouteLabelsByModel) {
  NetUnit varro(L"Varro"), selva(L"Selva"), vesko(L"Vesko");
  for (u32 list : {kRouteSources, kRouteDest}) {
    const std::vector<std::wstring> v = varro.Labels(list);
    ASSERT_EQ(v.size(), 58u);
    struct {
      u32 entry;
      const wchar_t* text;
    } expected[] = {
        {0, L"AD"},
        {3, L"AES/EBU"},
        {4, L"ADAT main - 1"},
        {5, L"ADAT main - 2"},
        {6, L"DigiLink main - 1"},
        {7, L"DigiLink main - 2"},
        {8, L"DigiLink card 1 - 1"},
        {23, L"DigiLink card 8 - 2"},
        {24, L"Madi coax"},
        {25, L"Madi module - 1"},
        {26, L"Madi module - 2"},
        {27, L"Madi card 1 - 1"},
        {28, L"Madi card 1 - 2"},
        {42, L"Madi card 8 - 2"},
        {43, L"Dante main"},
        {44, L"Dante card 1"},
        {51, L"Dante card 8"},
        {52, L"Thunderbolt"},
        {57, L"Biquads"},
    };
    for (const auto& e : expected) EXPECT_EQ(v[e.entry], e.text) << e.entry;

    for (NetUnit* dsp : {&selva, &vesko}) {
      const std::vector<std::wstring> s = dsp->Labels(list);
      EXPECT_EQ(s[4], L"ADAT 1");
      EXPECT_EQ(s[5], L"ADAT 2");
      EXPECT_EQ(s[6], L"DigiLink 1");
      EXPECT_EQ(s[8], L"DigiLink card 1 - 1");
      EXPECT_EQ(s[27], L"Madi card 1 - 1");
      EXPECT_EQ(s[44], L"Dante card 1");
    }
  }
}

TEST(NetworkRows, SyncLabelsByModel) {
  NetUnit varro(L"Varro"), selva(L"Selva"), vesko(L"Vesko"), halde(L"Halde");
  for (u32 list : {kSyncInput, kSampleRateAdapt}) {
    const std::vector<std::wstring> v = varro.Labels(list);
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(v[3], L"Video");
    EXPECT_EQ(v[4], L"AES/EBU 1");
    EXPECT_EQ(v[11], L"AES/EBU 8");
    EXPECT_EQ(v[12], L"DigiLink 1");
    EXPECT_EQ(v[13], L"DigiLink 2");
    EXPECT_EQ(v[15], L"Madi module - 1");
    EXPECT_EQ(v[18], L"Card 1");

    const std::vector<std::wstring> s = selva.Labels(list);
    EXPECT_EQ(s[2], L"Loop Sync");
    EXPECT_EQ(s[3], L"ADAT 1");
    EXPECT_EQ(s[4], L"ADAT 2");
    EXPECT_EQ(s[6], L"DigiLink 1");
    EXPECT_EQ(s[7], L"DigiLink 2");
    EXPECT_EQ(s[9], L"");

    EXPECT_EQ(vesko.Labels(list)[3], L"ADAT 1");
    EXPECT_EQ(vesko.Labels(list)[4], L"ADAT 2");
    EXPECT_EQ(vesko.Labels(list)[6], L"Madi module - 1");
    EXPECT_EQ(halde.Labels(list)[3], L"DigiLink 1");
    EXPECT_EQ(halde.Labels(list)[4], L"DigiLink 2");
  }
}

TEST(NetworkRows, TriggerLabels) {
  NetUnit unit(L"Pirel");
  const std::vector<std::wstring> t = unit.Labels(kTrigger);
  ASSERT_EQ(t.size(), 73u);
  EXPECT_EQ(t[0], L"ADAT 1");
  EXPECT_EQ(t[1], L"ADAT 2");
  EXPECT_EQ(t[2], L"Madi coax");
  EXPECT_EQ(t[7], L"DigiLink 1");
  EXPECT_EQ(t[8], L"DigiLink 2");
  EXPECT_EQ(t[72], L"");
}

// Each "PHD Emulation Mode" row has its own array, apart from the catalogue's.
TEST(NetworkRows, PhdRowsOwnTheirTexts) {
  NetUnit unit(L"Varro");
  unit.Enable({kDigiLinkMode});
  SParamDesc catalogueDesc;
  unit.store.GetParamDesc(unit.Row(kPhd, 0), &catalogueDesc);
  const std::wstring* row0Texts = catalogueDesc.optionTexts;
  const std::wstring* catalogueList = unit.adapt.CatalogueList(unit.Row(kPhd, 0));
  ASSERT_NE(row0Texts, catalogueList);
  for (u32 k = 1; k < 18; ++k) EXPECT_NE(unit.Labels(kPhd, k).data(), nullptr);

  unit.Report(kPhd, 3, 2);  // row 3 shows "Brana 16x16"
  EXPECT_EQ(unit.Set(kDigiLinkMode, 0, 0), KV_OK);
  EXPECT_EQ(unit.Set(kDigiLinkMode, 0, 1), KV_OK);
  for (u32 k = 0; k < 18; ++k) {
    const std::vector<std::wstring> t = unit.Labels(kPhd, k);
    EXPECT_EQ(t[0], k == 3 ? L"HDIO" : L"2xHDIO") << k;
    EXPECT_EQ(t[2], L"Brana 16x16");
    EXPECT_TRUE(unit.Reread(kPhd, k));
  }
  EXPECT_EQ(catalogueList[0], L"HDIO");
  EXPECT_EQ(row0Texts[0], L"2xHDIO");  // a descriptor copy sees the row's current texts

  EXPECT_EQ(unit.Set(kDigiLinkMode, 0, 0), KV_OK);
  EXPECT_EQ(unit.Labels(kPhd, 5)[0], L"HDIO");

  // A value from the unit outside the list names no entry: nothing is rewritten.
  unit.Report(kPhd, 5, 9);
  unit.Report(kPhd, 6, -1);
  EXPECT_EQ(unit.Set(kDigiLinkMode, 0, 1), KV_OK);
  EXPECT_EQ(unit.Labels(kPhd, 5)[0], L"HDIO");
  EXPECT_EQ(unit.Labels(kPhd, 6)[0], L"HDIO");
  EXPECT_EQ(unit.Labels(kPhd, 7)[0], L"2xHDIO");
}

TEST(NetworkRows, OptionModeRelabelsRouteAndSyncLists) {
  NetUnit unit(L"Varro");
  unit.Enable({kOptionMode, kRedundancy});
  EXPECT_EQ(unit.Set(kOptionMode, 0, 2), KV_OK);  // "QVN Hotlink", redundancy off
  for (u32 list : {kRouteSources, kRouteDest}) {
    EXPECT_EQ(unit.Labels(list)[25], L"Hotlink module - 1");
    EXPECT_TRUE(unit.Reread(list));
  }
  EXPECT_EQ(unit.Labels(kSyncInput)[15], L"Hotlink 1");
  EXPECT_EQ(unit.Labels(kSampleRateAdapt)[15], L"Hotlink 1");
  EXPECT_TRUE(unit.Reread(kSyncInput));

  EXPECT_EQ(unit.Set(kOptionMode, 0, 1), KV_OK);
  EXPECT_EQ(unit.Labels(kRouteSources)[25], L"Madi module - 1");
  EXPECT_EQ(unit.Labels(kSyncInput)[15], L"Madi mod. 1");
  EXPECT_EQ(unit.Set(kOptionMode, 0, 0), KV_OK);
  EXPECT_EQ(unit.Labels(kSyncInput)[15], L"Madi module - 1");  // the list's own text again
  EXPECT_EQ(unit.Set(kOptionMode, 0, 1), KV_OK);

  EXPECT_EQ(unit.Set(kRedundancy, 0, 1), KV_OK);
  EXPECT_EQ(unit.Labels(kRouteSources)[25], L"Madi module");
  EXPECT_EQ(unit.Labels(kRouteDest)[25], L"Madi module");

  // Card 2: only its first port's entry, without a port number since the mode is not MADI.
  EXPECT_EQ(unit.Set(kOptionMode, 3, 3), KV_OK);
  EXPECT_EQ(unit.Labels(kRouteSources)[29], L"ZelLink card 2");
  EXPECT_EQ(unit.Labels(kRouteSources)[30], L"Madi card 2 - 2");
  EXPECT_EQ(unit.Set(kOptionMode, 3, 1), KV_OK);
  EXPECT_EQ(unit.Labels(kRouteSources)[29], L"Madi card 2 - 1");
  EXPECT_EQ(unit.Labels(kSyncInput)[15], L"Madi mod. 1");  // cards leave the sync lists alone

  // Storing the same value again relabels and announces nothing.
  unit.observer.events.clear();
  EXPECT_EQ(unit.Set(kOptionMode, 3, 1), KV_UNCHANGED);
  EXPECT_TRUE(unit.observer.events.empty());
}

TEST(NetworkRows, SecondGenerationSyncAndTriggerLabels) {
  NetUnit unit(L"Vesko");
  unit.Enable({kOptionMode, kRedundancy});
  EXPECT_EQ(unit.Set(kOptionMode, 1, 3), KV_OK);
  EXPECT_EQ(unit.Labels(kSyncInput)[7], L"ZelLink 2");
  EXPECT_EQ(unit.Labels(kTrigger)[4], L"Madi module - 2");  // firmware too old for trigger labels

  unit.adapt.SetFirmwareVersion(1000701);
  EXPECT_EQ(unit.Set(kOptionMode, 0, 3), KV_OK);
  EXPECT_EQ(unit.Labels(kTrigger)[3], L"ZelLink module - 1");
  EXPECT_TRUE(unit.Reread(kTrigger));
  EXPECT_EQ(unit.Labels(kSyncInput)[6], L"ZelLink 1");
}

TEST(NetworkRows, AdatModesRelabelPorts) {
  NetUnit unit(L"Selva");
  unit.Enable({kAdatOut});
  EXPECT_EQ(unit.Set(kAdatOut, 1, 1), KV_OK);
  EXPECT_EQ(unit.Labels(kRouteDest)[5], L"SPDIF 2");
  EXPECT_EQ(unit.Labels(kRouteSources)[5], L"ADAT 2");
  EXPECT_TRUE(unit.Reread(kRouteDest));

  unit.Report(kAdatIn, 0, 1);
  EXPECT_EQ(unit.Labels(kRouteSources)[4], L"SPDIF 1");
  EXPECT_EQ(unit.Labels(kSyncInput)[3], L"SPDIF 1");
  EXPECT_EQ(unit.Labels(kSampleRateAdapt)[3], L"SPDIF 1");
  unit.Report(kAdatIn, 0, 0);
  EXPECT_EQ(unit.Labels(kRouteSources)[4], L"ADAT 1");

  // Only ADAT and SPDIF name a port.
  unit.Report(kAdatIn, 1, 2);
  EXPECT_EQ(unit.Labels(kRouteSources)[5], L"ADAT 2");
}

// A label row is a text row like any other: what reaches it is safe for the unit's lines.
TEST(NetworkRows, LabelTextsAreWireSafe) {
  NetUnit unit(L"Varro");
  unit.Enable({kInputLabel});
  std::wstring label = L"Vox\r&sclear";
  EXPECT_EQ(unit.store.SetValue(unit.Row(kInputLabel, 4), 0, &label, 0, false, 0, 0, false, false), KV_OK);
  EXPECT_EQ(unit.Text(kInputLabel, 4), L"Vox&sclear");
  label = L"\u010Dx";
  unit.store.SetValue(unit.Row(kInputLabel, 4), 0, &label, 0, false, 0, 0, false, false);
  EXPECT_EQ(unit.Text(kInputLabel, 4), L"?x");
}
