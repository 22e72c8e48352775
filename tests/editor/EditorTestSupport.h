#pragma once

// Pieces of the editor tests: sections that record what the editor asks of them (installed
// through the section factory), an off-screen host that the editor's frame opens in, a small
// parameter set whose rows a test writes directly, and a host that records size requests.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GuiSettings.h"
#include "IGuiCont.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "gui/editor/SectionFactory.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "platform/view/OffscreenHost.h"
#include "platform/view/Vstgui.h"
#include "view/Screens.h"

namespace edtest {

inline const char* const kSectionNames[SEC_COUNT] = {"AD", "DA", "monitor", "matrix", "config", "presets"};

struct SParCall {
  CUnitMan* unit;
  bool stateChanged;
  int event;
  unsigned index;
  float value;
  bool hasText;
};

// A section of a fixed size that logs into a shared log: "build AD", "origin DA 0,120", ...
class RecordingSection : public CEditorSection {
 public:
  RecordingSection(int which, CFrame* frame, CVstEditor* editor, std::vector<std::string>* log, CPoint size)
      : CEditorSection(frame, editor), which(which), log(log), size(size) {}

  bool GetSize(CRect& rect) override {
    rect = CRect(m_origin, size);
    return true;
  }
  void Arrange(bool) override {}
  void SetOrigin(const CPoint& p) override {
    CEditorSection::SetOrigin(p);
    Log("origin " + std::string(kSectionNames[which]) + " " + std::to_string(int(p.x)) + "," +
        std::to_string(int(p.y)));
  }
  void Build() override {
    ++builds;
    Log("build " + std::string(kSectionNames[which]));
    if (onBuild) onBuild(this);
  }
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                         const std::wstring* text) override {
    calls.push_back({unit, stateChanged, event, index, value, text != nullptr});
    if (onPar) onPar(this, unit, index, value);
    return 0;
  }
  void OnPpmData(CUnitMan* unit) override {
    ++meterCalls;
    Log("meters " + std::string(kSectionNames[which]));
    for (auto [bank, channel] : shows) {
      auto& table = bank ? unit->meterB : unit->meterA;
      table[channel - 1].used = true;
    }
  }
  void Update() override { Log("update " + std::string(kSectionNames[which])); }

  void Log(const std::string& s) {
    if (log) log->push_back(s);
  }
  CVstEditor* Editor() const { return m_editor; }
  // Puts a view on the frame as a member (the sections place their controls there).
  unsigned Add(CView* view) { return AddView(view, CPoint(0, 0)); }

  int which;
  std::vector<std::string>* log;
  CPoint size;
  int builds = 0;
  int meterCalls = 0;
  std::vector<SParCall> calls;
  std::vector<std::pair<int, int>> shows;  // (bank, channel) the section displays
  std::function<void(RecordingSection*)> onBuild;
  std::function<void(RecordingSection*, CUnitMan*, unsigned, float)> onPar;
};

// Installs a factory of recording sections for its lifetime; the sections it made last are
// reachable by tSection (valid while their editor holds them).
class RecordingSections {
 public:
  explicit RecordingSections(
      std::vector<CPoint> sizes = {{300, 120}, {300, 80}, {250, 60}, {200, 90}, {320, 40}, {280, 30}})
      : sizes(std::move(sizes)) {
    old = SetSectionFactory([this](int s, CFrame* frame, CVstEditor* editor) -> CEditorSection* {
      auto* section = new RecordingSection(s, frame, editor, &log, this->sizes[static_cast<size_t>(s)]);
      made[s] = section;
      ++created;
      if (onMake) onMake(section);
      return section;
    });
  }
  ~RecordingSections() { SetSectionFactory(std::move(old)); }
  RecordingSection* operator[](int s) { return made[s]; }

  std::vector<CPoint> sizes;
  std::vector<std::string> log;
  std::map<int, RecordingSection*> made;
  int created = 0;
  std::function<void(RecordingSection*)> onMake;

 private:
  SectionFactory old;
};

// The window an editor opens in during the off-screen tests: pass its address as the parent.
struct SHostSlot {
  std::unique_ptr<COffscreenHost> host;
};

inline void InstallOffscreenPlatform() {
  CFrame::setNativePlatformFactory([](CFrame* frame, void* parent) -> IPlatformFrame* {
    if (!parent) return nullptr;
    auto* slot = static_cast<SHostSlot*>(parent);
    slot->host = std::make_unique<COffscreenHost>(frame);
    return slot->host.get();
  });
}

class RecordingHost : public IGuiCont {
 public:
  void SetSize(unsigned width, unsigned height) override { sizes.emplace_back(width, height); }
  std::vector<std::pair<unsigned, unsigned>> sizes;
};

// A meter control that takes receivers.
class FakePpmCntl : public IPpmCntl {
 public:
  HRESULT SetMeterTarget(std::wstring, int) override { return 0; }
  HRESULT SubscribeMeter(bool, u32) override { return 0; }
  u32 RegisterPpmCallback(IPpmCallback* cb) override {
    ++registrations;
    receiver = cb;
    return cb ? 1 : 0;
  }
  bool UnregisterPpmCallback(u32) override {
    ++unregistrations;
    receiver = nullptr;
    return true;
  }
  IPpmCallback* receiver = nullptr;
  int registrations = 0;
  int unregistrations = 0;
};

// A parameter set of a few rows the test sets up: (id, key) -> value, text, descriptor; a
// CheckValue answer per (row, value) (0 unless scripted); observers told on Notify.
class FakeParams : public IKvParams {
 public:
  virtual ~FakeParams() = default;
  struct SRow {
    SParamDesc desc;
    float value = 0;
    std::wstring text;
  };

  u32 Add(u32 id, u32 key, float value, float max = 1.0f, std::wstring text = {}) {
    SRow row;
    row.desc.paramId = id;
    row.desc.key = key;
    row.desc.max = max;
    row.desc.softMax = max;
    row.desc.step = 1;
    row.value = value;
    row.text = std::move(text);
    rows.push_back(row);
    return static_cast<u32>(rows.size() - 1);
  }
  // The model text row first, as the units have it.
  explicit FakeParams(std::wstring model = L"Varro") { Add(0x1000000, 0, 0, 0, std::move(model)); }

  unsigned GetParamCount() override { return static_cast<unsigned>(rows.size()); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override {
    if (!index) return KV_BAD_ARG;
    for (u32 i = 0; i < rows.size(); ++i) {
      if (rows[i].desc.paramId == id && rows[i].desc.key == key) {
        *index = i;
        return KV_OK;
      }
    }
    *index = GetParamCount();
    return KV_NOT_FOUND;
  }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
    if (index >= rows.size() || !desc) return KV_BAD_ARG;
    *desc = rows[index].desc;
    return KV_OK;
  }
  std::string GetParamName(u32) override { return {}; }
  tKvResult GetParamAux(u32, int*) override { return KV_BAD_ARG; }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    if (value) *value = rows[index].value;
    if (text) *text = rows[index].text;
    return KV_OK;
  }
  tKvResult SetValue(u32 index, float value, std::wstring*, u32, bool, u8, int, bool, bool) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    rows[index].value = value;
    Notify(index);
    return KV_OK;
  }
  tKvResult CheckValue(u32 index, float value, int) override {
    if (index >= rows.size()) return KV_BAD_ARG;
    auto it = checks.find({index, static_cast<int>(value)});
    return it == checks.end() ? KV_OK : it->second;
  }
  int GetLockOwner(int) override { return 0; }
  tKvResult SetLockOwner(u32, int) override { return KV_OK; }
  unsigned RegisterParCallback(IKvParCallback* cb) override {
    ++registrations;
    for (unsigned i = 0; i < 16; ++i) {
      if (!observers[i]) {
        observers[i] = cb;
        return i + 1;
      }
    }
    return 0;
  }
  bool UnregisterParCallback(u32 handle) override {
    ++unregistrations;
    if (handle < 1 || handle > 16) return false;
    observers[handle - 1] = nullptr;
    return true;
  }
  IPpmCntl* GetPpmCntl() override { return meters; }

  // Changes a row's value as the unit would and tells the observers.
  void Report(u32 id, u32 key, float value) {
    u32 i = 0;
    if (FindParam(id, key, &i) != KV_OK) i = Add(id, key, value);
    rows[i].value = value;
    Notify(i);
  }
  void Notify(u32 index) {
    for (IKvParCallback* cb : observers) {
      if (cb) cb->OnParChanged(0, index, rows[index].value, nullptr);
    }
  }

  std::vector<SRow> rows;
  std::map<std::pair<u32, int>, tKvResult> checks;
  IKvParCallback* observers[16] = {};
  IPpmCntl* meters = nullptr;
  int registrations = 0;
  int unregistrations = 0;
};

// A parameter set with AD channels present on the given keys.
inline std::unique_ptr<FakeParams> WithAd(std::vector<u32> present, std::wstring model = L"Varro") {
  auto p = std::make_unique<FakeParams>(std::move(model));
  for (u32 c : present) p->Add(0x2000000, c, 1);
  return p;
}

inline SGuiSettings Settings() {
  return SGuiSettings{};
}

}  // namespace edtest
