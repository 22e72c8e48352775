#pragma once

// The monitor processing's access to its profile unit: the unit's parameter set with the lock
// owner the profile holds, and the profile unit's row ids the computation writes.

#include "MonProcProf.h"

#include <cmath>

namespace monunit {

enum : u32 {
  kUnitType = 0x1000000,
  kCrossPoint = 0x180010,
  kOutputKind = 0x180020,
  kInputGain = 0x190000,
  kInputMute = 0x190008,
  kInputPhase = 0x190010,
  kOutputGain = 0x190018,
  kOutputMute = 0x190020,
  kOutputPhase = 0x190028,
  kSumInput = 0x190030,
  kSumOutput = 0x190038,
  kSumInpGain = 0x190040,
  kSumInpMute = 0x190048,
  kSumInpPhase = 0x190050,
  kEqCrossPoint = 0x190058,
  kEqType = 0x190060,
  kEqFrequency = 0x190068,
  kEqQ = 0x190070,
  kEqGain = 0x190078,
  kEqSlope = 0x190080,
  kEqScope = 0x190088,
  kEqDelay = 0x19008a,
  kEqSumInp = 0x190090,
  kEqSumOut = 0x190098,
  kEqSumGain = 0x1900a0,
  kEqSumMute = 0x1900a8,
  kEqSumPhase = 0x1900b0,
};

// Output kinds of the unit's outputs.
enum : int { kKindEqChannel = 55, kKindRoutingEq = 57 };

inline constexpr float kMinDb = -1000.0f;  // the floor of a gain computed from an amplitude of 0

inline float AmplitudeDb(double amplitude) {
  const double a = std::fabs(amplitude);
  return a > 0.0 ? std::max(kMinDb, static_cast<float>(20.0 * std::log10(a))) : kMinDb;
}

inline bool On(float v) {
  return v > 0.5f;
}

}  // namespace monunit

// The profile unit with the profile's lock owner; every write passes that owner.
struct CMonProcProf::UnitAccess {
  IKvParams* unit = nullptr;
  int owner = 0;
  // While a full pass is recorded: every row the pass reads or writes, and whether it wrote a row
  // that is sent whether or not its value changes.
  std::vector<u32>* touched = nullptr;
  bool* sentRegardless = nullptr;

  explicit operator bool() const { return unit != nullptr; }
  int Row(u32 id, u32 key) const {
    u32 index = 0;
    if (!unit || unit->FindParam(id, key, &index) != KV_OK) return -1;
    if (touched) touched->push_back(index);
    return static_cast<int>(index);
  }
  bool Read(u32 id, u32 key, float* value) const {
    const int row = Row(id, key);
    return row >= 0 && unit->GetValue(static_cast<u32>(row), value, nullptr) == KV_OK;
  }
  // One row written and sent, or (localOnly) only stored.
  tKvResult Write(u32 id, u32 key, float value, bool sendAlways = false, bool localOnly = false,
                  bool force = false) const {
    const int row = Row(id, key);
    if (row < 0) return KV_NOT_FOUND;
    if ((sendAlways || force) && !localOnly && sentRegardless) *sentRegardless = true;
    return unit->SetValue(static_cast<u32>(row), value, nullptr, 0, sendAlways, 0, owner, localOnly, force);
  }
  // The value clamped to the row's soft limits.
  float ClampSoft(u32 id, u32 key, float value) const {
    const int row = Row(id, key);
    SParamDesc desc;
    if (row < 0 || unit->GetParamDesc(static_cast<u32>(row), &desc) != KV_OK) return value;
    if (desc.softMin <= desc.softMax) value = std::min(std::max(value, desc.softMin), desc.softMax);
    return value;
  }
};
