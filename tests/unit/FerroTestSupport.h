#pragma once

// Test doubles and a small fixture for the serial unit model: a session that records what the
// model sends (rendered as the bytes the session would put on the wire), a store that records
// what the model reports, and an older converter built from version bytes and cards.

#include "FerroAdapt.h"
#include "IUnitDataCallback.h"
#include "IUnitParCallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferro_test {

using Bytes = std::vector<u8>;

class FakeSession : public IUnitDataCallback {
 public:
  struct Sent {
    int kind;
    Bytes data;
  };

  bool SendToUnit(int kind, u8* data, u32 length) override {
    if (!data || (kind == 0 && length != 3) || (kind == 3 && length != 12)) return false;
    if (kind == 0) data[0] |= 0xB0;
    sent.push_back({kind, Bytes(data, data + length)});
    return !refuse;
  }
  HRESULT SetValid(bool v) override {
    valid.push_back(v);
    return 0;
  }

  // Every message as the session frames it: a control change as its 3 bytes, the others as
  // F0 7D command data F7.
  std::vector<Bytes> Wire() const {
    std::vector<Bytes> out;
    for (const Sent& s : sent) {
      if (s.kind == 0) {
        out.push_back(s.data);
        continue;
      }
      const u8 command = s.kind == 2 ? 0x05 : (s.kind == 3 ? 0x08 : 0x0A);
      Bytes frame = {0xF0, 0x7D, command};
      frame.insert(frame.end(), s.data.begin(), s.data.end());
      frame.push_back(0xF7);
      out.push_back(frame);
    }
    return out;
  }
  void Clear() { sent.clear(); }

  std::vector<Sent> sent;
  std::vector<bool> valid;
  bool refuse = false;
};

struct Event {
  int event;
  u32 row;
  float value;
  bool hasText;
  std::wstring text;
};

class FakeStore : public IUnitParCallback {
 public:
  tKvResult OnParamChanged(int event, u32 index, float value, const std::wstring* text) override {
    events.push_back({event, index, value, text != nullptr, text ? *text : std::wstring()});
    return 0;
  }
  HRESULT OnProgress(bool, int) override { return E_ACCESSDENIED; }

  std::vector<Event> For(u32 row) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.row == row) out.push_back(e);
    return out;
  }
  std::vector<Event> WithEvent(int event) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.event == event) out.push_back(e);
    return out;
  }
  void Clear() { events.clear(); }

  std::vector<Event> events;
};

// A write that left the row holding the value: stored (0, 2 to 4) or already there (1).
inline bool Accepted(tKvResult r) {
  return r == KV_UNCHANGED || KvStored(r);
}

inline SCardRecord Card(u8 kind, u8 variant = 0, u8 b3 = 0, u8 b4 = 0) {
  SCardRecord c;
  c.data[0] = kind;
  c.data[1] = variant;
  c.data[3] = b3;
  c.data[4] = b4;
  return c;
}

using F = CFerroInterpret;
using A = CFerroAdapt;

// Version {family (unit variant), model, series, run}.
struct Config {
  std::vector<u8> version;
  std::vector<SCardRecord> cards;
};

// Variant 1 (Ferro) with processor 2.05, two AD/DD cards that offer digital sources, AES/EBU,
// S/PDIF and a DAC.
inline Config VariantOne() {
  return {{1, 2, 5, 123},
          {Card(F::kCardProcessor, 0, 2, 5), Card(F::kCardAddd1, 0), Card(F::kCardAddd2, 0),
           Card(F::kCardAesEbu), Card(F::kCardSpdif), Card(F::kCardDac1, 0, 3, 32)}};
}

// Variant 3 with processor 2.20, AD/DD cards of variant 19, both DACs, MADI and a PHD card of
// variant 0x58: every sample rate, sample-rate adaption and the MADI rows.
inline Config VariantThree() {
  return {{3, 0x10, 1, 2},
          {Card(F::kCardProcessor, 0, 2, 20), Card(F::kCardAddd1, 19), Card(F::kCardAddd2, 19),
           Card(F::kCardDac1, 0, 3, 32), Card(F::kCardDac2, 0, 3, 32), Card(F::kCardMadi),
           Card(F::kCardPhd, 0x58)}};
}

// An older converter model as the session drives it: Init on the first configuration, then the
// configuration itself.
class Unit {
 public:
  explicit Unit(const Config& config) { Start(config); }
  Unit() = default;

  void Start(const Config& config) {
    ASSERT_TRUE(adapt.Init(&session, &store, config.version.data()));
    ASSERT_TRUE(Configure(config));
  }
  bool Configure(const Config& config) {
    return adapt.SetConfiguration(config.version.data(), config.cards.data(),
                                  static_cast<int>(config.cards.size()));
  }

  u32 Row(u32 id, u32 key = 0) {
    u32 row = 0;
    EXPECT_EQ(adapt.FindParam(id, key, &row), KV_OK) << std::hex << id << " key " << key;
    return row;
  }
  float Value(u32 id, u32 key = 0) {
    float v = -999.0f;
    EXPECT_EQ(adapt.GetValue(Row(id, key), &v, nullptr), KV_OK);
    return v;
  }
  std::wstring Text(u32 id, u32 key = 0) {
    std::wstring t;
    EXPECT_EQ(adapt.GetValue(Row(id, key), nullptr, &t), KV_OK);
    return t;
  }
  SParamDesc Desc(u32 id, u32 key = 0) {
    SParamDesc d;
    EXPECT_EQ(adapt.GetParamDesc(Row(id, key), &d), KV_OK);
    return d;
  }
  tKvResult Set(u32 id, u32 key, float value, bool sendAlways = false) {
    return adapt.SetValue(Row(id, key), value, nullptr, sendAlways, true, 0, false, false);
  }
  tKvResult SetText(u32 id, u32 key, std::wstring text) {
    return adapt.SetValue(Row(id, key), 0.0f, &text, false, true, 0, false, false);
  }
  tKvResult Check(u32 id, u32 key, float value) { return adapt.CheckValue(Row(id, key), value, 0); }

  u32 Entry(u32 deviceRow, u32 key = 0) {
    u32 e = 0;
    EXPECT_TRUE(adapt.Ferro().FindEntry(deviceRow, key, &e)) << deviceRow << " key " << key;
    return e;
  }
  bool Active(u32 deviceRow, u32 key = 0) { return adapt.Ferro().Entry(Entry(deviceRow, key))->active != 0; }
  // The list values of an entry that may be chosen.
  std::vector<u32> Available(u32 deviceRow, u32 key = 0) {
    std::vector<u32> out;
    const SInterpEntry* e = adapt.Ferro().Entry(Entry(deviceRow, key));
    for (u32 v = 0; v < e->availability.size(); ++v)
      if (e->availability[v]) out.push_back(v);
    return out;
  }

  // Message kinds as the session hands them over.
  tKvResult Cc(u8 status, u8 controller, u8 value) {
    const u8 cc[3] = {status, controller, value};
    return adapt.OnUnitMessage(0, cc, 3);
  }
  tKvResult Options(const Bytes& records) {
    return adapt.OnUnitMessage(4, records.data(), static_cast<int>(records.size()));
  }
  // A raw block of the unit's memory (addresses 18 .. 212) with some addresses set.
  static Bytes RawBlock(std::initializer_list<std::pair<u32, u8>> bytes) {
    Bytes raw(F::kRawLength, 0);
    for (const auto& [address, value] : bytes) raw[address - F::kRawBase] = value;
    return raw;
  }
  tKvResult Data(const Bytes& raw) {
    return adapt.OnUnitMessage(2, raw.data(), static_cast<int>(raw.size()));
  }

  FakeSession session;
  FakeStore store;
  CFerroAdapt adapt;
};

}  // namespace ferro_test
