// The converter strips' shared part.

#include "gui/editor/ConverterStrip.h"

#include <cmath>

#include "IKvParams.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"

// Binds a strip to one unit and turns that unit's parameter rows into what the fader strip shows.
// TakeUnit has to succeed first: Params, and through it Read and FollowedParams, look the
// parameter set up again from the bound unit on each call instead of keeping a pointer. ShowNames
// fills in the names at build time and ShowName follows later changes; both take the position in
// m_nameRows as the name index and need m_strip to exist.
CConverterStrip::CConverterStrip(CFrame* frame, CVstEditor* editor) : CViewGroup(frame), m_editor(editor) {}

IKvParams* CConverterStrip::Params() const {
  return m_editor && m_unit ? m_editor->FindUnitParams(m_unit) : nullptr;
}

// A NaN or infinite reading counts as a failure, but *value may hold it by then, so use it only
// after a true result.
bool CConverterStrip::Read(u32 row, float* value) const {
  IKvParams* params = Params();
  std::wstring text;
  return params && params->GetValue(row, value, &text) == KV_OK && std::isfinite(*value);
}

IKvParams* CConverterStrip::TakeUnit(CUnitMan* unit, unsigned globalIndex, unsigned channelBase) {
  if (!unit || !m_editor || !m_frame) return nullptr;
  IKvParams* params = m_editor->FindUnitParams(unit);
  if (!params) return nullptr;
  m_unit = unit;
  m_globalIndex = globalIndex;
  m_channelBase = channelBase;
  return params;
}

IKvParams* CConverterStrip::FollowedParams(CUnitMan* unit, bool stateChanged, int* result) {
  *result = 0;
  if (!unit || unit != m_unit) return nullptr;
  if (stateChanged) {
    SetMouseEnabled(unit->IsOnline());
    return nullptr;
  }
  IKvParams* params = Params();
  if (!params) *result = 11;
  return params;
}

void CConverterStrip::ShowNames(IKvParams* params) {
  for (unsigned i = 0; i < m_nameRows.size(); ++i) {
    float unused = 0;
    std::wstring text;
    if (params->GetValue(m_nameRows[i], &unused, &text) == KV_OK) m_strip->SetName(i, text);
  }
}

int CConverterStrip::ShowName(u32 row, const std::wstring& text) {
  for (unsigned i = 0; i < m_nameRows.size(); ++i) {
    if (m_nameRows[i] != row) continue;
    m_strip->SetName(i, text);
    return static_cast<int>(i);
  }
  return -1;
}

// Returns the index at which the next strip goes on; without a fader strip it comes back
// unchanged, so no position is used up.
unsigned CConverterStrip::SetTabPos(int group, unsigned index) {
  m_tabIndex = index;
  return m_strip ? m_strip->SetTabPos(group, index) : index;
}

bool CConverterStrip::GetTabPos(int*, unsigned*) {
  return false;
}

void CConverterStrip::SetTabCallback(IKvTabCallback* callback) {
  m_tabCallback = callback;
  if (m_strip) m_strip->SetTabCallback(callback);
}

void CConverterStrip::Activate(int group, unsigned index, bool focus) {
  if (m_strip) m_strip->Activate(group, index, focus);
}
