#pragma once

// A network unit for the model tests: built as the library builds it, its hardware rows filled the
// way the handshake replies store them ("ghwconf" gives HW Status, Type and Serial Number of a
// board position, "gswver" its SW Version text), then configured; read and written through its
// parameter store.

#include "CardKinds.h"
#include "IUnitParCallback.h"
#include "IpCom.h"
#include "KvParams.h"
#include "UnitTestDoubles.h"
#include "VarroAdapt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace model_test {

enum : u32 {
  kHwStatus = 0x1000048,
  kDescription = 0x1000050,
  kType = 0x1000058,
  kBoardSerial = 0x1000060,
  kSwVersion = 0x1000068,
};

// Board positions.
enum : u32 {
  kMainKey = 0,
  kModuleKey = 1,  // SFP module (first generation) or Thunderbolt module
  kDanteIpKey = 16,
  kSfpKey2 = 21,  // SFP module of the second generation
};
constexpr u32 SlotKey(u32 slot) {
  return slot + 7;
}

// "a.b.c.d" of a firmware version number.
inline std::wstring VersionText(u32 n) {
  return std::to_wstring(n / 1000000) + L"." + std::to_wstring(n / 10000 % 100) + L"." +
         std::to_wstring(n / 100 % 100) + L"." + std::to_wstring(n % 100);
}

class ModelUnit {
 public:
  explicit ModelUnit(const std::wstring& model) : link(model), store(*link.Params()), adapt(*link.Adapter()) {
    store.RegisterParCallback(&observer);
  }

  // The row of (id, key) whether or not the model has it.
  u32 Row(u32 id, u32 key = 0) const {
    const u32 row = adapt.LocateRow(id, key);
    EXPECT_LT(row, adapt.RowCount()) << std::hex << id << " " << std::dec << key;
    return row;
  }
  // The row through the store's lookup; fails the test when the model has no such parameter.
  u32 Found(u32 id, u32 key = 0) {
    u32 row = 0;
    EXPECT_EQ(store.FindParam(id, key, &row), KV_OK) << std::hex << id << " " << std::dec << key;
    return row;
  }

  // ---- As the handshake replies store them ----

  // A text from the unit: stored, then the derived rows follow.
  void ReportText(u32 id, u32 key, const std::wstring& text) {
    const u32 row = Row(id, key);
    std::wstring* stored = adapt.StoredText(row);
    ASSERT_NE(stored, nullptr);
    if (*stored != text) {
      *stored = text;
      adapt.Store()->OnParamChanged(0, row, 0.0f, stored);
    }
    adapt.UpdateDerivedValues(row, 0.0f, &text);
  }
  // A number from the unit, through the adapter's reply store (also into a row not active yet):
  // when it changed the dependent rows and labels follow and the observers hear it; the derived
  // rows follow in every case.
  void Report(u32 id, u32 key, float value) {
    adapt.StoreValueAtRow(Row(id, key), value, nullptr, true, false);
  }
  // "ghwconf" of one position: a fitted board with its part number.
  void Board(u32 key, const std::wstring& partNumber, const std::wstring& rest = L" rev B") {
    Report(kHwStatus, key, 1.0f);
    ReportText(kType, key, partNumber + rest);
    ReportText(kBoardSerial, key, L"SN" + std::to_wstring(1000 + key));
  }
  void Board(u32 key, tCardKind kind, tBoardFamily family = tBoardFamily::Any) {
    Board(key, PartNumberOf(kind, family));
  }
  void Card(u32 slot, tCardKind kind) { Board(SlotKey(slot), kind); }
  // "gswver" of one position.
  void Versions(u32 key, const std::wstring& text) { ReportText(kSwVersion, key, text); }
  void Firmware(u32 version) {
    Versions(kMainKey, L"boot: 1.0.0.0, cpufw: " + VersionText(version) + L", fpga: 3.1.0.2");
  }
  void MainBoard(tBoardFamily family, bool digiLink = false) {
    Board(kMainKey, digiLink ? tCardKind::MainBoardDigiLink : tCardKind::MainBoard, family);
  }
  void Configure() { adapt.BuildModelTables(); }

  // ---- What the configuration made ----

  bool Active(u32 id, u32 key = 0) const { return adapt.IsActive(Row(id, key)); }
  // The keys 0 .. n-1 of a parameter that are active.
  std::vector<u32> ActiveKeys(u32 id, u32 n) const {
    std::vector<u32> keys;
    for (u32 k = 0; k < n; ++k)
      if (Active(id, k)) keys.push_back(k);
    return keys;
  }
  // The list values offered by a row, as a write would find them: 5 means not offered.
  std::vector<u32> Offered(u32 id, u32 key = 0) {
    const u32 row = Row(id, key);
    std::vector<u32> values;
    SParamDesc d;
    EXPECT_EQ(store.GetParamDesc(row, &d), KV_OK);
    for (u32 v = 0; v <= static_cast<u32>(d.max); ++v)
      if (adapt.IsAvailable(row, v)) values.push_back(v);
    return values;
  }
  float Value(u32 id, u32 key = 0) {
    float v = -999.0f;
    EXPECT_EQ(store.GetValue(Row(id, key), &v, nullptr), KV_OK) << std::hex << id << " " << std::dec << key;
    return v;
  }
  float Stored(u32 id, u32 key = 0) const { return adapt.StoredValue(Row(id, key)); }
  std::wstring Text(u32 id, u32 key = 0) {
    std::wstring t = L"?";
    EXPECT_EQ(store.GetValue(Row(id, key), nullptr, &t), KV_OK);
    return t;
  }
  SParamDesc Desc(u32 id, u32 key = 0) {
    SParamDesc d;
    EXPECT_EQ(store.GetParamDesc(Row(id, key), &d), KV_OK);
    return d;
  }
  std::wstring ListText(u32 id, u32 key, u32 value) {
    const SParamDesc d = Desc(id, key);
    return d.optionTexts && value <= static_cast<u32>(d.max) ? d.optionTexts[value] : L"<none>";
  }

  // ---- Writes through the store ----

  tKvResult Set(u32 id, u32 key, float value, int owner = 0) {
    return store.SetValue(Row(id, key), value, nullptr, 0, false, 0, owner, false, false);
  }
  tKvResult Check(u32 id, u32 key, float value) { return store.CheckValue(Row(id, key), value, 0); }
  // Makes rows writable whatever the configuration says (for rules that do not depend on it).
  void Enable(u32 id, u32 from, u32 to) {
    for (u32 k = from; k <= to; ++k) {
      const u32 row = Row(id, k);
      adapt.SetActive(row, true);
      for (u32 v = 0; v < 64; ++v) adapt.SetAvailable(row, v, true);
      adapt.AddToIndex(id);
    }
  }

  // Events the observer heard for a row.
  std::vector<unit_test::ParEvent> EventsOf(u32 id, u32 key = 0) const {
    const u32 row = Row(id, key);
    std::vector<unit_test::ParEvent> out;
    for (const unit_test::ParEvent& e : observer.events)
      if (e.index == row) out.push_back(e);
    return out;
  }
  bool Heard(int event, u32 id, u32 key = 0) const {
    for (const unit_test::ParEvent& e : EventsOf(id, key))
      if (e.event == event) return true;
    return false;
  }

  CIpCom link;
  CKvParams& store;
  CVarroAdapt& adapt;
  unit_test::RecordingObserver observer;
};

}  // namespace model_test
