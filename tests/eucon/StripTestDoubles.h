/*
 * Stands in for a unit's parameter set and its meter control, entirely in memory. Tests fill a
 * table of rows, and code under test finds a row by id and key, then reads, checks or writes it by
 * row number. A write is logged, stored and passed to the observers before the call returns. Meter
 * blocks reach their receivers the same way, on the caller's thread. There is no locking, so calls
 * from several threads need outside order.
 */
#pragma once

// A unit for the input strips: rows with descriptors, values and texts, refusals per row and value,
// parameter observers that hear every stored value, and a meter control that records subscriptions
// and hands injected meter blocks to its receivers.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IPpmCallback.h"
#include "IPpmCntl.h"

namespace eucontest {

class FakePpm : public IPpmCntl {
 public:
  // Holds every call in order, repeats included; the bool argument is not kept.
  std::vector<u32> subscribed;
  IPpmCallback* receivers[16] = {};
  HRESULT SetMeterTarget(std::wstring, int) override { return 0; }
  HRESULT SubscribeMeter(bool, u32 channel) override { return subscribed.push_back(channel), 0; }
  u32 RegisterPpmCallback(IPpmCallback* cb) override {
    // Takes the lowest free slot and returns its number plus one, so the first receiver gets
    // handle 1 and 0 can mean that all 16 are taken.
    for (u32 i = 0; i < 16; ++i)
      if (!receivers[i]) return receivers[i] = cb, i + 1;
    return 0;
  }
  bool UnregisterPpmCallback(u32 handle) override {
    // Handle 3 clears slot 2. A handle in range answers true even when its slot is already empty.
    if (handle < 1 || handle > 16) return false;
    receivers[handle - 1] = nullptr;
    return true;
  }
  int Receivers() const {
    int n = 0;
    for (IPpmCallback* r : receivers) n += r != nullptr;
    return n;
  }
  void Deliver(std::vector<SPpmValue>& values) {
    // Receivers are called in slot order with the same writable array, so a change made by one is
    // seen by the next.
    for (IPpmCallback* r : receivers)
      if (r) r->OnPpmData(static_cast<u32>(values.size()), values.data());
  }
};

class FakeStripUnit final : public IKvParams {
 public:
  struct Row {
    SParamDesc desc;
    float value = 0.0f;
    std::wstring text;
    // False hides the row from FindParam only; access by row number still works.
    bool used = true;
  };
  std::vector<Row> rows;
  // Filled by SetValue alone; a direct Change leaves no entry, so tests can tell the code's writes
  // from the unit's own changes.
  std::vector<std::pair<u32, float>> writes;
  // (row, value) -> CheckValue result; anything else 0.
  std::map<std::pair<u32, float>, tKvResult> refusals;
  std::set<u32> unavailable;  // rows whose every value answers 10
  IKvParCallback* observers[16] = {};
  FakePpm ppm;
  bool hasMeters = true;
  // AddChannel stores a pointer to these texts in its descriptors, so do not resize or replace the
  // vector afterwards. It needs four entries for the range 0 to 3.
  std::vector<std::wstring> inputTexts = {L"Mic", L"Line", L"Inst", L"Digital"};

  // The model name takes row 0, so the first row a test adds is row 1.
  explicit FakeStripUnit(std::wstring model = L"Varro") {
    SParamDesc d;
    d.paramId = 0x1000000;
    d.valueType = VT_STRING;
    Add(d, 0, std::move(model));
  }

  u32 Add(SParamDesc d, float value, std::wstring text = {}) {
    rows.push_back({d, value, std::move(text), true});
    return static_cast<u32>(rows.size() - 1);
  }
  u32 AddSimple(u32 id, u32 key, float value, float min = 0, float max = 1, float step = 1) {
    SParamDesc d;
    d.paramId = id;
    d.key = key;
    d.valueType = VT_FLOAT;
    d.min = d.softMin = min;
    d.max = d.softMax = max;
    d.step = step;
    return Add(d, value);
  }
  // A full input channel: presence, input select (per pair), gain 0..60 dB by 0.5 with default 20,
  // delay, phase, high-pass filter, mute, phantom (per pair), name, gain group.
  void AddChannel(u32 c, const std::wstring& name = L"") {
    AddSimple(0x2000000, c, 1);
    // Rows shared by a pair are added with its even channel under key c / 2: channels 4 and 5
    // share key 2, and adding channel 5 alone creates neither of them.
    if (c % 2 == 0) {
      SParamDesc in;
      in.paramId = 0x10008;
      in.key = c / 2;
      in.valueType = VT_LIST;
      in.max = 3;
      in.softMax = 3;
      in.optionTexts = inputTexts.data();
      Add(in, 0);
      AddSimple(0x10020, c / 2, 0);
    }
    SParamDesc gain;
    gain.paramId = 0x10010;
    gain.key = c;
    gain.valueType = VT_FLOAT;
    gain.min = gain.softMin = 0;
    gain.max = gain.softMax = 60;
    gain.step = 0.5f;
    gain.defaultValue = 20;
    Add(gain, 10);
    AddSimple(0x10018, c, 0, 0, 100, 1);
    AddSimple(0x10028, c, 0);
    AddSimple(0x10030, c, 0);
    AddSimple(0x10038, c, 0);
    SParamDesc n;
    n.paramId = 0x180028;
    n.key = c;  // meter channel - 1 of a Varro
    n.valueType = VT_STRING;
    Add(n, 0, name.empty() ? L"In " + std::to_wstring(c + 1) : name);
    AddSimple(0x10078, c, 0, 0, 8);
  }
  u32 RowOf(u32 id, u32 key) {
    // FindParam leaves the index untouched when nothing matches, so this value comes back for a
    // missing row.
    u32 r = 0xFFFFFFFFu;
    FindParam(id, key, &r);
    return r;
  }
  // Stores a value as the unit does and tells the observers.
  void Change(u32 row, float value, int event = PE_VALUE) {
    // Stored before the observers are told, so one that reads the row back gets the new value. The
    // row must exist, as it is not checked here.
    rows[row].value = value;
    for (IKvParCallback* o : observers)
      if (o) o->OnParChanged(event, row, value, nullptr);
  }
  int Observers() const {
    int n = 0;
    for (IKvParCallback* o : observers) n += o != nullptr;
    return n;
  }

  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    // The first used row that matches wins; a later duplicate is never found.
    for (u32 i = 0; i < rows.size(); ++i)
      if (rows[i].used && rows[i].desc.paramId == id && rows[i].desc.key == key) {
        if (index) *index = i;
        return KV_OK;
      }
    return KV_NOT_FOUND;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return KV_BAD_ARG;
    *desc = rows[index].desc;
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
  tKvResult SetValue(u32 index, float value, std::wstring*, u32, bool, u8, int, bool, bool) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    // Neither refusals nor the range is consulted: a caller that skips CheckValue still gets its
    // value stored. The text is ignored.
    writes.push_back({index, value});
    Change(index, value);
    return KV_OK;
  }
  tKvResult CheckValue(u32 index, float value, int) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    // Comes before the refusals, so it wins for every value of the row. A refusal needs the exact
    // float: one for 1 on a row lets 0 pass.
    if (unavailable.count(index)) return 10;
    auto it = refusals.find({index, value});
    return it == refusals.end() ? KV_OK : it->second;
  }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    for (unsigned i = 0; i < 16; ++i)
      if (!observers[i]) return observers[i] = cb, i + 1;
    return 0;
  }
  bool UnregisterParCallback(u32 handle) override {
    if (handle < 1 || handle > 16) return false;
    observers[handle - 1] = nullptr;
    return true;
  }
  IPpmCntl* GetPpmCntl() override { return hasMeters ? &ppm : nullptr; }
};

}  // namespace eucontest
