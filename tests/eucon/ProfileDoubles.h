#pragma once

// The profile as the bridge's monitor parts see it: the real monitor parameter set with refusals
// on request, and a profile manager that hands out the group model and that set.

#include <map>

#include "EuConTestDoubles.h"
#include "IKvGroups.h"
#include "IKvParams.h"

namespace eucontest {

// The monitor parameter set as the processor sees it: the real one, with refusals on request.
class CheckedParams : public IKvParams {
 public:
  explicit CheckedParams(IKvParams& inner) : m_inner(inner) {}
  std::map<u32, tKvResult> refusals;  // row -> CheckValue result
  unsigned GetParamCount() override { return m_inner.GetParamCount(); }
  tKvResult FindParam(u32 id, u32 key, u32* index) override { return m_inner.FindParam(id, key, index); }
  tKvResult GetParamDesc(u32 index, SParamDesc* desc) override { return m_inner.GetParamDesc(index, desc); }
  std::string GetParamName(u32 index) override { return m_inner.GetParamName(index); }
  tKvResult GetParamAux(u32 index, int* value) override { return m_inner.GetParamAux(index, value); }
  tKvResult GetValue(u32 index, float* value, std::wstring* text) override {
    return m_inner.GetValue(index, value, text);
  }
  tKvResult SetValue(u32 index, float value, std::wstring* text, u32 skip, bool always, u8 link, int owner,
                     bool local, bool force) override {
    return m_inner.SetValue(index, value, text, skip, always, link, owner, local, force);
  }
  tKvResult CheckValue(u32 index, float value, int owner) override {
    auto it = refusals.find(index);
    return it != refusals.end() ? it->second : m_inner.CheckValue(index, value, owner);
  }
  int GetLockOwner(int index) override { return m_inner.GetLockOwner(index); }
  tKvResult SetLockOwner(u32 index, int owner) override { return m_inner.SetLockOwner(index, owner); }
  unsigned RegisterParCallback(IKvParCallback* cb) override { return m_inner.RegisterParCallback(cb); }
  bool UnregisterParCallback(u32 handle) override { return m_inner.UnregisterParCallback(handle); }
  IPpmCntl* GetPpmCntl() override { return m_inner.GetPpmCntl(); }

 private:
  IKvParams& m_inner;
};

class MonitorProfiles : public FakeProfiles {
 public:
  IKvParams* params = nullptr;
  IKvGroups* groups = nullptr;
  IKvParams* GetMonitorParams(unsigned) override { return params; }
  IKvGroups* GetGroups() override { return groups; }
};

}  // namespace eucontest
