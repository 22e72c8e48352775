/*
 * Replaces the unit models, links and factory under the inventory with in-memory ones, so tests
 * run without sockets or serial ports. A test and its FakeLinkFactory share one SFactoryScript:
 * the test puts in rows and results before an object is made, and reads back broadcasts and
 * pointers to what was made. FakeUnit answers from its rows and tells its observers of changes,
 * while the links mostly count calls. The Alive counters show whether objects were deleted, since
 * the script's raw pointers cannot.
 */
#pragma once

// Stand-ins for what the inventory makes: unit models that hold a small table of parameter rows
// and answer from it, links that record what the inventory asks of them, and a factory that hands
// them out and records the broadcasts.

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IDataCallback.h"
#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvInventCallback.h"
#include "IKvInventParamCB.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "UnitMaster.h"
#include "app/inventory/DataCom.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/LinkFactory.h"
#include "app/inventory/SockCont.h"

namespace inv_test {

constexpr u32 kIdRow = 0x1000028;
constexpr u32 kNameRow = 0x1000038;

// UnitRows fills the first four fields by position, so their order matters and new fields belong
// at the end.
struct SRow {
  u32 id = 0;
  u32 key = 0;
  float value = 0.0f;
  std::wstring text;
  // When false, GetValue gives KV_NOT_READABLE, while FindParam and GetParamDesc still answer for
  // the row.
  bool readable = true;
  u32 valueType = VT_INT;
  int storeClass = 2;  // rows of class 2 and up take stored settings
  u32 flags = 0;       // the descriptor's flag bits
};

struct SSetCall {
  u32 index;
  float value;
  std::wstring text;
  u32 skipHandle;
  u8 linkFlag;
  bool sendAlways = false;
};

// A unit model: its rows, its observers, and what was asked of it.
class FakeUnit final : public CUnitMaster,
                       public IKvParams,
                       public IGuiParams,
                       public IDataCom,
                       public IIpCom {
 public:
  // The unit implements the interfaces itself, so the base's pointers all lead back to this object
  // and end with it. A null ipCom is what marks a serial unit.
  explicit FakeUnit(bool isIp, std::vector<SRow> rows = {}) : m_rows(std::move(rows)) {
    params = this;
    guiParams = this;
    dataCom = this;
    ipCom = isIp ? this : nullptr;
    ++Alive();
  }
  ~FakeUnit() override { --Alive(); }
  // One count for the whole test program: a unit leaked by one test still shows in the next.
  static int& Alive() {
    static int count = 0;
    return count;
  }

  // A row's position is the parameter index used in every call, so rows must not be reordered
  // while a test holds indexes.
  std::vector<SRow> m_rows;
  // A null slot is free; the handle given out is the slot number plus one.
  std::array<IKvParCallback*, 16> m_observers{};
  std::vector<SSetCall> sets;
  std::vector<bool> resyncs;
  std::vector<u8> rawBlock;  // the unit's raw parameter block
  HRESULT rawResult = S_OK;  // what asking for it gives (a failure while the block is not read yet)
  std::vector<std::vector<u8>> rawSent;
  IDataCallback* statusCallback = nullptr;
  SendFunction send;
  // Runs after the slot is cleared, so a test can look at or change things in the middle of a
  // teardown.
  std::function<void()> onUnregister;

  // The unit reports a value of its own (event 0), or a local write with the link flag (event 4).
  void Report(u32 index, float value, int event = PE_VALUE, const std::wstring* text = nullptr) {
    // Writes the row directly, so the change does not appear in sets and observers hear of it even
    // if the value is the same. The index is not checked and must name an existing row.
    m_rows[index].value = value;
    if (text) m_rows[index].text = *text;
    Notify(event, index, value, text, 0);
  }

  // ---- IKvParams ----
  unsigned GetParamCount() override { return static_cast<unsigned>(m_rows.size()); }
  // Both id and key must match, and the first match wins. On KV_NOT_FOUND the caller's index is
  // left untouched.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    if (!index) return KV_BAD_ARG;
    for (u32 i = 0; i < m_rows.size(); ++i)
      if (m_rows[i].id == id && m_rows[i].key == key) {
        *index = i;
        return KV_OK;
      }
    return KV_NOT_FOUND;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= m_rows.size() || !desc) return KV_BAD_ARG;
    *desc = SParamDesc{};
    desc->paramId = m_rows[index].id;
    desc->key = m_rows[index].key;
    desc->valueType = m_rows[index].valueType;
    desc->flags = m_rows[index].flags;
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32 index, int* value) override {
    if (index >= m_rows.size()) return KV_BAD_ARG;
    if (value) *value = m_rows[index].storeClass;
    return KV_OK;
  }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= m_rows.size()) return KV_BAD_ARG;
    if (!m_rows[index].readable) return KV_NOT_READABLE;
    if (value) *value = m_rows[index].value;
    if (text) *text = m_rows[index].text;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skipHandle, bool sendAlways, u8 linkFlag,
                     int, bool, bool) override {
    if (index >= m_rows.size()) return KV_BAD_ARG;
    // Recorded before the comparison below, so sets also holds writes that end in KV_UNCHANGED.
    sets.push_back({index, value, text ? *text : std::wstring(), skipHandle, linkFlag, sendAlways});
    SRow& row = m_rows[index];
    // With 1.0 stored, writing 1.004 counts as unchanged and 1.01 is stored. A null text leaves
    // the text out of the comparison. sendAlways is recorded but does not force a notification.
    if (std::fabs(row.value - value) < 0.005f && (!text || *text == row.text)) return KV_UNCHANGED;
    row.value = value;
    if (text) row.text = *text;
    // Link flag 0 gives event 0 and 1 gives event 4, the two events Report describes. The writer's
    // own handle is passed on so that it does not hear its own change.
    Notify(linkFlag * 4, index, value, text, skipHandle);
    return KV_OK;
  }
  tKvResult CheckValue(u32, float, int) override { return KV_OK; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  // Takes the lowest free slot, so a released handle is given out again. Zero means a null
  // observer or that all 16 slots are taken, and is never a valid handle.
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    if (!cb) return 0;
    for (unsigned i = 0; i < m_observers.size(); ++i)
      if (!m_observers[i]) {
        m_observers[i] = cb;
        return i + 1;
      }
    return 0;
  }
  bool UnregisterParCallback(u32 handle) override {
    // The bounds follow the size of m_observers. A handle in range whose slot is already empty
    // still returns true and still runs onUnregister.
    if (handle < 1 || handle > 16) return false;
    m_observers[handle - 1] = nullptr;
    if (onUnregister) onUnregister();
    return true;
  }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  // ---- IGuiParams ----
  bool GetCardList(int*, const SCardRecord**) override { return false; }
  bool GetEntryTable(const SCardRecord5**, int*) override { return false; }
  bool SendCardRecords(const SCardRecord5*, u32) override { return false; }
  // Hands out a pointer into rawBlock, not a copy; it holds only until a test changes that vector.
  // On failure neither output is written.
  HRESULT GetRawBlock(int* length, const u8** data) override {
    if (FAILED(rawResult)) return rawResult;
    if (length) *length = static_cast<int>(rawBlock.size());
    if (data) *data = rawBlock.data();
    return S_OK;
  }
  HRESULT SendRawBlock(u32 length, const u8* data) override {
    rawSent.emplace_back(data, data + length);
    return S_OK;
  }
  HRESULT RestoreDefaults() override { return S_OK; }
  HRESULT Resync(bool full) override {
    resyncs.push_back(full);
    return S_OK;
  }
  HRESULT Restart(bool) override { return S_OK; }
  HRESULT SetBootMode(bool) override { return S_OK; }
  HRESULT Identify(int) override { return S_OK; }
  HRESULT SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) override {
    return S_OK;
  }
  HRESULT ProgramFirmware(int, const char*) override { return S_OK; }
  bool SetProgCallback(IFlProgCallback*) override { return false; }
  bool ClearProgCallback() override { return false; }

  // ---- IDataCom ----
  HRESULT SetStatusCallback(IDataCallback* cb) override {
    // A null callback is refused and leaves the earlier one in place.
    if (!cb) return E_POINTER;
    statusCallback = cb;
    return S_OK;
  }

  // ---- IIpCom ----
  void SetSendFunction(SendFunction fn) override { send = std::move(fn); }
  void BeginBuffering() override {}
  void EndBuffering() override {}
  HRESULT Send(const char* data, int length) override {
    // Fails until a send function has been set. The cast is there because that function takes a
    // non-const pointer.
    return send ? send(const_cast<char*>(data), length) : E_POINTER;
  }
  int OnReceive(const char*, int, bool) override { return 0; }
  void Tick() override {}

 private:
  void Notify(int event, u32 index, float value, const std::wstring* text, u32 skipHandle) {
    // Each slot is read when its turn comes, so an observer unregistered by an earlier callback is
    // not called. A skipHandle of 0 skips nobody, because handles start at 1.
    for (unsigned i = 0; i < m_observers.size(); ++i)
      if (m_observers[i] && i + 1 != skipHandle) m_observers[i]->OnParChanged(event, index, value, text);
  }
};

// The rows of a network unit: its ID and name.
inline std::vector<SRow> UnitRows(float id, std::wstring name = L"") {
  // The ID sits in the value of its row and the name in the text of its row. The third row is
  // neither, and gives tests an ordinary parameter at index 2.
  return {{kIdRow, 0, id, L""}, {kNameRow, 0, 0.0f, std::move(name)}, {0x190018, 3, 0.0f, L""}};
}

// A network link that connects (or fails) as scripted and records what it was asked.
class FakeSockCont final : public CSockCont {
 public:
  using CSockCont::CSockCont;
  // Only counts down: the constructors are inherited and have no body to count up in, so
  // CreateSockCont does that. A link made any other way would throw the count off.
  ~FakeSockCont() override { --Alive(); }
  static int& Alive() {
    static int count = 0;
    return count;
  }
  tKvResult connectResult = S_OK;
  int connects = 0, disconnects = 0, closeSockets = 0;
  std::vector<std::string> sent;

  tKvResult Connect() override {
    ++connects;
    // A successful connect gives kind 1 and a failed one 0. Neither Disconnect nor CloseSocket
    // resets it, so a test that needs another kind sets it itself.
    linkKind = connectResult == S_OK ? 1 : 0;
    return connectResult;
  }
  void Disconnect() override { ++disconnects; }
  tKvResult Send(char* data, int length) override {
    // Copies by length, so zero bytes in the data are kept.
    sent.emplace_back(data, static_cast<std::size_t>(length));
    return S_OK;
  }
  void CloseSocket() override { ++closeSockets; }
};

// A serial link that opens (or fails) as scripted.
class FakeDataCom final : public CDataCom {
 public:
  using CDataCom::CDataCom;
  ~FakeDataCom() override { --Alive(); }
  static int& Alive() {
    static int count = 0;
    return count;
  }
  HRESULT connectResult = S_OK;
  int closes = 0;

  HRESULT Connect(SSerialInfo* entry, SUnitRecord* record) override {
    // A failed open returns before anything is stored: port, record and status callback stay as
    // they were.
    if (connectResult != S_OK) return connectResult;
    port = entry;
    unitRecord = record;
    record->statusFlags = 0;
    // The record must already carry its data interface here. The flags are cleared first, so a
    // status reported after registration is not wiped.
    record->dataComIf->SetStatusCallback(this);
    return S_OK;
  }
  HRESULT Close() override {
    ++closes;
    return S_OK;
  }
};

// What the factory hands out, and what the inventory broadcast through it.
struct SFactoryScript {
  // Rows of the next unit models, in creation order; a unit without script gets UnitRows(100).
  std::deque<std::vector<SRow>> unitRows;
  tKvResult nextConnect = S_OK;    // for every new network link
  HRESULT nextSerialOpen = S_OK;   // for every new serial link
  std::vector<SSerialInfo> ports;  // the machine's serial ports
  std::vector<std::string> broadcasts;
  std::vector<std::string> thunderboltBroadcasts;
  std::vector<std::wstring> thunderboltDevices;
  // These do not own the units; compare with FakeUnit::Alive before following a pointer that may
  // be stale.
  std::vector<FakeUnit*> units;          // every unit model made (may be deleted since)
  std::vector<FakeSockCont*> sockConts;  // every network link made (may be deleted since)
  std::function<void(const std::vector<char>&)> thunderboltCallback;
};

class FakeLinkFactory final : public CLinkFactory {
 public:
  // Shared ownership lets the test keep reading the script whatever becomes of the factory.
  explicit FakeLinkFactory(std::shared_ptr<SFactoryScript> script) : m(std::move(script)) {}

  CUnitMaster* CreateUnitModel(bool isIp, const std::wstring&) override {
    // Units without a script all get ID 100 and an empty name, so a test that needs to tell units
    // apart must queue rows for each. Every creation uses up one queued entry.
    std::vector<SRow> rows = UnitRows(100);
    if (!m->unitRows.empty()) {
      rows = std::move(m->unitRows.front());
      m->unitRows.pop_front();
    }
    auto* unit = new FakeUnit(isIp, std::move(rows));
    m->units.push_back(unit);
    return unit;
  }
  CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
    auto* link = new FakeSockCont(std::move(setupModified));
    // Balances the countdown in the destructor.
    ++FakeSockCont::Alive();
    // Copied once, so a later change of nextConnect does not reach this link; change its
    // connectResult instead.
    link->connectResult = m->nextConnect;
    m->sockConts.push_back(link);
    return link;
  }
  CDataCom* CreateDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified) override {
    auto* link = new FakeDataCom(inventory, std::move(setupModified));
    ++FakeDataCom::Alive();
    link->connectResult = m->nextSerialOpen;
    return link;
  }
  std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
    // There is no listener in tests; they pass UDP answers straight to OnUdpDiscovery.
    return nullptr;
  }
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    // Replaces the caller's list, so ports removed from the script vanish on the next enumeration.
    ports = m->ports;
    return true;
  }
  int BroadcastFromAdapters(const std::string& payload, bool) override {
    m->broadcasts.push_back(payload);
    // Reports one adapter, whatever the payload.
    return 1;
  }
  void BroadcastThunderbolt(const std::string& payload) override {
    m->thunderboltBroadcasts.push_back(payload);
  }
  bool IsThunderboltDevice(const std::wstring& serial) override {
    for (auto& s : m->thunderboltDevices)
      if (s == serial) return true;
    return false;
  }
  void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)> cb) override {
    // Kept in the script so that a test can play a Thunderbolt answer by calling it.
    m->thunderboltCallback = std::move(cb);
  }

 private:
  std::shared_ptr<SFactoryScript> m;
};

// Records the events a unit's parameter observer receives.
class RecordingParObserver final : public IKvParCallback {
 public:
  std::vector<int> events;
  tKvResult OnParChanged(int event, u32, float, const std::wstring*) override {
    // Keeps the event code alone; index, value and text are dropped.
    events.push_back(event);
    return KV_OK;
  }
};

// Records every call of the inventory's observers, in order, as text.
class RecordingObserver final : public IKvInventCallback, public IKvInventParamCB {
 public:
  // Each line starts with its kind, as in "state Booth 1", "list A B" or "par AB12 0 2 1.000000",
  // where the numbers after the serial are event, index and value.
  std::vector<std::string> calls;
  std::vector<std::vector<std::wstring>> lists;
  std::function<void()> onList;

  HRESULT OnUnitStateChanged(std::wstring name, int state) override {
    calls.push_back("state " + Narrow(name) + " " + std::to_string(state));
    return S_OK;
  }
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry* list) override {
    std::vector<std::wstring> names;
    std::string line = "list";
    for (unsigned i = 0; i < count; ++i) {
      names.push_back(list[i].name);
      line += " " + Narrow(list[i].name);
    }
    lists.push_back(names);
    calls.push_back(line);
    // Runs after the list is recorded, so the hook can read it, and calls it sets off land behind
    // this line.
    if (onList) onList();
    return S_OK;
  }
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* device, int event, unsigned index, float value,
                             const std::wstring*) override {
    // The port name wins if both are given, and "?" stands for neither. The value is printed with
    // six decimals, which expected strings must match.
    calls.push_back("par " +
                    Narrow(port     ? port->portName
                           : device ? device->serial
                                    : L"?") +
                    " " + std::to_string(event) + " " + std::to_string(index) + " " + std::to_string(value));
    return KV_OK;
  }

  // Cuts each wide character down to a char, so only ASCII names come out readable.
  static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
};

}  // namespace inv_test
