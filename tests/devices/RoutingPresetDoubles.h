/*
 * Keeps a unit's parameter table in memory so that the dialog's code can read, write and observe
 * it without hardware. Rows sit in one vector, and a map from (parameter id, key) to vector index
 * supplies the index that the IKvParams calls take. A write that succeeds and a Report made by a
 * test both end in Notify, so the dialog hears its own changes and the unit's by one path. Units
 * reach the inventory through a shared script: a test queues a unit, the factory hands it out when
 * the inventory asks for a model, and the script keeps a plain pointer for the test. The window
 * double stores what the dialog shows and the unit box's selection.
 */
#pragma once

// Stand-ins for the routing-presets dialog: a second-generation unit that holds the rows of its 32
// routing presets and of its channels and answers as a unit does (an equal value is unchanged
// unless forced, lists accept only their values, rows can be inactive or locked), recording every
// write with its flags and result; an inventory that serves such units; a window with three
// recording lists, the unit box and the output header (RoutingPresetFixture.h wires them to a
// CRoutingPreset for tests; the benchmarks use them too).

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "IDataCallback.h"
#include "IDataCom.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "UnitMaster.h"
#include "app/devices/RoutingPreset.h"
#include "app/inventory/InventoryMaster.h"
#include "dialogs/DialogFakes.h"
#include "inventory/InventoryDoubles.h"
#include "platform/loop/ManualLoop.h"

namespace rtpre_test {

using dialog_test::FakeDialogUi;
using dialog_test::FakeReportList;

// One write the unit received.
struct SWrite {
  u32 id = 0;
  u32 key = 0;
  float value = 0.0f;
  std::wstring text;
  // Tells a write without text from one with an empty text, since the text field is empty in both
  // cases.
  bool hasText = false;
  bool localOnly = false;
  bool force = false;
  // What SetValue returned. Refused and unchanged writes are recorded too, so counting records
  // counts calls with a valid index, not changes.
  tKvResult result = KV_OK;
};

// One object plays the unit, its parameter interface and its data link, so a test that holds the
// pointer can set rows, send status flags and read the recorded writes in one place.
class PresetUnit final : public CUnitMaster, public IKvParams, public IDataCom {
 public:
  struct SRow {
    SParamDesc desc;
    float value = 0.0f;
    std::wstring text;
    std::vector<std::wstring> options;  // value names of a list row
    std::set<int> accepts;              // values a list row accepts (empty: 0 .. max)
    // SetValue looks here for KV_READ_ONLY alone. A row marked KV_INACTIVE therefore fails
    // CheckValue and still takes a direct write.
    tKvResult availability = KV_OK;     // what CheckValue answers before any value test
    int lockOwner = 0;
  };

  // The inherited pointers hold this object's own address. A unit copied by value would carry
  // pointers to the first object, so units are handed round by unique_ptr.
  PresetUnit() {
    params = this;
    dataCom = this;
  }

  // Rows are appended and not removed, so an index stays good for the unit's life, while a pointer
  // into the vector may go stale when it grows.
  std::vector<SRow> rows;
  // Erasing an entry hides its row from FindParam without shifting the other indexes. A test can
  // use this to play a unit that lacks a parameter.
  std::map<std::pair<u32, u32>, u32> byAddress;
  std::vector<SWrite> writes;
  IDataCallback* status = nullptr;
  std::array<IKvParCallback*, 16> observers{};

  // Adding an address a second time leaves the old row in the vector, but the map then leads to
  // the new one. The maximum is enforced for list rows alone, in CheckValue.
  u32 Add(u32 id, u32 key, float value, u32 type = VT_INT, float max = 0.0f) {
    SRow row;
    row.desc.paramId = id;
    row.desc.key = key;
    row.desc.valueType = type;
    row.desc.max = max;
    row.desc.softMax = max;
    row.value = value;
    const u32 index = static_cast<u32>(rows.size());
    rows.push_back(std::move(row));
    byAddress[{id, key}] = index;
    return index;
  }
  u32 AddText(u32 id, u32 key, const std::wstring& text) {
    const u32 row = Add(id, key, 0.0f, VT_STRING);
    rows[row].text = text;
    return row;
  }
  u32 AddList(u32 id, u32 key, float value, std::vector<std::wstring> options) {
    // The highest value is the number of names less one: four names give 0 to 3. An empty list
    // gives -1, which refuses every value until the caller raises it or fills accepts.
    const u32 row = Add(id, key, value, VT_LIST, static_cast<float>(options.size()) - 1.0f);
    rows[row].options = std::move(options);
    return row;
  }
  // The pointer is good until the next Add, which may move the rows. Writing through it is silent:
  // nothing is recorded and no observer is called.
  SRow* Find(u32 id, u32 key) {
    const auto it = byAddress.find({id, key});
    return it == byAddress.end() ? nullptr : &rows[it->second];
  }
  float Value(u32 id, u32 key) {
    SRow* row = Find(id, key);
    return row ? row->value : -1.0f;
  }
  std::wstring Text(u32 id, u32 key) {
    SRow* row = Find(id, key);
    return row ? row->text : L"<missing>";
  }
  // The unit changes a row by itself and reports it.
  void Report(u32 id, u32 key, float value, const std::wstring* text = nullptr) {
    // at() throws for an unknown address, so a mistyped key stops the test at once. The change
    // skips availability and the equality test, is not recorded as a write, and is reported even
    // when the value is the same.
    const u32 index = byAddress.at({id, key});
    rows[index].value = value;
    if (text) rows[index].text = *text;
    Notify(index);
  }
  void SetStatus(u32 flags) {
    // Does nothing before a status callback is set, so flags sent earlier than that are lost and
    // not kept for later.
    if (status) status->OnStatus(flags);
  }
  // The writes of one parameter id, in order.
  std::vector<SWrite> WritesOf(u32 id) const {
    std::vector<SWrite> out;
    for (const SWrite& w : writes)
      if (w.id == id) out.push_back(w);
    return out;
  }

  // ---- IKvParams ----
  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    // On failure the caller's index is left as it was. On success it is stored without a null
    // test, so the caller must pass a place for it.
    const auto it = byAddress.find({id, key});
    if (it == byAddress.end()) return KV_NOT_FOUND;
    *index = it->second;
    return KV_OK;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return KV_BAD_ARG;
    *desc = rows[index].desc;
    // The names are lent from the row itself, so the description must not be used after the unit
    // is gone. The pointer is set on each call because the stored description does not hold it.
    desc->optionTexts = rows[index].options.empty() ? nullptr : rows[index].options.data();
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int* value) override {
    if (value) *value = 2;
    return KV_OK;
  }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32, bool, u8, int, bool localOnly,
                     bool force) override {
    // An index outside the table is refused before a record is made, so it leaves no trace in
    // writes.
    if (index >= rows.size()) return KV_BAD_ARG;
    SRow& row = rows[index];
    SWrite w{row.desc.paramId, row.desc.key, value, text ? *text : std::wstring(),
             text != nullptr,  localOnly,    force};
    // Neither the range nor the accepted list values are tested here. A caller that wants them
    // tested asks CheckValue first.
    if (row.availability == KV_READ_ONLY) {
      w.result = KV_READ_ONLY;
    } else {
      // A null text leaves the text out of the comparison. Writing 0 to a row that holds 0 gives
      // KV_UNCHANGED and no report, while the same write with force gives KV_OK and a report.
      const bool same = row.value == value && (!text || *text == row.text);
      if (same && !force) {
        w.result = KV_UNCHANGED;
      } else {
        row.value = value;
        if (text) row.text = *text;
        w.result = KV_OK;
      }
    }
    // Recorded before the observers run. A write that an observer makes in answer then lands after
    // this one, which keeps the records in the order of the calls.
    writes.push_back(w);
    if (w.result == KV_OK) Notify(index);
    return w.result;
  }
  tKvResult CheckValue(u32 index, float value, int) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    const SRow& row = rows[index];
    if (row.availability != KV_OK) return row.availability;
    if (row.desc.valueType == VT_LIST) {
      const int v = static_cast<int>(value);
      // A filled accepts set replaces the range test. With {1, 9}, the value 5 answers
      // KV_LIST_UNAVAILABLE even if the maximum is 2047.
      if (!row.accepts.empty()) return row.accepts.count(v) ? KV_OK : KV_LIST_UNAVAILABLE;
      return v >= 0 && static_cast<float>(v) <= row.desc.max ? KV_OK : KV_OUT_OF_RANGE;
    }
    // Rows of other types take any value here, even one above their maximum.
    return KV_OK;
  }
  int GetLockOwner(int index) override {
    return index >= 0 && static_cast<std::size_t>(index) < rows.size()
               ? rows[static_cast<std::size_t>(index)].lockOwner
               : 0;
  }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    // The handle is the slot number plus one, which leaves 0 free to mean failure: a null
    // callback, or all sixteen slots taken.
    for (unsigned i = 0; cb && i < observers.size(); ++i)
      if (!observers[i]) {
        observers[i] = cb;
        return i + 1;
      }
    return 0;
  }
  bool UnregisterParCallback(u32 handle) override {
    // The bound must match the size of observers. A handle in range succeeds even if its slot is
    // already empty.
    if (handle < 1 || handle > 16) return false;
    observers[handle - 1] = nullptr;
    return true;
  }
  IPpmCntl* GetPpmCntl() override { return nullptr; }

  // ---- IDataCom ----
  HRESULT SetStatusCallback(IDataCallback* cb) override {
    status = cb;
    return S_OK;
  }

 private:
  void Notify(u32 index) {
    // The round works on a copy, so who gets this report is settled before the first call, even if
    // an observer registers or unregisters during it. Value and text are read afresh for each
    // observer, so a nested write shows its new value to those still to come.
    const auto copy = observers;
    for (IKvParCallback* o : copy)
      if (o) o->OnParChanged(PE_VALUE, index, rows[index].value, &rows[index].text);
  }
};

// The trigger types and ports as the units name them.
inline const std::vector<std::wstring> kTriggerTypeNames = {L"Disabled", L"Tarn", L"Channel", L"Port"};

// A unit with identity rows, all 32 presets' rows (every preset empty and disabled), `inputs` and
// `outputs` channels of type 1 ("Analog"), and the lists of the trigger inputs and ports.
inline std::unique_ptr<PresetUnit> MakePresetUnit(const std::wstring& name, int unitId, unsigned inputs = 16,
                                                  unsigned outputs = 16) {
  using namespace rtpre;
  auto u = std::make_unique<PresetUnit>();
  u->Add(kUnitId, 0, static_cast<float>(unitId), VT_INT, 99);
  u->AddText(kUnitName, 0, name);
  for (u32 p = 0; p < kPresets; ++p) {
    u->Add(kEnable, p, 0, VT_SWITCH, 1);
    u->Add(kOrder, p, 0, VT_INT, 255);
    u->AddText(kName, p, L"");
    u->Add(kChannelCount, p, 1, VT_INT, 256);
    u->Add(kSelectedSet, p, 0, VT_INT, 4);
    u->Add(kActiveSet, p, 0, VT_INT, 4);
    // Presets follow one another in blocks of kRows keys: with 256 rows, row 4 of preset 2 has key
    // 2 * 256 + 4 = 516. The value is the channel's index plus one, and 0 means no channel.
    for (u32 o = 0; o < kRows; ++o) u->Add(kOutput, p * kRows + o, 0, VT_INT, 2048);
    for (u32 s = 0; s < 4; ++s) {
      u->AddText(kSetName, p * 4 + s, L"");
      u->Add(kPriority, p * 4 + s, 1, VT_INT, 4);
      // One block for each set inside each preset: preset 2, set 1, row 4 has key 2 * 1024 + 256 +
      // 4 = 2308.
      for (u32 o = 0; o < kRows; ++o) u->Add(kInput, p * 4 * kRows + s * kRows + o, 0, VT_INT, 2048);
      for (u32 t = 0; t < 4; ++t) {
        // Sixteen triggers to a preset, four to a set: preset 1, set 2, trigger 3 has key 16 + 8 +
        // 3 = 27.
        const u32 key = p * 16 + s * 4 + t;
        u->AddList(kTriggerType, key, 0, kTriggerTypeNames);
        u->Add(kTriggerBank, key, 0, VT_INT, 16);
        // The selection counts from 1, so an idle trigger holds 1 here and not 0.
        u->Add(kTriggerSelect, key, 1, VT_INT, 2048);
        u->Add(kTriggerState, key, 0, VT_SWITCH, 1);
      }
    }
  }
  u->AddList(kInputTypes, 0, 0, {L"None", L"Analog", L"AES", L"MADI"});
  u->AddList(kOutputTypes, 0, 0, {L"None", L"Analog", L"AES", L"MADI"});
  for (u32 c = 0; c < inputs; ++c) u->AddList(kInputType, c, 1, {L"None", L"Analog", L"AES", L"MADI"});
  for (u32 c = 0; c < outputs; ++c) {
    u->AddList(kOutputType, c, 1, {L"None", L"Analog", L"AES", L"MADI"});
    u->Add(kOutputRoute, c, 0, VT_INT, 2048);
  }
  // Every input may be a type-1 trigger unless a test says otherwise.
  const u32 tarn = u->AddList(kTarnValid, 0, 0, {});
  // Added without names, the list would have a maximum of -1 and refuse every input. The raised
  // maximum admits the indexes 0 to 2047.
  u->rows[tarn].desc.max = 2047;
  std::vector<std::wstring> ports;
  // The list value counts from 0 and the name from 1, so value 10 is "GPI 11".
  for (int e = 1; e <= 24; ++e) ports.push_back(L"GPI " + std::to_wstring(e));
  u->AddList(kTriggerPorts, 0, 0, ports);
  return u;
}

// Shared by the fixture and the factory. Units in next are still owned here; those in units belong
// to whoever asked the factory for them, so their pointers die with that owner.
struct SRtScript {
  std::deque<std::unique_ptr<PresetUnit>> next;
  std::vector<PresetUnit*> units;
};

class PresetFactory final : public CLinkFactory {
 public:
  explicit PresetFactory(std::shared_ptr<SRtScript> s) : m(std::move(s)) {}
  CUnitMaster* CreateUnitModel(bool, const std::wstring&) override {
    std::unique_ptr<PresetUnit> unit;
    if (!m->next.empty()) {
      unit = std::move(m->next.front());
      m->next.pop_front();
    } else {
      // With an empty queue the inventory gets a unit without rows, for which FindParam answers
      // KV_NOT_FOUND.
      unit = std::make_unique<PresetUnit>();
    }
    // Noted before release() passes the ownership to the caller, so the newest unit is at the back
    // of the list.
    m->units.push_back(unit.get());
    return unit.release();
  }
  CSockCont* CreateSockCont(std::function<void(bool)> setupModified) override {
    auto* link = new inv_test::FakeSockCont(std::move(setupModified));
    ++inv_test::FakeSockCont::Alive();
    return link;
  }
  CDataCom* CreateDataCom(CInventoryMaster*, std::function<void(bool)>) override { return nullptr; }
  std::unique_ptr<UDPListenerSocket> CreateDiscoveryListener(UDPListenerSocket::Callback) override {
    return nullptr;
  }
  bool EnumerateSerialPorts(std::vector<SSerialInfo>& ports) override {
    ports.clear();
    return true;
  }
  int BroadcastFromAdapters(const std::string&, bool) override { return 1; }
  void BroadcastThunderbolt(const std::string&) override {}
  bool IsThunderboltDevice(const std::wstring&) override { return false; }
  void SetThunderboltDiscoveryCallback(std::function<void(const std::vector<char>&)>) override {}

 private:
  std::shared_ptr<SRtScript> m;
};

// The window: three recording lists, the unit box and the output list's header.
class FakeRtWindow final : public IRoutingPresetWindow {
 public:
  // The second argument is the list's width, from which the dialog works out its columns: half of
  // 243 gives a column of 121.
  FakeReportList presets{IDC_RTPRE_PRESETS, 243, 520};
  FakeReportList sets{IDC_RTPRE_SETS, 795, 180};
  FakeReportList outputs{IDC_RTPRE_OUTPUTS, 795, 300};
  std::vector<std::string> units;
  int selected = -1;
  struct SHeader {
    std::string text;
    int image = -1;
  };
  // Column 1 heads the outputs and columns 2 to 5 the four source sets.
  std::array<SHeader, 6> header;

  IReportList* GetList(int id) override {
    return id == IDC_RTPRE_PRESETS   ? &presets
           : id == IDC_RTPRE_SETS    ? &sets
           : id == IDC_RTPRE_OUTPUTS ? &outputs
                                     : nullptr;
  }
  void ClearUnits() override {
    units.clear();
    // The old index would point into a box that is now empty.
    selected = -1;
  }
  void AddUnit(const std::string& text) override { units.push_back(text); }
  void SelectUnit(int index) override {
    // An index outside the box selects nothing, so the selection is either -1 or a valid position.
    selected = index >= 0 && index < static_cast<int>(units.size()) ? index : -1;
  }
  int GetSelectedUnit() const override { return selected; }
  int GetUnitCount() const override { return static_cast<int>(units.size()); }
  void SetOutputHeader(int column, const std::string& text, int image) override {
    if (column >= 0 && column < 6) header[static_cast<std::size_t>(column)] = {text, image};
  }
};

}  // namespace rtpre_test
