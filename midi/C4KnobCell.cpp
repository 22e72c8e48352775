// One encoder of the encoder controller.
#include "midi/C4KnobCell.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "midi/C4MidiMapper.h"

namespace {

std::wstring Narrow(const char* text, std::size_t n) {
  std::wstring out;
  for (std::size_t i = 0; i < n && text[i]; ++i)
    out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  return out;
}

// A value a unit reports, as a whole number: what lies beyond int is clamped, NaN counts as 0 (a
// unit may report anything; converting that directly would be undefined).
int Whole(float value) {
  if (!(value == value)) return 0;
  if (value <= -2147483648.0f) return INT_MIN;
  // The float literal rounds to 2147483648, one beyond int, so >= is needed to keep the cast below
  // in range.
  if (value >= 2147483647.0f) return INT_MAX;
  return static_cast<int>(value);
}

// Where a unit's list value stands among the available values; 0 when it is none of them.
int AvailableIndex(const std::vector<unsigned>& available, float value) {
  const int listed = Whole(value);
  // Negative values skip the search, since a cast to unsigned would turn them into large numbers.
  // With {0, 2, 5} available, 5 gives index 2 and 3 gives 0.
  const auto at = listed < 0 ? available.end()
                             : std::find(available.begin(), available.end(), static_cast<unsigned>(listed));
  return at == available.end() ? 0 : static_cast<int>(at - available.begin());
}

}  // namespace

// Asks with 0.0f only to learn about the row: just the four codes that rule out the row itself
// make it unusable, while verdicts such as out of range or read-only still count as usable.
bool CC4KnobCell::Usable(unsigned row) const {
  const tKvResult r = m_config.params->CheckValue(row, 0.0f, 0);
  return r != KV_NOT_APPLICABLE && r != KV_INACTIVE && r != KV_BAD_ARG && r != KV_NOT_FOUND;
}

void CC4KnobCell::Write(unsigned row, float value) const {
  m_config.params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
}

HRESULT CC4KnobCell::SetConfig(const SC4CellConfig* config) {
  if (!config) return E_POINTER;
  m_config = *config;
  if (!m_config.params) {
    Refresh(true, false);
    return S_OK;
  }
  // The list must be complete before the last Refresh, which places the value among m_available.
  // Values the unit does not accept are left out, so turns skip them.
  m_available.clear();
  SParamDesc desc;
  if (m_config.params->GetParamDesc(m_config.main.row, &desc) != KV_OK) {
    // The ring must not keep showing what the cell showed before.
    Refresh(true, false);
    return E_ACCESSDENIED;
  }
  if (desc.valueType == VT_LIST) {
    const int last = static_cast<int>(desc.max);
    for (int v = 0; v <= last; ++v)
      if (m_config.params->CheckValue(m_config.main.row, static_cast<float>(v), 0) == KV_OK)
        m_available.push_back(static_cast<unsigned>(v));
  }
  // Puts the text into the mapper's line buffer only; BuildLayout sends whole lines once all cells
  // are set.
  Refresh(true, false);
  return S_OK;
}

HRESULT CC4KnobCell::GetConfig(SC4CellConfig* out) const {
  if (!out) return E_POINTER;
  *out = m_config;
  return S_OK;
}

HRESULT CC4KnobCell::OnEncoder(int push, int value) {
  if (push > 1) return E_KV_INVALID;
  if (!m_config.valid || !m_config.params) return S_OK;
  IKvParams* params = m_config.params;
  SParamDesc desc;
  if (push == 0) {
    // Turns count only in the idle state, so turning a pressed or held encoder does not change the
    // main row.
    if (m_pushState != 0) return S_OK;
    const unsigned row = m_config.main.row;
    float current = 0;
    if (!Usable(row) || params->GetParamDesc(row, &desc) != KV_OK ||
        params->GetValue(row, &current, nullptr) != KV_OK)
      return S_OK;
    // 1..64 turns up by that many steps, larger values turn down by value - 64: 3 gives +3, 67
    // gives -3.
    const int d = value <= 64 ? value : -(value - 64);
    if (d == 0) return S_OK;
    float next = 0;
    if (desc.valueType == VT_LIST) {
      // A list without an available value has nothing a turn could choose.
      if (m_available.empty()) return S_OK;
      const int i = AvailableIndex(m_available, current);
      // Moves through positions in m_available, not through list values. With {0, 2, 5}, step 1
      // and current value 2, one step up goes from position 1 to 2 and writes 5; turns beyond
      // either end stop there.
      const int t = std::max(0, Whole(static_cast<float>(i) + desc.step * static_cast<float>(d)));
      next = static_cast<float>(static_cast<std::size_t>(t) < m_available.size()
                                    ? m_available[static_cast<std::size_t>(t)]
                                    : m_available.back());
    } else {
      next = current + desc.step * static_cast<float>(d);
      if (next > desc.softMax) next = desc.softMax;
      if (next < desc.softMin) next = desc.softMin;
    }
    Write(row, next);
    return S_OK;
  }

  // Press and release drive the push state. A release in state 2 ends the long push that switched
  // the hold on and does nothing, so the state stays 2 and the next press moves it to 3.
  m_ticks = 0;
  if (value > 64) {
    m_pushState = m_pushState == 2 ? 3 : 1;
    return S_OK;
  }
  if (m_pushState == 1) {
    const unsigned row = m_config.main.row;
    if (Usable(row) && params->GetParamDesc(row, &desc) == KV_OK) {
      if (desc.valueType == VT_SWITCH) {
        float current = 0;
        if (params->GetValue(row, &current, nullptr) == KV_OK)
          Write(row, current > 0.5f ? desc.softMin : desc.softMax);
      } else {
        Write(row, desc.defaultValue);
      }
    }
    m_pushState = 0;
  } else if (m_pushState == 3) {
    const unsigned row = m_config.hold.row;
    if (m_config.hold.enabled && Usable(row) && params->GetParamDesc(row, &desc) == KV_OK)
      Write(row, desc.softMin);
    m_pushState = 0;
  }
  return S_OK;
}

// Counts only while a press is pending: three ticks raise m_ticks to 3 and the fourth switches the
// hold on. Without an enabled hold the state stays 1, so a push of any length counts as short.
HRESULT CC4KnobCell::OnTick() {
  if (!m_config.hold.enabled || !m_config.params || m_pushState != 1) return S_OK;
  if (m_ticks < kHoldTicks) {
    ++m_ticks;
    return S_OK;
  }
  m_pushState = 2;
  SParamDesc desc;
  const unsigned row = m_config.hold.row;
  if (Usable(row) && m_config.params->GetParamDesc(row, &desc) == KV_OK) Write(row, desc.softMax);
  return S_OK;
}

HRESULT CC4KnobCell::Refresh(bool force, bool writeDisplay) {
  const std::wstring old = m_config.valueText;
  m_config.valueText.clear();
  int position = 0, style = 0;
  bool indicator = false;
  IKvParams* params = m_config.params;
  if (m_config.valid && params && m_config.main.enabled) {
    m_config.valueText = L"-";
    const unsigned row = m_config.main.row;
    SParamDesc desc;
    const bool usable = Usable(row);
    const bool described = usable && params->GetParamDesc(row, &desc) == KV_OK;
    float value = 0;
    int h = 0;
    if (described && params->GetValue(row, &value, nullptr) == KV_OK) {
      if (desc.valueType == VT_LIST) {
        h = AvailableIndex(m_available, value);
      } else {
        h = desc.step > 0 ? Whole((value - desc.softMin) / desc.step) : 0;
      }
      char text[32] = {};
      switch (desc.valueType) {
        case VT_INT:
          std::snprintf(text, sizeof text, "%2d", Whole(value));
          m_config.valueText = Narrow(text, 2);
          break;
        case VT_FLOAT:
          std::snprintf(text, sizeof text, "%5.1f", static_cast<double>(value));
          m_config.valueText = Narrow(text, 5);
          break;
        case VT_SWITCH:
          m_config.valueText = value > 0.5f ? L"On" : L"Off";
          break;
        case VT_LIST:
          m_config.valueText.clear();
          // Texts are indexed by the list value itself, not by its position in m_available; a
          // value out of range, or NaN, leaves the text empty.
          if (desc.optionTexts && value >= 0 && value <= desc.softMax && value <= desc.max)
            m_config.valueText = desc.optionTexts[static_cast<std::size_t>(value)];
          break;
        default:
          m_config.valueText.clear();
          break;
      }
    }
    if (described && desc.step > 0 && desc.softMax > desc.softMin) {
      const float n = (desc.softMax - desc.softMin) / desc.step;
      if (desc.valueType == VT_SWITCH) {
        // With one step between the limits, a switch gives 0 for off and 11 for on.
        position = Whole(static_cast<float>(h) * 11.0f / n);
      } else if (desc.valueType == VT_LIST) {
        const std::size_t count = m_available.size();
        // Spreads the positions over 1..11: three available values give 1, 6 and 11. A single
        // value gets 1, since the formula would divide by zero.
        position = count >= 2
                       ? static_cast<int>(10.0f / static_cast<float>(count - 1) * static_cast<float>(h)) + 1
                   : count == 1 ? 1
                                : 0;
      } else {
        // With 20 steps, step 10 gives 5.5 + 1, cut to 6; the top gives 12, which the clamp below
        // makes 11.
        position = Whole(static_cast<float>(h) * 11.0f / n + 1.0f);
      }
      // A value outside the soft range shows the ring's end: never a position the controller
      // cannot take (a negative one would go out as a status byte).
      position = std::clamp(position, 0, 11);
      style = m_config.main.style;
    }
    float held = 0;
    if (m_config.hold.enabled && Usable(m_config.hold.row) &&
        params->GetValue(m_config.hold.row, &held, nullptr) == KV_OK && held >= 0.5f) {
      position = 11;
      style = m_config.hold.style;
      m_config.valueText = m_config.hold.text;
      // Takes over a hold that was switched on elsewhere too, so that the next push switches it
      // off.
      m_pushState = 2;
    }
    float lit = 0;
    if (m_config.indicator.enabled && Usable(m_config.indicator.row) &&
        params->GetValue(m_config.indicator.row, &lit, nullptr) == KV_OK && lit >= 0.5f)
      indicator = true;
  }
  if (style == 0) position = 0;
  if (style == 2) position += 32;
  // Position up to 11, 32 for style 2 and 64 for the indicator add up to at most 107, which fits a
  // 7-bit MIDI data byte.
  const int led = indicator ? position + 64 : position;
  if (force || led != m_lastLed) {
    m_lastLed = led;
    if (m_mapper) m_mapper->SendShort(0xB0, static_cast<u8>(0x20 + m_index), static_cast<u8>(led));
  }
  if (m_config.valueText != old && m_mapper) m_mapper->WriteCellText(m_config.cell, writeDisplay);
  return S_OK;
}
