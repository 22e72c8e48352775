#pragma once

// The fixture of the converter section tests: an editor on an off-screen frame over an inventory
// double, the real units it lists (owned here, so they outlive the editor that TearDown closes)
// and a parameter set that counts its writes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/EditorTestSupport.h"
#include "guiunits/GuiUnits.h"
#include "platform/loop/ManualLoop.h"

namespace convtest {

using namespace edtest;

// A parameter set that counts the writes it takes.
class CountingFake final : public FakeParams {
 public:
  using FakeParams::FakeParams;
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skip, bool always, u8 link, int owner,
                     bool local, bool force) override {
    writes.push_back({index, value});
    if (text && index < rows.size()) rows[index].text = *text;
    return FakeParams::SetValue(index, value, text, skip, always, link, owner, local, force);
  }
  std::vector<std::pair<u32, float>> writes;
};

class ConvSectionTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallOffscreenPlatform(); }
  void TearDown() override {
    if (editor) editor->close();
  }
  void Open() {
    editor = std::make_unique<CVstEditor>(&host, &inventory, &profiles, Settings());
    editor->open(&window);
  }
  COffscreenHost& Host() { return *window.host; }
  // The centre of a view.
  static CPoint Centre(CView* v) { return v->getViewSize().getCenter(); }
  void RunLoop() {
    for (int i = 0; i < 5; ++i) loop->RunPending();
  }

  guiunits::CNetUnit& NewNet(const std::wstring& model, int id) {
    return *nets.emplace_back(std::make_unique<guiunits::CNetUnit>(model, id));
  }
  CountingFake& NewFake() { return *fakes.emplace_back(std::make_unique<CountingFake>()); }
  guiunits::CSerialConverter& NewSerial(int id) {
    serial = std::make_unique<guiunits::CSerialConverter>(id);
    return *serial;
  }

  std::unique_ptr<CManualLoop> loop = std::make_unique<CManualLoop>();
  // The units outlive the editor (closed in TearDown).
  std::vector<std::unique_ptr<guiunits::CNetUnit>> nets;
  std::unique_ptr<guiunits::CSerialConverter> serial;
  std::vector<std::unique_ptr<CountingFake>> fakes;
  FakePpmCntl meters;
  SHostSlot window;
  RecordingHost host;
  guiunits::CFakeInvent inventory;
  guiunits::CFakeProfMan profiles;
  std::unique_ptr<CVstEditor> editor;
};

}  // namespace convtest
