// The MIDI main against a fake inventory, fake units and recording mappers, on the manual loop
// with the in-memory MIDI back end.

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MidiTestDoubles.h"
#include "UnitEntry.h"
#include "midi/MidiMain.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace {

using Bytes = std::vector<u8>;

// A unit's parameter set from a table of rows, recording its callback registrations.
class FakeParams final : public IKvParams {
 public:
  // A cut-down parameter: identity, value and text, without ranges or option lists. GetValue and
  // OnParChanged name a row by its position in the vector.
  struct Row {
    u32 id, key;
    float value;
    std::wstring text;
  };
  // An empty model adds no 0x1000000 row, so looking the model up fails with 12, which is how a
  // test gets an unreadable unit. The rows for 64 AD keys exist whatever the count, and absent
  // channels hold 0. With a model row first, AD key k sits at row k + 1, so key 3 is row 4;
  // without it, at row k.
  FakeParams(std::wstring model, unsigned adChannels) {
    if (!model.empty()) rows.push_back({0x1000000, 0, 0, model});
    for (u32 k = 0; k < 64; ++k) rows.push_back({CMidiUnit::kAdPresent, k, k < adChannels ? 1.f : 0.f, {}});
    for (u32 k = 0; k < 2; ++k) rows.push_back({CMidiUnit::kDaPresent, k, 1.f, {}});
  }
  // Changes a row and reports it to the registered callbacks.
  void Change(u32 id, u32 key, float value) {
    u32 row = 0;
    ASSERT_EQ(FindParam(id, key, &row), 0);
    // Stored before the callbacks run, so one that reads the row back through GetValue sees the
    // new value. The loop walks the live map, so a callback must not unregister itself from inside
    // the call.
    rows[row].value = value;
    for (auto& [handle, cb] : callbacks) cb->OnParChanged(0, row, value, nullptr);
  }
  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  // The first match wins. On a miss the result is 12 and *index keeps what the caller had in it; a
  // null index just asks whether the row exists.
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    for (u32 i = 0; i < rows.size(); ++i)
      if (rows[i].id == id && rows[i].key == key) {
        if (index) *index = i;
        return 0;
      }
    return 12;
  }
  // Fills in the id and key only; the other descriptor fields stay as the caller left them.
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return 11;
    desc->paramId = rows[index].id;
    desc->key = rows[index].key;
    return 0;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return 11; }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return 11;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return 0;
  }
  // Refuses every write and leaves the rows alone, so values move only through Change.
  tKvResult SetValue(u32, float, std::wstring*, u32, bool, u8, int, bool, bool) override { return 11; }
  tKvResult CheckValue(u32, float, int) override { return 0; }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return 0; }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    // Pre-increment makes the first handle 1, and handles are not reused after an erase, so 0
    // never names a registration.
    callbacks[++next] = cb;
    ++registrations;
    return next;
  }
  bool UnregisterParCallback(u32 handle) override {
    // Counted before the lookup, so a second release of the same handle would also show up in a
    // test that expects exactly 1.
    ++unregistrations;
    return callbacks.erase(handle) != 0;
  }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  std::vector<Row> rows;
  std::map<unsigned, IKvParCallback*> callbacks;
  unsigned next = 0;
  int registrations = 0, unregistrations = 0;
};

// Held by shared_ptr in both the fixture and the mappers, so the calls can still be read after the
// main has dropped a mapper.
struct MapperLog {
  std::vector<std::string> calls;
  // Compares whole entries, mode prefix included: "0 Reset" does not count a reset of the mode 1
  // mapper.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

// Logs its calls as the mode it was made for, a space, then the call, so one list shows both the
// order and which mapper was called. GetState is the exception and leaves no entry.
class RecordingMapper : public IMidiMapper {
 public:
  RecordingMapper(int mode, std::shared_ptr<MapperLog> log) : mode(mode), log(std::move(log)) {}
  HRESULT Activate(CMidiMain*) override { return Note("Activate"); }
  HRESULT Deactivate() override { return Note("Deactivate"); }
  HRESULT Reset() override { return Note("Reset"); }
  HRESULT Relayout() override { return Note("Relayout"); }
  HRESULT OnMidiIn(unsigned count, const u8*) override { return Note("OnMidiIn " + std::to_string(count)); }
  tKvResult OnParamChanged(CMidiUnit*, int, unsigned row, float, const std::wstring*) override {
    Note("OnParamChanged " + std::to_string(row));
    return 0;
  }
  HRESULT OnTimer() override { return Note("OnTimer"); }
  HRESULT GetState(unsigned* length, const u8** data) override {
    *length = static_cast<unsigned>(state.size());
    *data = state.data();
    return S_OK;
  }
  HRESULT SetState(unsigned length, const u8*) override {
    // Logged before the length check, so a refused state leaves an entry too. Only the 4 bytes
    // that GetState hands out are accepted as a length.
    Note("SetState " + std::to_string(length));
    return length == 4 ? S_OK : E_KV_INVALID;
  }

 private:
  HRESULT Note(const std::string& what) {
    log->calls.push_back(std::to_string(mode) + " " + what);
    return S_OK;
  }
  int mode;
  std::shared_ptr<MapperLog> log;
  Bytes state = {1, 2, 3, 4};
};

struct EventLog : IMidiListener {
  void OnMidiEvent(int event) override { events.push_back(event); }
  std::vector<int> events;
};

class SinkWindow : public CMessageWindow {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The sink is null until Start has run; messages before that are dropped.
    if (sink) sink->OnMessage(msg, wParam, lParam);
    return 0;
  }
  IKvMessages* sink = nullptr;
};

class MidiMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    midi->SetPorts({"In A", "In B"}, {"Out A"});
    SetMidiBackend(midi);
  }
  void TearDown() override {
    // The main goes first, while the back end, the inventory and the parameter sets it registered
    // with are all still there.
    main.reset();
    SetMidiBackend(nullptr);
  }
  void Add(const std::wstring& name, FakeParams* params, int state = USTATE_READY) {
    inv.units.push_back({name, state, params});
  }
  // Units added before this call are in the list when the main is constructed; later changes need
  // inv.ListChanged or a state report.
  void Start() {
    main = std::make_unique<CMidiMain>(
        &inv, window.GetHandle(), [this](int mode) { return std::make_unique<RecordingMapper>(mode, log); });
    // Read only after construction, because the main's constructor is what registers the sink with
    // the inventory.
    window.sink = inv.sink;
    main->AddListener(&listener);
  }
  const CMidiUnit& Unit(std::size_t i) { return *main->Records().at(i).unit; }
  // A unit's parameter set that outlives the main.
  FakeParams& Params(std::wstring model, unsigned adChannels) {
    return sets.emplace_back(std::move(model), adChannels);
  }

  CManualLoop loop;
  SinkWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory inv;
  std::shared_ptr<MapperLog> log = std::make_shared<MapperLog>();
  EventLog listener;
  // A list, so the references Params returned stay valid as more sets are added. It is declared
  // before main and therefore destroyed after it.
  std::list<FakeParams> sets;
  std::unique_ptr<CMidiMain> main;
};

}  // namespace

TEST_F(MidiMainTest, AnInertMainHasNoPortsAndNoMapper) {
  CMidiMain noWindow(&inv, nullptr,
                     [this](int mode) { return std::make_unique<RecordingMapper>(mode, log); });
  CMidiMain noInventory(nullptr, window.GetHandle());
  for (CMidiMain* m : {&noWindow, &noInventory}) {
    EXPECT_EQ(m->GetMode(), CMidiMain::kInertMode);
    EXPECT_EQ(m->GetInputDevice(nullptr), -1) << "no port object";
    EXPECT_EQ(m->GetOutputDevice(nullptr), -1);
    EXPECT_EQ(m->OpenInput(0, false), E_ACCESSDENIED);
    EXPECT_EQ(m->SendMidi(3, Bytes{0xB0, 1, 2}.data()), E_ACCESSDENIED);
    const u8* data = nullptr;
    unsigned length = 0;
    EXPECT_EQ(m->GetMapperState(&length, &data), E_ACCESSDENIED);
    EXPECT_TRUE(m->Records().empty());
  }
  EXPECT_TRUE(log->calls.empty()) << "no mapper was made";
  EXPECT_EQ(inv.sink, nullptr) << "not registered";
}

TEST_F(MidiMainTest, ConstructionRegistersAndDestructionUndoes) {
  FakeParams& a = Params(L"Ferro", 8);
  Add(L"A", &a);
  Start();
  EXPECT_EQ(inv.sink, static_cast<IKvMessages*>(main.get()));
  EXPECT_TRUE(inv.wantsTimer);
  EXPECT_EQ(inv.callback, static_cast<IKvInventCallback*>(main.get()));
  EXPECT_EQ(main->GetMode(), 0);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"0 Activate", "0 Relayout"}));
  EXPECT_EQ(a.registrations, 1);
  main.reset();
  // The expected list fixes the order as well: the message sink is released before the inventory
  // callback.
  EXPECT_EQ(inv.unregistered, (std::vector<std::string>{"sink 5", "callback 3"}));
  EXPECT_EQ(a.unregistrations, 1);
  EXPECT_TRUE(a.callbacks.empty());
}

TEST_F(MidiMainTest, WhichReadyUnitsAreBound) {
  FakeParams &ralda = Params(L"Ralda", 8), &unreadable = Params(L"", 4), &waiting = Params(L"Ferro", 2);
  Add(L"R", &ralda);
  Add(L"U", &unreadable);
  Add(L"W", &waiting, USTATE_INITIALIZING);
  Start();
  ASSERT_EQ(main->Records().size(), 3u);
  EXPECT_EQ(Unit(0).params, nullptr) << "a unit the library does not drive";
  EXPECT_EQ(ralda.registrations, 0);
  EXPECT_EQ(Unit(1).params, &unreadable) << "an unreadable model is driven";
  EXPECT_EQ(Unit(1).adCount, 4);
  EXPECT_EQ(Unit(1).daCount, 2);
  EXPECT_EQ(Unit(2).params, nullptr) << "not ready yet";
  main->OnUnitStateChanged(L"W", USTATE_READY);
  EXPECT_EQ(Unit(2).params, &waiting);
  // Only bound units take up channel numbers: the first adds none and the second adds 4 AD and 2
  // DA, so this one starts at 4 and 2.
  EXPECT_EQ(Unit(2).adOffset, 4);
  EXPECT_EQ(Unit(2).daOffset, 2);
}

TEST_F(MidiMainTest, ChannelsAreNumberedAcrossTheUnitsInListOrder) {
  FakeParams &a = Params(L"Ferro", 8), &b = Params(L"Ferro", 16);
  Add(L"A", &a);
  Add(L"B", &b);
  Start();
  EXPECT_EQ(Unit(0).adOffset, 0);
  EXPECT_EQ(Unit(1).adOffset, 8);
  // adList holds the unit's own channel numbers, not global ones: the last entry is 15 although
  // the unit starts at 8.
  EXPECT_EQ(Unit(1).adList[15], 15u);

  std::swap(inv.units[0], inv.units[1]);
  inv.ListChanged();
  EXPECT_EQ(main->Records()[0].name, L"B");
  EXPECT_EQ(Unit(0).adOffset, 0);
  EXPECT_EQ(Unit(1).adOffset, 16);
  EXPECT_EQ(a.registrations, 1) << "a kept name keeps its binding";

  // Channel 3 of A goes: A's later channels and every later global number move down.
  std::swap(inv.units[0], inv.units[1]);
  inv.ListChanged();
  log->calls.clear();
  a.Change(CMidiUnit::kAdPresent, 3, 0);
  EXPECT_EQ(Unit(0).adCount, 7);
  // The present channels are now 0, 1, 2, 4, 5, 6, 7, so index 3 holds channel 4.
  EXPECT_EQ(Unit(0).adList[3], 4u);
  EXPECT_EQ(Unit(1).adOffset, 7);
  // The mapper is told of the new layout before the parameter change that caused it. The 4 is the
  // row of AD key 3, after the model row.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"0 Relayout", "0 OnParamChanged 4"}));
}

TEST_F(MidiMainTest, UnitsThatLeaveTheListLetGoOfTheirSets) {
  FakeParams &a = Params(L"Ferro", 8), &b = Params(L"Ferro", 16), &other = Params(L"Ferro", 2);
  Add(L"A", &a);
  Add(L"B", &b);
  Start();
  inv.units.erase(inv.units.begin());
  inv.ListChanged();
  EXPECT_EQ(a.unregistrations, 1);
  EXPECT_TRUE(a.callbacks.empty()) << "no call can reach the deleted unit";
  inv.units[0].params = &other;  // the same name with another set: a leave and an arrival
  inv.ListChanged();
  EXPECT_EQ(b.unregistrations, 1);
  EXPECT_EQ(Unit(0).params, &other);
  EXPECT_EQ(Unit(0).adCount, 2);
  EXPECT_EQ(main->OnUnitListChanged(1, nullptr), E_POINTER);
}

TEST_F(MidiMainTest, ModesChooseTheMapper) {
  Start();
  log->calls.clear();
  // An unknown mode is turned down before the current mapper is touched: the log below has no
  // entry for it.
  EXPECT_EQ(main->SetMode(2), E_KV_INVALID);
  EXPECT_EQ(main->GetMode(), 0);
  EXPECT_EQ(main->SetMode(1), S_OK);
  EXPECT_EQ(main->SetMode(1), S_OK) << "the same mode again";
  EXPECT_EQ(log->calls,
            (std::vector<std::string>{"0 Deactivate", "1 Activate", "1 Deactivate", "1 Activate"}));
  unsigned length = 0;
  const u8* data = nullptr;
  EXPECT_EQ(main->GetMapperState(&length, &data), S_OK);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(main->SetMapperState(3, data), E_KV_INVALID);
  EXPECT_EQ(main->SetMode(-1), S_OK);
  EXPECT_EQ(main->ActiveMapper(), nullptr);
  EXPECT_EQ(main->GetMapperState(&length, &data), E_ACCESSDENIED);
  EXPECT_EQ(main->SetMapperState(4, data), E_ACCESSDENIED);
  // The two SetMode(1) calls give 2 and 2, the refused state gives 3, and SetMode(-1) gives the
  // last 2. The refused mode and the calls made without a mapper give nothing.
  EXPECT_EQ(listener.events, (std::vector<int>{2, 2, 3, 2})) << "event 3 also when the mapper refused";
}

TEST_F(MidiMainTest, PortsOpenThroughTheMain) {
  Start();
  log->calls.clear();
  EXPECT_EQ(main->OpenInput(1, true), E_ACCESSDENIED);
  EXPECT_EQ(main->OpenInput(1, false), S_OK);
  EXPECT_EQ(main->GetInputDevice(nullptr), 1);
  EXPECT_EQ(main->OpenOutput(0, false), S_OK);
  EXPECT_EQ(main->OpenInput(-1, false), S_OK);
  EXPECT_EQ(main->GetInputDevice(nullptr), -1);
  midi->FailOutput(0);
  EXPECT_EQ(main->OpenOutput(0, false), E_FAIL);
  // The failed reopening also costs the port that was open before: no output is left.
  EXPECT_EQ(main->GetOutputDevice(nullptr), -1);
  // 0 follows an input change and 1 an output change. The refused and the failed opening add no
  // event.
  EXPECT_EQ(listener.events, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(log->Count("0 Reset"), 3);
}

TEST_F(MidiMainTest, ReceivedBytesAndTicksReachTheActiveMapper) {
  Start();
  ASSERT_EQ(main->OpenInput(0, false), S_OK);
  log->calls.clear();
  ASSERT_TRUE(midi->InjectShort(0, 0x4010B0));
  ASSERT_TRUE(midi->InjectSysEx(0, {0xF0, 1, 2, 0xF7}));
  loop.RunPending();
  // The short message is unpacked low byte first as B0 10 40, so 3 bytes plus the 4 of the SysEx
  // arrive in a single call.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"0 OnMidiIn 7"}))
      << "the second post finds the queue empty";
  main->OnMessage(WM_TIMER, 0, 0);
  main->OnMessage(WM_SINK_OVERFLOW, 0, 0);
  EXPECT_EQ(log->calls.back(), "0 OnTimer");
  // Still two entries, so the overflow message did not reach the mapper.
  EXPECT_EQ(log->calls.size(), 2u);

  main->SetMode(-1);
  // Cleared after the mode change, which itself logs a Deactivate.
  log->calls.clear();
  ASSERT_TRUE(midi->InjectShort(0, 0x4010B0));
  loop.RunPending();
  main->OnMessage(WM_TIMER, 0, 0);
  EXPECT_TRUE(log->calls.empty()) << "without a mapper input and ticks are dropped";
}

TEST_F(MidiMainTest, SixteenListenersAtMost) {
  Start();  // one listener is registered
  EventLog more;
  // The same listener may be added repeatedly; each time takes a slot of its own, and the handle
  // is the slot number counted from 1.
  for (unsigned i = 2; i <= 16; ++i) EXPECT_EQ(main->AddListener(&more), i);
  EXPECT_EQ(main->AddListener(&more), 0u);
  EXPECT_EQ(main->AddListener(nullptr), 0u);
  EXPECT_FALSE(main->RemoveListener(0));
  EXPECT_FALSE(main->RemoveListener(17));
  EXPECT_TRUE(main->RemoveListener(5));
  // The freed slot is handed out again, so a handle that was removed can later stand for another
  // registration.
  EXPECT_EQ(main->AddListener(&more), 5u);
}
