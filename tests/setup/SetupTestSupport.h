#pragma once

// The application face of the setting file as a recording stand-in, and a fixture with an
// inventory of stand-in units (the byte builder for setting files written by hand is in
// SettingFileBuilder.h).

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ILOParams.h"
#include "app/inventory/KvSetup.h"
#include "app/inventory/KvStream.h"
#include "app/shell/LoadingStatusDialog.h"
#include "inventory/InventoryTestFixture.h"
#include "setup/SettingFileBuilder.h"
#include "support/FakeLibraryMasters.h"

namespace setup_test {

using namespace inv_test;

constexpr u32 kFamilyRow = 0x1000000;
constexpr u32 kSerialRow = 0x1000020;
constexpr u32 kAddressRow = 0x800b0;

class FakeSetupApp final : public IKvSetupApp {
 public:
  CInventoryMaster* inventory = nullptr;
  CMidiMaster* midi = nullptr;
  ILOParams* views = nullptr;
  bool eucon = false;
  std::vector<bool> euconEnables;
  int rescans = 0;
  bool modified = true;
  std::vector<bool> modifiedCalls;
  std::deque<EPromptAnswer> answers;  // Ignore when empty
  std::vector<std::wstring> prompts;
  std::vector<std::wstring> warnings;

  CInventoryMaster* GetInventory() override { return inventory; }
  bool HasEuConMaster() override { return eucon; }
  void EnableEuCon(bool enable) override { euconEnables.push_back(enable); }
  CMidiMaster* GetMidiMaster() override { return midi; }
  ILOParams* GetViewStates() override { return views; }
  void RescanDevices() override { ++rescans; }
  bool IsSetupModified() override { return modified; }
  void SetSetupModified(bool m) override {
    modified = m;
    modifiedCalls.push_back(m);
  }
  EPromptAnswer AskAbortRetryIgnore(const std::wstring& text) override {
    prompts.push_back(text);
    if (answers.empty()) return EPromptAnswer::Ignore;
    const EPromptAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowWarning(const std::wstring& text) override { warnings.push_back(text); }
};

inline std::vector<u8> Bytes(const CKvStream& s, unsigned from, unsigned n) {
  return std::vector<u8>(s.Data() + from, s.Data() + from + n);
}

inline std::wstring FieldText(const CKvStream& s, unsigned offset) {
  std::wstring text;
  for (unsigned i = 0; i < 64; ++i) {
    const u16 u = static_cast<u16>(s.Data()[offset + 2 * i] | (s.Data()[offset + 2 * i + 1] << 8));
    if (!u) break;
    text.push_back(static_cast<wchar_t>(u));
  }
  return text;
}

inline u32 U32At(const CKvStream& s, unsigned offset) {
  u32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | s.Data()[offset + i];
  return v;
}

// The rows of a network unit of the list form.
inline std::vector<SRow> StudioRows(const std::wstring& serial, float id, const std::wstring& name,
                                    const std::wstring& family = L"Varro") {
  return {
      {kFamilyRow, 0, 3.0f, family, true, VT_LIST, 0},
      {kSerialRow, 0, 0.0f, serial, true, VT_STRING, 0},
      {kIdRow, 0, id, L"", true, VT_INT, 1},
      {kNameRow, 0, 0.0f, name, true, VT_STRING, 1},
      {kAddressRow, 0, 0.0f, L"198.51.100.20", true, VT_STRING, 1},
      {0x10038, 2, 0.0f, L"", true, VT_SWITCH, 2},       // a mute
      {0x10040, 2, -12.5f, L"", true, VT_FLOAT, 2},      // a gain
      {0x20010, 0, 0.0f, L"Vocal", true, VT_STRING, 3},  // a channel label
  };
}

class SetupTest : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    app.inventory = inventory.get();
    Follow();
  }
  // A set-up that follows the inventory as the program's does (again after Make).
  void Follow() {
    app.inventory = inventory.get();
    setup = std::make_unique<CKvSetup>(&app);
    setup->FollowInventory();
  }
  void TearDown() override {
    setup.reset();
    InventoryTest::TearDown();
  }

  // A connected network unit of the list form, ready.
  // deviceSerial: the serial it answers discovery with, when its serial row says another.
  SUnitRecord* AddStudioUnit(const std::wstring& serial, float id, const std::wstring& name,
                             const std::wstring& family = L"Varro", const std::wstring& deviceSerial = L"") {
    script->unitRows.push_back(StudioRows(serial, id, name, family));
    SDevInfo* dev = Discover(deviceSerial.empty() ? serial : deviceSerial);
    EXPECT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
    SUnitRecord* record = dev->sockCont->unitRecord;
    record->statusFlags = US_READY;
    static_cast<FakeUnit*>(record->master)->resyncs.clear();  // connecting asks for one
    return record;
  }
  static FakeUnit* Unit(SUnitRecord* record) { return static_cast<FakeUnit*>(record->master); }

  // Saves into a stream of exactly GetSetupSize bytes.
  std::unique_ptr<CKvStream> Save(tKvResult expected = S_OK) {
    auto stream = std::make_unique<CKvStream>(setup->GetSetupSize());
    EXPECT_EQ(setup->SaveSetup(stream.get()), expected);
    return stream;
  }

  tKvResult Load(const FileBuilder& file, bool clone = true) {
    std::unique_ptr<CKvStream> stream(file.Stream());
    return setup->LoadSetup(stream.get(), dialog, clone);
  }

  FakeSetupApp app;
  std::unique_ptr<CKvSetup> setup = std::make_unique<CKvSetup>(&app);
  LoadingStatusDialog dialog;
};

}  // namespace setup_test
