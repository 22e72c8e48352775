#pragma once

// Test doubles of the unit library tests: a small catalogue, an adapter built from it that
// records its hooks, an observer of a store, and a host that drives a network unit's link.

#include "IDataCallback.h"
#include "IFlProgCallback.h"
#include "IIpCom.h"
#include "IKvParCallback.h"
#include "IpRowSource.h"
#include "IpUnitAdapt.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace unit_test {

// Ids of the small catalogue.
enum : u32 {
  kInt = 0x1,       // int 0..10, default 2, 4 rows
  kFloat = 0x2,     // float -10..10, default 3
  kSwitch = 0x3,    // switch
  kList = 0x4,      // list 0..3, 2 rows
  kText = 0x5,      // string, 2 rows
  kHidden = 0x6,    // int, hidden
  kReadOnly = 0x7,  // int, read-only
  kReadOnlyHidden = 0x8,
  kNotReadable = 0x9,
  kModelLocked = 0xA,
  kNoRows = 0xB,  // in the group table with network code 0
  kInChannelName = 0x100010,
  kOutChannelName = 0x100018,
};

inline SParamDesc MakeDesc(u32 type, float min, float max, float def, u32 flags = 0,
                           const std::wstring* name = nullptr, const std::wstring* list = nullptr) {
  SParamDesc d;
  d.flags = flags;
  d.valueType = type;
  d.min = d.softMin = min;
  d.max = d.softMax = max;
  d.defaultValue = def;
  d.step = 1.0f;
  d.name = name;
  d.optionTexts = list;
  return d;
}

// A catalogue of a few rows of every kind; `missing` names an id that the lookup fails for.
struct SmallCatalogue {
  std::wstring names[4] = {L"Gain", L"\u0141ev\u0107l", L"Mode", L"Name"};
  std::wstring listTexts[4] = {L"A", L"B", L"C", L"D"};
  std::map<u32, SParamDesc> descs;
  SIpRowSource source;
  u32 missing = 0;

  SmallCatalogue() {
    descs[kInt] = MakeDesc(VT_INT, 0, 10, 2, 0, &names[0]);
    descs[kFloat] = MakeDesc(VT_FLOAT, -10, 10, 3, 0, &names[1]);
    descs[kSwitch] = MakeDesc(VT_SWITCH, 0, 1, 0);
    descs[kList] = MakeDesc(VT_LIST, 0, 3, 0, 0, &names[2], listTexts);
    descs[kText] = MakeDesc(VT_STRING, 0, 1, 0, 0, &names[3]);
    descs[kHidden] = MakeDesc(VT_INT, 0, 10, 0, PF_HIDDEN);
    descs[kReadOnly] = MakeDesc(VT_INT, 0, 10, 0, PF_READ_ONLY);
    descs[kReadOnlyHidden] = MakeDesc(VT_INT, 0, 10, 0, PF_READ_ONLY | PF_HIDDEN);
    descs[kNotReadable] = MakeDesc(VT_INT, 0, 10, 0, PF_NOT_READABLE);
    descs[kModelLocked] = MakeDesc(VT_INT, 0, 10, 0, PF_MODEL_LOCKED);
    descs[kInChannelName] = MakeDesc(VT_STRING, 0, 1, 0);
    descs[kOutChannelName] = MakeDesc(VT_STRING, 0, 1, 0);
    source.groups = {{kInt, 0x10004},      {kFloat, 1},       {kSwitch, 1},      {kList, 0x10002},
                     {kNoRows, 0},         {kText, 0x10002},  {kHidden, 1},      {kReadOnly, 1},
                     {kReadOnlyHidden, 1}, {kNotReadable, 1}, {kModelLocked, 1}, {kInChannelName, 0x10002},
                     {kOutChannelName, 1}};
    source.findParam = [this](u32 id, SIpRowSource::SParam* out) {
      auto it = descs.find(id);
      if (it == descs.end() || id == missing) return false;
      out->desc = &it->second;
      out->rowClass = id == kInt ? 2 : 0;
      out->hasInfo = 0;
      return true;
    };
  }
  SmallCatalogue(const SmallCatalogue&) = delete;
  SmallCatalogue& operator=(const SmallCatalogue&) = delete;

  static constexpr u32 kRows = 4 + 1 + 1 + 2 + 2 + 5 + 2 + 1;
};

// An adapter over a catalogue that records its hooks and lets a test choose the model check.
class TestAdapt : public CIpUnitAdapt {
 public:
  TestAdapt(const SIpRowSource& source, IUnitParCallback* store, std::wstring model = L"Varro")
      : CIpUnitAdapt(std::move(model), store, source) {}

  tKvResult CheckModelValue(u32, float, int) override { return modelCheck; }
  tKvResult SendParam(u32 index) override {
    sent.push_back(index);
    return sendResult;
  }
  tKvResult OnValueStored(u32 index, int value) override {
    stored.push_back({index, value});
    return CIpUnitAdapt::OnValueStored(index, value);
  }
  tKvResult BuildLabels(u32 index, float oldValue) override {
    labelled.push_back({index, oldValue});
    return CIpUnitAdapt::BuildLabels(index, oldValue);
  }

  int OnReceive(const char*, int, bool) override { return 0; }
  HRESULT Restart(bool) override { return S_OK; }
  HRESULT SetBootMode(bool) override { return S_OK; }
  HRESULT Identify(int) override { return S_OK; }
  HRESULT SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) override {
    return S_OK;
  }
  HRESULT ProgramFirmware(int, const char*) override { return S_OK; }
  HRESULT Resync(bool) override { return S_OK; }
  HRESULT RestoreDefaults() override { return S_OK; }
  void Tick() override {}
  HRESULT SetMeterTarget(std::wstring, int) override { return S_OK; }
  HRESULT SubscribeMeter(bool, u32) override { return E_ACCESSDENIED; }
  u32 RegisterPpmCallback(IPpmCallback*) override { return 0; }
  bool UnregisterPpmCallback(u32) override { return false; }

  // Activates every row and makes every list value available.
  void ActivateAll() {
    for (u32 r = 0; r < RowCount(); ++r) {
      SetActive(r, true);
      for (u32 v = 0; v < 64; ++v) SetAvailable(r, v, true);
    }
  }
  u32 Row(u32 id, u32 key = 0) const { return LocateRow(id, key); }

  tKvResult modelCheck = KV_OK;
  tKvResult sendResult = KV_OK;
  std::vector<u32> sent;
  std::vector<std::pair<u32, int>> stored;
  std::vector<std::pair<u32, float>> labelled;
};

struct ParEvent {
  int event;
  u32 index;
  float value;
  bool hasText;
  std::wstring text;
};

// Records what a store tells its observers; may run an action from inside the call.
class RecordingObserver : public IKvParCallback {
 public:
  tKvResult OnParChanged(int event, u32 index, float value, const std::wstring* text) override {
    events.push_back({event, index, value, text != nullptr, text ? *text : std::wstring()});
    if (onEvent) onEvent();
    return 0;
  }
  std::vector<ParEvent> events;
  std::function<void()> onEvent;
};

class RecordingProgress : public IFlProgCallback {
 public:
  tKvResult OnFlashProgress(bool failed, int step) override {
    calls.push_back({failed, step});
    return result;
  }
  std::vector<std::pair<bool, int>> calls;
  tKvResult result = 0;
};

// The host side of a network unit's link: installs the send function and records every write
// (or fails them), feeds the command stream the way the host does (again and again until a call
// consumes nothing), ticks while the unit is not flagged not responding, and records every
// status word it is told.
class FakeHost final : public IDataCallback {
 public:
  explicit FakeHost(IIpCom* link) : m_link(link) {
    link->SetSendFunction([this](char* data, int length) {
      writes.emplace_back(data, data + length);
      return failSends ? E_FAIL : 0;
    });
  }
  HRESULT OnStatus(u32 flags) override {
    statusWords.push_back(flags);
    this->flags = flags;
    return 0;
  }
  // Appends bytes to the receive buffer and lets the link consume what it can.
  void Feed(const std::string& bytes) {
    buffer += bytes;
    for (;;) {
      const int n = m_link->OnReceive(buffer.data(), static_cast<int>(buffer.size()), false);
      if (n <= 0) break;
      buffer.erase(0, static_cast<size_t>(n));
    }
  }
  void Tick() {
    if (!(flags & US_NOT_RESPONDING)) m_link->Tick();
  }
  std::vector<size_t> WriteSizes() const {
    std::vector<size_t> s;
    for (const std::string& w : writes) s.push_back(w.size());
    return s;
  }

  std::vector<std::string> writes;
  std::vector<u32> statusWords;
  std::string buffer;
  u32 flags = US_IDENTITY;
  bool failSends = false;

 private:
  IIpCom* m_link;
};

}  // namespace unit_test
