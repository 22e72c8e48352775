#pragma once

// The monitor processing on a real group model, with a computation that records what it is asked
// to do, a profile unit that records its writes and locks, and a recording parameter observer.

#include "FakeRows.h"
#include "GroupModel.h"
#include "IKvParCallback.h"
#include "MonProcProf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace profiletest {

// A profile unit with the rows the processing touches: system delay, cross points, channel kinds.
class FakeProfileUnit : public FakeRowParams {
 public:
  std::map<u32, int> locks;  // row -> owner
  tKvResult SetLockOwner(u32 index, int owner) override {
    locks[index] = owner;
    return 0;
  }
};

// The group model with the profile-unit slots answered by a fake unit.
class MonProcGroupModel : public CGroupModel {
 public:
  explicit MonProcGroupModel(std::function<void(bool)> modified) : CGroupModel(std::move(modified)) {}
  void Attach(IMonitorProcessing* monProc) { SetMonitorProcessing(monProc); }
  HRESULT SetProfileUnit(std::wstring, bool, int) override { return E_FAIL; }
  HRESULT RemoveRemote(unsigned) override { return E_FAIL; }
  std::wstring GetProfileUnitName() override { return {}; }
  IKvParams* GetProfileUnit(int* lockOwner) override {
    if (lockOwner) *lockOwner = unit ? 42 : 0;
    return unit;
  }
  IKvParams* unit = nullptr;
};

// The monitor processing with its computation recorded instead of run.
class RecordingMonProc : public CMonProcProf {
 public:
  using CMonProcProf::CMonProcProf;
  using CMonProcProf::SetStatusLimit;
  using CMonProcProf::SetStatusValue;

  std::vector<std::string> calls;

  void ScanEqResources(bool reset, bool lock) override {
    Log("ScanEqResources(" + std::to_string(reset) + "," + std::to_string(lock) + ")");
  }
  tKvResult ComputeMonitor(int mode, int monitor, bool skipMix, unsigned flags) override {
    Log("ComputeMonitor(" + std::to_string(mode) + "," + std::to_string(monitor) + "," +
        std::to_string(skipMix) + "," + std::to_string(flags) + ")");
    return 0;
  }
  int CountCalls(const std::string& prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  bool Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

 protected:
  tKvResult ReleaseMonitorResources(MonitorMix*, int monitor, bool keepSlots, int fromEntry) override {
    Log("ReleaseMonitorResources(" + std::to_string(monitor) + "," + std::to_string(keepSlots) + "," +
        std::to_string(fromEntry) + ")");
    return 0;
  }
  void UpdateBandValue(u32 row, float value) override {
    Log("UpdateBandValue(" + std::to_string(row) + "," + std::to_string(static_cast<int>(value)) + ")");
  }
  tKvResult ResetUnitDsp(unsigned mask, bool all) override {
    Log("ResetUnitDsp(" + std::to_string(mask) + "," + std::to_string(all) + ")");
    return 0;
  }
  void UpdateUsageRows(unsigned*, unsigned*, unsigned*, unsigned*) override { Log("UpdateUsageRows"); }

 private:
  void Log(std::string s) { calls.push_back(std::move(s)); }
};

struct SParEvent {
  int event;
  u32 index;
  float value;
  bool operator==(const SParEvent&) const = default;
};

inline void PrintTo(const SParEvent& e, std::ostream* os) {
  *os << "{" << e.event << "," << e.index << "," << e.value << "}";
}

class RecordingParObserver : public IKvParCallback {
 public:
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring*) override {
    events.push_back({event, index, value});
    return 0;
  }
  std::vector<SParEvent> events;
};

// The fixture: a model, the processing on it, an observer and helpers that build groups.
class MonProcTest : public ::testing::Test {
 protected:
  MonProcTest() {
    model.Attach(&mp);
    model.unit = &unit;
    handle = mp.RegisterParCallback(&observer);
  }
  ~MonProcTest() override { model.Attach(nullptr); }

  u32 Row(u32 id, u32 key) {
    u32 index = 0;
    EXPECT_EQ(mp.FindParam(id, key, &index), KV_OK) << std::hex << id << " key " << key;
    return index;
  }
  bool HasRow(u32 id, u32 key) {
    u32 index = 0;
    return mp.FindParam(id, key, &index) == KV_OK;
  }
  // The row's value as a reader sees it.
  float Read(u32 index) {
    float v = -999.0f;
    mp.GetValue(index, &v, nullptr);
    return v;
  }
  tKvResult Write(u32 index, float v, bool sendAlways = false, bool force = false) {
    return mp.SetValue(index, v, nullptr, 0, sendAlways, 0, 0, false, force);
  }
  int AddGroup(unsigned type, int format, int option = 0, int number = 0) {
    return model.AddGroup(L"g", type, format, 0, option, number, false);
  }
  int AddRef(int group, int ref, int kind = EK_GROUP) {
    SElement e;
    e.kind = kind;
    e.ref = static_cast<u32>(ref);
    return model.AddElement(static_cast<unsigned>(group), &e, false);
  }
  SGroup* G(int id) { return model.GetGroup(id, nullptr); }
  // Monitor n with an Outputs group selecting one stereo speaker set of two unit outputs.
  int AddMonitor(int n, int option = 32) {
    const int set = AddGroup(GT_OUTPUT_SET, kMultiFormat);
    AddRef(set, 2 * n + 1, EK_CHANNEL);
    AddRef(set, 2 * n + 2, EK_CHANNEL);
    const int outputs = AddGroup(GT_OUTPUTS, kMultiFormat, option, n);
    AddRef(outputs, set);
    return outputs;
  }
  void Activate() {
    mp.SetActive(true, 0);
    mp.calls.clear();
    observer.events.clear();
  }
  std::vector<int> EventsOf(u32 index, int event) {
    std::vector<int> out;
    for (const SParEvent& e : observer.events)
      if (e.index == index && e.event == event) out.push_back(static_cast<int>(e.value));
    return out;
  }

  std::vector<bool> modified;
  MonProcGroupModel model{[this](bool m) { modified.push_back(m); }};
  FakeProfileUnit unit;
  RecordingMonProc mp{&model, [this](bool m) { modified.push_back(m); }};
  RecordingParObserver observer;
  unsigned handle = 0;
};

}  // namespace profiletest
