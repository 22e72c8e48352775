#pragma once

// The monitor section on the editor's frame, off screen, over the real profile manager (group
// model, monitor controls and mix computation) whose profile unit is a real network unit of the
// GUI test studio. The profile manager reaches the units as devices of the inventory double; the
// editor sees the profile through a face that records every write to the monitor controls.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DevInfo.h"
#include "UnitRecord.h"
#include "app/profile/MonProcProf.h"
#include "app/profile/ProfileManager.h"
#include "editor/EditorTestSupport.h"
#include "gui/monitor/MonLegend.h"
#include "gui/monitor/MonStrip.h"
#include "gui/monitor/MonView.h"
#include "guiunits/GuiUnits.h"
#include "monitor/MonitorStudio.h"
#include "platform/loop/ManualLoop.h"

namespace montest {

constexpr int kMono = 0x10, kStereo = 0x20, kFive1 = 0x50, kMulti = 0x80;

// One SetValue call on the monitor controls, with all its arguments.
struct SWrite {
  u32 row;
  float value;
  bool hasText;
  u32 skip;
  bool sendAlways;
  u8 link;
  int owner;
  bool localOnly;
  bool force;
};

// The monitor controls as the views see them: every write is logged, a row's descriptor can be
// patched; everything else is the real set.
class CRecordingParams : public guiunits::CCountingParams {
 public:
  using CCountingParams::CCountingParams;
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    const tKvResult r = CCountingParams::GetParamDesc(index, desc);
    auto it = patches.find(index);
    if (r == KV_OK && desc && it != patches.end()) it->second(*desc);
    return r;
  }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (reads && value && reads(index, value)) return KV_OK;
    return CCountingParams::GetValue(index, value, text);
  }
  tKvResult CheckValue(u32 index, float value, int owner) override {
    if (refuse && refuse(index, value)) return KV_NOT_APPLICABLE;
    return CCountingParams::CheckValue(index, value, owner);
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skip, bool sendAlways, u8 link,
                     int owner, bool localOnly, bool force) override {
    writes.push_back({index, value, text != nullptr, skip, sendAlways, link, owner, localOnly, force});
    return CCountingParams::SetValue(index, value, text, skip, sendAlways, link, owner, localOnly, force);
  }
  std::vector<SWrite> writes;
  std::map<u32, std::function<void(SParamDesc&)>> patches;
  // Values a row is to refuse as not applicable (on top of the real set's answer).
  std::function<bool(u32, float)> refuse;
  // Values a row is to read as (true: *value set) instead of the real set's.
  std::function<bool(u32, float*)> reads;
};

class CRecordingProfMan final : public IKvProfMan {
 public:
  explicit CRecordingProfMan(CProfileManager* real) : m_real(real), params(real->GetMonitorParams(0)) {}
  HRESULT SetMonitorActive(unsigned p, bool a, int o) override { return m_real->SetMonitorActive(p, a, o); }
  HRESULT FreezeMonitor(unsigned p, bool f) override { return m_real->FreezeMonitor(p, f); }
  bool IsMonitorActive(unsigned p) override { return m_real->IsMonitorActive(p); }
  IKvParams* GetMonitorParams(unsigned p) override { return p == 0 ? &params : nullptr; }
  IKvGroups* GetGroups() override { return m_real->GetGroups(); }
  IKvGulmoConfig* GetGulmoConfig() override { return m_real->GetGulmoConfig(); }

 private:
  CProfileManager* m_real;

 public:
  CRecordingParams params;
};

class MonitorFixture : public ::testing::Test, protected SMonitorStudio {
 protected:
  MonitorFixture() {
    faces = std::make_unique<CRecordingProfMan>(profile.get());
  }
  ~MonitorFixture() override {
    if (editor) editor->close();
    editor.reset();
    RunPending();
  }

  // The desktop monitor controller of the studio.
  guiunits::CNetUnit& ProfileUnit() { return studio.ByModel(L"Selva"); }
  IKvParams* Monitor() { return profile->GetMonitorParams(0); }
  CRecordingParams& Recorded() { return faces->params; }

  // A set of `type` with unit channels, or a group of references.
  int Set(const wchar_t* name, unsigned type, int format, std::vector<u32> channels) {
    const int id = profile->AddGroup(name, type, format, 0, 0, 0, false);
    for (u32 i = 0; i < channels.size(); ++i) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = channels[i];
      profile->SetElement(static_cast<unsigned>(id), i, &e, false);
    }
    return id;
  }
  int Refs(const wchar_t* name, unsigned type, int number, int option, std::vector<int> refs) {
    const int id = profile->AddGroup(name, type, kMulti, 0, option, number, false);
    for (int r : refs) {
      SElement e;
      e.kind = EK_GROUP;
      e.ref = static_cast<u32>(r);
      profile->AddElement(static_cast<unsigned>(id), &e, false);
    }
    return id;
  }
  // A monitor with its speaker sets, sources (switched) and, with folds, fold-down matrices.
  int AddMonitor(const wchar_t* name, int number, std::vector<int> sets, std::vector<int> sources = {},
                 unsigned folds = 0) {
    const int id = Refs(name, GT_OUTPUTS, number, 16, sets);
    if (!sources.empty()) Refs(L"Sources", GT_SOURCES, number, 16, sources);
    if (folds > 0) {
      std::vector<int> matrices;
      for (unsigned i = 0; i < folds; ++i)
        matrices.push_back(
            profile->AddGroup(L"Fold " + std::to_wstring(i + 1), GT_MATRIX, kFive1, kStereo, 0, 0, false));
      Refs(L"Fold down", GT_FOLD_DOWN, number, 0, matrices);
    }
    return id;
  }
  // The row of an element of a group.
  u32 ElementRow(int group, unsigned i, u32 SElement::*row = &SElement::rowActive) {
    SGroup* g = profile->GetGroup(group, nullptr);
    EXPECT_TRUE(g && i < g->count && g->elements[i].rowsReady);
    return g && i < g->count ? g->elements[i].*row : 0;
  }
  u32 Row(u32 id, u32 key) {
    u32 row = 0;
    EXPECT_EQ(Monitor()->FindParam(id, key, &row), KV_OK) << std::hex << id << " " << key;
    return row;
  }
  float Value(u32 row) {
    float v = -999;
    Monitor()->GetValue(row, &v, nullptr);
    return v;
  }
  void Write(u32 row, float v) { Monitor()->SetValue(row, v, nullptr, 0, false, 0, 0, false, false); }
  // The profile unit set and the processing on.
  void Start(bool on = true) {
    ASSERT_EQ(profile->SetProfileUnit(ProfileUnit().Serial(), false, 0), S_OK);
    if (on) {
      ASSERT_EQ(profile->SetMonitorActive(0, true, 0), S_OK);
    }
  }
  // The editor over the studio, in the skin's theme (0 to 3; -1: the settings' default).
  void Open(int theme = -1) {
    SGuiSettings settings = edtest::Settings();
    if (theme >= 0) settings.theme = theme;
    editor = std::make_unique<CVstEditor>(&host, &inventory, faces.get(), settings);
    editor->open(&window);
  }
  CMonView* View() { return editor ? dynamic_cast<CMonView*>(editor->GetSection(SEC_MONITOR)) : nullptr; }
  CUnitMan* UnitOf(const std::wstring& name) {
    for (unsigned i = 0; editor && i < editor->GetUnitCount(); ++i)
      if (editor->GetUnit(i)->name == name) return editor->GetUnit(i)->unit.get();
    return nullptr;
  }
  void RunPending() {
    if (CManualLoop* loop = CManualLoop::Installed()) loop->RunPending();
  }
  // Moves the UI clock on, past the continuous controls' value throttles.
  void Tick() {
    if (CManualLoop* loop = CManualLoop::Installed()) loop->Advance(100);
  }
  COffscreenHost& Host() { return *window.host; }
  CRect SizeOf(CViewGroup* g) {
    CRect r;
    if (g) g->GetSize(r);
    return r;
  }
  static CPoint Centre(CView* v) { return v->getViewSize().getCenter(); }

  std::unique_ptr<CRecordingProfMan> faces;
  edtest::SHostSlot window;
  edtest::RecordingHost host;
  std::unique_ptr<CVstEditor> editor;
};

}  // namespace montest
