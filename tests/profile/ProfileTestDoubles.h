/*
 * Tests drive the profile model against these classes and then compare the recorded strings,
 * events and rows. The monitor processing packs group, band and element numbers into row keys and
 * keeps its rows in the inherited store. Element rows are reached through the indices written into
 * each SElement, EQ rows by scanning ids and keys. Rows are marked unused rather than erased, so
 * stored indices stay valid while groups are changed. The remote manager keeps a client set and,
 * separately, the last unit given to each client.
 */
#pragma once

// Test doubles of the profile model's neighbours: a monitor processing that keeps the element and
// EQ rows it is asked for in a small row store and records every call, a remote manager that
// records what its clients are given, and a recording group observer.

#include "FakeRows.h"
#include "IKvGroups.h"
#include "IKvGrpCallback.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "MonitorProcessing.h"
#include "RemoteManager.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace profiletest {

// The order must match the field list in AddElementRows, and the first entry is the Active row.
inline constexpr u32 kElementIds[7] = {0x3021000, 0x3021010, 0x3021018, 0x3021020,
                                       0x3021028, 0x3021030, 0x3021038};
// Ascending order matters: RemoveEqRows and MoveEqBand recognise band rows by the range from first
// to last. The first id stands for the whole band in Bands, and index 2 is Frequency.
inline constexpr u32 kBandIds[6] = {0x3022000, 0x3022008, 0x3022010, 0x3022018, 0x3022020, 0x3022028};

// Group in the upper 16 bits, element in the lower 16; group 3, element 2 gives 0x30002. The mask
// keeps a negative element from overwriting the group.
inline u32 ElementKey(int group, int element) {
  return static_cast<u32>(group) << 16 | (static_cast<u32>(element) & 0xFFFF);
}
// Group from bit 16, band in bits 10 to 15, element in the low 10 bits: group 3, band 2, element 5
// gives 0x30805. Bands and Remove take the key apart with the same shifts, so the layouts must
// change together.
inline u32 BandKey(int group, int band, int element) {
  return static_cast<u32>(group) << 16 | (static_cast<u32>(band) & 0x3F) << 10 |
         (static_cast<u32>(element) & 0x3FF);
}

// One recorded group event.
struct SGroupEvent {
  unsigned event;
  int groupId;
  int element;
  // Memberwise equality lets a test compare a whole event list at once.
  bool operator==(const SGroupEvent&) const = default;
};

class RecordingGroupObserver : public IKvGrpCallback {
 public:
  HRESULT OnGroupChanged(unsigned event, int groupId, int element) override {
    // Stored before the hook runs, so the hook finds its own event at the end of the list and
    // events it triggers follow in order.
    events.push_back({event, groupId, element});
    if (onGroup) onGroup(event, groupId, element);
    return 0;
  }
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override {
    profileEvents.push_back({flags, profile});
    return 0;
  }
  std::vector<SGroupEvent> events;
  std::vector<std::pair<unsigned, unsigned>> profileEvents;
  std::function<void(unsigned, int, int)> onGroup;
};

// A monitor processing that keeps what it is asked to create. Element rows are numbered in
// creation order; the value of a new band's Frequency row is 100 x its band number, so that a
// band's rows tell which band they were created as.
class FakeMonitorProcessing : public IMonitorProcessing, public FakeRowParams {
 public:
  explicit FakeMonitorProcessing(IKvGroups* groups = nullptr) : m_groups(groups) {}

  // One string per recorded call, with bools printed as 0 or 1, for example "SetActive(1,0)".
  // Queries such as IsActive and GetEqBandCount leave no entry.
  std::vector<std::string> calls;
  bool active = false;
  int sumSourceBase = 2048;
  // A test sets these, and GetSumUsage hands them out unchanged.
  unsigned functionsUsed = 0, functionsAvailable = 0, inputsAvailable = 0;
  int inputsUsed = 0;

  bool Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // Matches the start of the string, so "AddEqBand(3," counts the calls for group 3 whatever their
  // other arguments.
  int CountCalls(const std::string& prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  // Gives -1 for an index outside the store. The used flag is not consulted, so use UsedRows or
  // Bands to see whether rows were removed.
  float Value(u32 row) const { return row < rows.size() ? rows[row].value : -1.0f; }
  int UsedRows() const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.used; }));
  }
  // The bands a speaker has, in band order.
  std::vector<int> Bands(int group, int element) const {
    // Only the first band id is matched; otherwise a band would be listed once for each of its six
    // rows.
    std::vector<int> bands;
    for (const Row& r : rows)
      if (r.used && r.id == kBandIds[0] && (r.key >> 16) == static_cast<u32>(group) &&
          (r.key & 0x3FF) == static_cast<u32>(element))
        bands.push_back(static_cast<int>((r.key >> 10) & 0x3F));
    // Rows come in storage order, and AddEqBand relies on the last entry being the highest band.
    std::sort(bands.begin(), bands.end());
    return bands;
  }

  // --- IMonitorProcessing ------------------------------------------------------------------------
  IKvParams* GetParams() override { return this; }
  bool IsActive() override { return active; }
  tKvResult SetActive(bool on, int resetRows) override {
    Log("SetActive(" + std::to_string(on) + "," + std::to_string(resetRows) + ")");
    active = on;
    return 0;
  }
  // Only recorded: the active flag keeps its value, unlike in SetActive.
  tKvResult Deactivate(int resetRows) override {
    Log("Deactivate(" + std::to_string(resetRows) + ")");
    return 0;
  }
  tKvResult Activate(bool changed) override {
    Log("Activate(" + std::to_string(changed) + ")");
    return 0;
  }
  tKvResult AddElementRows(int groupId, int element, SElement* e) override {
    Log("AddElementRows(" + std::to_string(groupId) + "," + std::to_string(element) + ")");
    const SGroup* g = m_groups ? m_groups->GetGroup(groupId, nullptr) : nullptr;
    // Elements of a matrix group start inactive, all others active. Without a group source, or for
    // an unknown group, the element counts as active.
    const float active = g && g->type == GT_MATRIX ? 0.0f : 1.0f;
    u32* fields[7] = {&e->rowActive, &e->rowLevel, &e->rowMute, &e->rowSolo,
                      &e->rowPhase,  &e->rowPan,   &e->rowDelay};
    for (int i = 0; i < 7; ++i) {
      *fields[i] = AddRow(kElementIds[i], ElementKey(groupId, element), i == 0 ? active : 0.0f);
    }
    // Marks the seven indices as valid; Rekey and RemoveElementRows leave the rows alone without
    // it.
    e->rowsReady = 1;
    return 0;
  }
  void RemoveElementRows(SElement* e) override {
    Log("RemoveElementRows(" + std::to_string(e->rowActive) + ")");
    for (u32 r : {e->rowActive, e->rowLevel, e->rowMute, e->rowSolo, e->rowPhase, e->rowPan, e->rowDelay})
      if (e->rowsReady && r < rows.size()) rows[r].used = false;
    // With the flag cleared, a second removal of the same element cannot release rows by stale
    // indices.
    e->rowsReady = 0;
  }
  tKvResult SetElementRowKeys(int groupId, unsigned index, SElement* e) override {
    Log("SetElementRowKeys(" + std::to_string(groupId) + "," + std::to_string(index) + ")");
    Rekey(groupId, static_cast<int>(index), *e);
    return 0;
  }
  // Gives each element's rows the key of its current position in the group. Row indices and values
  // stay, so they follow an element that has moved.
  tKvResult SetRowGroupKeys(int groupId) override {
    Log("SetRowGroupKeys(" + std::to_string(groupId) + ")");
    if (const SGroup* g = m_groups ? m_groups->GetGroup(groupId, nullptr) : nullptr)
      for (u32 i = 0; i < g->count; ++i) Rekey(groupId, static_cast<int>(i), g->elements[i]);
    return 0;
  }
  void ValidateSetReferences(SGroup* g) override {
    Log("ValidateSetReferences(" + std::to_string(g->id) + ")");
  }
  tKvResult ResetMonitorRows(int monitor) override {
    Log("ResetMonitorRows(" + std::to_string(monitor) + ")");
    return 0;
  }
  tKvResult ClaimOutputs(SGroup* set, bool releaseAll) override {
    // A null set is recorded as id 0.
    Log("ClaimOutputs(" + std::to_string(set ? set->id : 0) + "," + std::to_string(releaseAll) + ")");
    return 0;
  }
  void SetSumSourceBase(int base) override {
    Log("SetSumSourceBase(" + std::to_string(base) + ")");
    sumSourceBase = base;
  }
  void GetSumUsage(unsigned* fUsed, unsigned* fAvail, int* iUsed, unsigned* iAvail) override {
    *fUsed = functionsUsed;
    *fAvail = functionsAvailable;
    *iUsed = inputsUsed;
    *iAvail = inputsAvailable;
  }
  // Returns the band number used, or -1 if it would be 18 or more. A negative band asks for the
  // next one.
  int AddEqBand(int groupId, int element, int band) override {
    Log("AddEqBand(" + std::to_string(groupId) + "," + std::to_string(element) + "," + std::to_string(band) +
        ")");
    std::vector<int> have = Bands(groupId, element);
    int b = band;
    // Picks one above the highest band, but at least 2: no bands gives 2, bands 0 and 5 give 6.
    // Gaps are not filled, so with band 17 present the result is 18 and the request fails.
    if (b < 0) b = std::max(2, have.empty() ? 0 : have.back() + 1);
    // An existing band is returned as it is, without adding a second set of rows.
    if (std::find(have.begin(), have.end(), b) != have.end()) return b;
    if (b >= 18) return -1;
    for (int i = 0; i < 6; ++i)
      AddRow(kBandIds[i], BandKey(groupId, b, element), i == 2 ? 100.0f * static_cast<float>(b) : 0.0f);
    return b;
  }
  // A negative band removes all the speaker's bands, otherwise just the one given.
  HRESULT RemoveEqRows(int groupId, int element, int band) override {
    Log("RemoveEqRows(" + std::to_string(groupId) + "," + std::to_string(element) + "," +
        std::to_string(band) + ")");
    for (Row& r : rows) {
      const bool speaker = r.id >= kBandIds[0] && r.id <= kBandIds[5] &&
                           (r.key >> 16) == static_cast<u32>(groupId) &&
                           (r.key & 0x3FF) == static_cast<u32>(element);
      if (speaker && (band < 0 || ((r.key >> 10) & 0x3F) == static_cast<u32>(band))) r.used = false;
    }
    return 0;
  }
  // Only the key changes. Band 3 moved to 5 still has Frequency 300, which shows a test that the
  // rows were moved and not created anew.
  tKvResult MoveEqBand(int groupId, int element, int from, int to) override {
    Log("MoveEqBand(" + std::to_string(groupId) + "," + std::to_string(element) + "," + std::to_string(from) +
        "," + std::to_string(to) + ")");
    for (Row& r : rows)
      if (r.used && r.id >= kBandIds[0] && r.id <= kBandIds[5] && r.key == BandKey(groupId, from, element))
        r.key = BandKey(groupId, to, element);
    return 0;
  }
  // The flags are only ever set to true, so the caller must clear them first; either pointer may
  // be null. The count includes bands 0 and 1, which GetEqBands leaves out.
  unsigned GetEqBandCount(int groupId, int element, bool* band0, bool* band1) override {
    std::vector<int> have = Bands(groupId, element);
    for (int b : have) {
      if (b == 0 && band0) *band0 = true;
      if (b == 1 && band1) *band1 = true;
    }
    return static_cast<unsigned>(have.size());
  }
  std::unique_ptr<SEqBand[]> GetEqBands(int groupId, int element, unsigned* count) override {
    std::vector<int> user;
    for (int b : Bands(groupId, element))
      if (b >= 2) user.push_back(b);
    *count = static_cast<unsigned>(user.size());
    // Without bands from 2 upward the result is null and the count 0.
    if (user.empty()) return nullptr;
    auto out = std::make_unique<SEqBand[]>(user.size());
    for (std::size_t i = 0; i < user.size(); ++i) {
      for (int k = 0; k < 6; ++k) {
        u32 row = 0;
        // A row that is not found leaves its slot as make_unique initialised it.
        if (FindParam(kBandIds[k], BandKey(groupId, user[i], element), &row) != 0) continue;
        out[i].paramIds[k] = kBandIds[k];
        out[i].values[k] = rows[row].value;
      }
    }
    return out;
  }
  void ScanEqResources(bool reset, bool lock) override {
    Log("ScanEqResources(" + std::to_string(reset) + "," + std::to_string(lock) + ")");
  }
  tKvResult ComputeMonitor(int mode, int monitor, bool skipMix, unsigned flags) override {
    Log("ComputeMonitor(" + std::to_string(mode) + "," + std::to_string(monitor) + "," +
        std::to_string(skipMix) + "," + std::to_string(flags) + ")");
    return 0;
  }

 private:
  void Log(std::string s) { calls.push_back(std::move(s)); }
  void Rekey(int groupId, int index, const SElement& e) {
    if (!e.rowsReady) return;
    for (u32 r : {e.rowActive, e.rowLevel, e.rowMute, e.rowSolo, e.rowPhase, e.rowPan, e.rowDelay})
      if (r < rows.size()) rows[r].key = ElementKey(groupId, index);
  }

  // May be null and is not deleted here.
  IKvGroups* m_groups;
};

// A remote manager that records what it is asked and keeps the serial table.
class FakeRemoteManager : public IRemoteManager {
 public:
  std::wstring serials[16];
  std::set<unsigned> clients;
  std::vector<std::string> calls;
  std::map<unsigned, std::pair<bool, IKvParams*>> units;  // per remote: last active flag and unit

  // Hands out the table itself, so what a caller writes there is seen by the test.
  std::wstring* GetRemoteSerials() override { return serials; }
  bool HasClient(unsigned remote) override { return clients.count(remote) != 0; }
  // The unit is not stored here. Removing a client also drops its unit entry, so a client created
  // again starts without one.
  HRESULT SetClient(unsigned remote, bool create, IKvParams* unit) override {
    calls.push_back("SetClient(" + std::to_string(remote) + "," + std::to_string(create) + ")");
    if (create)
      clients.insert(remote);
    else
      clients.erase(remote), units.erase(remote);
    (void)unit;
    return 0;
  }
  HRESULT SetRemoteUnit(unsigned remote, bool active, IKvParams* unit) override {
    calls.push_back("SetRemoteUnit(" + std::to_string(remote) + "," + std::to_string(active) + ")");
    // Accepts remotes 0 to 15 and 256; others fail without a change, though the call is already
    // recorded.
    if (remote > 15 && remote != 256) return static_cast<HRESULT>(0x80000003u);
    // Activation creates a missing client. Deactivation keeps an existing client and stores false
    // with the unit, but for an unknown remote it stores nothing.
    if (active) clients.insert(remote);
    if (clients.count(remote)) units[remote] = {active, unit};
    return 0;
  }
  IKvGulmoConfig* GetGulmoConfig() override { return nullptr; }
  bool Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

}  // namespace profiletest
