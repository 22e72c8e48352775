// The key action and the encoder step of the remotes and the front panel, and their unit rows.

#include "RemoteControls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Turns key changes and encoder counts into writes on the assigned monitor parameter, and finds
// unit rows by parameter id and key on each access. The key and encoder steps keep no state here:
// the caller holds the press time, the former key state and the last rotary count. CUnitBinding
// pairs a registration handle with the set that issued it, so Bind has to come before Register and
// a handle never goes to another set.
bool ReadUnitRow(IKvParams* unit, u32 paramId, u32 key, float* value) {
  u32 row = 0;
  if (!unit || unit->FindParam(paramId, key, &row) != KV_OK) return false;
  return unit->GetValue(row, value, nullptr) == KV_OK;
}

tKvResult WriteUnitRow(IKvParams* unit, u32 paramId, u32 key, float value, bool localOnly, bool force) {
  u32 row = 0;
  if (!unit || unit->FindParam(paramId, key, &row) != KV_OK) return KV_NOT_FOUND;
  return unit->SetValue(row, value, nullptr, 0, false, 0, 0, localOnly, force);
}

namespace {

tKvResult WriteMonitorRow(IKvParams* monitorParams, u32 row, float value) {
  return monitorParams->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
}

}  // namespace

void RunKeyAction(IKvParams* monitorParams, const SKeyAssign& a, bool pressed, bool wasDown, u64* pressTime,
                  u64 now) {
  if (!monitorParams || a.row < 0) return;
  const u32 row = static_cast<u32>(a.row);
  float v = 0.0f;
  if (monitorParams->GetValue(row, &v, nullptr) != KV_OK) return;
  const bool newPress = pressed && !wasDown;
  switch (a.mode) {
    case KM_LATCH:
      // `hold` counts in units of 100 ms. With hold 5, a release 501 ms after the switching press
      // turns the latch off, while one at exactly 500 ms leaves it on.
      if (v > 0.5f) {
        if (newPress) {
          v = 0.0f;
        } else if (!pressed && wasDown && now - *pressTime > static_cast<u64>(std::max(a.hold, 0)) * 100u) {
          v = 0.0f;
        }
      } else if (newPress) {
        v = 1.0f;
        *pressTime = now;
      }
      WriteMonitorRow(monitorParams, row, v);
      break;
    case KM_RAW:
      WriteMonitorRow(monitorParams, row, pressed ? 1.0f : 0.0f);
      break;
    default:
      if (newPress) WriteMonitorRow(monitorParams, row, v < 0.5f ? 1.0f : 0.0f);
      break;
  }
}

void RunEncoderStep(IKvParams* monitorParams, const SKeyAssign& a, int delta) {
  if (!monitorParams || a.row < 0) return;
  const u32 row = static_cast<u32>(a.row);
  float v = 0.0f;
  if (monitorParams->GetValue(row, &v, nullptr) != KV_OK || !std::isfinite(v)) return;
  // Half steps as 16-bit signed counts; the rounding goes away from zero.
  const std::int16_t r =
      static_cast<std::int16_t>(static_cast<long>(std::lround(2.0 * static_cast<double>(v))));
  // For example, -20.3 rounds to -41 half steps; a delta of 3 gives -38, which is -19.0.
  const std::int16_t steps = static_cast<std::int16_t>(r + delta);
  float next = static_cast<float>(steps) * 0.5f;
  const tKvResult check = monitorParams->CheckValue(row, next, 0);
  if (check == KV_NOT_APPLICABLE || (check >= KV_INACTIVE && check <= KV_NOT_FOUND)) return;
  SParamDesc desc;
  if (monitorParams->GetParamDesc(row, &desc) != KV_OK) return;
  // fmin and fmax ignore a NaN limit, so such a limit does not restrict the step.
  next = std::fmax(std::fmin(next, desc.softMax), desc.softMin);
  WriteMonitorRow(monitorParams, row, next);
}

int TakeRotaryDelta(u16* last, float value) {
  const u16 now = RotaryCount(value);
  // The 16-bit difference carries the sign across the wrap: from 65534 to 3 gives 5, and from 3 to
  // 65534 gives -5.
  const int delta = static_cast<std::int16_t>(static_cast<u16>(now - *last));
  *last = now;
  return delta;
}

u16 RotaryCount(float value) {
  // A unit reports 0..65535; anything it could not have meant reads as 0.
  if (!(std::fabs(value) < 1e9f)) return 0;
  // The wide integer comes first because converting an out-of-range float straight to u16 is
  // undefined; this way 65537 becomes 1.
  return static_cast<u16>(static_cast<long long>(value));
}

float AssignedValue(IKvParams* monitorParams, const SKeyAssign& a) {
  float v = 0.0f;
  if (a.row < 0 || !monitorParams || monitorParams->GetValue(static_cast<u32>(a.row), &v, nullptr) != KV_OK)
    return 0.0f;
  return v;
}

// Unlike Release, this leaves the unit's RP_MASTER row as it is.
CUnitBinding::~CUnitBinding() {
  if (m_unit && m_handle && m_unit == m_registeredWith) m_unit->UnregisterParCallback(m_handle);
}

void CUnitBinding::Bind(IKvParams* unit) {
  if (m_handle && unit != m_registeredWith) {
    m_handle = 0;
    m_registeredWith = nullptr;
  }
  m_unit = unit;
}

void CUnitBinding::Register() {
  if (!m_unit || m_handle) return;
  m_handle = m_unit->RegisterParCallback(m_observer);
  // A zero handle counts as not registered, so a later Register tries again.
  m_registeredWith = m_handle ? m_unit : nullptr;
}

void CUnitBinding::Release() {
  if (!m_unit) return;
  if (m_handle) m_unit->UnregisterParCallback(m_handle);
  m_handle = 0;
  m_registeredWith = nullptr;
  WriteUnitRow(m_unit, RP_MASTER, 0, 0.0f);
  m_unit = nullptr;
}
