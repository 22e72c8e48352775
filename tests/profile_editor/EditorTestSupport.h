#pragma once

// The monitor-profile editor on a real profile model over a stand-in inventory: a profile whose
// few operations the tests watch are recorded, a groups-page window of recording controls, a sheet
// window that makes page windows as the wx sheet does, and recording pages.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ColumnTreeFake.h"
#include "app/profile/ProfileManager.h"
#include "app/profile_editor/MonCtrlConf.h"
#include "app/profile_editor/MonCtrlGroups.h"
#include "dialogs/DialogFakes.h"
#include "profile/InventoryTestDoubles.h"

namespace editor_test {

using dialog_test::FakeColumnTree;
using dialog_test::FakeDialogUi;
using dialog_test::FakeReportList;
using profiletest::FakeInventory;
using profiletest::FakeUnit;

// A profile unit with channels on interfaces: list rows with texts, labels that take their text,
// rows a test makes inapplicable, and lock owners.
class ChannelUnit : public FakeUnit {
 public:
  using FakeUnit::FakeUnit;
  struct SLimits {
    float min, max;
    std::vector<std::wstring> texts;
  };
  std::map<u32, SLimits> limits;  // by parameter id
  std::set<u32> inapplicable;     // rows CheckValue refuses with 3
  std::map<u32, int> lockOwners;  // by row
  std::vector<std::pair<u32, std::wstring>> textWrites;

  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    const tKvResult r = FakeUnit::GetParamDesc(index, desc);
    if (r != 0) return r;
    auto it = limits.find(desc->paramId);
    if (it != limits.end()) {
      desc->min = desc->softMin = it->second.min;
      desc->max = desc->softMax = it->second.max;
      desc->optionTexts = it->second.texts.empty() ? nullptr : it->second.texts.data();
    }
    return 0;
  }
  tKvResult CheckValue(u32 index, float, int) override { return inapplicable.count(index) ? 3 : 0; }
  int GetLockOwner(int index) override {
    auto it = lockOwners.find(static_cast<u32>(index));
    return it == lockOwners.end() ? FakeUnit::GetLockOwner(index) : it->second;
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 a, bool b, u8 c, int d, bool e,
                     bool f) override {
    if (text && index < rows.size()) {
      rows[index].text = *text;
      textWrites.push_back({index, *text});
    }
    return FakeUnit::SetValue(index, value, text, a, b, c, d, e, f);
  }
  u32 Row(u32 id, u32 key) {
    u32 index = 0;
    EXPECT_EQ(FindParam(id, key, &index), 0) << std::hex << id << " " << key;
    return index;
  }
};

// The real profile with a few calls recorded and two answers a test may set.
class TestProfile : public CProfileManager {
 public:
  using CProfileManager::CProfileManager;
  std::vector<std::string> calls;
  std::wstring incompatibleSerial;  // SetProfileUnit answers 0x80000003 for it
  bool capacityGiven = false;       // GetCapacity answers the four values below
  unsigned fMax = 0, fUsed = 0, iMax = 0;
  int iUsed = 0;

  HRESULT SetProfileUnit(std::wstring serial, bool remote, int slot) override {
    if (!remote && !incompatibleSerial.empty() && serial == incompatibleSerial)
      return static_cast<HRESULT>(0x80000003u);
    return CProfileManager::SetProfileUnit(std::move(serial), remote, slot);
  }
  HRESULT MoveElement(unsigned groupId, int ref, unsigned newIndex, bool silent) override {
    calls.push_back("MoveElement(" + std::to_string(groupId) + "," + std::to_string(ref) + "," +
                    std::to_string(newIndex) + ")");
    return CProfileManager::MoveElement(groupId, ref, newIndex, silent);
  }
  HRESULT RemoveEqBand(unsigned groupId, unsigned element, int band) override {
    calls.push_back("RemoveEqBand(" + std::to_string(groupId) + "," + std::to_string(element) + "," +
                    std::to_string(band) + ")");
    return CProfileManager::RemoveEqBand(groupId, element, band);
  }
  unsigned GetCapacity(unsigned* maxFunctions, unsigned* usedFunctions, unsigned* maxInputs,
                       int* usedInputs) override {
    if (!capacityGiven)
      return CProfileManager::GetCapacity(maxFunctions, usedFunctions, maxInputs, usedInputs);
    *maxFunctions = fMax;
    *usedFunctions = fUsed;
    *maxInputs = iMax;
    *usedInputs = iUsed;
    return (fUsed < fMax ? 1u : 0u) | (iUsed < static_cast<int>(iMax) ? 2u : 0u);
  }
};

// The groups page's controls.
class GroupsWindow : public IGroupsPageWindow {
 public:
  FakeColumnTree tree;
  FakeReportList list{IDC_GROUPS_CHANNELS};
  FakeDialogUi ui;
  struct SEntry {
    std::string text;
    u64 data;
  };
  std::vector<SEntry> combo;
  int selection = -1;
  std::map<int, bool> enabled;
  std::map<int, bool> checks;

  IColumnTree* GetTree() override { return &tree; }
  IReportList* GetChannelList() override { return &list; }
  IDialogUi* GetUi() override { return &ui; }
  void ComboReset() override {
    combo.clear();
    selection = -1;
  }
  void ComboAdd(const std::string& text, u64 data) override { combo.push_back({text, data}); }
  void ComboSetSelection(int index) override { selection = index; }
  int ComboGetSelection() const override { return selection; }
  int ComboGetCount() const override { return static_cast<int>(combo.size()); }
  u64 ComboGetData(int index) const override {
    return index >= 0 && index < static_cast<int>(combo.size()) ? combo[static_cast<std::size_t>(index)].data
                                                                : 0;
  }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }
  bool GetCheck(int id) const override {
    auto it = checks.find(id);
    return it != checks.end() && it->second;
  }
  std::vector<std::string> ComboTexts() const {
    std::vector<std::string> out;
    for (const SEntry& e : combo) out.push_back(e.text);
    return out;
  }
  // Picks the entry whose text starts with prefix, as the user does.
  bool Pick(const std::string& prefix) {
    for (std::size_t i = 0; i < combo.size(); ++i)
      if (combo[i].text.rfind(prefix, 0) == 0) {
        selection = static_cast<int>(i);
        return true;
      }
    return false;
  }
};

// The sheet's tabs; a groups page gets its window when its tab is made.
class SheetWindow : public IMonCtrlSheetWindow {
 public:
  std::vector<std::string> tabs;
  GroupsWindow groups;
  void InsertPage(unsigned position, CMonCtrlPage* page) override {
    tabs.insert(tabs.begin() + position, page->Title());
    if (auto* g = dynamic_cast<CMonCtrlGroups*>(page)) g->OnInitDialog(&groups);
  }
  void RemovePage(unsigned position) override { tabs.erase(tabs.begin() + position); }
};

// A page that records what it is told into a shared log and answers as the test says.
class RecordingPage : public CMonCtrlPage,
                      public IKvGrpCallback,
                      public IKvInventCallback,
                      public IKvGulmoConfCallback {
 public:
  RecordingPage(std::string title, std::vector<std::string>* log) : title(std::move(title)), log(log) {}
  std::string Title() const override { return title; }
  HRESULT OnGroupChanged(unsigned event, int groupId, int) override {
    log->push_back(title + ":group " + std::to_string(event) + "," + std::to_string(groupId));
    if (onCall) onCall();
    return answer;
  }
  HRESULT OnProfileChanged(unsigned flags, unsigned) override {
    log->push_back(title + ":profile " + std::to_string(flags));
    if (onCall) onCall();
    return answer;
  }
  HRESULT OnUnitStateChanged(std::wstring name, int state) override {
    log->push_back(title + ":state " + CConversions::WideToUtf8Lenient(name) + "," + std::to_string(state));
    name = L"changed by " + std::wstring(title.begin(), title.end());
    return answer;
  }
  HRESULT OnUnitListChanged(unsigned count, const SUnitEntry*) override {
    log->push_back(title + ":list " + std::to_string(count));
    return answer;
  }
  HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                             const SKeyAssign* assignment) override {
    log->push_back(title + ":conf " + std::to_string(event) + "," + std::to_string(remote) + "," +
                   std::to_string(layer) + "," + std::to_string(key) + " row " +
                   std::to_string(assignment ? assignment->row : -99));
    // A page may change its copy.
    if (assignment) const_cast<SKeyAssign*>(assignment)->row = 99;
    return answer;
  }
  std::string title;
  std::vector<std::string>* log;
  HRESULT answer = 0;
  std::function<void()> onCall;
};

// The profile, the inventory with its units, and an editor environment over them.
class EditorFixture : public ::testing::Test {
 protected:
  EditorFixture() {
    SProfileParts parts;
    parts.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    profile = std::make_unique<TestProfile>(&inv, nullptr, nullptr, std::move(parts));
  }
  ~EditorFixture() override {
    sheet.reset();
    profile.reset();
  }

  SMonCtrlEnv Env() {
    SMonCtrlEnv env;
    env.inventory = &inv;
    env.inventoryParam = &inv;
    env.unitRecordOf = [this](const SDevInfo* dev) { return inv.RecordOf(const_cast<SDevInfo*>(dev)); };
    env.openDeviceList = [this] { ++deviceLists; };
    env.bassPreset = [this](IKvProfMan*, int groupId) { presets.push_back(groupId); };
    return env;
  }
  // A discovered and connected unit.
  SDevInfo* Unit(const std::wstring& serial, const std::wstring& type, u32 flags = US_READY, int unitId = 3,
                 const std::wstring& name = L"Studio") {
    units.push_back(std::make_unique<FakeUnit>(serial, type));
    SDevInfo* dev = inv.Discover(serial, type, unitId);
    dev->name = name;
    inv.Connect(dev, units.back().get(), flags);
    return dev;
  }
  // The sheet with the standard pages, or with the pages given, shown in its window.
  CMonCtrlConf& OpenSheet(CMonCtrlConf::PageMaker pages = {}) {
    sheet = std::make_unique<CMonCtrlConf>(profile.get(), profile.get(), Env(), std::move(pages));
    sheet->OnInitDialog(&window, &sheetUi);
    return *sheet;
  }
  CMonCtrlGroups& Page() { return *sheet->FindPage<CMonCtrlGroups>(); }
  FakeColumnTree& Tree() { return window.groups.tree; }
  GroupsWindow& Groups() { return window.groups; }
  IKvParams* Params() { return profile->GetMonitorParams(0); }
  float Read(u32 id, u32 key) {
    u32 row = 0;
    float v = -1.0f;
    if (Params()->FindParam(id, key, &row) != KV_OK) return -99.0f;
    Params()->GetValue(row, &v, nullptr);
    return v;
  }
  void Write(u32 id, u32 key, float value) {
    u32 row = 0;
    ASSERT_EQ(Params()->FindParam(id, key, &row), KV_OK);
    Params()->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
  }
  // Right-clicks the item and picks the entry of that id.
  void Command(TreeItem item, u32 id) {
    Groups().ui.pickId = id;
    Tree().UserRightClick(item);
    Groups().ui.pickId = 0;
  }
  std::string MenuOf(TreeItem item) { return Page().BuildGroupMenu(item).Describe(); }
  SGroup* GroupNamed(const std::wstring& name, u32 type) {
    int count = 0;
    SGroup* list = profile->GetGroupList(&count);
    for (int p = 0; p < count; ++p)
      if (list[p].name == name && list[p].type == type) return &list[p];
    return nullptr;
  }
  int AddRef(int group, int ref) {
    SElement e;
    e.kind = EK_GROUP;
    e.ref = static_cast<u32>(ref);
    return profile->AddElement(static_cast<unsigned>(group), &e, false);
  }

  FakeInventory inv;
  std::vector<std::unique_ptr<FakeUnit>> units;
  std::unique_ptr<TestProfile> profile;
  SheetWindow window;
  FakeDialogUi sheetUi;
  std::unique_ptr<CMonCtrlConf> sheet;
  int deviceLists = 0;
  std::vector<int> presets;  // the sets the bass-management preset was run for
};

}  // namespace editor_test
