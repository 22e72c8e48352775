// The monitor processing's switch-on and switch-off work, the unit outputs the monitors own, the
// references of sets checked against the profile unit, and the reset of a monitor's controls.

#include "MonProcProf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 kCrossPoint = 0x180010;  // profile unit: source of output key + 1
constexpr u32 kSystemDelay = 0x800d8;  // profile unit: system delay and its companion
constexpr u32 kSystemDelayTo = 0x800d9;
constexpr u32 kInputKind = 0x180018;      // profile unit: per input
constexpr u32 kOutputKind = 0x180020;     // profile unit: per output
constexpr u32 kInputKindList = 0x180000;  // the values an input may hold
constexpr u32 kOutputKindList = 0x180008;
constexpr float kSystemDelayMin = 7.0f;

int FindUnitRow(IKvParams* unit, u32 id, u32 key) {
  u32 index = 0;
  return unit && unit->FindParam(id, key, &index) == KV_OK ? static_cast<int>(index) : -1;
}

}  // namespace

tKvResult CMonProcProf::SetActive(bool on, int resetRows) {
  if (on) {
    const bool changed = !m_active;
    m_active = true;
    Activate(changed);
    ClearEqInputs(1);
  } else {
    if (m_active) Deactivate(resetRows);
    m_active = false;
  }
  return KV_OK;
}

tKvResult CMonProcProf::Activate(bool changed) {
  if (changed) {
    ResetUnitDsp(4, true);
    ScanEqResources(true, m_active);
  }
  int owner = 0;
  IKvParams* unit = m_groups ? m_groups->GetProfileUnit(&owner) : nullptr;
  if (!unit) return KV_BAD_ARG;
  if (m_active) {
    // The monitors' EQ and delay chains need the unit's system delay at 7 ms or more.
    const int delay = FindUnitRow(unit, kSystemDelay, 0);
    float value = 0.0f;
    if (delay >= 0 && unit->GetValue(static_cast<u32>(delay), &value, nullptr) == KV_OK &&
        value < kSystemDelayMin)
      unit->SetValue(static_cast<u32>(delay), kSystemDelayMin, nullptr, 0, false, 0, owner, false, false);
    const int companion = FindUnitRow(unit, kSystemDelayTo, 0);
    if (companion >= 0)
      unit->SetValue(static_cast<u32>(companion), kSystemDelayMin, nullptr, 0, false, 0, owner, false, false);
  }
  ClaimOutputs(nullptr, false);
  if (m_active)
    for (int n = 0; n < static_cast<int>(kMonitors); ++n) Recompute(n, 7);
  return KV_OK;
}

tKvResult CMonProcProf::Deactivate(int resetRows) {
  int owner = 0;
  IKvParams* unit = m_groups ? m_groups->GetProfileUnit(&owner) : nullptr;
  if (!unit || !m_active) return KV_BAD_ARG;
  for (int n = 0; n < static_cast<int>(kMonitors); ++n) ComputeMonitor(MonitorComputeMode(n), n, true, 7);
  ClaimOutputs(nullptr, true);
  if (resetRows) {
    for (u32 i = 0; i < m_rows.size(); ++i) {
      SParamDesc desc;
      if (GetParamDesc(i, &desc) == KV_OK)
        SetValue(i, desc.defaultValue, nullptr, 0, false, 0, 0, true, false);
    }
  }
  ResetUnitDsp(4, true);
  ResetUnitDsp(3, true);
  ScanEqResources(true, false);
  const int companion = FindUnitRow(unit, kSystemDelayTo, 0);
  if (companion >= 0)
    unit->SetValue(static_cast<u32>(companion), 0.0f, nullptr, 0, false, 0, owner, false, false);
  return KV_OK;
}

tKvResult CMonProcProf::ClaimOutputs(SGroup* outputSet, bool releaseAll) {
  if (!m_groups) return KV_BAD_ARG;
  bool changed = false;
  int monitor = 16;
  if (outputSet && outputSet->type == GT_OUTPUT_SET && outputSet->count > 0 &&
      m_groups->IsElementUsed(outputSet->id, 2, &monitor, nullptr)) {
    for (u32 i = 0; i < outputSet->count && m_claims.size() < kMaxClaims; ++i) {
      const u32 output = outputSet->elements[i].ref;
      if (output == 0) continue;
      bool held = false;
      for (const SOutputClaim& c : m_claims) held = held || c.output == output;
      if (held) continue;
      m_claims.push_back({monitor, output});
      changed = true;
    }
  }
  int owner = 0;
  IKvParams* unit = m_groups->GetProfileUnit(&owner);
  // The outputs of the sets a monitor uses, found in one pass: asked claim by claim, every group
  // change searched the whole model once for each of up to 256 claims.
  const std::vector<u32> used =
      releaseAll || m_claims.empty() ? std::vector<u32>() : m_groups->GetUsedElementRefs(1);
  for (std::size_t e = 0; e < m_claims.size();) {
    const SOutputClaim claim = m_claims[e];
    const bool keep = !releaseAll && std::binary_search(used.begin(), used.end(), claim.output);
    bool stays = true;
    if (!keep) {
      ReleaseMonitorResources(nullptr, claim.monitor, true, static_cast<int>(e));
      if (!releaseAll) {
        m_claims.erase(m_claims.begin() + static_cast<std::ptrdiff_t>(e));
        stays = false;
        changed = true;
      }
    }
    // A claimed output's cross point belongs to the profile.
    const int row = FindUnitRow(unit, kCrossPoint, claim.output - 1);
    if (row >= 0) unit->SetLockOwner(static_cast<u32>(row), stays ? owner : 0);
    if (stays) ++e;
  }
  if (changed) {
    unsigned eqUsed = 0, eqTotal = 0, biquadsUsed = 0, biquadsMax = 0;
    UpdateUsageRows(&eqUsed, &eqTotal, &biquadsUsed, &biquadsMax);
  }
  return KV_OK;
}

void CMonProcProf::ValidateSetReferences(SGroup* group) {
  if (!group || (group->type != GT_INPUT_SET && group->type != GT_OUTPUT_SET) || !m_active || !m_groups)
    return;
  int owner = 0;
  IKvParams* unit = m_groups->GetProfileUnit(&owner);
  if (!unit) return;
  const bool inputs = group->type == GT_INPUT_SET;
  const int list = FindUnitRow(unit, inputs ? kInputKindList : kOutputKindList, 0);
  for (u32 i = 0; i < group->count; ++i) {
    SElement& e = group->elements[i];
    if (e.ref == 0) continue;
    // A channel the unit does not have, or whose kind it does not offer, is no longer referenced.
    const int row = FindUnitRow(unit, inputs ? kInputKind : kOutputKind, e.ref - 1);
    SParamDesc desc;
    float value = 0.0f;
    bool fits = row >= 0 && unit->GetParamDesc(static_cast<u32>(row), &desc) == KV_OK &&
                unit->GetValue(static_cast<u32>(row), &value, nullptr) == KV_OK && value >= desc.min &&
                value <= desc.max;
    if (fits && list >= 0) {
      const tKvResult r = unit->CheckValue(static_cast<u32>(list), value, 0);
      fits = r != KV_INACTIVE && r != KV_LIST_UNAVAILABLE;
    }
    if (!fits) e.ref = 0;
  }
}

tKvResult CMonProcProf::ResetMonitorRows(int monitor) {
  if (monitor < 0) return KV_OK;
  for (u32 id : {kSpeakerLevel, kDimSpeakers, kMuteSpeakers, kReferenceLock, kSourcesSummed, kDelayTime,
                 kDelayEnable, kMonitorMode, kEuConMode, kTalkbackMode, kMeterMode, kShowSourceMix}) {
    const int row = FindRow(id, static_cast<u32>(monitor));
    if (row < 0) continue;
    MonitorParamRow& r = m_rows[static_cast<u32>(row)];
    if (r.value == r.def.defaultValue) continue;
    r.value = r.def.defaultValue;
    Reannounce(static_cast<u32>(row));
  }
  return KV_OK;
}
