// The view-state store.

#include "gui/editor/LOParams.h"

#include <cmath>

CLOParams::CLOParams() {
  for (unsigned i = 0; i < kRowCount; ++i) {
    SParamDesc& d = m_descs[i];
    // Id and row number are the same and the key is 0, so FindParam(5, 0) answers row 5.
    d.paramId = i;
    d.flags = 1;
    d.key = 0;
    d.valueType = VT_SWITCH;
    d.min = 0;
    d.max = 1;
    d.softMin = 0;
    d.softMax = 1;
    d.defaultValue = 1;
    d.step = 1;
    m_values[i].value = d.defaultValue;
  }
}

CLOParams::~CLOParams() = default;

// On a miss index gets the row count, which GetParamDesc, GetValue and SetValue all reject.
tKvResult CLOParams::FindParam(unsigned paramId, unsigned key, unsigned* index) {
  if (!index) return KV_BAD_ARG;
  for (unsigned i = 0; i < m_rowCount; ++i) {
    if (m_descs[i].paramId == paramId && m_descs[i].key == key) {
      *index = i;
      return KV_OK;
    }
  }
  *index = m_rowCount;
  return KV_NOT_FOUND;
}

tKvResult CLOParams::GetParamDesc(unsigned index, SParamDesc* desc) {
  if (!desc || index >= m_rowCount) return KV_BAD_ARG;
  *desc = m_descs[index];
  return KV_OK;
}

tKvResult CLOParams::GetValue(unsigned index, float* value, std::wstring* /*text*/) {
  if (index >= m_rowCount || !value) return KV_BAD_ARG;
  *value = m_values[index].value;
  return KV_OK;
}

tKvResult CLOParams::SetValue(unsigned index, float value, const std::wstring* text, unsigned skipHandle) {
  if (index >= m_rowCount) return KV_BAD_ARG;
  // The check may return a code other than KV_OK that still counts as stored; it is then the
  // result of the whole call.
  const tKvResult check = CheckValue(index, value);
  if (!KvStored(check)) return check;
  // A state is a whole number: writing the value it already rounds to changes nothing and tells
  // nobody, so a repeated 0.3 is as unchanged as a repeated 0.
  if (!std::isfinite(value)) return KV_OUT_OF_RANGE;
  // Adding a half and cutting gives trunc(0.8) = 0 for 0.3 and trunc(1.9) = 1 for 1.4.
  const float stored = std::trunc(value + 0.5f);
  if (stored == m_values[index].value) return KV_UNCHANGED;
  // Stored before the observers run, so one that calls GetValue already reads the new state.
  m_values[index].value = stored;
  for (unsigned slot = 0; slot < kMaxCallbacks; ++slot) {
    ILOParCallback* cb = m_callbacks[slot];
    // Slot 0 answers to handle 1, so a skipHandle of 0 leaves nobody out.
    if (cb && slot + 1 != skipHandle) cb->OnLOParChanged(0, index, value, text);
  }
  return check;
}

unsigned CLOParams::RegisterParCallback(ILOParCallback* cb) {
  return m_callbacks.Add(cb);
}

bool CLOParams::UnregisterParCallback(unsigned handle) {
  return m_callbacks.Remove(handle);
}
