#pragma once

// The one inventory of the program: the network devices that answered a discovery (the device
// map), the serials the user wants connected (the wanted set), the machine's serial ports, and at
// most 16 live units, each with its unit model and its link. From these it keeps the sorted unit
// list with each unit's state, copies linked parameter writes to the other units, and tells two
// tables of 16 observers about changes. UI thread only.
//
// The discovery listener's thread and the Thunderbolt readers reach it only through functions
// posted to the main-thread window; links call in from messages and timers of the UI thread.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "IKvInvent.h"
#include "IKvInventParam.h"
#include "IKvInventParamCB.h"
#include "app/inventory/LinkFactory.h"
#include "platform/loop/KvLoop.h"
#include "shared/ObserverSlots.h"

class CMessageSupport;

class CInventoryMaster : public IKvInvent, public IKvInventParam {
 public:
  static constexpr unsigned kMaxUnits = 16;
  static constexpr unsigned kMaxObservers = 16;
  // A discovery pass ends this long after its broadcast.
  static constexpr unsigned kSweepDelayMs = 2000;
  // Extra passes the sweep asks for, over the inventory's life, for wanted devices not connected.
  static constexpr unsigned kMaxRediscoveries = 4;
  // Devices that are neither wanted nor connected the device map keeps at most. Wanted and
  // connected devices are always kept; at the cap a stale idle device (no answer since the last
  // broadcast) makes room for a new answer, and without one the new answer is dropped.
  static constexpr unsigned kMaxIdleDevices = 256;

  // rediscover: starts a new discovery pass (broadcast and sweep timer); setupModified: marks the
  // studio's setting as changed (true) or saved. Without a factory, the program's own is used.
  CInventoryMaster(std::function<void()> rediscover, std::function<void(bool)> setupModified,
                   std::unique_ptr<CLinkFactory> factory = nullptr);
  virtual ~CInventoryMaster();
  CInventoryMaster(const CInventoryMaster&) = delete;
  CInventoryMaster& operator=(const CInventoryMaster&) = delete;

  // ---- IKvInvent ----
  HRESULT GetUnitState(std::wstring name, int* state) override;
  int GetUnitCount() override;
  int GetDeviceCount() override;
  SDevInfo* GetDevice(unsigned index) override;
  HRESULT GetUnits(int* count, SUnitEntry** list) override;
  unsigned RegisterInventCallback(IKvInventCallback* cb) override;
  HRESULT UnregisterInventCallback(unsigned handle) override;
  unsigned RegisterMessageSink(IKvMessages* sink, bool wantsTimer) override;
  HRESULT UnregisterMessageSink(int handle) override;

  // ---- IKvInventParam ----
  unsigned RegisterParCallback(IKvInventParamCB* cb) override;
  HRESULT UnregisterParCallback(unsigned handle) override;

  // ---- units ----
  // Opens a unit on a port or connects a discovered device (the port wins when both are given).
  // E_POINTER with neither; E_FAIL for a device type the system does not know or when 16 units
  // exist (nothing is made then); 0 when the port is open or the device connected already; else 0
  // or why the link failed (a failed network link still rebuilds the list and marks the setup).
  tKvResult AddUnit(SSerialInfo* port, SDevInfo* device);
  // Closes a unit: E_POINTER with neither argument, without a link, or when the link's record is
  // not the inventory's; E_KV_INVALID when the unit list has no entry of that name (the link, model
  // and record are closed and freed all the same); else the serial link's close result or 0.
  HRESULT RemoveUnit(SSerialInfo* port, SDevInfo* device);
  // Removes every unit (exit); the hook of SetUnitLeaving is not called for them.
  void Shutdown();
  // Called with a network unit's record and its device's serial just before the unit's model is
  // deleted (the unit taken down, forgotten, or taken up again in its other firmware), while the
  // model still holds what it read. One hook; null removes it.
  void SetUnitLeaving(std::function<void(SUnitRecord*, const std::wstring&)> leaving) {
    m_unitLeaving = std::move(leaving);
  }
  // The device with that serial, or null.
  SDevInfo* FindDevice(std::wstring serial);
  // Removes the device's unit and erases it from the map; E_KV_INVALID when its serial is not
  // in the map.
  HRESULT ForgetDevice(SDevInfo* device);
  void AddWantedDevice(std::wstring serial);
  void RemoveWantedDevice(std::wstring serial);
  std::set<std::wstring> GetWantedDevices() const;
  unsigned GetPortCount() const;
  SSerialInfo* GetPort(unsigned i);
  // Why the last open of that port failed (the link's result), S_OK when it did not or it opened
  // since. Kept by port name, whoever asked for the open (the Device List, the start, a setting
  // file), until the port opens or the refusal is forgotten.
  HRESULT PortRefusal(const std::wstring& portName) const;
  void ForgetPortRefusal(const std::wstring& portName);
  // Marks a refused port as one the user's stored choice still wants open (the start's restore):
  // the settings keep it until the user acts on that port again. False when it has no refusal.
  bool KeepRefusedPort(const std::wstring& portName);
  bool IsRefusedPortKept(const std::wstring& portName) const;
  // A port the stored settings want open that did not open at the start, refused or not listed
  // at all (its converter unplugged): the settings keep it, by name and description, also while
  // the port is missing, until the user opens or closes a port of that name (or tries to and
  // fails). A refusal of that name is kept too (KeepRefusedPort).
  void KeepStoredPort(const std::wstring& portName, const std::wstring& description);
  bool IsStoredPortKept(const std::wstring& portName, const std::wstring& description) const;
  // The kept ports, in the order they were kept: name, description.
  std::vector<std::pair<std::wstring, std::wstring>> KeptStoredPorts() const { return m_keptPorts; }
  unsigned GetUnitRecordCount() const;
  SUnitRecord* GetUnitRecord(unsigned i);
  // Called by a link after it stored new status flags: E_POINTER without link or record, E_FAIL
  // when the list has no entry of the unit; else tells every observer the unit's state (also when
  // it did not change).
  HRESULT UpdateUnitState(SSerialInfo* port, SDevInfo* device);
  void RebuildUnitList();
  // Called by a link for every parameter report of its unit.
  void OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                        const std::wstring* text);
  // Builds (kind 0) the port list from the enumeration.
  void UpdateSerialPorts(int kind);

  // ---- discovery ----
  // Marks every device stale and sends the request on every path (Thunderbolt, then UDP). Every
  // look for units goes through here; one made while the answer port is missing tries to bind it
  // again first (DiscoveryProblem then changes with the outcome).
  void BroadcastDiscovery();
  // BroadcastDiscovery, then the sweep 2000 ms later (a pending sweep is moved to then).
  void RescanDevices();
  // The discovery listener's callback (UI thread).
  void OnUdpDiscovery(const std::vector<char>& data, const std::string& sourceAddress);
  // The Thunderbolt link manager's discovery callback (UI thread).
  void OnThunderboltDiscovery(const std::vector<char>& data);
  void MarkAllStale();
  // Merges one parsed answer into the device map; E_POINTER for null.
  HRESULT OnUnitDiscovered(SDevInfo* reply);
  // The sweep at the end of a discovery pass.
  HRESULT OnTimer();
  unsigned GetRediscoveryCount() const { return m_rediscoveryCount; }
  bool HasDiscoveryListener() const { return m_listener != nullptr; }
  // Why no unit can answer this program's look for units, in a few words for stderr and the Device
  // List ("another program on this machine uses UDP port 10004, ..."): the discovery listener could
  // not have its port at the last try (the start, or the latest look for units). Empty when it has
  // it, or when the factory made none on purpose.
  std::string DiscoveryProblem() const;

  // The application's message-support window, or null (RegisterMessageSink then gives 0).
  void SetMessageSupport(CMessageSupport* window) { m_messageSupport = window; }

 private:
  SUnitRecord* RecordOfLink(SSerialInfo* port, SDevInfo* device) const;
  int EntryIndex(const std::wstring& name) const;
  // The list entry of that unit record (entries of a serial and a network unit may share a name).
  int EntryIndexOf(const SUnitRecord* record) const;
  // The new entries of the unit list, sorted, with the record behind each.
  std::vector<std::pair<SUnitEntry, const SUnitRecord*>> CollectEntries() const;
  // Makes room in the device map for a new answer of that serial; false when it is to be dropped.
  bool MakeRoomForDevice(const std::wstring& serial);
  void DevicesChanged() { m_deviceOrderValid = false; }
  void NotifyStateChanged(const std::wstring& name, int state);
  void NotifyListChanged();
  int StateOf(const SSerialInfo* port, const SUnitRecord* record) const;
  void CancelSweep();
  // Asks the factory for the discovery listener; keeps why it gave none.
  void OpenDiscoveryListener();
  // Drops the stored settings' hold on the ports of that name (the user acted on the port).
  void ForgetKeptPort(const std::wstring& portName);

  std::function<void()> m_rediscover;
  std::function<void(bool)> m_setupModified;
  std::function<void(SUnitRecord*, const std::wstring&)> m_unitLeaving;
  std::unique_ptr<CLinkFactory> m_factory;
  std::unique_ptr<UDPListenerSocket> m_listener;
  int m_listenerError = 0;  // the factory's errno value when it gave no listener
  std::vector<std::unique_ptr<SSerialInfo>> m_ports;
  struct SPortRefusal {
    HRESULT result = S_OK;
    bool kept = false;  // still wanted by the stored settings
  };
  std::map<std::wstring, SPortRefusal> m_portRefusals;  // by port name
  std::vector<std::pair<std::wstring, std::wstring>> m_keptPorts;  // name and description
  std::map<std::wstring, std::shared_ptr<SDevInfo>> m_devices;
  // The devices in map order, for GetDevice by position; rebuilt after the map changed.
  std::vector<SDevInfo*> m_deviceOrder;
  bool m_deviceOrderValid = false;
  std::vector<std::unique_ptr<SUnitRecord>> m_records;
  std::set<std::wstring> m_wanted;
  CObserverSlots<IKvInventCallback, kMaxObservers> m_observers;
  CObserverSlots<IKvInventParamCB, kMaxObservers> m_listeners;
  std::array<SUnitEntry, kMaxUnits> m_list{};
  std::array<SUnitEntry, kMaxUnits> m_snapshot{};
  // The unit record behind each entry of the list.
  std::array<const SUnitRecord*, kMaxUnits> m_listRecords{};
  unsigned m_listLength = 0;
  unsigned m_rediscoveryCount = 0;
  CMessageSupport* m_messageSupport = nullptr;
  UINT_PTR m_sweepTimer = 0;
};
