/*
 * Answers the inventory interfaces from plain containers, so that a test can play the hardware: it
 * discovers a device, connects a unit to it, reports changes and takes both away again. Connect,
 * Report and Disconnect change the stored state first and then call the registered observers
 * directly, so a callback already sees the new state. Records are found by device pointer but unit
 * entries by serial, which is why serials have to be unique. The master double keeps its calls as
 * text, in order, for a test to compare.
 */
#pragma once

// An inventory with discovered devices and live units as the profile manager sees them, units that
// answer from the rows they hold, and a EuCon master that records what it is told.

#include "EuConMaster.h"
#include "FakeRows.h"
#include "IKvInvent.h"
#include "IKvInventParam.h"
#include "IKvInventParamCB.h"
#include "IKvParams.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace profiletest {

// A unit's parameter set: rows of (id, key) with a value and a text.
class FakeUnit : public FakeRowParams {
 public:
  virtual ~FakeUnit() = default;
  FakeUnit(const std::wstring& serial, const std::wstring& type) {
    Set(0x1000020, 0, 0, serial);
    Set(0x1000000, 0, 0, type);
  }
  // Adds or replaces a row; returns its index.
  u32 Set(u32 id, u32 key, float value, std::wstring text = {}) {
    // A row that exists keeps its index, so indexes handed out earlier stay usable. The text is
    // replaced as well: a call without one empties it.
    for (u32 i = 0; i < rows.size(); ++i)
      if (rows[i].id == id && rows[i].key == key) {
        rows[i].value = value;
        rows[i].text = std::move(text);
        return i;
      }
    return AddRow(id, key, value, std::move(text));
  }
  // The part number goes in one row, the fitted flag in another. RemoveCard only sets the flag to
  // 0, so the part number text outlives the card.
  void FitCard(u32 slot, const std::wstring& partNumber) {
    Set(0x1000058, slot, 0, partNumber + L" Card");
    Set(0x1000048, slot, 1.0f);
  }
  void RemoveCard(u32 slot) { Set(0x1000048, slot, 0.0f); }
};

class FakeInventory : public IKvInvent, public IKvInventParam {
 public:
  // A discovered device; devices stay in serial order.
  SDevInfo* Discover(const std::wstring& serial, const std::wstring& type, int unitId = 1) {
    auto dev = std::make_shared<SDevInfo>();
    dev->serial = serial;
    dev->typeName = type;
    dev->unitId = unitId;
    dev->appMode = 1;
    devices.push_back(dev);
    // Sorting moves the shared pointers, not the devices, so an SDevInfo* from an earlier call
    // stays valid. Indexes do not: a later device with a lower serial shifts those behind it.
    std::sort(devices.begin(), devices.end(),
              [](const auto& a, const auto& b) { return a->serial < b->serial; });
    return dev.get();
  }
  // Makes the device a live unit with a link and a record; the list observers are told.
  void Connect(SDevInfo* dev, FakeUnit* unit, u32 flags = US_READY) {
    // Starts from a fresh record, so nothing of an earlier connection survives. No entry with the
    // same serial is looked for below, hence a device is disconnected before it is connected
    // again.
    records[dev] = SUnitRecord{};
    records[dev].params = unit;
    records[dev].statusFlags = flags;
    dev->connected = true;
    units.push_back({dev->serial, flags == US_READY ? USTATE_READY : USTATE_INITIALIZING, unit});
    ListChanged();
  }
  // A new status of a live unit, reported to the list observers.
  void Report(SDevInfo* dev, u32 flags) {
    // Needs a connected device, as this lookup would add a record for an unknown one. Flags other
    // than exactly US_READY count as not responding here, whereas Connect takes them as
    // initializing.
    records[dev].statusFlags = flags;
    const int state = flags == US_READY ? USTATE_READY : USTATE_NOT_RESPONDING;
    for (SUnitEntry& e : units)
      if (e.name == dev->serial) e.state = state;
    for (IKvInventCallback* cb : inventCallbacks)
      if (cb) cb->OnUnitStateChanged(dev->serial, state);
  }
  // The unit closes; the device stays discovered without a unit.
  void Disconnect(SDevInfo* dev) {
    records.erase(dev);
    dev->connected = false;
    units.erase(std::remove_if(units.begin(), units.end(),
                               [&](const SUnitEntry& e) { return e.name == dev->serial; }),
                units.end());
    ListChanged();
  }
  void Forget(SDevInfo* dev) {
    if (records.count(dev)) Disconnect(dev);
    devices.erase(
        std::remove_if(devices.begin(), devices.end(), [&](const auto& d) { return d.get() == dev; }),
        devices.end());
  }
  void ListChanged() {
    // Observers get a pointer into this copy, which holds until the next ListChanged or GetUnits
    // replaces it; Report leaves the copy as it was.
    snapshot = units;
    for (IKvInventCallback* cb : inventCallbacks)
      if (cb) cb->OnUnitListChanged(static_cast<unsigned>(snapshot.size()), snapshot.data());
  }
  void ReportParam(SDevInfo* dev, u32 index) {
    // Only the device and the row index carry information; the value is 0 and the text null
    // whatever the row holds.
    for (IKvInventParamCB* cb : paramCallbacks)
      if (cb) cb->OnUnitParChanged(nullptr, dev, 0, index, 0.0f, nullptr);
  }
  SUnitRecord* RecordOf(SDevInfo* dev) {
    auto it = records.find(dev);
    return it == records.end() ? nullptr : &it->second;
  }

  std::vector<std::shared_ptr<SDevInfo>> devices;
  std::vector<SUnitEntry> units;
  std::vector<SUnitEntry> snapshot;
  std::map<SDevInfo*, SUnitRecord> records;
  IKvInventCallback* inventCallbacks[16] = {};
  IKvInventParamCB* paramCallbacks[16] = {};

  // --- IKvInvent ---------------------------------------------------------------------------------
  HRESULT GetUnitState(std::wstring name, int* state) override {
    if (!state) return E_POINTER;
    for (const SUnitEntry& e : units)
      if (e.name == name) return *state = e.state, 0;
    return E_KV_INVALID;
  }
  int GetUnitCount() override { return static_cast<int>(units.size()); }
  int GetDeviceCount() override { return static_cast<int>(devices.size()); }
  SDevInfo* GetDevice(unsigned index) override {
    return index < devices.size() ? devices[index].get() : nullptr;
  }
  HRESULT GetUnits(int* count, SUnitEntry** list) override {
    if (!count || !list) return E_POINTER;
    snapshot = units;
    *count = static_cast<int>(snapshot.size());
    *list = snapshot.data();
    return 0;
  }
  unsigned RegisterInventCallback(IKvInventCallback* cb) override { return Register(inventCallbacks, cb); }
  HRESULT UnregisterInventCallback(unsigned handle) override { return Unregister(inventCallbacks, handle); }
  unsigned RegisterMessageSink(IKvMessages*, bool) override { return 0; }
  HRESULT UnregisterMessageSink(int) override { return E_ACCESSDENIED; }

  // --- IKvInventParam ----------------------------------------------------------------------------
  unsigned RegisterParCallback(IKvInventParamCB* cb) override { return Register(paramCallbacks, cb); }
  HRESULT UnregisterParCallback(unsigned handle) override { return Unregister(paramCallbacks, handle); }

 private:
  template <class T>
  static unsigned Register(T* (&table)[16], T* cb) {
    if (!cb) return 0;
    // A handle is the slot index plus one, 1 to 16, so 0 can mean a null callback or a full table.
    // Freed slots are used again, lowest first.
    for (unsigned i = 0; i < 16; ++i)
      if (!table[i]) return table[i] = cb, i + 1;
    return 0;
  }
  template <class T>
  static HRESULT Unregister(T* (&table)[16], unsigned handle) {
    if (handle < 1 || handle > 16) return E_KV_INVALID;
    table[handle - 1] = nullptr;
    return 0;
  }
};

// A EuCon master with a node that freezes and thaws.
class FakeEuCon : public CEuConMaster {
 public:
  bool nodeFrozen = false;
  std::vector<std::string> calls;
  bool Init(IKvInvent*, IKvProfMan*, HWND) override { return true; }
  bool Exit() override { return true; }
  bool FreezeNode(bool freeze) override {
    calls.push_back(std::string("FreezeNode(") + (freeze ? "1" : "0") + ")");
    // Returns the state before the call, so freezing a thawed node twice yields false, then true,
    // and a caller can put back what it found.
    const bool before = nodeFrozen;
    nodeFrozen = freeze;
    return before;
  }
  bool FreezeMonitor(bool freeze) override {
    calls.push_back(std::string("FreezeMonitor(") + (freeze ? "1" : "0") + ")");
    return false;
  }
  bool EnableMonitor(bool enable) override {
    calls.push_back(std::string("EnableMonitor(") + (enable ? "1" : "0") + ")");
    return true;
  }
};

}  // namespace profiletest
