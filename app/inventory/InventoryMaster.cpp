#include "app/inventory/InventoryMaster.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "UnitMaster.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/Discovery.h"
#include "app/inventory/MessageSupport.h"
#include "app/inventory/SerialPortMerge.h"
#include "app/inventory/SockCont.h"
#include "app/inventory/UnitState.h"
#include "shared/Conversions.h"
#include "shared/UnitTables.h"

namespace {

constexpr u32 kUnitIdParam = 0x1000028;
constexpr u32 kUnitNameParam = 0x1000038;
// A unit whose ID cannot be read sorts as this ID.
constexpr float kUnreadableId = 100.0f;

// The unit ID as an integer; values beyond the int range (or NaN) from a unit are clamped.
int TruncateId(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

float ReadUnitId(IKvParams* params) {
  u32 row = 0;
  float value = 0.0f;
  if (!params || params->FindParam(kUnitIdParam, 0, &row) != KV_OK) return kUnreadableId;
  if (params->GetValue(row, &value, nullptr) != KV_OK) return kUnreadableId;
  return value;
}

}  // namespace

CInventoryMaster::CInventoryMaster(std::function<void()> rediscover, std::function<void(bool)> setupModified,
                                   std::unique_ptr<CLinkFactory> factory)
    : m_rediscover(std::move(rediscover)),
      m_setupModified(std::move(setupModified)),
      m_factory(factory ? std::move(factory) : std::make_unique<CLinkFactory>()) {
  UpdateSerialPorts(0);
  OpenDiscoveryListener();
  m_factory->SetThunderboltDiscoveryCallback(
      [this](const std::vector<char>& data) { OnThunderboltDiscovery(data); });
}

CInventoryMaster::~CInventoryMaster() {
  // The listener first: datagrams still queued on the UI thread are then dropped.
  m_listener.reset();
  m_factory->SetThunderboltDiscoveryCallback(nullptr);
  CancelSweep();
  Shutdown();
  m_ports.clear();
  m_devices.clear();
  m_wanted.clear();
}

// ---- IKvInvent ------------------------------------------------------------------------------------

HRESULT CInventoryMaster::GetUnitState(std::wstring name, int* state) {
  if (!state) return E_POINTER;
  int i = EntryIndex(name);
  if (i < 0) return E_KV_INVALID;
  *state = m_list[i].state;
  return S_OK;
}

int CInventoryMaster::GetUnitCount() {
  return static_cast<int>(m_listLength);
}

int CInventoryMaster::GetDeviceCount() {
  return static_cast<int>(m_devices.size());
}

SDevInfo* CInventoryMaster::GetDevice(unsigned index) {
  if (!m_deviceOrderValid) {
    m_deviceOrder.clear();
    m_deviceOrder.reserve(m_devices.size());
    for (auto& [serial, dev] : m_devices) m_deviceOrder.push_back(dev.get());
    m_deviceOrderValid = true;
  }
  return index < m_deviceOrder.size() ? m_deviceOrder[index] : nullptr;
}

HRESULT CInventoryMaster::GetUnits(int* count, SUnitEntry** list) {
  if (!count || !list) return E_POINTER;
  m_snapshot = m_list;
  *count = static_cast<int>(m_listLength);
  *list = m_snapshot.data();
  return S_OK;
}

unsigned CInventoryMaster::RegisterInventCallback(IKvInventCallback* cb) {
  return m_observers.Add(cb);
}

HRESULT CInventoryMaster::UnregisterInventCallback(unsigned handle) {
  return m_observers.Remove(handle) ? S_OK : E_KV_INVALID;
}

unsigned CInventoryMaster::RegisterMessageSink(IKvMessages* sink, bool wantsTimer) {
  return m_messageSupport ? m_messageSupport->RegisterSink(sink, wantsTimer) : 0;
}

HRESULT CInventoryMaster::UnregisterMessageSink(int handle) {
  if (!m_messageSupport) return E_ACCESSDENIED;
  if (handle < 1) return E_KV_INVALID;
  return m_messageSupport->UnregisterSink(static_cast<unsigned>(handle));
}

unsigned CInventoryMaster::RegisterParCallback(IKvInventParamCB* cb) {
  return m_listeners.Add(cb);
}

HRESULT CInventoryMaster::UnregisterParCallback(unsigned handle) {
  return m_listeners.Remove(handle) ? S_OK : E_KV_INVALID;
}

// ---- units ----------------------------------------------------------------------------------------

tKvResult CInventoryMaster::AddUnit(SSerialInfo* port, SDevInfo* device) {
  if (!port && !device) return E_POINTER;
  const bool serial = port != nullptr;
  std::wstring typeName;
  if (serial) {
    if (port->dataCom) return S_OK;
  } else {
    if (FindUnitType(device->typeName) < 0) return E_FAIL;
    if (device->connected) return S_OK;
    typeName = device->typeName;
  }
  if (m_records.size() >= kMaxUnits) return E_FAIL;

  CUnitMaster* master = m_factory->CreateUnitModel(!serial, typeName);
  if (!master) return E_FAIL;
  auto record = std::make_unique<SUnitRecord>();
  record->master = master;
  record->dataComIf = master->dataCom;
  record->ipCom = master->ipCom;
  record->guiParams = master->guiParams;
  record->params = master->params;

  tKvResult result = S_OK;
  if (serial) {
    CDataCom* link = m_factory->CreateDataCom(this, m_setupModified);
    if (!link) {
      delete master;
      return E_FAIL;
    }
    port->dataCom = link;
    HRESULT hr = link->Connect(port, record.get());
    if (hr != S_OK) {
      link->Close();
      link->unitRecord = nullptr;
      delete master;
      record.reset();
      delete link;
      port->dataCom = nullptr;
      m_portRefusals[port->portName] = {hr, false};
      ForgetKeptPort(port->portName);
      return hr;
    }
    m_portRefusals.erase(port->portName);
    ForgetKeptPort(port->portName);
    record->serialLink = link;
    record->parCallbackHandle = record->params ? record->params->RegisterParCallback(link) : 0;
  } else {
    if (!device->sockCont) device->sockCont = m_factory->CreateSockCont(m_setupModified);
    CSockCont* link = device->sockCont;
    if (!link) {
      delete master;
      return E_FAIL;
    }
    link->BindUnit(device, record.get(), this);
    tKvResult hr = link->Connect();
    if (hr != S_OK) {
      link->Disconnect();
      device->connected = false;
      delete master;
      record.reset();
      link->unitRecord = nullptr;
      result = hr;
    } else {
      device->connected = true;
      if (record->ipCom)
        record->ipCom->SetSendFunction([link](char* data, int length) { return link->Send(data, length); });
      record->serialLink = nullptr;
      record->parCallbackHandle = record->params ? record->params->RegisterParCallback(link) : 0;
      if (record->dataComIf) record->dataComIf->SetStatusCallback(link);
    }
  }

  SUnitRecord* added = record.get();
  if (record) m_records.push_back(std::move(record));
  RebuildUnitList();
  if (m_setupModified) m_setupModified(true);
  if (added && added->guiParams) added->guiParams->Resync(!serial && device->appMode != 0);
  return result;
}

HRESULT CInventoryMaster::PortRefusal(const std::wstring& portName) const {
  auto it = m_portRefusals.find(portName);
  return it == m_portRefusals.end() ? S_OK : it->second.result;
}

void CInventoryMaster::ForgetPortRefusal(const std::wstring& portName) {
  m_portRefusals.erase(portName);
  ForgetKeptPort(portName);
}

void CInventoryMaster::ForgetKeptPort(const std::wstring& portName) {
  std::erase_if(m_keptPorts, [&](const auto& kept) { return kept.first == portName; });
}

void CInventoryMaster::KeepStoredPort(const std::wstring& portName, const std::wstring& description) {
  KeepRefusedPort(portName);
  if (!IsStoredPortKept(portName, description)) m_keptPorts.emplace_back(portName, description);
}

bool CInventoryMaster::IsStoredPortKept(const std::wstring& portName, const std::wstring& description) const {
  return std::find(m_keptPorts.begin(), m_keptPorts.end(), std::make_pair(portName, description)) !=
         m_keptPorts.end();
}

bool CInventoryMaster::KeepRefusedPort(const std::wstring& portName) {
  auto it = m_portRefusals.find(portName);
  if (it == m_portRefusals.end()) return false;
  it->second.kept = true;
  return true;
}

bool CInventoryMaster::IsRefusedPortKept(const std::wstring& portName) const {
  auto it = m_portRefusals.find(portName);
  return it != m_portRefusals.end() && it->second.kept;
}

HRESULT CInventoryMaster::RemoveUnit(SSerialInfo* port, SDevInfo* device) {
  if (!port && !device) return E_POINTER;
  const bool serial = port != nullptr;
  SUnitRecord* linkRecord = nullptr;
  if (serial) {
    if (!port->dataCom) return E_POINTER;
    linkRecord = port->dataCom->unitRecord;
  } else {
    if (!device->sockCont) return E_POINTER;
    linkRecord = device->sockCont->unitRecord;
  }

  std::unique_ptr<SUnitRecord> record;
  if (linkRecord) {
    auto it = m_records.begin();
    while (it != m_records.end() && it->get() != linkRecord) ++it;
    if (it == m_records.end()) return E_POINTER;
    if (linkRecord->params) linkRecord->params->UnregisterParCallback(linkRecord->parCallbackHandle);
    linkRecord->parCallbackHandle = 0;
    record = std::move(*it);
    m_records.erase(it);
  }

  // A unit missing from the list is closed and freed all the same: only the list step is skipped.
  // The entry is the one of this unit's record: a serial unit's port name and a network unit's
  // serial may be the same text.
  const int entry = record ? EntryIndexOf(record.get()) : -1;
  if (entry >= 0) {
    for (unsigned i = static_cast<unsigned>(entry); i + 1 < m_listLength; ++i) {
      m_list[i] = m_list[i + 1];
      m_snapshot[i] = m_snapshot[i + 1];
      m_listRecords[i] = m_listRecords[i + 1];
    }
    m_list[m_listLength - 1] = SUnitEntry{};
    m_snapshot[m_listLength - 1] = SUnitEntry{};
    m_listRecords[m_listLength - 1] = nullptr;
    --m_listLength;
  }

  if (record && !serial && m_unitLeaving) m_unitLeaving(record.get(), device->serial);

  // The model keeps the link as its writer until it is deleted below; it must not reach a deleted
  // link meanwhile.
  if (record && record->ipCom) record->ipCom->SetSendFunction(nullptr);

  HRESULT result = S_OK;
  if (serial) {
    CDataCom* link = port->dataCom;
    result = link->Close();
    link->unitRecord = nullptr;
    delete link;
    port->dataCom = nullptr;
  } else {
    CSockCont* link = device->sockCont;
    if (entry >= 0) device->stale = true;
    link->Disconnect();
    device->connected = false;
    link->unitRecord = nullptr;
    delete link;
    device->sockCont = nullptr;
  }

  if (entry >= 0) NotifyListChanged();
  if (entry >= 0 || record) {
    if (m_setupModified) m_setupModified(true);
  }
  if (record) delete record->master;
  record.reset();
  return entry >= 0 ? result : E_KV_INVALID;
}

void CInventoryMaster::Shutdown() {
  // What the units leave behind at the exit is of no use to anyone: nothing is saved after it.
  m_unitLeaving = nullptr;
  std::vector<std::shared_ptr<SDevInfo>> devices;
  for (auto& [serial, dev] : m_devices) devices.push_back(dev);
  for (auto& dev : devices) RemoveUnit(nullptr, dev.get());
  for (auto& port : m_ports) RemoveUnit(port.get(), nullptr);
}

SDevInfo* CInventoryMaster::FindDevice(std::wstring serial) {
  auto it = m_devices.find(serial);
  return it == m_devices.end() ? nullptr : it->second.get();
}

HRESULT CInventoryMaster::ForgetDevice(SDevInfo* device) {
  if (!device) return E_POINTER;
  RemoveUnit(nullptr, device);
  auto it = m_devices.find(device->serial);
  if (it == m_devices.end()) return E_KV_INVALID;
  m_devices.erase(it);
  DevicesChanged();
  RebuildUnitList();
  return S_OK;
}

void CInventoryMaster::AddWantedDevice(std::wstring serial) {
  m_wanted.insert(std::move(serial));
}

void CInventoryMaster::RemoveWantedDevice(std::wstring serial) {
  m_wanted.erase(serial);
}

std::set<std::wstring> CInventoryMaster::GetWantedDevices() const {
  return m_wanted;
}

unsigned CInventoryMaster::GetPortCount() const {
  return static_cast<unsigned>(m_ports.size());
}

SSerialInfo* CInventoryMaster::GetPort(unsigned i) {
  return i < m_ports.size() ? m_ports[i].get() : nullptr;
}

unsigned CInventoryMaster::GetUnitRecordCount() const {
  return static_cast<unsigned>(m_records.size());
}

SUnitRecord* CInventoryMaster::GetUnitRecord(unsigned i) {
  return i < m_records.size() ? m_records[i].get() : nullptr;
}

HRESULT CInventoryMaster::UpdateUnitState(SSerialInfo* port, SDevInfo* device) {
  SUnitRecord* record = RecordOfLink(port, device);
  if (!record) return E_POINTER;
  int i = EntryIndexOf(record);
  if (i < 0) return E_FAIL;
  m_list[i].state = StateOf(port, record);
  NotifyStateChanged(m_list[i].name, m_list[i].state);
  return S_OK;
}

std::vector<std::pair<SUnitEntry, const SUnitRecord*>> CInventoryMaster::CollectEntries() const {
  struct SNew {
    float id;
    SUnitEntry entry;
    const SUnitRecord* record;
  };
  std::vector<SNew> entries;
  for (auto& port : m_ports) {
    if (entries.size() >= kMaxUnits) break;
    if (!port->dataCom || !port->dataCom->unitRecord) continue;
    SUnitRecord* record = port->dataCom->unitRecord;
    entries.push_back({0.0f, {port->portName, StateOf(port.get(), record), record->params}, record});
  }
  for (auto& [serial, dev] : m_devices) {
    if (entries.size() >= kMaxUnits) break;
    if (!dev->connected || !dev->sockCont || !dev->sockCont->unitRecord) continue;
    SUnitRecord* record = dev->sockCont->unitRecord;
    entries.push_back({0.0f, {serial, StateOf(nullptr, record), record->params}, record});
  }

  // Stable insertion sort by unit ID: each entry goes before the first earlier one with a larger ID.
  std::vector<SNew> sorted;
  for (SNew& e : entries) {
    e.id = ReadUnitId(e.entry.params);
    auto pos = sorted.begin();
    while (pos != sorted.end() && !(pos->id > e.id)) ++pos;
    sorted.insert(pos, std::move(e));
  }
  std::vector<std::pair<SUnitEntry, const SUnitRecord*>> result;
  result.reserve(sorted.size());
  for (SNew& e : sorted) result.emplace_back(std::move(e.entry), e.record);
  return result;
}

void CInventoryMaster::RebuildUnitList() {
  std::vector<std::pair<SUnitEntry, const SUnitRecord*>> sorted = CollectEntries();

  // State changes of units already listed are told before the new list replaces the old one.
  for (const auto& [e, record] : sorted) {
    int i = EntryIndexOf(record);
    if (i >= 0 && m_list[i].state != e.state) NotifyStateChanged(e.name, e.state);
  }

  for (unsigned i = 0; i < kMaxUnits; ++i) {
    m_list[i] = i < sorted.size() ? sorted[i].first : SUnitEntry{};
    m_listRecords[i] = i < sorted.size() ? sorted[i].second : nullptr;
    m_snapshot[i] = m_list[i];
  }
  m_listLength = static_cast<unsigned>(sorted.size());
  NotifyListChanged();
}

void CInventoryMaster::OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index,
                                        float value, const std::wstring* text) {
  SUnitRecord* record = RecordOfLink(port, device);
  IKvParams* params = record ? record->params : nullptr;
  SParamDesc desc;
  const bool haveDesc = params && params->GetParamDesc(index, &desc) == KV_OK;

  if (event == PE_LINKED) {
    if (haveDesc) {
      // By index: a write may change the records (an observer reacting to it), so the table is
      // read afresh each time.
      for (std::size_t i = 0; i < m_records.size(); ++i) {
        IKvParams* other = m_records[i]->params;
        u32 row = 0;
        if (!other || other->FindParam(desc.paramId, desc.key, &row) != KV_OK) continue;
        std::wstring copy = text ? *text : std::wstring();
        other->SetValue(row, value, text ? &copy : nullptr, 0, false, 0, 0, false, false);
      }
    }
    event = PE_VALUE;
  }

  if (device && haveDesc) {
    if (desc.paramId == kUnitIdParam) device->unitId = TruncateId(value);
    if (desc.paramId == kUnitNameParam && text) device->name = *text;
  }

  for (unsigned i = 0; i < m_listeners.size(); ++i)
    if (IKvInventParamCB* listener = m_listeners[i])
      listener->OnUnitParChanged(port, device, event, index, value, text);

  if (event == PE_VALUE && haveDesc && (desc.paramId == kUnitIdParam || desc.paramId == kUnitNameParam))
    RebuildUnitList();
}

void CInventoryMaster::UpdateSerialPorts(int kind) {
  if (kind < 0 || kind > 3) return;
  std::vector<SSerialInfo> found;
  // A list that cannot be read leaves the port list as it is.
  if (!m_factory->EnumerateSerialPorts(found)) return;
  TSerialPortList enumerated;
  enumerated.reserve(found.size());
  for (SSerialInfo& port : found) {
    auto entry = std::make_unique<SSerialInfo>(std::move(port));
    entry->dataCom = nullptr;
    enumerated.push_back(std::move(entry));
  }
  // A port whose converter was unplugged while its unit was open was not given up by the user: it
  // stays stored for the next start, as one that is missing at the start does.
  MergeSerialPorts(kind, m_ports, std::move(enumerated), [this](SSerialInfo* port) {
    if (port->dataCom) KeepStoredPort(port->portName, port->description);
    RemoveUnit(port, nullptr);
  });
  // A new list has no units yet; a changed one may have lost some.
  if (kind != 0) RebuildUnitList();
}

// ---- discovery ------------------------------------------------------------------------------------

std::string CInventoryMaster::DiscoveryProblem() const {
  if (m_listener || m_listenerError == 0) return {};
  const std::string port = "UDP port " + std::to_string(kDiscoveryPort);
  if (m_listenerError == EADDRINUSE)
    return "another program on this machine uses " + port + ", so units cannot be found from here";
  return port + " cannot be opened (" + std::strerror(m_listenerError) + "), so units cannot be found from here";
}

void CInventoryMaster::OpenDiscoveryListener() {
  m_listener = m_factory->CreateDiscoveryListener(
      [this](const std::vector<char>& data, const std::string& source) { OnUdpDiscovery(data, source); });
  m_listenerError = m_listener ? 0 : m_factory->DiscoveryListenerError();
}

void CInventoryMaster::BroadcastDiscovery() {
  // Every look for units comes here. Without the answer port (another program held it at the last
  // try), the look first tries to bind it again: once that program has ended, this one takes the
  // port and hears the answers to this very look. A failed try is a socket and a refused bind,
  // and says nothing; a factory that made no listener on purpose is not asked again.
  if (!m_listener && m_listenerError != 0) OpenDiscoveryListener();
  MarkAllStale();
  m_factory->BroadcastThunderbolt(kEdevRequest);
  m_factory->BroadcastFromAdapters(kEdevRequest, false);
}

void CInventoryMaster::RescanDevices() {
  BroadcastDiscovery();
  m_sweepTimer = KvSetTimer(m_sweepTimer, kSweepDelayMs, [this] {
    // One shot.
    CancelSweep();
    OnTimer();
  });
}

void CInventoryMaster::CancelSweep() {
  if (m_sweepTimer) KillTimer(nullptr, m_sweepTimer);
  m_sweepTimer = 0;
}

void CInventoryMaster::OnUdpDiscovery(const std::vector<char>& data, const std::string& sourceAddress) {
  std::optional<SDevInfo> reply = ParseEdevReply(std::string_view(data.data(), data.size()));
  if (!reply) return;
  reply->ip = CConversions::Utf8ToWideLenient(sourceAddress);
  OnUnitDiscovered(&*reply);
}

void CInventoryMaster::OnThunderboltDiscovery(const std::vector<char>& data) {
  std::optional<SDevInfo> reply = ParseEdevReply(std::string_view(data.data(), data.size()));
  if (!reply) return;
  reply->tb = L"Thunderbolt";
  OnUnitDiscovered(&*reply);
}

void CInventoryMaster::MarkAllStale() {
  for (auto& [serial, dev] : m_devices) dev->stale = true;
}

HRESULT CInventoryMaster::OnUnitDiscovered(SDevInfo* reply) {
  if (!reply) return E_POINTER;
  reply->stale = false;
  // What is stored is the answer, never a link or a connection it might carry.
  auto storedCopy = [reply] {
    auto copy = std::make_shared<SDevInfo>(*reply);
    copy->sockCont = nullptr;
    copy->connected = false;
    return copy;
  };
  const std::wstring serial = reply->serial;

  // The unit list and its readers (the device list among them) are told only about what an
  // answer changed: a repeated answer costs no rebuild.
  auto it = m_devices.find(serial);
  if (it == m_devices.end()) {
    // A full map drops the answer (a flood of made-up serials must not grow it without end).
    if (!MakeRoomForDevice(serial)) return S_OK;
    m_devices[serial] = storedCopy();
    DevicesChanged();
    RebuildUnitList();
  } else {
    // Held for the whole merge: forgetting it below must not free it under our feet.
    std::shared_ptr<SDevInfo> known = it->second;
    bool changed = false;
    if (reply->ip.empty()) reply->ip = known->ip;
    if (known->ip.empty() && !reply->ip.empty()) {
      known->ip = reply->ip;
      changed = true;
    }
    if (reply->tb.empty()) reply->tb = known->tb;
    if (known->tb.empty() && !reply->tb.empty()) {
      known->tb = reply->tb;
      changed = true;
    }

    bool reconnect = false;
    if (known->ip == reply->ip) {
      known->stale = false;
      if (known->connected) {
        reconnect = known->appMode != 0 && reply->appMode == 0;
        // A unit now reachable over Thunderbolt drops its network connection; the link reopens it
        // over Thunderbolt once the unit is reported as not responding.
        if (m_factory->IsThunderboltDevice(serial) && known->sockCont && known->sockCont->linkKind != 2)
          known->sockCont->CloseSocket();
      }
      changed = changed || known->appMode != reply->appMode || known->name != reply->name ||
                known->unitId != reply->unitId;
      known->appMode = reply->appMode;
      known->name = reply->name;
      known->unitId = reply->unitId;
      if (!reconnect && changed) RebuildUnitList();
    } else if (!known->connected) {
      // An unconnected device keeps its old address (and stays stale) until the sweep drops it.
      if (changed) RebuildUnitList();
    } else {
      reconnect = true;
    }

    if (reconnect) {
      ForgetDevice(known.get());
      auto fresh = storedCopy();
      m_devices[serial] = fresh;
      DevicesChanged();
      RebuildUnitList();
      AddUnit(nullptr, fresh.get());
    }
  }

  // Wanted devices are connected; after a failed reconnect this is a second attempt.
  if (m_wanted.count(serial)) {
    auto found = m_devices.find(serial);
    if (found != m_devices.end() && !found->second->connected) {
      std::shared_ptr<SDevInfo> hold = found->second;
      AddUnit(nullptr, hold.get());
    }
  }
  return S_OK;
}

bool CInventoryMaster::MakeRoomForDevice(const std::wstring& serial) {
  if (m_wanted.count(serial)) return true;
  unsigned idle = 0;
  std::shared_ptr<SDevInfo> firstStale;
  for (auto& [key, dev] : m_devices) {
    if (dev->connected || m_wanted.count(key)) continue;
    ++idle;
    if (dev->stale && !firstStale) firstStale = dev;
  }
  if (idle < kMaxIdleDevices) return true;
  if (!firstStale) return false;
  // A device that did not answer the last broadcast gives way; the list shows no idle device, so
  // it needs no rebuild of its own.
  RemoveUnit(nullptr, firstStale.get());
  m_devices.erase(firstStale->serial);
  DevicesChanged();
  return true;
}

HRESULT CInventoryMaster::OnTimer() {
  std::vector<std::shared_ptr<SDevInfo>> gone;
  for (auto& [serial, dev] : m_devices) {
    if (!dev->stale) continue;
    SUnitRecord* record = dev->sockCont ? dev->sockCont->unitRecord : nullptr;
    bool responding =
        dev->connected && record && UnitStateFromFlags(record->statusFlags) != USTATE_NOT_RESPONDING;
    if (!responding) gone.push_back(dev);
  }
  for (auto& dev : gone) ForgetDevice(dev.get());

  if (m_rediscoveryCount < kMaxRediscoveries) {
    for (const std::wstring& serial : m_wanted) {
      auto it = m_devices.find(serial);
      if (it == m_devices.end() || it->second->connected) continue;
      ++m_rediscoveryCount;
      if (m_rediscover) m_rediscover();
      break;
    }
  }
  return S_OK;
}

// ---- helpers --------------------------------------------------------------------------------------

SUnitRecord* CInventoryMaster::RecordOfLink(SSerialInfo* port, SDevInfo* device) const {
  if (port) return port->dataCom ? port->dataCom->unitRecord : nullptr;
  if (device) return device->sockCont ? device->sockCont->unitRecord : nullptr;
  return nullptr;
}

int CInventoryMaster::EntryIndex(const std::wstring& name) const {
  for (unsigned i = 0; i < m_listLength; ++i)
    if (m_list[i].name == name) return static_cast<int>(i);
  return -1;
}

int CInventoryMaster::EntryIndexOf(const SUnitRecord* record) const {
  if (!record) return -1;
  for (unsigned i = 0; i < m_listLength; ++i)
    if (m_listRecords[i] == record) return static_cast<int>(i);
  return -1;
}

int CInventoryMaster::StateOf(const SSerialInfo* port, const SUnitRecord* record) const {
  if (port && !port->available) return USTATE_PORT_UNAVAILABLE;
  return UnitStateFromFlags(record->statusFlags);
}

void CInventoryMaster::NotifyStateChanged(const std::wstring& name, int state) {
  for (unsigned i = 0; i < m_observers.size(); ++i)
    if (IKvInventCallback* cb = m_observers[i]) cb->OnUnitStateChanged(name, state);
}

void CInventoryMaster::NotifyListChanged() {
  for (unsigned i = 0; i < m_observers.size(); ++i)
    if (IKvInventCallback* cb = m_observers[i]) cb->OnUnitListChanged(m_listLength, m_snapshot.data());
}
