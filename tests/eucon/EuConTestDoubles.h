/*
 * Lets a test play the program around the bridge and read back what the bridge did. A test edits
 * the public fields of the inventory and then announces the edit, which calls whatever callbacks
 * are registered at that moment. The recording parts come from one factory and write to the one
 * log it holds, so the factory must outlive every part it has made. Surface events seen by the
 * monitor double are posted to the bridge, and a record counts as consumed once a part has
 * received it back.
 */
#pragma once

// Doubles around the bridge core: an inventory with a unit list and sink and callback tables, units
// that hold a model text, a profile manager whose monitor processing is on or off, and recording
// stand-ins of the parts the core drives (unit managers, processors, mix manager).

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IKvInvent.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "UnitEntry.h"
#include "eucon/EuConMain.h"
#include "eucon/EuConParts.h"

namespace eucontest {

// A unit's parameter set holding its model text (parameter 0x1000000, key 0) when it has one.
class FakeUnitParams : public IKvParams {
 public:
  explicit FakeUnitParams(std::wstring model = L"Varro", bool hasModel = true)
      : model(std::move(model)), hasModel(hasModel) {}
  std::wstring model;
  bool hasModel;
  int registered = 0;  // parameter observers now registered

  unsigned GetParamCount() override { return hasModel ? 1 : 0; }
  // Writes the row only on success, so a caller's variable keeps its old value after a miss; a
  // null index asks just whether the parameter exists.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    if (!hasModel || id != 0x1000000 || key != 0) return KV_NOT_FOUND;
    if (index) *index = 0;
    return KV_OK;
  }
  tKvResult GetParamDesc(u32, SParamDesc*) override { return KV_BAD_ARG; }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return KV_BAD_ARG; }
  // Either output may be null. The number is a plain 0 because the one row carries its content as
  // text.
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (!hasModel || index != 0) return KV_BAD_ARG;
    if (value) *value = 0;
    if (text) *text = model;
    return KV_OK;
  }
  tKvResult SetValue(u32, float, std::wstring*, u32, bool, u8, int, bool, bool) override {
    return KV_READ_ONLY;
  }
  tKvResult CheckValue(u32, float, int) override { return KV_OK; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  // Returns the new count as the handle, so the first registration yields 1. No observer is stored
  // and none is ever called.
  unsigned RegisterParCallback(IKvParCallback*) override { return static_cast<unsigned>(++registered); }
  // Ignores the id and only counts down: balanced calls end at 0, and one release too many shows
  // as a negative count.
  bool UnregisterParCallback(u32) override { return --registered, true; }
  IPpmCntl* GetPpmCntl() override { return nullptr; }
};

// Both tables hand out slot number plus one as the handle, which leaves 0 free to mean that
// nothing was registered.
class FakeInvent : public IKvInvent {
 public:
  std::vector<SUnitEntry> units;
  // The copy whose entries are handed out by pointer. Tests can edit the unit list without moving
  // those entries; the next GetUnits or ListChanged call replaces them.
  std::vector<SUnitEntry> snapshot;
  IKvInventCallback* callbacks[16] = {};
  IKvMessages* sinks[16] = {};
  // Holds the wish of the latest sink. It starts true, so false proves that a sink registered
  // without the timer.
  bool sinkWantedTimer = true;
  bool refuseSinks = false;
  bool refuseCallbacks = false;

  void Add(const std::wstring& name, int state, IKvParams* params) { units.push_back({name, state, params}); }
  // Adding or erasing units stays unannounced until this call. The copy is taken first, so
  // callbacks get the new list; an empty list is announced with count 0.
  void ListChanged() {
    snapshot = units;
    for (IKvInventCallback* cb : callbacks)
      if (cb) cb->OnUnitListChanged(static_cast<unsigned>(snapshot.size()), snapshot.data());
  }
  // Changes every entry of that name, then announces the state even if no entry matched. The copy
  // handed out earlier keeps its old state.
  void StateChanged(const std::wstring& name, int state) {
    for (SUnitEntry& e : units)
      if (e.name == name) e.state = state;
    for (IKvInventCallback* cb : callbacks)
      if (cb) cb->OnUnitStateChanged(name, state);
  }
  int RegisteredCallbacks() const { return Taken(callbacks); }
  int RegisteredSinks() const { return Taken(sinks); }
  // Taking the array by reference keeps its length of 16 in the type, which std::begin and
  // std::end need; a plain pointer would lose it.
  template <class T>
  static int Taken(T* const (&table)[16]) {
    return static_cast<int>(
        std::count_if(std::begin(table), std::end(table), [](T* p) { return p != nullptr; }));
  }

  HRESULT GetUnitState(std::wstring, int*) override { return E_KV_INVALID; }
  int GetUnitCount() override { return static_cast<int>(units.size()); }
  int GetDeviceCount() override { return 0; }
  SDevInfo* GetDevice(unsigned) override { return nullptr; }
  HRESULT GetUnits(int* count, SUnitEntry** list) override {
    // Checked before the copy is renewed, so a failed call leaves the entries handed out earlier
    // intact.
    if (!count || !list) return E_POINTER;
    snapshot = units;
    *count = static_cast<int>(snapshot.size());
    *list = snapshot.data();
    return S_OK;
  }
  // Takes the first free slot: with slots 0 and 2 taken the handle is 2. Freed handles are used
  // again, and 0 stands for a refusal as well as for a full table.
  unsigned RegisterInventCallback(IKvInventCallback* cb) override {
    if (refuseCallbacks) return 0;
    for (unsigned i = 0; i < 16; ++i)
      if (!callbacks[i]) return callbacks[i] = cb, i + 1;
    return 0;
  }
  // Handles 1 to 16 map to slots 0 to 15. Releasing a slot that is already free also succeeds.
  HRESULT UnregisterInventCallback(unsigned handle) override {
    if (handle < 1 || handle > 16) return E_KV_INVALID;
    callbacks[handle - 1] = nullptr;
    return S_OK;
  }
  unsigned RegisterMessageSink(IKvMessages* sink, bool wantsTimer) override {
    if (refuseSinks) return 0;
    // Noted before the search for a slot, so the wish is kept even when the table is full, but not
    // when sinks are refused.
    sinkWantedTimer = wantsTimer;
    for (unsigned i = 0; i < 16; ++i)
      if (!sinks[i]) return sinks[i] = sink, i + 1;
    return 0;
  }
  HRESULT UnregisterMessageSink(int handle) override {
    if (handle < 1 || handle > 16) return E_KV_INVALID;
    sinks[handle - 1] = nullptr;
    return S_OK;
  }
};

class FakeProfiles : public IKvProfMan {
 public:
  bool monitorActive = false;
  HRESULT SetMonitorActive(unsigned, bool active, int) override { return monitorActive = active, S_OK; }
  HRESULT FreezeMonitor(unsigned, bool) override { return S_OK; }
  bool IsMonitorActive(unsigned) override { return monitorActive; }
  IKvParams* GetMonitorParams(unsigned) override { return nullptr; }
  IKvGroups* GetGroups() override { return nullptr; }
  IKvGulmoConfig* GetGulmoConfig() override { return nullptr; }
};

// What the recording parts did, in order ("unit1 Bind", "unit2 FreezeStrips 1", ...), and the records
// handed to them.
struct PartsLog {
  std::vector<std::string> calls;
  // Entry i belongs to entry i of the consumers, because a part appends to both in the same call.
  std::vector<SSurfaceChange> consumed;  // copies of the records the parts consumed, with who took them
  std::vector<std::string> consumers;
  std::map<std::wstring, unsigned> stripsByModel;  // strips a unit of that model text publishes
  // Entries stay after their manager is deleted, so a number found here does not prove that the
  // manager still lives.
  std::map<u64, unsigned> numbers;                 // first strip number per manager id
  int liveManagers = 0;
};

class RecordingUnitManager final : public IEuUnitManager {
 public:
  RecordingUnitManager(PartsLog& log, u64 id) : m_log(log), m_id(id) {
    ++m_log.liveManagers;
    Note("Create");
  }
  // Gives back the registration made in Bind, so the parameter set must still exist when the
  // manager is deleted.
  ~RecordingUnitManager() override {
    if (m_params) m_params->UnregisterParCallback(1);
    --m_log.liveManagers;
    Note("Delete");
  }
  bool Bind(IKvParams* params, IKvMessages*, CEuConNode*) override {
    // The old set is released before the new one is registered, so binding the same set again
    // leaves its observer count at 1.
    if (m_params) m_params->UnregisterParCallback(1);
    m_params = params;
    if (params) params->RegisterParCallback(nullptr);
    std::wstring model;
    u32 row = 0;
    if (params && params->FindParam(0x1000000, 0, &row) == KV_OK) params->GetValue(row, nullptr, &model);
    // Uses find rather than the index operator, which would add an entry for each unknown model;
    // an unknown model simply has 0 strips.
    auto it = m_log.stripsByModel.find(model);
    m_strips = it == m_log.stripsByModel.end() ? 0 : it->second;
    Note("Bind");
    return true;
  }
  void FreezeStrips(bool freeze) override { Note(freeze ? "FreezeStrips 1" : "FreezeStrips 0"); }
  void Renumber(unsigned first) override {
    m_log.numbers[m_id] = first;
    Note("Renumber " + std::to_string(first));
  }
  unsigned GetStripCount() override { return m_strips; }
  void RouteMessage(std::unique_ptr<SSurfaceChange> change) override {
    // Stored by value, since the record itself is freed when this call returns.
    m_log.consumed.push_back(*change);
    m_log.consumers.push_back("unit" + std::to_string(m_id));
  }

 private:
  void Note(const std::string& what) { m_log.calls.push_back("unit" + std::to_string(m_id) + " " + what); }
  PartsLog& m_log;
  u64 m_id;
  IKvParams* m_params = nullptr;
  unsigned m_strips = 0;
};

class RecordingSystemProcessor final : public CEuSystemProcessorBase {
 public:
  bool IsSystemSwitchOn() override { return false; }
};

// Posts what the client library's primitive hook reports, as the real processors do.
class RecordingMonitorProcessor final : public CEuMonitorProcessorBase {
 public:
  RecordingMonitorProcessor(PartsLog& log, CEuConMain* bridge) : m_log(log), m_bridge(bridge) {}
  // Done in this destructor while OnPrimitiveCallback still resolves to the override below; once
  // the body has ended, a virtual call would reach the base class.
  ~RecordingMonitorProcessor() override { ReleaseHandle(); }
  void ApplyControlChange(std::unique_ptr<SSurfaceChange> change) override {
    m_log.consumed.push_back(*change);
    m_log.consumers.push_back("monitor");
  }

 protected:
  // Copies the arguments into a new record and passes its ownership to the bridge. Nothing is
  // logged here; the log grows when the record arrives at ApplyControlChange.
  int OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                          EuHandle primitive, unsigned short valueIndex, void* last) override {
    auto change = std::make_unique<SSurfaceChange>();
    change->kind = EU_KIND_MONITOR;
    change->event = event;
    change->arg2 = arg2;
    change->controlId = controlId;
    change->memberId = memberId;
    change->primitiveIndex = primitiveIndex;
    change->primitive = primitive;
    change->valueIndex = valueIndex;
    change->last = last;
    m_bridge->PostSurfaceChange(std::move(change));
    return 0;
  }

 private:
  PartsLog& m_log;
  CEuConMain* m_bridge;
};

class RecordingMixManager final : public IEuMixManager {
 public:
  explicit RecordingMixManager(PartsLog& log) : m_log(log) { m_log.calls.push_back("mix Create"); }
  ~RecordingMixManager() override {
    // Runs before the member processor is destroyed, so the node is given a live object. The node
    // has to outlive this manager, and without Attach there is nothing to undo.
    if (m_node) m_node->UnregisterProcessor(m_processor);
    m_log.calls.push_back("mix Delete");
  }
  EuProcessor& Processor() override { return m_processor; }
  bool Attach(CEuConNode* node, IKvProfMan*, IKvMessages*) override {
    // Kept for the destructor; the processor is not registered with the node here.
    m_node = node;
    m_log.calls.push_back("mix Attach");
    return true;
  }
  void RouteMessage(std::unique_ptr<SSurfaceChange> change) override {
    m_log.consumed.push_back(*change);
    m_log.consumers.push_back("mix");
  }

 private:
  PartsLog& m_log;
  EuProcessor m_processor;
  CEuConNode* m_node = nullptr;
};

class RecordingParts final : public IEuConParts {
 public:
  PartsLog log;
  // Plain pointers to processors the caller owns, in order of creation. Entries are not removed
  // when a processor is deleted, so use one only while its owner holds it.
  std::vector<RecordingMonitorProcessor*> monitors;

  std::unique_ptr<IEuUnitManager> CreateUnitManager(HWND, CEuConMain*, u64 ownerId) override {
    return std::make_unique<RecordingUnitManager>(log, ownerId);
  }
  std::unique_ptr<CEuSystemProcessorBase> CreateSystemProcessor(CEuConMain*) override {
    log.calls.push_back("system Create");
    return std::make_unique<RecordingSystemProcessor>();
  }
  std::unique_ptr<CEuMonitorProcessorBase> CreateMonitorProcessor(CEuConNode*, IKvProfMan*,
                                                                  CEuConMain* bridge) override {
    // Logged here because the processor's constructor logs nothing, unlike those of the unit and
    // mix managers.
    log.calls.push_back("monitor Create");
    auto m = std::make_unique<RecordingMonitorProcessor>(log, bridge);
    monitors.push_back(m.get());
    return m;
  }
  std::unique_ptr<IEuMixManager> CreateMixManager(HWND, CEuConMain*) override {
    return std::make_unique<RecordingMixManager>(log);
  }
};

}  // namespace eucontest
