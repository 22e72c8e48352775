#pragma once

// A routing unit's parameter set for the matrix view tests and benchmarks: it answers from the
// rows it holds (cross points, block lists, labels) and takes writes as a unit does, reporting
// them only when the test lets it; and the editor's face to the matrix views.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "IKvParams.h"
#include "IPpmCntl.h"
#include "gui/editor/UnitMan.h"
#include "gui/matrix/MatHost.h"

namespace mattest {

// A routing unit: rows (id, key) with a value and a text. A write is recorded; the value changes
// only when the unit reports it (Report / ReportWrites).
class CRoutingUnit : public IKvParams {
 public:
  struct SRow {
    u32 id;
    u32 key;
    float value = 0;
    std::wstring text;
    float max = 4096;
    tKvResult check = 0;                // what CheckValue answers
    std::vector<std::wstring> options;  // value-list texts
  };
  struct SWrite {
    u32 row;
    float value;
  };

  u32 Add(u32 id, u32 key, float value = 0, std::wstring text = {}) {
    SRow row;
    row.id = id;
    row.key = key;
    row.value = value;
    row.text = std::move(text);
    rows.push_back(std::move(row));
    index[{id, key}] = u32(rows.size() - 1);
    return u32(rows.size() - 1);
  }
  // Cross-point rows for output channels first..first+count-1; their row indices.
  std::vector<unsigned> AddOutputs(u32 first, u32 count) {
    std::vector<unsigned> result;
    for (u32 k = first; k < first + count; ++k) result.push_back(Add(0x180010, k));
    return result;
  }
  void SetLabel(u32 id, u32 key, const std::wstring& text) {
    u32 row = 0;
    if (FindParam(id, key, &row) == 0)
      rows[row].text = text;
    else
      Add(id, key, 0, text);
  }
  // The unit reports the value of a row.
  void Report(u32 row, float value) { rows.at(row).value = value; }
  void ReportWrites() {
    for (const SWrite& w : writes) Report(w.row, w.value);
  }
  float Value(u32 row) const { return rows.at(row).value; }

  unsigned GetParamCount() override { return unsigned(rows.size()); }
  tKvResult FindParam(u32 paramId, u32 key, u32* index) override {
    if (!index) return 11;
    auto it = this->index.find({paramId, key});
    if (it != this->index.end()) return *index = it->second, 0;
    *index = u32(rows.size());
    return 12;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (!desc || index >= rows.size()) return 11;
    *desc = SParamDesc{};
    desc->paramId = rows[index].id;
    desc->key = rows[index].key;
    desc->max = rows[index].max;
    desc->optionTexts = rows[index].options.empty() ? nullptr : rows[index].options.data();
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
    if (onWrite) onWrite(index, value);
    return 0;
  }
  tKvResult CheckValue(u32 index, float value, int) override {
    if (index >= rows.size()) return 11;
    if (accepts) return accepts(index, value) ? 0 : 3;
    return rows[index].check;
  }
  int GetLockOwner(int index) override {
    return index >= 0 && size_t(index) < locks.size() ? locks[size_t(index)] : 0;
  }
  tKvResult SetLockOwner(u32, int) override { return 11; }
  unsigned RegisterParCallback(IKvParCallback*) override { return 0; }
  bool UnregisterParCallback(u32) override { return false; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  std::vector<SRow> rows;
  std::map<std::pair<u32, u32>, u32> index;
  std::vector<SWrite> writes;
  std::vector<int> locks;
  std::function<void(u32, float)> onWrite;
  // When set, CheckValue answers from it (0 when it accepts).
  std::function<bool(u32 row, float value)> accepts;
};

// The editor's face: the unit's parameters (null when the unit is gone), the skin, the setting.
struct CHost : IMatHost {
  IKvParams* FindUnitParams(CUnitMan* u) override { return u == unit ? params : nullptr; }
  CKvBitmaps* GetSkin() override { return skin; }
  int GetMatrixSetting() override { return setting; }
  IPpmCntl* GetPpmCntl(CUnitMan* u) override { return u == unit ? ppm : nullptr; }
  SMeterEntry* GetMeterTable(CUnitMan* u, int bank) override {
    return u == unit ? (bank == 0 ? meterA.data() : meterB.data()) : nullptr;
  }
  IKvParams* params = nullptr;
  IPpmCntl* ppm = nullptr;
  std::array<SMeterEntry, CUnitMan::kMeterChannels> meterA{};
  std::array<SMeterEntry, CUnitMan::kMeterChannels> meterB{};
  CKvBitmaps* skin = nullptr;
  CUnitMan* unit = nullptr;
  int setting = 32;
};

// A meter control that records the channels put into its streams.
struct CMeterCntl : IPpmCntl {
  HRESULT SetMeterTarget(std::wstring, int) override { return 0; }
  HRESULT SubscribeMeter(bool secondBank, u32 channel) override {
    subscribed.push_back({secondBank, channel});
    return 0;
  }
  u32 RegisterPpmCallback(IPpmCallback*) override { return 0; }
  bool UnregisterPpmCallback(u32) override { return false; }
  std::vector<std::pair<bool, u32>> subscribed;
};

// A stand-in unit object: the views only pass it back to the editor.
inline CUnitMan* FakeUnitObject() {
  static char object;
  return reinterpret_cast<CUnitMan*>(&object);
}

}  // namespace mattest
