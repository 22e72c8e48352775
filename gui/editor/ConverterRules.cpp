// Converter strip rules: quantise and set, clip-level steps, group gain and group menu texts.

#include "gui/editor/ConverterRules.h"

#include <cmath>
#include <cstdio>

#include "shared/Conversions.h"

namespace {

// Whole part of a finite value within the int range; 0 for NaN.
long long Whole(double v) {
  if (!std::isfinite(v)) return v > 0 ? 2147483647LL : (v < 0 ? -2147483648LL : 0);
  return static_cast<long long>(std::trunc(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0)));
}

}  // namespace

float QuantiseValue(const SParamDesc& desc, float value) {
  float v = value;
  if (!std::isfinite(v)) return desc.softMin;
  if (desc.step != 0 && std::isfinite(desc.step)) {
    const float q = v / desc.step;
    const double rounded =
        q >= 0 ? std::trunc(static_cast<double>(q) + 0.5) : std::trunc(static_cast<double>(q) - 0.5);
    v = static_cast<float>(desc.step * rounded);
  }
  if (v > desc.softMax) return desc.softMax;
  return std::fmax(desc.softMin, v);
}

bool QuantiseAndSet(IKvParams* params, u32 row, float value, const char* utf8Text, float* sent) {
  if (!params) return false;
  SParamDesc desc;
  if (params->GetParamDesc(row, &desc) != KV_OK) return false;
  if (desc.valueType == VT_STRING) {
    std::wstring text = CConversions::Utf8ToWideLenient(utf8Text ? utf8Text : "");
    params->SetValue(row, 0, &text, 0, false, 0, 0, false, false);
    return true;
  }
  const float v = QuantiseValue(desc, value);
  if (sent) *sent = v;
  params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
  return true;
}

bool RowApplies(IKvParams* params, u32 row, float value) {
  if (!params) return false;
  const tKvResult r = params->CheckValue(row, value, 0);
  return r != KV_NOT_APPLICABLE && r != KV_INACTIVE && r != KV_BAD_ARG && r != KV_NOT_FOUND;
}

float GroupGainDelta(const SParamDesc& gainDesc, float target, float current) {
  return QuantiseValue(gainDesc, target) - (std::isfinite(current) ? current : 0.0f);
}

bool GroupMenuText(float value, char* text, void* userData) {
  auto* menu = static_cast<COptionMenu*>(userData);
  if (!text || !std::isfinite(value) || value < 0) return false;
  const long long whole = Whole(value);
  if (menu && whole >= menu->getNbEntries()) return false;
  if (whole > 0)
    std::snprintf(text, CConversions::kTextBufferSize, "G%u", static_cast<unsigned>(whole));
  else
    std::snprintf(text, CConversions::kTextBufferSize, "-");
  return true;
}

CClipSteps::CClipSteps(const SParamDesc& lineDesc)
    : m_max(lineDesc.max), m_softMin(lineDesc.softMin), m_softMax(lineDesc.softMax) {
  const double n = std::trunc((static_cast<double>(lineDesc.max) - lineDesc.min) / 3 + 1.5);
  // More than kNoStep buttons could not be told from "no step"; a unit never has that many.
  m_count = std::isfinite(n) && n > 0 ? static_cast<unsigned>(std::fmin(n, kNoStep)) : 0;
}

std::string CClipSteps::Title(unsigned button) const {
  char text[32];
  std::snprintf(text, sizeof text, "%lld dBu", Whole(m_max) - 3LL * button);
  return text;
}

float CClipSteps::WithinRange(float value) const {
  return value > m_softMax ? m_softMax : std::fmax(m_softMin, value);
}

CClipSteps::SSplit CClipSteps::Split(float value) const {
  SSplit s;
  if (std::isnan(value)) {
    s.base = m_softMin;
    return s;
  }
  // A unit may report a level its range does not reach (the value edit shows it clamped): the
  // steps follow what the edit shows, so that one of them is lit and the others can be pressed.
  const float v = WithinRange(value);
  const long long m = Whole((static_cast<double>(v) + 1.5 + 0.001) / 3);
  const long long step = m - Whole(m_softMin / 3);
  s.step = step >= 0 && step < static_cast<long long>(kNoStep) ? static_cast<unsigned>(step) : kNoStep;
  s.fine = v - 3.0f * static_cast<float>(m);
  s.base = 3.0f * static_cast<float>(step) + m_softMin;
  return s;
}

void CClipSteps::FaderRange(unsigned step, float* minimum, float* maximum) const {
  *minimum = step == 0 ? 0.0f : -kFine;
  *maximum = m_count > 0 && step == m_count - 1 ? 0.0f : kFine;
}

bool CClipSteps::PressValue(unsigned button, unsigned step, float current, float* value) const {
  if (button >= m_count) return false;
  const unsigned k = StepOfButton(button);
  // Before the unit's first value no step is known: nothing to move from.
  if (k == step || step == kNoStep) return false;
  const float now = WithinRange(std::isnan(current) ? 0.0f : current);
  *value = (static_cast<float>(k) - static_cast<float>(step)) * 3.0f + now;
  return true;
}

float CClipSteps::FaderValue(float fader, unsigned step, float rowStep) const {
  return std::fmin(kFine - rowStep, fader) + (3.0f * static_cast<float>(step) + m_softMin);
}
