#pragma once

// A parameter set that answers from a plain table of rows, the common part of the fake units and
// of the fake monitor processing's parameter set. Rows marked unused are not found.

#include "IKvParams.h"

#include <string>
#include <utility>
#include <vector>

namespace profiletest {

class FakeRowParams : public IKvParams {
 public:
  struct Row {
    u32 id;
    u32 key;
    float value;
    std::wstring text;
    bool used = true;
  };

  std::vector<Row> rows;
  std::vector<std::pair<u32, float>> writes;  // SetValue: row, value
  int nextOwner = 7;

  u32 AddRow(u32 id, u32 key, float value, std::wstring text = {}) {
    rows.push_back({id, key, value, std::move(text), true});
    return static_cast<u32>(rows.size() - 1);
  }

  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    for (u32 i = 0; i < rows.size(); ++i)
      if (rows[i].used && rows[i].id == id && rows[i].key == key) {
        if (index) *index = i;
        return 0;
      }
    return 12;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return 11;
    desc->paramId = rows[index].id;
    desc->key = rows[index].key;
    return 0;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return 11; }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return 11;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return 0;
  }
  tKvResult SetValue(u32 index, float value, std::wstring*, u32, bool, u8, int, bool, bool) override {
    if (index >= rows.size()) return 11;
    writes.push_back({index, value});
    if (rows[index].value == value) return 1;
    rows[index].value = value;
    return 0;
  }
  tKvResult CheckValue(u32, float, int) override { return 0; }
  // -1 hands out a new owner id.
  int GetLockOwner(int index) override { return index < 0 ? nextOwner++ : 0; }
  tKvResult SetLockOwner(u32, int) override { return 0; }
  unsigned RegisterParCallback(IKvParCallback*) override { return 1; }
  bool UnregisterParCallback(u32) override { return true; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }
};

}  // namespace profiletest
