#pragma once

// What the mapper tests drive: a converter's parameter set described row by row (descriptor,
// value, which values the unit accepts) that stores writes and reports them as a unit does, and a
// MIDI main with the library's mappers on the in-memory back end, whose output is read back as
// plain byte messages.

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "IKvParCallback.h"
#include "IKvParams.h"
#include "MidiTestDoubles.h"
#include "UnitEntry.h"
#include "midi/MidiMain.h"
#include "midi/MidiMappers.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace miditest {
namespace {

using Bytes = std::vector<u8>;

// A unit's parameter set: rows with their descriptors. CheckValue answers `check` of the row (3,
// 10 or 12 make it unusable) and, for lists, 5 for values not in `accepted`. SetValue stores the
// value, records the write and reports the change to the registered callbacks.
class UnitParams final : public IKvParams {
 public:
  struct Row {
    SParamDesc desc;
    float value = 0;
    std::wstring text;
    tKvResult check = KV_OK;
    std::set<int> accepted;  // lists: the values the unit takes (empty: every value)
    std::vector<std::wstring> texts;
  };
  struct Write {
    u32 row;
    float value;
    bool sendAlways;
    bool operator==(const Write&) const = default;
  };

  // A converter of that model with `ad` AD and `da` DA channels present.
  UnitParams(std::wstring model, unsigned ad, unsigned da) {
    Add(0x1000000, 0, 0).text = std::move(model);
    for (u32 k = 0; k < 64; ++k) Add(CMidiUnit::kAdPresent, k, k < ad ? 1.f : 0.f);
    for (u32 k = 0; k < 64; ++k) Add(CMidiUnit::kDaPresent, k, k < da ? 1.f : 0.f);
  }
  Row& Add(u32 id, u32 key, float value, u32 type = VT_INT, float softMin = 0, float softMax = 127,
           float step = 1, u32 keying = 2) {
    Row r;
    r.desc.paramId = id;
    r.desc.key = key;
    r.desc.flags = keying;
    r.desc.valueType = type;
    r.desc.min = softMin;
    r.desc.max = softMax;
    r.desc.softMin = softMin;
    r.desc.softMax = softMax;
    r.desc.step = step;
    r.value = value;
    m_byKey.emplace(KeyOf(id, key), static_cast<u32>(rows.size()));
    rows.push_back(std::move(r));
    return rows.back();
  }
  // Adds one row per key 0..count-1.
  void AddPerChannel(u32 id, unsigned count, float value, u32 type = VT_INT, float softMin = 0,
                     float softMax = 127, float step = 1) {
    for (u32 k = 0; k < count; ++k) Add(id, k, value, type, softMin, softMax, step);
  }
  u32 RowOf(u32 id, u32 key) {
    u32 row = 0;
    EXPECT_EQ(FindParam(id, key, &row), KV_OK) << std::hex << id << " key " << key;
    return row;
  }
  float ValueOf(u32 id, u32 key) { return rows[RowOf(id, key)].value; }
  // A change the unit reports by itself.
  void Report(u32 id, u32 key, float value) {
    const u32 row = RowOf(id, key);
    rows[row].value = value;
    Notify(row);
  }

  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  // The first row of that id and key (rows are only added, through Add).
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    const auto it = m_byKey.find(KeyOf(id, key));
    if (it == m_byKey.end()) return KV_NOT_FOUND;
    if (index) *index = it->second;
    return KV_OK;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return KV_BAD_ARG;
    *desc = rows[index].desc;
    desc->optionTexts = rows[index].texts.empty() ? nullptr : rows[index].texts.data();
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return KV_BAD_ARG; }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring*, u32, bool sendAlways, u8, int, bool,
                     bool) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    writes.push_back({index, value, sendAlways});
    if (rows[index].value == value) return KV_UNCHANGED;
    rows[index].value = value;
    Notify(index);
    return KV_OK;
  }
  tKvResult CheckValue(u32 index, float value, int) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    const Row& r = rows[index];
    if (r.check != KV_OK) return r.check;
    if (!r.accepted.empty() && !r.accepted.count(static_cast<int>(value))) return KV_LIST_UNAVAILABLE;
    return KV_OK;
  }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    callbacks[++next] = cb;
    return next;
  }
  bool UnregisterParCallback(u32 handle) override { return callbacks.erase(handle) != 0; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  std::vector<Row> rows;
  std::vector<Write> writes;
  std::map<unsigned, IKvParCallback*> callbacks;
  unsigned next = 0;

 private:
  // Row of (id, key), hashed: the fuzz target asks for rows on every cell of every layout.
  static u64 KeyOf(u32 id, u32 key) { return u64{id} << 32 | key; }
  std::unordered_map<u64, u32> m_byKey;
  void Notify(u32 row) {
    const auto copy = callbacks;
    for (auto& [handle, cb] : copy) cb->OnParChanged(0, row, rows[row].value, nullptr);
  }
};

class SinkWindow : public CMessageWindow {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return sink ? sink->OnMessage(msg, wParam, lParam) : 0;
  }
  IKvMessages* sink = nullptr;
};

// A main with the library's mappers, its ports open on the in-memory back end.
class MapperFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    midi->SetPorts({"Surface In"}, {"Surface Out"});
    SetMidiBackend(midi);
  }
  void TearDown() override {
    main.reset();
    SetMidiBackend(nullptr);
  }
  UnitParams& Unit(std::wstring name, std::wstring model, unsigned ad, unsigned da = 0) {
    UnitParams& p = units.emplace_back(std::move(model), ad, da);
    inv.units.push_back({std::move(name), USTATE_READY, &p});
    return p;
  }
  void Start(int mode) {
    main = std::make_unique<CMidiMain>(&inv, window.GetHandle(), MidiMappers());
    window.sink = inv.sink;
    ASSERT_EQ(main->OpenOutput(0, false), S_OK);
    ASSERT_EQ(main->OpenInput(0, false), S_OK);
    ASSERT_EQ(main->SetMode(mode), S_OK);
    Sent();
  }
  // Bytes as the surface sends them, through the input port and the UI loop.
  void Receive(const Bytes& bytes) {
    if (!bytes.empty() && bytes[0] == 0xF0) {
      ASSERT_TRUE(midi->InjectSysEx(0, bytes));
    } else {
      for (std::size_t i = 0; i < bytes.size(); i += 3) {
        u32 message = 0;
        for (std::size_t j = 0; j < 3 && i + j < bytes.size(); ++j) message |= u32{bytes[i + j]} << (8 * j);
        ASSERT_TRUE(midi->InjectShort(0, message));
      }
    }
    loop.RunPending();
  }
  // Bytes handed straight to the active mapper.
  void Feed(const Bytes& bytes) {
    ASSERT_EQ(main->ActiveMapper()->OnMidiIn(static_cast<unsigned>(bytes.size()), bytes.data()), S_OK);
  }
  // Everything sent since the last call, one message a vector.
  std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    const auto all = midi->Sent();
    for (std::size_t i = m_seen; i < all.size(); ++i) {
      if (all[i].sysex) {
        out.push_back(all[i].bytes);
      } else {
        const u32 m = all[i].shortMessage;
        out.push_back({static_cast<u8>(m), static_cast<u8>(m >> 8), static_cast<u8>(m >> 16)});
      }
    }
    m_seen = all.size();
    return out;
  }

  CManualLoop loop;
  SinkWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory inv;
  std::list<UnitParams> units;
  std::unique_ptr<CMidiMain> main;

 private:
  std::size_t m_seen = 0;
};

}  // namespace
}  // namespace miditest
