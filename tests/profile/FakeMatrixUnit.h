#pragma once

// A matrix profile unit built from tables of row blocks (cross points, output kinds, input, output
// and sum rows with soft limits, the EQ engine's section, cross-point, delay and sum rows) that
// stores what it accepts and records every SetValue with all its flags. Equal values answer 1 as a
// unit does (float rows within 0.005); a row locked for another owner answers 7.

#include "IKvParams.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace profiletest {

class FakeMatrixUnit : public IKvParams {
 public:
  struct Row {
    u32 id;
    u32 key;
    u32 type;  // VT_*
    float min, max, softMin, softMax;
    float value;
    std::wstring text;
    int lock = 0;
  };
  struct Write {
    u32 id;
    u32 key;
    float value;
    bool sendAlways;
    bool localOnly;
    bool force;
    int owner;
    tKvResult result;
    bool sent;
  };
  struct Block {
    u32 id;
    u32 keys;
    u32 type;
    float min, max, softMin, softMax, value;
  };

  // The blocks of a matrix unit with an EQ engine of nine banks.
  static std::vector<Block> MatrixBlocks() {
    return {
        {0x180010, 4096, VT_INT, 0, 4096, 0, 4096, 0},            // "Cross point"
        {0x180020, 4096, VT_INT, 0, 100, 0, 100, 0},              // output kind
        {0x190000, 2048, VT_FLOAT, -128, 24, -100, 12, 0},        // "Input Gain"
        {0x190008, 2048, VT_SWITCH, 0, 1, 0, 1, 0},               // "Input Mute"
        {0x190010, 2048, VT_SWITCH, 0, 1, 0, 1, 0},               // "Input Phase"
        {0x190018, 2048, VT_FLOAT, -128, 24, -100, 12, 0},        // "Output Gain"
        {0x190020, 2048, VT_SWITCH, 0, 1, 0, 1, 0},               // "Output Mute"
        {0x190028, 2048, VT_SWITCH, 0, 1, 0, 1, 0},               // "Output Phase"
        {0x190030, 512, VT_INT, 0, 4096, 0, 4096, 0},             // "Sum input"
        {0x190038, 512, VT_INT, 0, 64, 0, 64, 0},                 // "Sum output"
        {0x190040, 512, VT_FLOAT, -128, 24, -90, 6, 0},           // "Sum Inp Gain"
        {0x190048, 512, VT_SWITCH, 0, 1, 0, 1, 0},                // "Sum Inp Mute"
        {0x190050, 512, VT_SWITCH, 0, 1, 0, 1, 0},                // "Sum Inp Phase"
        {0x190058, 16384, VT_INT, 0, 2048, 0, 2048, 0},           // "Eq cross point"
        {0x190060, 9216, VT_LIST, 0, 50, 0, 50, 8},               // "Eq Type"
        {0x190068, 9216, VT_FLOAT, 20, 20000, 20, 20000, 1000},   // "Eq Frequency"
        {0x190070, 9216, VT_FLOAT, 0.5f, 10, 0.5f, 10, 1},        // "Eq Q"
        {0x190078, 9216, VT_FLOAT, -12, 12, -12, 12, 0},          // "Eq Gain"
        {0x190080, 9216, VT_INT, 6, 24, 6, 24, 12},               // "Eq Slope"
        {0x190088, 9216, VT_INT, 0, 0x1000000, 0, 0x1000000, 0},  // "Eq Scope"
        {0x19008a, 1152, VT_FLOAT, 0, 1300, 0, 1300, 0},          // "Eq Delay"
        {0x190090, 2304, VT_INT, 0, 4096, 0, 4096, 0},            // "Eq Sum inp"
        {0x190098, 2304, VT_INT, 0, 64, 0, 64, 0},                // "Eq Sum out"
        {0x1900a0, 2304, VT_FLOAT, -128, 24, -90, 6, 0},          // "Eq Sum Gain"
        {0x1900a8, 2304, VT_SWITCH, 0, 1, 0, 1, 0},               // "Eq Sum Mute"
        {0x1900b0, 2304, VT_SWITCH, 0, 1, 0, 1, 0},               // "Eq Sum Phase"
        {0x800d8, 1, VT_FLOAT, 0, 100, 0, 100, 0},                // "System Delay"
        {0x800d9, 1, VT_FLOAT, 0, 100, 0, 100, 0},
    };
  }

  explicit FakeMatrixUnit(const std::wstring& typeName = L"Varro") {
    Add(0x1000000, 0, VT_STRING, 0, 0, 0, 0, 0).text = typeName;
    for (const Block& b : MatrixBlocks())
      for (u32 k = 0; k < b.keys; ++k) Add(b.id, k, b.type, b.min, b.max, b.softMin, b.softMax, b.value);
  }

  Row& Add(u32 id, u32 key, u32 type, float min, float max, float softMin, float softMax, float value) {
    m_index[Key(id, key)] = static_cast<u32>(rows.size());
    rows.push_back({id, key, type, min, max, softMin, softMax, value, {}, 0});
    return rows.back();
  }
  Row* Find(u32 id, u32 key) {
    auto it = m_index.find(Key(id, key));
    return it == m_index.end() ? nullptr : &rows[it->second];
  }
  float Value(u32 id, u32 key) {
    Row* r = Find(id, key);
    return r ? r->value : -9999.0f;
  }
  void Set(u32 id, u32 key, float v) {
    if (Row* r = Find(id, key)) r->value = v;
  }
  // The writes of one row, in order.
  std::vector<Write> WritesOf(u32 id, u32 key) const {
    std::vector<Write> out;
    for (const Write& w : writes)
      if (w.id == id && w.key == key) out.push_back(w);
    return out;
  }
  int Sent() const {
    int n = 0;
    for (const Write& w : writes) n += w.sent ? 1 : 0;
    return n;
  }

  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    auto it = m_index.find(Key(id, key));
    if (it == m_index.end()) return KV_NOT_FOUND;
    if (index) *index = it->second;
    return KV_OK;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return KV_BAD_ARG;
    const Row& r = rows[index];
    desc->paramId = r.id;
    desc->key = r.key;
    desc->valueType = r.type;
    desc->min = r.min;
    desc->max = r.max;
    desc->softMin = r.softMin;
    desc->softMax = r.softMax;
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int* aux) override {
    if (aux) *aux = 2;
    return KV_OK;
  }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring*, u32, bool sendAlways, u8, int owner,
                     bool localOnly, bool force) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    Row& r = rows[index];
    tKvResult result = KV_OK;
    if (r.lock != 0 && r.lock != owner) {
      result = KV_READ_ONLY;
    } else {
      float v = std::fmin(std::fmax(value, r.min), r.max);
      if (r.type != VT_FLOAT) v = std::floor(v + 0.5f);
      const bool same = r.type == VT_FLOAT ? std::fabs(v - r.value) < 0.005f : v == r.value;
      result = same ? KV_UNCHANGED : KV_OK;
      r.value = v;
    }
    const bool sent = !localOnly && result != KV_READ_ONLY && (result == KV_OK || sendAlways || force);
    writes.push_back({r.id, r.key, value, sendAlways, localOnly, force, owner, result, sent});
    return result;
  }
  tKvResult CheckValue(u32 index, float, int) override { return index < rows.size() ? KV_OK : KV_BAD_ARG; }
  int GetLockOwner(int index) override {
    if (index < 0) return m_nextOwner++;
    return static_cast<u32>(index) < rows.size() ? rows[static_cast<u32>(index)].lock : 0;
  }
  tKvResult SetLockOwner(u32 index, int owner) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    rows[index].lock = owner;
    return KV_OK;
  }
  unsigned RegisterParCallback(IKvParCallback*) override { return 1; }
  bool UnregisterParCallback(u32) override { return true; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  std::vector<Row> rows;
  std::vector<Write> writes;

 private:
  static unsigned long long Key(u32 id, u32 key) { return static_cast<unsigned long long>(id) << 32 | key; }
  std::unordered_map<unsigned long long, u32> m_index;
  int m_nextOwner = 40;
};

}  // namespace profiletest
