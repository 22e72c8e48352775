// The preamp remote's mapper.
#include "midi/PToolsMapper.h"

#include "shared/UnitTables.h"

namespace {

constexpr u32 kInputSelect = 0x10008;
constexpr u32 kGain = 0x10010;
constexpr u32 kGainCompanion = 0x10011;
constexpr u32 kModelText = 0x1000000;
constexpr float kRangeStep = 18.0f;

// The desktop controller answers the input-select values 1 and 2 with its own inputs.
bool IsDesktopController(IKvParams* params) {
  // Any failing step, from a missing model row to an unreadable text, counts as not being a
  // desktop controller.
  u32 row = 0;
  std::wstring text;
  float value = 0;
  return params->FindParam(kModelText, 0, &row) == KV_OK && params->GetValue(row, &value, &text) == KV_OK &&
         UnitFamilyOf(text) == tUnitFamily::Desk;
}

// Just these three results count as a refusal; any other answer lets the companion row be written.
bool Refused(tKvResult r) {
  return r == KV_INACTIVE || r == KV_BAD_ARG || r == KV_NOT_FOUND;
}

}  // namespace

// Controller numbers split into a block, which is the channel, and a slot within it. Controller 25
// is 16 * 1 + 9, so it addresses the gain of channel 1.
std::array<SMidiControlEntry, 128> CPToolsMapper::ControllerTable() {
  std::array<SMidiControlEntry, 128> table{};
  for (unsigned c = 0; c < 8; ++c) {
    auto set = [&](unsigned k, unsigned param, int kind) { table[16 * c + k] = {param, c, kind}; };
    set(0, kInputSelect, kKindInput);
    set(2, kGain, kKindSwitch);
    set(4, 0x10020, kKindSwitch);
    set(5, 0x10028, kKindSwitch);
    set(6, 0x10030, kKindSwitch);
    set(7, 0x10038, kKindSwitch);
    set(9, kGain, kKindGain);
    // These slots keep paramId 0, so OnControlChange echoes them and then stops.
    for (unsigned k : {1u, 3u, 8u, 10u, 11u, 12u, 13u, 14u, 15u}) table[16 * c + k].channel = c;
  }
  return table;
}

// The buffer exists between Activate and Deactivate; outside that span OnMidiIn turns bytes away
// with E_POINTER.
HRESULT CPToolsMapper::Activate(CMidiMain* owner) {
  if (!owner) return E_POINTER;
  m_owner = owner;
  m_buffer = std::make_unique<u8[]>(kBufferSize);
  m_length = 0;
  m_table = ControllerTable();
  return S_OK;
}

HRESULT CPToolsMapper::Deactivate() {
  m_buffer.reset();
  m_length = 0;
  return S_OK;
}

// The data pointer is not written, so a caller must go by the length of 0.
HRESULT CPToolsMapper::GetState(unsigned* length, const u8**) {
  if (!length) return E_POINTER;
  *length = 0;
  return S_OK;
}

// State and buffer last between calls, so a message may be split: B0 19 in one call and 0A in the
// next still give one control change.
HRESULT CPToolsMapper::OnMidiIn(unsigned count, const u8* bytes) {
  if (count == 0) return S_OK;
  if (!bytes || !m_buffer) return E_POINTER;
  for (unsigned i = 0; i < count; ++i) {
    const u8 b = bytes[i];
    if (m_state == 0) {
      // No running status: only a control-change status byte starts a message.
      if ((b & 0xF0) != 0xB0) continue;
      m_buffer[0] = b;
      m_length = 1;
      m_state = 2;
      continue;
    }
    // Data bytes are below 0x80, so a status byte here means the message was cut short, and what
    // was collected is dropped.
    if (b >= 0x80) {
      m_length = 0;
      m_state = 0;
      continue;
    }
    m_buffer[m_length++] = b;
    if (m_length >= kBufferSize) {
      m_length = 0;
      m_state = 0;
    } else if (m_length == 3) {
      OnControlChange(3, m_buffer.get());
      m_length = 0;
      m_state = 0;
    }
  }
  return S_OK;
}

// Finds the addressed unit and row, turns the 7-bit value into a parameter value by the entry's
// kind, limits it to the row's soft range and writes it. A control change that leads to no unit or
// row still returns S_OK, its echo already sent.
HRESULT CPToolsMapper::OnControlChange(unsigned length, const u8* bytes) {
  if (length != 3 || !bytes) return E_KV_INVALID;
  if ((bytes[0] & 0xF0) != 0xB0) return S_OK;
  // The echo goes first, whatever happens next.
  u8 echo[3] = {bytes[0], bytes[1], bytes[2]};
  if (bytes[1] == 10) echo[2] = 0x7F;
  if (m_owner) m_owner->SendMidi(3, echo);

  const unsigned m = bytes[0] & 0x0F, ctl = bytes[1] & 0x7F, v = bytes[2] & 0x7F;
  const SMidiControlEntry& entry = m_table[ctl];
  // MIDI channel 2 with controller 25 gives 1 + 8 * 2 = 17.
  const int g = static_cast<int>(entry.channel + 8 * m);
  CMidiUnit* unit = m_owner ? m_owner->FindUnit(0, g) : nullptr;
  if (!unit || !unit->params || unit->adCount == 0 || entry.paramId == 0) return S_OK;
  IKvParams* params = unit->params;

  u32 row = 0;
  SParamDesc desc;
  if (params->FindParam(entry.paramId, 0, &row) != KV_OK || params->GetParamDesc(row, &desc) != KV_OK)
    return S_OK;
  // The unit's arrays start at its own first channel: global channel 17 in a unit with adOffset 16
  // is position 1.
  const std::size_t position = static_cast<std::size_t>(g - unit->adOffset);
  u32 key = unit->adList[position];
  // Rows with these flags are shared by two neighbouring channels: 4 and 5 both become key 2.
  if ((desc.flags & 0xF) == 3) key /= 2;
  if (params->FindParam(entry.paramId, key, &row) != KV_OK) return S_OK;

  u8& rangeFlag = unit->rangeFlags[position];
  float value = static_cast<float>(v);
  bool companion = false;
  bool sendAlways = false, companionSendAlways = false;
  u32 companionRow = 0;
  if (entry.kind == kKindInput && entry.paramId == kInputSelect) {
    const bool desk = IsDesktopController(params);
    // A value of 2 gives 2 on a desktop controller and 1 elsewhere; values from 3 up give 14 on
    // both.
    value = v == 0 ? 1.0f : v == 1 ? (desk ? 1.0f : 0.0f) : v == 2 ? (desk ? 2.0f : 1.0f) : 14.0f;
  } else if (entry.kind == kKindGain && entry.paramId == kGain) {
    // Each step is worth 3: a value of 10 gives 30, or 12 while the range flag is set.
    value = 3.0f * static_cast<float>(v) - (rangeFlag ? kRangeStep : 0.0f);
  } else if (entry.kind == kKindSwitch && entry.paramId == kGain) {
    // The gain moves by 18 only when the switch changes. With the flag clear, "on" takes 40 to 22;
    // a repeated "on" finds the flag set and leaves 22. Outside 0 to 61 the flag is not consulted:
    // "off" lifts -5 to 13, and "on" lowers 65 to 47.
    const bool on = v >= 64;
    float cur = 0;
    if (params->GetValue(row, &cur, nullptr) != KV_OK) cur = 0;
    value = cur;
    if (cur < 0 && !on)
      value = cur + kRangeStep;
    else if (cur > 61 && on)
      value = cur - kRangeStep;
    else if (cur >= 0 && cur <= 61 && (rangeFlag != 0) != on)
      value = on ? cur - kRangeStep : cur + kRangeStep;
    // Remembered for each channel, because the gain controller subtracts the same 18 while it is
    // set.
    rangeFlag = on ? 1 : 0;
  } else if (entry.kind == kKindSwitch) {
    value = v >= 64 ? 1.0f : 0.0f;
  }

  if (entry.paramId == kGain && (entry.kind == kKindGain || entry.kind == kKindSwitch)) {
    // The gain's companion row follows it where the unit accepts the value; the input select
    // decides which of the two writes is sent even when unchanged.
    if (params->FindParam(kGainCompanion, key, &companionRow) == KV_OK &&
        !Refused(params->CheckValue(companionRow, value, 0)))
      companion = true;
    u32 selectRow = 0;
    float select = 0;
    if (params->FindParam(kInputSelect, key, &selectRow) == KV_OK &&
        params->GetValue(selectRow, &select, nullptr) == KV_OK) {
      sendAlways = select == 2.0f;
      companionSendAlways = select == 1.0f;
    }
  }

  // Read again because the first description came from the row of key 0, while the limits must be
  // those of the addressed row. A gain value of 127 asks for 381 and ends at softMax.
  if (params->GetParamDesc(row, &desc) != KV_OK) return E_ACCESSDENIED;
  if (value > desc.softMax) value = desc.softMax;
  if (value < desc.softMin) value = desc.softMin;
  params->SetValue(row, value, nullptr, 0, sendAlways, 0, 0, false, false);
  // The companion gets the value as limited by the main row, so both rows are given the same
  // number.
  if (companion) params->SetValue(companionRow, value, nullptr, 0, companionSendAlways, 0, 0, false, false);
  return S_OK;
}
