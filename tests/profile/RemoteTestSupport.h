#pragma once

// A hardware remote or desktop controller as its parameter set shows it to the program (the
// identity rows, "Master", "Remote" and the key, encoder, LED and front-meter rows), a recording
// observer of the key assignments, and a fixture with the profile manager, the real monitor
// parameter set (its computation recorded) and the real remote manager.

#include "GulmoManager.h"
#include "IKvGulmoConfig.h"
#include "IKvParCallback.h"
#include "InventoryTestDoubles.h"
#include "MonProcTestSupport.h"
#include "ProfileManager.h"
#include "platform/loop/ManualLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace profiletest {

// Rows of a control unit: id, the number of keys, and the soft limits.
struct SControlRow {
  u32 id;
  u32 keys;
  float max;
};

inline constexpr SControlRow kControlRows[] = {
    {0x1000088, 1, 1},         // Master
    {0x1000089, 1, 1},         // Remote
    {0x200000, 12, 3},         // Switch Mode
    {0x200008, 12, 100},       // Switch Mode Value
    {0x200010, 13, 20},        // Switch State
    {0x200018, 11, 1},         // Switch LED State
    {0x20001A, 42, 16777215},  // LED Colour
    {0x20001B, 11, 16777215},  // Switch LED Colour
    {0x200020, 31, 3},         // Ring LED State
    {0x200028, 1, 65535},      // Rotary Count
    {0x200030, 18, 4097},      // Front PPM Chan
};

class FakeControlUnit : public FakeUnit {
 public:
  struct SWrite {
    u32 id;
    u32 key;
    float value;
    bool localOnly;
    bool force;
  };

  FakeControlUnit(const std::wstring& serial, const std::wstring& type) : FakeUnit(serial, type) {
    for (const SControlRow& r : kControlRows)
      for (u32 k = 0; k < r.keys; ++k) AddRow(r.id, k, 0.0f);
  }
  ~FakeControlUnit() { gone = true; }

  std::vector<SWrite> log;
  // Set when the inventory has removed the unit: nothing may call it any more.
  bool gone = false;
  int calls = 0;

  float Value(u32 id, u32 key) {
    u32 row = 0;
    return FakeUnit::FindParam(id, key, &row) == 0 ? rows[row].value : -1.0f;
  }
  std::vector<int> Values(u32 id, u32 firstKey, u32 count) {
    std::vector<int> out;
    for (u32 k = firstKey; k < firstKey + count; ++k) out.push_back(static_cast<int>(Value(id, k)));
    return out;
  }
  unsigned Observers() const {
    unsigned n = 0;
    for (IKvParCallback* cb : observers) n += cb ? 1 : 0;
    return n;
  }
  // The unit changes a row by itself (a key pressed, the encoder turned, a mode switch).
  void Report(u32 id, u32 key, float value) {
    u32 row = 0;
    ASSERT_EQ(FakeUnit::FindParam(id, key, &row), 0);
    rows[row].value = value;
    Notify(row, value);
  }
  void Press(u32 key, bool down) { Report(0x200010, key, down ? 1.0f : 0.0f); }
  void Turn(int steps) {
    Report(0x200028, 0, static_cast<float>((static_cast<int>(Value(0x200028, 0)) + steps) & 0xFFFF));
  }

  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    Touch();
    return FakeUnit::FindParam(id, key, index);
  }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    Touch();
    return FakeUnit::GetValue(index, value, text);
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    Touch();
    const tKvResult r = FakeUnit::GetParamDesc(index, desc);
    if (r != 0) return r;
    desc->softMin = desc->min = 0.0f;
    for (const SControlRow& c : kControlRows)
      if (c.id == desc->paramId) desc->softMax = desc->max = c.max;
    return 0;
  }
  // A write is stored and, as a unit's store does, told to the observers at once.
  tKvResult SetValue(u32 index, float value, std::wstring*, u32, bool, u8, int, bool localOnly,
                     bool force) override {
    Touch();
    if (index >= rows.size()) return 11;
    log.push_back({rows[index].id, rows[index].key, value, localOnly, force});
    if (rows[index].value == value && !force) return 1;
    rows[index].value = value;
    Notify(index, value);
    return 0;
  }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    Touch();
    for (unsigned i = 0; i < observers.size(); ++i)
      if (!observers[i]) {
        observers[i] = cb;
        return i + 1;
      }
    return 0;
  }
  bool UnregisterParCallback(u32 handle) override {
    Touch();
    if (handle < 1 || handle > observers.size()) return false;
    observers[handle - 1] = nullptr;
    return true;
  }

  // Writes to one row since the log was last cleared.
  std::vector<SWrite> WritesTo(u32 id, u32 key) const {
    std::vector<SWrite> out;
    for (const SWrite& w : log)
      if (w.id == id && w.key == key) out.push_back(w);
    return out;
  }

 private:
  void Touch() {
    ++calls;
    if (gone) ADD_FAILURE() << "a removed unit was called";
  }
  void Notify(u32 row, float value) {
    for (IKvParCallback* cb : observers)
      if (cb) cb->OnParChanged(0, row, value, nullptr);
  }
  std::array<IKvParCallback*, 16> observers{};
};

struct SConfEvent {
  int event;
  unsigned remote;
  unsigned layer;
  int key;
  SKeyAssign assignment;
  bool operator==(const SConfEvent&) const = default;
};

inline void PrintTo(const SConfEvent& e, std::ostream* os) {
  *os << "{" << e.event << "," << e.remote << "," << e.layer << "," << e.key << ", mode " << e.assignment.mode
      << " hold " << e.assignment.hold << " row " << e.assignment.row << "}";
}

class RecordingConfObserver : public IKvGulmoConfCallback {
 public:
  HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                             const SKeyAssign* a) override {
    events.push_back({event, remote, layer, key, a ? *a : SKeyAssign{}});
    return 0;
  }
  std::vector<SConfEvent> events;
};

inline constexpr int kMonoFormat = 0x10, kStereoFormat = 0x20;

// The profile manager with the real monitor parameters and the real remote manager.
class RemoteTest : public ::testing::Test {
 protected:
  RemoteTest() {
    SProfileParts parts;
    parts.makeMonitorProcessing = [this](IKvGroups* groups, std::function<void(bool)> modified) {
      auto p = std::make_unique<RecordingMonProc>(groups, std::move(modified));
      mp = p.get();
      return p;
    };
    parts.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    pm = std::make_unique<CProfileManager>(
        &inv, nullptr, [this](bool m) { modified.push_back(m); }, std::move(parts));
    gm = dynamic_cast<CGulmoManager*>(pm->GetGulmoConfig());
    handle = gm->RegisterConfCallback(&conf);
  }

  // A monitor: an output set of unit channels in the given format, the Outputs group that selects
  // it (and, when given, a second set), and a Sources group of two input sets. Returns the
  // Outputs group's id.
  int AddMonitor(int n, int format = kStereoFormat, std::vector<u32> channels = {1, 2}, float role = 0) {
    const int set = AddSet(GT_OUTPUT_SET, format, channels);
    const int outputs = pm->AddGroup(L"Monitor", GT_OUTPUTS, kMultiFormat, 0, 32, n, false);
    AddRef(outputs, set);
    const int sources = pm->AddGroup(L"Sources", GT_SOURCES, kMultiFormat, 0, 0, n, false);
    AddRef(sources, AddSet(GT_INPUT_SET, kStereoFormat, {1, 2}));
    AddRef(sources, AddSet(GT_INPUT_SET, kStereoFormat, {3, 4}));
    if (role != 0) Write(Row(CMonProcProf::kEuConMode, static_cast<u32>(n)), role);
    return outputs;
  }
  int AddSet(unsigned type, int format, const std::vector<u32>& channels) {
    const int set = pm->AddGroup(L"Set", type, format, 0, 0, 0, false);
    // A set of a format has its channel slots from the start; a Multi set grows.
    for (u32 i = 0; i < channels.size(); ++i) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = channels[i];
      if (i < pm->GetGroup(set, nullptr)->count)
        pm->SetElement(static_cast<unsigned>(set), i, &e, false);
      else
        pm->AddElement(static_cast<unsigned>(set), &e, false);
    }
    return set;
  }
  void AddRef(int group, int ref) {
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(ref);
    pm->AddElement(static_cast<unsigned>(group), &e, false);
  }
  // The Active row of an element of a monitor group.
  int ElementRow(unsigned type, int monitor, u32 element) {
    const SGroup* g = pm->FindGroupByNumber(static_cast<int>(type), monitor);
    return g && element < g->count ? static_cast<int>(g->elements[element].rowActive) : -1;
  }
  int Row(u32 id, u32 key) {
    u32 index = 0;
    return mp->FindParam(id, key, &index) == KV_OK ? static_cast<int>(index) : -1;
  }
  tKvResult Write(int row, float v) {
    return mp->SetValue(static_cast<u32>(row), v, nullptr, 0, false, 0, 0, false, false);
  }
  float Read(int row) {
    float v = -999.0f;
    mp->GetValue(static_cast<u32>(row), &v, nullptr);
    return v;
  }
  SKeyAssign Key(unsigned remote, unsigned layer, unsigned key) {
    SKeyAssign a;
    EXPECT_EQ(gm->GetKeyAssign(remote, layer, key, &a), S_OK);
    return a;
  }
  static SKeyAssign Assign(int row, int mode = KM_NONE, int hold = 0) {
    return {mode, hold, 0xFFFFFFFFu, 0xFFFFFFFFu, row};
  }

  // A discovered, connected and ready unit of the inventory.
  FakeControlUnit* NewUnit(const std::wstring& serial, const std::wstring& type) {
    units.push_back(std::make_unique<FakeControlUnit>(serial, type));
    inv.Connect(inv.Discover(serial, type), units.back().get());
    return units.back().get();
  }

  CManualLoop loop{1000};
  FakeInventory inv;
  std::vector<bool> modified;
  // Units outlive the profile manager, whose clients let them go when it ends.
  std::vector<std::unique_ptr<FakeControlUnit>> units;
  RecordingMonProc* mp = nullptr;
  std::unique_ptr<CProfileManager> pm;
  CGulmoManager* gm = nullptr;
  RecordingConfObserver conf;
  unsigned handle = 0;
};

}  // namespace profiletest
