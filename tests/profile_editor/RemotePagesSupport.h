#pragma once

// The two remote pages on the real profile manager, monitor parameters and remote manager: remote
// units that answer from their rows (with a name, an LED intensity list and a command face that
// records), a dialog UI that picks menu entries by their path of texts, and a remote
// configuration that records what the pages write before the real one stores it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IGuiParams.h"
#include "IKvProfMan.h"
#include "app/profile_editor/MonCtrlGulmo.h"
#include "app/profile_editor/MonCtrlSelva.h"
#include "dialogs/DialogFakes.h"
#include "profile/RemoteTestSupport.h"
#include "profile_editor/PageTreeFake.h"

namespace editor_test {

using profiletest::FakeControlUnit;

inline const std::wstring kLedNames[4] = {L"Low", L"Normal", L"High", L"Max"};

// A remote unit with its name and LED intensity rows; its command face records.
class RemoteUnit : public FakeControlUnit, public IGuiParams {
 public:
  RemoteUnit(const std::wstring& serial, const std::wstring& type, const std::wstring& name,
             unsigned ledValues = 3)
      : FakeControlUnit(serial, type), ledValues(ledValues) {
    nameRow = Set(0x1000038, 0, 0, name);
    ledRow = Set(0x200019, 0, 1);
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    const tKvResult r = FakeControlUnit::GetParamDesc(index, desc);
    if (r == 0 && index == ledRow) {
      desc->valueType = VT_LIST;
      desc->max = desc->softMax = static_cast<float>(ledValues - 1);
      desc->defaultValue = 1;
      desc->optionTexts = kLedNames;
    }
    return r;
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skip, bool always, u8 link, int owner,
                     bool localOnly, bool force) override {
    if (text) {
      texts.push_back(*text);
      rows[index].text = *text;
    }
    return FakeControlUnit::SetValue(index, value, text, skip, always, link, owner, localOnly, force);
  }

  // ---- IGuiParams ----
  bool GetCardList(int*, const SCardRecord**) override { return false; }
  bool GetEntryTable(const SCardRecord5**, int*) override { return false; }
  bool SendCardRecords(const SCardRecord5*, u32) override { return false; }
  HRESULT GetRawBlock(int*, const u8**) override { return E_FAIL; }
  HRESULT SendRawBlock(u32, const u8*) override { return E_FAIL; }
  HRESULT RestoreDefaults() override { return E_FAIL; }
  HRESULT Resync(bool) override { return E_FAIL; }
  HRESULT Restart(bool) override { return E_FAIL; }
  HRESULT SetBootMode(bool) override { return E_FAIL; }
  HRESULT Identify(int value) override {
    identified.push_back(value);
    return 0;
  }
  HRESULT SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) override {
    return E_FAIL;
  }
  HRESULT ProgramFirmware(int, const char*) override { return E_FAIL; }
  bool SetProgCallback(IFlProgCallback*) override { return false; }
  bool ClearProgCallback() override { return true; }

  unsigned ledValues;
  u32 nameRow = 0, ledRow = 0;
  std::vector<std::wstring> texts;
  std::vector<int> identified;
};

// A dialog UI that keeps every menu and chooses the entry at the end of a path of texts.
class MenuUi final : public IDialogUi {
 public:
  std::vector<CPopupMenu> menus;
  std::vector<std::string> path;  // empty: the menu is dismissed

  static const CPopupMenu::SEntry* Entry(const CPopupMenu& menu, const std::vector<std::string>& path) {
    const CPopupMenu* level = &menu;
    for (std::size_t i = 0; i < path.size(); ++i) {
      const CPopupMenu::SEntry* found = nullptr;
      for (const auto& entry : level->Entries())
        if (!found && entry.kind != CPopupMenu::SEntry::Separator && entry.text == path[i]) found = &entry;
      if (!found) return nullptr;
      if (i + 1 == path.size()) return found;
      if (!found->subMenu) return nullptr;
      level = found->subMenu.get();
    }
    return nullptr;
  }
  // The texts of a (sub)menu's entries, "-" for a separator.
  static std::vector<std::string> Texts(const CPopupMenu& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu.Entries())
      out.push_back(entry.kind == CPopupMenu::SEntry::Separator ? "-" : entry.text);
    return out;
  }
  const CPopupMenu& Last() const { return menus.back(); }

  EPromptResult MessageBox(const std::wstring&, EPromptButtons, EPromptIcon, bool) override {
    return EPromptResult::Ok;
  }
  u32 TrackPopupMenu(const CPopupMenu& menu) override {
    menus.push_back(menu);
    const CPopupMenu::SEntry* entry = path.empty() ? nullptr : Entry(menu, path);
    path.clear();
    if (!entry || entry->kind != CPopupMenu::SEntry::Command || (entry->flags & MENU_GRAYED)) return 0;
    return entry->id;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

// The remote configuration as the pages reach it, recording the assignments they write.
class RecordingConfig final : public IKvGulmoConfig {
 public:
  explicit RecordingConfig(IKvGulmoConfig& real) : real(real) {}
  IKvGulmoConfig& real;
  struct SWrite {
    unsigned remote, layer, key;
    SKeyAssign assignment;
  };
  std::vector<SWrite> writes;

  const std::wstring* GetRemoteNames() override { return real.GetRemoteNames(); }
  HRESULT SetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign a) override {
    writes.push_back({remote, layer, key, a});
    return real.SetKeyAssign(remote, layer, key, a);
  }
  HRESULT GetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign* out) override {
    return real.GetKeyAssign(remote, layer, key, out);
  }
  HRESULT AssignDefaultKeys(unsigned remote, int layer, int monitor) override {
    return real.AssignDefaultKeys(remote, layer, monitor);
  }
  HRESULT SetLayerActive(unsigned remote, unsigned layer, bool active) override {
    return real.SetLayerActive(remote, layer, active);
  }
  bool GetLayerActive(unsigned remote, unsigned layer) override { return real.GetLayerActive(remote, layer); }
  std::unique_ptr<SKeyAssign[]> GetLayerKeys(unsigned remote, unsigned layer, unsigned* count) override {
    return real.GetLayerKeys(remote, layer, count);
  }
  HRESULT SetLayerKeys(unsigned remote, unsigned layer, unsigned count, const SKeyAssign* keys) override {
    return real.SetLayerKeys(remote, layer, count, keys);
  }
  unsigned RegisterConfCallback(IKvGulmoConfCallback* cb) override { return real.RegisterConfCallback(cb); }
  bool UnregisterConfCallback(unsigned handle) override { return real.UnregisterConfCallback(handle); }
};

// The profile manager's face with the recording configuration in place of its own.
class ProfManFace final : public IKvProfMan {
 public:
  ProfManFace(IKvProfMan& real, IKvGulmoConfig& config) : real(real), config(config) {}
  IKvProfMan& real;
  IKvGulmoConfig& config;
  HRESULT SetMonitorActive(unsigned p, bool a, int o) override { return real.SetMonitorActive(p, a, o); }
  HRESULT FreezeMonitor(unsigned p, bool f) override { return real.FreezeMonitor(p, f); }
  bool IsMonitorActive(unsigned p) override { return real.IsMonitorActive(p); }
  IKvParams* GetMonitorParams(unsigned p) override { return real.GetMonitorParams(p); }
  IKvGroups* GetGroups() override { return real.GetGroups(); }
  IKvGulmoConfig* GetGulmoConfig() override { return &config; }
};

// The profile with its monitors, remote units in the inventory and the two pages, their windows
// played by the recording tree and lists. The pages hear the model as the sheet would pass it on.
class RemotePagesTest : public profiletest::RemoteTest,
                        public IKvGrpCallback,
                        public IKvGulmoConfCallback,
                        public IKvInventParamCB {
 protected:
  RemotePagesTest() {
    grpHandle = pm->RegisterGrpCallback(this);
    confHandle = gm->RegisterConfCallback(this);
    paramHandle = inv.RegisterParCallback(this);
  }
  ~RemotePagesTest() override {
    pm->UnregisterGrpCallback(grpHandle);
    gm->UnregisterConfCallback(confHandle);
    inv.UnregisterParCallback(paramHandle);
    if (gulmo) gulmo->OnDestroy();
    if (selva) selva->OnDestroy();
    gulmo.reset();
    selva.reset();
    // The profile's clients let the remote units go before the units end.
    pm.reset();
  }

  SRemotePageEnv Env() {
    SRemotePageEnv env;
    env.inventory = &inv;
    env.unitRecordOf = [this](SDevInfo* dev) { return inv.RecordOf(dev); };
    return env;
  }
  void OpenGulmo() {
    gulmo = std::make_unique<CMonCtrlGulmo>(pm.get(), &face, Env());
    ASSERT_TRUE(gulmo->OnInitDialog(&tree, &switches, &ui));
  }
  void OpenSelva() {
    selva = std::make_unique<CMonCtrlSelva>(pm.get(), &face, Env());
    ASSERT_TRUE(selva->OnInitDialog(&layers, &deskSwitches, &ui, [this](COLORREF, COLORREF* out) {
      if (!chooseColour) return false;
      *out = *chooseColour;
      return true;
    }));
  }
  // A ready remote unit of the inventory (with its command face), or one that is not ready.
  RemoteUnit* NewRemote(const std::wstring& serial, const std::wstring& type, const std::wstring& name,
                        int unitId, bool ready = true, unsigned ledValues = 3) {
    remotes.push_back(std::make_unique<RemoteUnit>(serial, type, name, ledValues));
    RemoteUnit* unit = remotes.back().get();
    SDevInfo* dev = inv.Discover(serial, type, unitId);
    dev->name = name;
    inv.Connect(dev, unit, ready ? US_READY : US_IDENTITY);
    inv.records[dev].guiParams = unit;
    return unit;
  }
  SDevInfo* Device(const std::wstring& serial) {
    for (auto& d : inv.devices)
      if (d->serial == serial) return d.get();
    return nullptr;
  }
  // Selects a layer item of the tree and returns it.
  TreeItem SelectLayer(unsigned slot, unsigned layer) {
    const TreeItem item = tree.ByData(CMonCtrlGulmo::LayerItemData(slot, layer));
    EXPECT_NE(item, 0u);
    tree.UserSelect(item);
    return item;
  }
  int SwitchRow(dialog_test::FakeReportList& list, unsigned key) { return FindRowByData(list, key); }
  std::vector<std::string> RowTexts(dialog_test::FakeReportList& list, unsigned key) {
    const int row = SwitchRow(list, key);
    std::vector<std::string> out;
    for (int c = 1; c <= 4; ++c) out.push_back(list.GetItemText(row, c));
    return out;
  }

  // ---- what the sheet passes on ----
  HRESULT OnGroupChanged(unsigned event, int group, int element) override {
    if (gulmo) gulmo->OnGroupChanged(event, group, element);
    if (selva) selva->OnGroupChanged(event, group, element);
    return 0;
  }
  HRESULT OnProfileChanged(unsigned flags, unsigned profile) override {
    if (gulmo) gulmo->OnProfileChanged(flags, profile);
    if (selva) selva->OnProfileChanged(flags, profile);
    return 0;
  }
  HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                             const SKeyAssign* a) override {
    if (gulmo) {
      SKeyAssign copy = a ? *a : SKeyAssign{};
      gulmo->OnGulmoConfChanged(event, remote, layer, key, a ? &copy : nullptr);
    }
    if (selva) {
      SKeyAssign copy = a ? *a : SKeyAssign{};
      selva->OnGulmoConfChanged(event, remote, layer, key, a ? &copy : nullptr);
    }
    return 0;
  }
  tKvResult OnUnitParChanged(SSerialInfo* port, SDevInfo* dev, int event, unsigned index, float value,
                             const std::wstring* text) override {
    if (gulmo) gulmo->OnUnitParChanged(port, dev, event, index, value, text);
    if (selva) selva->OnUnitParChanged(port, dev, event, index, value, text);
    return 0;
  }

  RecordingConfig config{*gm};
  ProfManFace face{*pm, config};
  FakePageTree tree;
  dialog_test::FakeReportList switches{IDC_GULMO_SWITCHES, 600, 300};
  dialog_test::FakeReportList layers{IDC_SELVA_LAYERS, 150, 300};
  dialog_test::FakeReportList deskSwitches{IDC_SELVA_SWITCHES, 600, 300};
  MenuUi ui;
  std::optional<COLORREF> chooseColour;
  std::vector<std::unique_ptr<RemoteUnit>> remotes;
  std::unique_ptr<CMonCtrlGulmo> gulmo;
  std::unique_ptr<CMonCtrlSelva> selva;
  unsigned grpHandle = 0, confHandle = 0, paramHandle = 0;
};

}  // namespace editor_test
