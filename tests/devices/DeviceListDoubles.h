#pragma once

// An inventory of stand-in units for the device list: unit models that answer from a table of
// parameter rows (with descriptors: soft limits, list texts, applicability) and record the unit
// commands they were given; the inventory's own recording links; a window with three recording
// lists; and a fixture that wires them to a CSerialList.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "CardRecord.h"
#include "IFlProgCallback.h"
#include "app/devices/SerialList.h"
#include "dialogs/DialogFakes.h"
#include "inventory/InventoryDoubles.h"
#include "platform/loop/ManualLoop.h"

namespace dev_test {

using dialog_test::FakeDialogUi;
using dialog_test::FakeReportList;

// One parameter, found by id and key together, so the same id may appear once per key. The
// constructor covers only the common fields; limits, list texts and the check result are set on
// the object afterwards, as BaseRows does for the ID row.
struct SDevRow {
  SDevRow() = default;
  SDevRow(u32 id, u32 key, float value, std::wstring text = L"", u32 valueType = VT_INT)
      : id(id), key(key), value(value), text(std::move(text)), valueType(valueType) {}
  u32 id = 0;
  u32 key = 0;
  float value = 0.0f;
  std::wstring text;
  u32 valueType = VT_INT;
  float softMin = 0.0f, softMax = 0.0f, max = 0.0f;
  std::vector<std::wstring> options;  // list texts
  tKvResult check = KV_OK;            // what CheckValue answers
};

// A single object plays the unit and all of its interfaces. Tests fill the public fields to steer
// its answers and read the logs to see what it was asked.
class DevUnit final : public CUnitMaster,
                      public IKvParams,
                      public IGuiParams,
                      public IDataCom,
                      public IIpCom {
 public:
  // The base's interface pointers all lead back to this object. A null ipCom is what marks a
  // serial unit, and GetCardList relies on it.
  DevUnit(bool isIp, std::vector<SDevRow> rows) : rows(std::move(rows)) {
    params = this;
    guiParams = this;
    dataCom = this;
    ipCom = isIp ? this : nullptr;
  }
  std::vector<SDevRow> rows;
  std::vector<std::string> commands;  // "identify 10", "restart 0", ...
  // Keyed by the first word of a command, such as "restart" or "network", plus "program" for
  // firmware steps. A command without an entry answers S_OK.
  std::map<std::string, HRESULT> results;
  // This and writtenValues grow together: entry i of both belongs to the same SetValue call.
  std::vector<std::pair<u32, std::wstring>> writes;  // (row id, text) ...
  std::vector<float> writtenValues;
  std::vector<SCardRecord> cards;
  IDataCallback* status = nullptr;
  // A slot's handle is its index plus one, which leaves 0 free to mean that no slot was available.
  std::array<IKvParCallback*, 16> observers{};

  // Does nothing until a status callback has been set, so a status sent before the unit is
  // connected is lost.
  void SetStatus(u32 flags) {
    if (status) status->OnStatus(flags);
  }
  // Logs the full command but looks up its first word: "identify 10" is found under "identify".
  // For a command without a space, such as "resync", find returns npos and substr keeps the whole
  // text.
  HRESULT Result(const std::string& command) {
    commands.push_back(command);
    const auto it = results.find(command.substr(0, command.find(' ')));
    return it == results.end() ? S_OK : it->second;
  }

  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  // Returns the first row that matches both id and key. When there is none, the index is left
  // untouched.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    for (u32 i = 0; i < rows.size(); ++i)
      if (rows[i].id == id && rows[i].key == key) {
        *index = i;
        return KV_OK;
      }
    return KV_NOT_FOUND;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    *desc = SParamDesc{};
    desc->paramId = rows[index].id;
    desc->key = rows[index].key;
    desc->valueType = rows[index].valueType;
    desc->softMin = rows[index].softMin;
    desc->softMax = rows[index].softMax;
    desc->max = rows[index].max;
    // Points into the row's own vector, so the pointer holds only until the rows or their options
    // are changed.
    desc->optionTexts = rows[index].options.empty() ? nullptr : rows[index].options.data();
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int* value) override {
    if (value) *value = 2;
    return KV_OK;
  }
  // Either output may be null, which lets a caller ask for the number or the text alone.
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32, bool, u8, int, bool, bool) override {
    // Tested before anything is logged, so a write to a bad index leaves no trace in writes or
    // writtenValues. The row's limits and check result are not consulted here.
    if (index >= rows.size()) return KV_BAD_ARG;
    writes.emplace_back(rows[index].id, text ? *text : std::wstring());
    writtenValues.push_back(value);
    // The unit takes the value and reports it back.
    rows[index].value = value;
    // A null text leaves the row's text as it was, although the log above holds an empty string
    // for that write.
    if (text) rows[index].text = *text;
    // Observers are called before SetValue returns and after the row has changed, so one that
    // reads the value back gets the new one.
    for (auto* o : observers)
      if (o) o->OnParChanged(PE_VALUE, index, value, text);
    return KV_OK;
  }
  tKvResult CheckValue(u32 index, float, int) override {
    return index < rows.size() ? rows[index].check : KV_BAD_ARG;
  }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  // Takes the first empty slot, so a released handle is given out again. With all 16 slots in use
  // it returns 0 and the callback is not kept.
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    for (unsigned i = 0; i < observers.size(); ++i)
      if (!observers[i]) {
        observers[i] = cb;
        return i + 1;
      }
    return 0;
  }
  // Handles run from 1 to 16. Releasing a slot that is already empty still returns true.
  bool UnregisterParCallback(u32 handle) override {
    if (handle < 1 || handle > 16) return false;
    observers[handle - 1] = nullptr;
    return true;
  }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  bool GetCardList(int* count, const SCardRecord** list) override {
    // Only a serial unit has a card list; a network unit refuses and leaves both outputs alone. An
    // empty list still succeeds, with a count of 0.
    if (ipCom) return false;
    *count = static_cast<int>(cards.size());
    *list = cards.data();
    return true;
  }
  bool GetEntryTable(const SCardRecord5**, int*) override { return false; }
  bool SendCardRecords(const SCardRecord5*, u32) override { return false; }
  HRESULT GetRawBlock(int*, const u8**) override { return E_FAIL; }
  HRESULT SendRawBlock(u32, const u8*) override { return E_FAIL; }
  HRESULT RestoreDefaults() override { return Result("restore"); }
  HRESULT Resync(bool) override { return Result("resync"); }
  // The bool is written as a digit, so the log reads "restart 0" or "restart 1".
  HRESULT Restart(bool mode) override { return Result("restart " + std::to_string(mode)); }
  HRESULT SetBootMode(bool recovery) override { return Result("bootmode " + std::to_string(recovery)); }
  HRESULT Identify(int value) override { return Result("identify " + std::to_string(value)); }
  HRESULT SetNetworkSettings(int kind, int automatic, std::wstring ip, std::wstring mask,
                             std::wstring gateway, std::wstring dns) override {
    // "network <kind> <automatic> <ip> <mask> <gateway> <dns>" (the texts are ASCII here).
    std::string line = "network " + std::to_string(kind) + " " + std::to_string(automatic);
    // An empty text still adds its space, so four empty texts leave four spaces at the end of the
    // line. Expected strings in tests have to include them.
    for (const std::wstring* text : {&ip, &mask, &gateway, &dns})
      line += " " + std::string(text->begin(), text->end());
    return Result(line);
  }
  // Firmware programming: every step as it was sent ("0", "1 <record>", "2"); the unit takes one
  // progress callback at a time (none while refuseProgress is set).
  HRESULT ProgramFirmware(int step, const char* record) override {
    // Steps go into their own list and not into commands. The step is logged even when the result
    // set for "program" is a failure.
    programmed.push_back(std::to_string(step) + (record ? std::string(" ") + record : std::string()));
    const auto it = results.find("program");
    return it == results.end() ? S_OK : it->second;
  }
  bool SetProgCallback(IFlProgCallback* cb) override {
    // Refuses a null callback and also a second one while the first is still set;
    // ClearProgCallback must come in between.
    if (!cb || progress || refuseProgress) return false;
    progress = cb;
    return true;
  }
  bool ClearProgCallback() override {
    progress = nullptr;
    // Counts each call, even when no callback was set, so a test can check how often the progress
    // link was released.
    ++progressCleared;
    return true;
  }
  std::vector<std::string> programmed;
  IFlProgCallback* progress = nullptr;
  bool refuseProgress = false;
  int progressCleared = 0;

  HRESULT SetStatusCallback(IDataCallback* cb) override {
    status = cb;
    return S_OK;
  }
  void SetSendFunction(SendFunction) override {}
  void BeginBuffering() override {}
  void EndBuffering() override {}
  HRESULT Send(const char*, int) override { return S_OK; }
  int OnReceive(const char*, int, bool) override { return 0; }
  void Tick() override {}
};

// The rows of a unit: model text, ID (soft range 0..99), name and serial.
inline std::vector<SDevRow> BaseRows(const std::wstring& model, float id, const std::wstring& name,
                                     const std::wstring& serial, float modelValue = 0.0f) {
  std::vector<SDevRow> rows;
  // This row keeps the default VT_INT although it carries text: modelValue is its number and the
  // model name its text. The string rows below have 0 as their number.
  rows.push_back({0x1000000, 0, modelValue, model});
  SDevRow idRow{0x1000028, 0, id};
  idRow.softMin = 0;
  idRow.softMax = 99;
  rows.push_back(idRow);
  rows.push_back({0x1000038, 0, 0, name, VT_STRING});
  rows.push_back({0x1000020, 0, 0, serial, VT_STRING});
  rows.push_back({0x1000030, 0, 0, model, VT_STRING});
  return rows;
}

// Held by shared_ptr in both the fixture and the factory, so either side can change or read it at
// any time. The unit pointers in it are not owned and must not be used once the inventory has
// dropped the unit.
struct SScript {
  std::deque<std::vector<SDevRow>> unitRows;
  std::vector<DevUnit*> units;
  // Copied into a link when that link is created. It applies to every later network link until it
  // is changed, and existing links keep the result they got.
  tKvResult nextConnect = S_OK;
  HRESULT nextSerialOpen = S_OK;  // the open of every new serial link
  std::vector<SSerialInfo> ports;
  int broadcasts = 0;
  std::set<std::wstring> thunderbolt;
};

class DevFactory final : public CLinkFactory {
 public:
  explicit DevFactory(std::shared_ptr<SScript> s) : m(std::move(s)) {}
  CUnitMaster* CreateUnitModel(bool isIp, const std::wstring&) override {
    std::vector<SDevRow> rows = BaseRows(L"Varro", 1, L"", L"");
    // With no rows queued the unit still gets a usable default set: a Varro with ID 1 and empty
    // name and serial.
    if (!m->unitRows.empty()) {
      rows = std::move(m->unitRows.front());
      m->unitRows.pop_front();
    }
    auto* unit = new DevUnit(isIp, std::move(rows));
    m->units.push_back(unit);
    return unit;
  }
  CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
    auto* link = new inv_test::FakeSockCont(std::move(setupModified));
    ++inv_test::FakeSockCont::Alive();
    link->connectResult = m->nextConnect;
    return link;
  }
  CDataCom* CreateDataCom(CInventoryMaster* inventory, std::function<void(bool)> setupModified) override {
    auto* link = new inv_test::FakeDataCom(inventory, std::move(setupModified));
    ++inv_test::FakeDataCom::Alive();
    link->connectResult = m->nextSerialOpen;
    return link;
  }
  std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
    // There is no listener, so discovery replies reach the inventory only when a test passes them
    // to OnUnitDiscovered.
    return nullptr;
  }
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports = m->ports;
    return true;
  }
  int BroadcastFromAdapters(const std::string&, bool) override {
    // Nothing is sent; the count lets a test see that a search was started, and the result of 1
    // reports a successful one.
    ++m->broadcasts;
    return 1;
  }
  void BroadcastThunderbolt(const std::string&) override {}
  bool IsThunderboltDevice(const std::wstring& serial) override { return m->thunderbolt.count(serial) != 0; }
  void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)>) override {}

 private:
  std::shared_ptr<SScript> m;
};

// The window: three recording lists; dialog units become 3/2 pixels across and 2 down.
class FakeWindow final : public IDeviceListWindow {
 public:
  FakeReportList serial{IDC_DEVLIST_SERIAL, 690, 190};
  FakeReportList ip{IDC_DEVLIST_IP, 690, 190};
  FakeReportList cards{IDC_DEVLIST_CARDS, 690, 190};
  std::map<int, SListRect> moves;
  std::map<int, bool> boxes;
  IReportList* GetList(int id) override {
    return id == IDC_DEVLIST_SERIAL  ? &serial
           : id == IDC_DEVLIST_IP    ? &ip
           : id == IDC_DEVLIST_CARDS ? &cards
                                     : nullptr;
  }
  SListRect MapDialogRect(const SListRect& u) override {
    // The division is done on integers and rounds toward zero: a left edge of 5 becomes 15 / 2 =
    // 7. Expected positions have to be worked out the same way.
    return SListRect{u.left * 3 / 2, u.top * 2, u.right * 3 / 2, u.bottom * 2};
  }
  void MoveControl(int id, const SListRect& rect) override { moves[id] = rect; }
  void SetCheckBox(int id, bool checked) override { boxes[id] = checked; }
  void SetStatusText(const std::string& text) override { status = text; }
  // The starting text lets a test tell a status that was never set from one that was set to an
  // empty string.
  std::string status = "<never set>";
};

class DeviceListTest : public testing::Test {
 protected:
  void TearDown() override {
    // The list was given a plain pointer to the inventory, so it has to be destroyed while the
    // inventory still exists.
    list.reset();
    inventory.reset();
  }

  void MakeInventory() {
    inventory = std::make_unique<CInventoryMaster>([] {}, [](bool) {}, std::make_unique<DevFactory>(script));
  }
  // Opens the device list on the recording window. The two hooks are copied into the environment
  // here, so a test has to set them before this call; the registry value and the script are read
  // through this fixture and may change later.
  void Open() {
    if (!inventory) MakeInventory();
    SDeviceListEnv env;
    env.readShowSerialDevices = [this](u32* v) {
      // An empty registry stands for a value that was never stored: the read fails and the output
      // stays untouched.
      if (!registry) return false;
      *v = *registry;
      return true;
    };
    env.writeShowSerialDevices = [this](u32 v) { registry = v; };
    env.isThunderboltDevice = [this](const std::wstring& s) { return script->thunderbolt.count(s) != 0; };
    env.runNetworkSettings = networkHook;
    env.runFirmwareUpdate = firmwareHook;
    list = std::make_unique<CSerialList>(inventory.get(), &ui, env);
    ASSERT_TRUE(list->OnInitDialog(&window));
  }
  SDevInfo* Discover(const std::wstring& serial, const std::wstring& ip, int appMode = 1,
                     const std::wstring& name = L"", int unitId = 1) {
    if (!inventory) MakeInventory();
    SDevInfo reply;
    reply.serial = serial;
    reply.ip = ip;
    reply.appMode = appMode;
    reply.typeName = L"Varro";
    reply.name = name;
    reply.unitId = unitId;
    inventory->OnUnitDiscovered(&reply);
    // Returns the inventory's own entry and not the local reply, which ends with this function.
    return inventory->FindDevice(serial);
  }
  // A connected network unit with those rows and status flags.
  DevUnit* Connect(SDevInfo* device, std::vector<SDevRow> rows, u32 flags = US_READY) {
    // Queued at the back while the factory takes from the front, so rows left over from an earlier
    // step would go to this unit instead.
    script->unitRows.push_back(std::move(rows));
    EXPECT_EQ(inventory->AddUnit(nullptr, device), S_OK);
    DevUnit* unit = script->units.back();
    // Sent only after AddUnit, because the unit drops a status that arrives before a callback is
    // set.
    unit->SetStatus(flags);
    return unit;
  }
  int IpRowOf(const std::wstring& serial) {
    for (int r = 0; r < window.ip.GetItemCount(); ++r)
      if (window.ip.GetItemText(r, 6) == std::string(serial.begin(), serial.end())) return r;
    return -1;
  }

  // Members are destroyed in reverse order, so the loop, declared first, outlives the inventory
  // and the list.
  CManualLoop loop;
  std::shared_ptr<SScript> script = std::make_shared<SScript>();
  std::unique_ptr<CInventoryMaster> inventory;
  FakeWindow window;
  FakeDialogUi ui;
  std::optional<u32> registry;
  std::function<void(CSerialList&, SDevInfo*)> networkHook, firmwareHook;
  std::unique_ptr<CSerialList> list;
};

}  // namespace dev_test
