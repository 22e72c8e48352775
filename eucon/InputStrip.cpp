// The input strips of a unit and their manager.

#include "eucon/InputStrip.h"

#include <cmath>
#include <cstdio>

#include "IKvParams.h"
#include "IPpmCntl.h"
#include "eucon/EuConMain.h"
#include "eucon/EuConNode.h"
#include "eucon/StripText.h"
#include "platform/eucon/EuConManager.h"
#include "shared/RoutingLayout.h"

namespace {

constexpr u32 kModelParam = 0x1000000;
constexpr u32 kPresentParam = 0x2000000;
constexpr u32 kGroupGainParam = 0x10012;
constexpr u32 kGroupMuteParam = 0x10039;
constexpr u32 kGainParam = 0x10010;
constexpr u32 kGainParam2 = 0x10011;
constexpr u32 kNameParam = 0x180028;
constexpr u32 kShortNameParam = 0x100010;
constexpr int kMultiFormat = 2;  // descriptor flags whose low four bits are 2: keyed per channel

// Parameter id and key divisor of each row-table entry (the name row is looked up apart).
constexpr struct {
  u32 id;
  // The lookup key is the channel divided by this, so with divisor 2 channels 6 and 7 share key 3.
  int divisor;
} kRowIds[CInputStripProc::ROW_COUNT] = {
    {0x10008, 2}, {0x10010, 1}, {0x10018, 1},    {0x10028, 1}, {0x10030, 1},
    {0x10038, 1}, {0x10020, 2}, {kNameParam, 1}, {0x10078, 1},
};

struct CellDef {
  const char* texts[3];
  int row;
};
// Indexed by the CELL_ constants, so the order here must match them.
constexpr CellDef kCells[CInputStripProc::CELL_COUNT] = {
    {{"Inpt", "Input", "Input"}, CInputStripProc::ROW_INPUT},
    {{"Gain", "Gain", "Gain"}, CInputStripProc::ROW_GAIN},
    {{"48V", "48V", "Phantom Power"}, CInputStripProc::ROW_PHANTOM},
    {{"Phs", "Phase", "Phase"}, CInputStripProc::ROW_PHASE},
    {{"HPF", "HPF", "High Pass Filter"}, CInputStripProc::ROW_HPF},
    {{"Dly", "Delay", "Delay"}, CInputStripProc::ROW_DELAY},
};

// These ids come back as controlId in surface records. The two displays get theirs from the loop
// index in the constructor, so name and number must stay 0 and 1.
enum : int { kCtlName = 0, kCtlNumber = 1, kCtlFader = 2, kCtlKnobs = 3, kCtlMeter = 4 };

// Only results 3 and 10 to 12 count as unavailable; any other result, even a different failure,
// does not.
bool Unavailable(tKvResult check) {
  return check == 3 || (check >= 10 && check <= 12);
}

// Entries of a float table from min to max in steps of `step`: 1 when the step is not positive.
int RangeEntries(const SParamDesc& d, float extra) {
  // Written as negated comparisons so that a NaN limit or step also ends here.
  if (!(d.step > 0.0f) || !(d.max > d.min)) return 1;
  // From 0 to 10 in steps of 0.5 this gives 20 steps and thus 21 entries, both ends included.
  const float n = (d.max - d.min) / d.step + extra;
  if (!std::isfinite(n) || n > 100000.0f) return 1;
  return static_cast<int>(n) + 1;
}

void SetupSwitchPrimitive(EuPrimitive p, EuHandle table) {
  EuSetupSwitchPrimitive(p, table, 3);
}

}  // namespace

// ---- strip -----------------------------------------------------------------------------------------

CInputStripProc::CInputStripProc(IKvParams* params, int channel, HWND window, CUnitEuMan* manager)
    : m_window(window),
      m_manager(manager),
      m_params(params),
      m_channel(channel),
      m_bridge(manager ? manager->Bridge() : nullptr),
      m_ownerId(manager ? manager->Id() : 0) {
  // Rows start as kEuNoRow, which RoleOf and Write turn away, so a strip without params has no row
  // to act on.
  for (u32& row : m_rows) row = kEuNoRow;
  if (!params) return;
  const u32 c = static_cast<u32>(channel);

  for (int k = 0; k < ROW_COUNT; ++k) {
    if (k == ROW_NAME) continue;
    params->FindParam(kRowIds[k].id, c / kRowIds[k].divisor, &m_rows[k]);
  }
  // GetMeterChannel counts from 1 while the name parameter's key counts from 0, hence the minus
  // one.
  const int meterChannel = GetMeterChannel(channel);
  if (params->FindParam(kNameParam, static_cast<u32>(meterChannel - 1), &m_rows[ROW_NAME]) != KV_OK)
    m_rows[ROW_NAME] = kEuNoRow;
  // The short name, keyed by the plain channel, stands in when the long name has no row or the
  // unit does not accept a value for it.
  if (m_rows[ROW_NAME] == kEuNoRow || params->CheckValue(m_rows[ROW_NAME], 0.0f, 0) != 0)
    if (params->FindParam(kShortNameParam, c, &m_rows[ROW_NAME]) != KV_OK) m_rows[ROW_NAME] = kEuNoRow;
  for (u32& row : m_rows) {
    SParamDesc d;
    if (row == kEuNoRow || params->GetParamDesc(row, &d) != KV_OK) continue;
    // A row found under a divided key is looked up again under the full channel when its
    // descriptor is keyed per channel: channel 7 first finds key 3, then key 7. If the second
    // lookup fails, the first row stays.
    if ((d.flags & 0xF) == kMultiFormat) {
      u32 again = kEuNoRow;
      if (params->FindParam(d.paramId, c, &again) == KV_OK) row = again;
    }
  }

  SetAttribute(17, 0);
  SetAttribute(27, 2);
  SetAttribute(79, 1);
  SetAttribute(43, "Mono");
  SetAttribute(44, "Audio");
  SetAttribute(58, 1);
  SetAttribute(47, 0);

  m_switchTable = EuTableManager::GetTableByName("KvSwitch");
  m_gainTable = EuTableManager::GetTableByName("KvGainTable");
  m_gainTableEmpty = EuTableManager::GetTableByName("KvGainTableEmpty");

  const int displayAttr[2] = {1, 4};
  EuControlTextDisplay* displays[2] = {&m_nameDisplay, &m_numberDisplay};
  for (int i = 0; i < 2; ++i) {
    displays[i]->SetId(i);
    displays[i]->SetAttribute(35, displayAttr[i]);
    displays[i]->GetPrimitive(0).Initialize(EU_TYPE_TEXT, 1);
    AddControl(*displays[i]);
  }

  m_fader.SetId(kCtlFader);
  m_fader.SetAttribute(35, 6);
  AddControl(m_fader);
  // Primitive 0 is the fader position, 1 the touch and 7 the mute switch. ApplyControlChange
  // branches on the same indexes.
  m_fader.GetPrimitive(0).SetAlternateTable(m_gainTable);
  SetupSwitchPrimitive(m_fader.GetPrimitive(1), m_switchTable);
  SetupSwitchPrimitive(m_fader.GetPrimitive(7), m_switchTable);

  m_knobs.SetId(kCtlKnobs);
  m_knobs.SetAttribute(35, 25);
  m_knobs.SetPersistenceID("Input Knobset");
  m_knobs.Freeze();
  AddControl(m_knobs);

  // Selectable inputs: every value up to the descriptor's maximum that the unit accepts.
  SParamDesc input;
  const bool haveInput =
      m_rows[ROW_INPUT] != kEuNoRow && params->GetParamDesc(m_rows[ROW_INPUT], &input) == KV_OK;
  // A place in m_inputValues is also the entry in the input knob's text table: if only 0 and 2 are
  // accepted, entry 1 means value 2. The list is filled only when the descriptor was read, so a
  // non-empty list means `input` is valid below.
  if (haveInput)
    for (int v = 0; v <= static_cast<int>(input.max) && v < 4096; ++v)
      if (params->CheckValue(m_rows[ROW_INPUT], static_cast<float>(v), 0) == 0) m_inputValues.push_back(v);

  for (int k = 0; k < CELL_COUNT; ++k) {
    EuControlKnobCell& cell = m_cells[k];
    bool withTexts = true;
    // These two labels go blank when the unit has no such row or refuses it. Result 3 keeps the
    // label, although Unavailable counts it as unavailable.
    if (k == CELL_HPF || k == CELL_DELAY) {
      const u32 row = m_rows[kCells[k].row];
      const tKvResult check = row == kEuNoRow ? KV_NOT_FOUND : params->CheckValue(row, 0.0f, 0);
      withTexts = check == 0 || check == 3;
    }
    EuPrimitive label = cell.GetPrimitive(3);
    label.Initialize(EU_TYPE_TEXT, 1);
    if (withTexts)
      label.LoadValueAtStrings48Long(0, kCells[k].texts[0], kCells[k].texts[1], kCells[k].texts[2]);
    else
      label.LoadValueAtStrings48Long(0, "", "", "");
    // Primitive 8 takes the presses that ApplyControlChange acts on; the resulting state is shown
    // on primitive 9 by UpdateFromUnit.
    SetupSwitchPrimitive(cell.GetPrimitive(8), m_switchTable);
    SetupSwitchPrimitive(cell.GetPrimitive(13), m_switchTable);
    // The member id stored here is how ApplyControlChange finds the cell of a surface record.
    m_knobs.PushBack(cell, &m_memberIds[k]);
    if (k == CELL_INPUT) {
      EuPrimitive p = cell.GetPrimitive(0);
      p.SetPositionRingOverride(1);
      p.SetPositionRingMode(2);
      if (!m_inputValues.empty()) {
        p.Initialize(EU_TYPE_TEXT, static_cast<int>(m_inputValues.size()));
        for (size_t i = 0; i < m_inputValues.size(); ++i) {
          const int v = m_inputValues[i];
          char number[16];
          snprintf(number, sizeof number, "%d", v);
          // Option texts are indexed by the input value, not by its place in the list.
          const std::string text = input.optionTexts ? EuNarrow(input.optionTexts[v]) : std::string(number);
          p.LoadValueAtString(static_cast<int>(i), text.c_str());
        }
      }
    }
  }
  m_knobs.Thaw();

  // The first values take the same path as later changes from the unit. PE_REREAD makes
  // UpdateFromUnit build the gain and delay tables too, so the controls have their ranges before a
  // value is set.
  for (u32 row : m_rows) {
    SParamDesc d;
    if (row == kEuNoRow || params->GetParamDesc(row, &d) != KV_OK) continue;
    float value = 0.0f;
    std::wstring text;
    if (d.valueType == VT_STRING) {
      params->GetValue(row, nullptr, &text);
      UpdateFromUnit(PE_REREAD, row, 0.0f, &text);
    } else {
      params->GetValue(row, &value, nullptr);
      UpdateFromUnit(PE_REREAD, row, value, nullptr);
    }
  }
  SetAttribute(45, 0xFFFF00, 2);
}

CInputStripProc::~CInputStripProc() {
  // No primitive hook runs after this, and none reaches the members while they go.
  ReleaseHandle();
}

// Returns a channel counted from 1, or 0 without params. The constructor uses it for the name
// lookup, EnableMeter for the channel whose meter data the strip takes.
int CInputStripProc::GetMeterChannel(int c) {
  if (!m_params) return 0;
  std::wstring model;
  u32 row = 0;
  if (m_params->FindParam(kModelParam, 0, &row) == KV_OK) m_params->GetValue(row, nullptr, &model);
  // The channel's routing channel as the unit's routing table numbers it, the same key the
  // editor's AD strip of this channel names and meters: each unit type lays its card slots out
  // its own way (the desk has none).
  return static_cast<int>(AdRoutingChannel(RoutingLayoutOf(model), static_cast<unsigned>(c))) + 1;
}

// Does nothing unless meterFlag is set first, as Bind does before calling this and then
// SetMeterUserId.
void CInputStripProc::EnableMeter() {
  if (!meterFlag) return;
  m_meter.SetId(kCtlMeter);
  m_meter.SetAttribute(35, 63);
  EuPrimitive p = m_meter.GetPrimitive(0);
  p.Initialize(EU_TYPE_FLOAT, 101);
  p.LoadValueTableInterpolatedFloat(-120.0f, 0.0f, 2);
  AddControl(m_meter);
  m_meterChannel = GetMeterChannel(m_channel);
  static const int kTypes[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 1u << 27 puts a channel count of 1 in bits 27 to 31, where CEuConNode::PushMeters reads it.
  m_meter.SetFormat((1u << 27) | 1u | 2u | 8u, kTypes, 10);
}

// The id goes both into the control, to be reported back when a surface displays the meter, and
// into the strip, which stamps it on pushed values. The two must match for PushMeters to find the
// meter.
void CInputStripProc::SetMeterUserId(int id) {
  m_meter.SetUserData(id, 0);
  m_meterUserId = id;
}

bool CInputStripProc::SetChannelNumber(unsigned number) {
  m_number = number;
  SetAttribute(47, static_cast<int>(number));
  char text[16];
  snprintf(text, sizeof text, "%u", number);
  EuPrimitive p = m_numberDisplay.GetPrimitive(0);
  p.ChangeText(text, 0);
  p.SetCurrentIndex(0);
  return true;
}

int CInputStripProc::RoleOf(u32 row) const {
  // Without this check a missing row would match the first entry that is itself missing.
  if (row == kEuNoRow) return -1;
  for (int k = 0; k < ROW_COUNT; ++k)
    if (m_rows[k] == row) return k;
  return -1;
}

// Maps a value to a table entry in proportion, rounding down and clamping to the ends: 5 in a
// range of 0 to 10 with 101 entries gives 50. Tables under two entries, empty ranges and
// non-finite values give 0.
int CInputStripProc::TableIndex(float value, float min, float max, int n) {
  if (n < 2 || !(max > min) || !std::isfinite(value)) return 0;
  const float f = (value - min) / (max - min) * static_cast<float>(n - 1);
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<int>(f);
}

// Rebuilds a knob's value table from the row's current limits. The value is passed by pointer
// because an unavailable row changes it to the minimum, which the caller then displays.
void CInputStripProc::SetupRangeCell(int cell, u32 row, float* value) {
  EuControlKnobCell& c = m_cells[cell];
  SParamDesc d;
  if (m_params->GetParamDesc(row, &d) != KV_OK) return;
  c.Freeze();
  EuPrimitive p = c.GetPrimitive(0);
  if (Unavailable(m_params->CheckValue(row, *value, 0))) {
    p.Reset();
    *value = d.min;
  } else {
    p.Reset();
    p.Initialize(EU_TYPE_FLOAT, RangeEntries(d, 0.0f));
    p.LoadValueTableInterpolatedFloat(d.min, d.max, 1);
    p.SetPositionRingMode(2);
    p.Refresh();
  }
  c.Thaw();
}

void CInputStripProc::UpdateFromUnit(int event, u32 row, float value, const std::wstring* text) {
  if (!m_params) return;
  // The manager hands every change to all its strips, so a row that is not one of this strip's is
  // simply ignored.
  const int role = RoleOf(row);
  if (role < 0) return;
  // These events can change the range or the availability, so tables are rebuilt before the value
  // is shown, and an unavailable switch shows as off.
  if (event == PE_LIMITS || event == PE_REREAD) {
    if (role == ROW_GAIN) SetupRangeCell(CELL_GAIN, row, &value);
    if (role == ROW_DELAY) SetupRangeCell(CELL_DELAY, row, &value);
    if ((role == ROW_PHASE || role == ROW_HPF || role == ROW_PHANTOM) &&
        Unavailable(m_params->CheckValue(row, value, 0)))
      value = 0.0f;
  }
  switch (role) {
    case ROW_MUTE:
      m_fader.GetPrimitive(8).SetCurrentIndex(value != 0.0f ? 1 : 0);
      break;
    case ROW_PHANTOM:
      m_cells[CELL_PHANTOM].GetPrimitive(9).SetCurrentIndex(value != 0.0f ? 1 : 0);
      break;
    case ROW_HPF:
      m_cells[CELL_HPF].GetPrimitive(9).SetCurrentIndex(value != 0.0f ? 1 : 0);
      break;
    case ROW_PHASE:
      m_cells[CELL_PHASE].GetPrimitive(9).SetCurrentIndex(value != 0.0f ? 1 : 0);
      break;
    // An input value outside m_inputValues leaves the knob where it was.
    case ROW_INPUT: {
      const int v = static_cast<int>(value);
      for (size_t i = 0; i < m_inputValues.size(); ++i)
        if (m_inputValues[i] == v) {
          m_cells[CELL_INPUT].GetPrimitive(0).SetCurrentIndex(static_cast<int>(i));
          break;
        }
      SParamDesc d;
      // With rows keyed per channel, the input choice decides which gain parameter the strip
      // follows: value 2 takes kGainParam2, any other kGainParam.
      if (m_params->GetParamDesc(row, &d) == KV_OK && (d.flags & 0xF) == kMultiFormat) {
        u32 gain = kEuNoRow;
        if (m_params->FindParam(v == 2 ? kGainParam2 : kGainParam, d.key, &gain) == KV_OK) {
          m_rows[ROW_GAIN] = gain;
          float g = 0.0f;
          m_params->GetValue(gain, &g, nullptr);
          // The new row must be in m_rows first, or RoleOf would not know it. The reread gives the
          // knob the new row's range as well as its value, and goes no deeper, since the gain case
          // does not call back.
          UpdateFromUnit(PE_REREAD, gain, g, nullptr);
        }
      }
      break;
    }
    case ROW_DELAY:
      m_cells[CELL_DELAY].GetPrimitive(0).SetCurrentValueFloat(value);
      break;
    case ROW_GAIN: {
      // The knob follows the unit even while the fader is touched; only the fader position is held
      // back.
      m_cells[CELL_GAIN].GetPrimitive(0).SetCurrentValueFloat(value);
      if (m_fader.GetPrimitive(1).GetCurrentValueInt32() != 0) break;  // touched: the hand holds it
      SParamDesc d;
      if (m_params->GetParamDesc(row, &d) != KV_OK) break;
      EuPrimitive position = m_fader.GetPrimitive(0);
      position.SetCurrentIndex(TableIndex(value, d.min, d.max, position.GetValueTableSize()));
      break;
    }
    case ROW_NAME:
      if (text) {
        EuPrimitive p = m_nameDisplay.GetPrimitive(0);
        p.ChangeText(EuNarrow(*text).c_str(), 0);
        p.SetCurrentIndex(0);
      }
      break;
    default:
      break;
  }
}

// Applies nothing itself: the event is packed with the strip's channel and owner id and posted to
// the bridge. RouteMessage and ApplyControlChange later check those two to find the strip again.
int CInputStripProc::OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                                         EuHandle primitive, unsigned short valueIndex, void* last) {
  if (!m_bridge) return 0;
  m_bridge->PostSurfaceChange(MakeSurfaceChange(EU_KIND_INPUT_STRIP, m_channel, m_ownerId, event, arg2,
                                                controlId, memberId, primitiveIndex, primitive, valueIndex,
                                                last));
  return 0;
}

// Sends only a finite value that the unit's check accepts with 0; anything else is dropped and
// returns false. Callers make sure m_params is set.
bool CInputStripProc::Write(u32 row, float value) {
  if (row == kEuNoRow || !std::isfinite(value)) return false;
  if (m_params->CheckValue(row, value, 0) != 0) return false;
  m_params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
  return true;
}

// Reads the state from `row` but may write its opposite to another row, which lets a strip's own
// mute state drive the group mute.
void CInputStripProc::ToggleParam(u32 row, u32 target, bool toTarget) {
  if (!m_params || row == kEuNoRow) return;
  const u32 to = toTarget ? target : row;
  SParamDesc d;
  float current = 0.0f;
  if (m_params->GetParamDesc(to, &d) != KV_OK || m_params->GetValue(row, &current, nullptr) != KV_OK) return;
  // The limits are those of the row being written. With 0 and 1, a current 0 writes 1 and anything
  // else writes 0.
  Write(to, current == d.softMin ? d.softMax : d.softMin);
}

void CInputStripProc::ApplyControlChange(std::unique_ptr<SSurfaceChange> change) {
  // A record made for another manager or channel is dropped, since it does not describe this
  // strip's controls.
  if (!change || !m_manager || change->owner != m_ownerId || change->index != m_channel) return;
  const SSurfaceChange c = *change;
  change.reset();
  if (c.event != EU_EVENT_VALUE_CHANGED || !m_params) return;

  float groupValue = 0.0f;
  float inputValue = 0.0f;
  // Group values count from 1, with 0 meaning no group, so group 3 is looked up under key 2 in
  // groupRow.
  const bool inGroup = m_rows[ROW_GROUP] != kEuNoRow &&
                       m_params->GetValue(m_rows[ROW_GROUP], &groupValue, nullptr) == KV_OK &&
                       groupValue > 0.0f;
  if (m_rows[ROW_INPUT] != kEuNoRow) m_params->GetValue(m_rows[ROW_INPUT], &inputValue, nullptr);
  const int input = static_cast<int>(inputValue);
  // Fader and mute act on the group only while the input is 1 or 2; otherwise groupRow returns
  // kEuNoRow and the strip's own rows are written.
  const bool groupInput = inGroup && (input == 1 || input == 2);
  auto groupRow = [&](u32 id) {
    u32 row = kEuNoRow;
    if (!groupInput || m_params->FindParam(id, static_cast<u32>(groupValue) - 1, &row) != KV_OK)
      return kEuNoRow;
    return row;
  };

  if (c.controlId == kCtlFader) {
    EuPrimitive p = m_fader.GetPrimitive(c.primitiveIndex);
    if (c.primitiveIndex == 0) {
      SParamDesc d;
      if (m_rows[ROW_GAIN] == kEuNoRow || m_params->GetParamDesc(m_rows[ROW_GAIN], &d) != KV_OK) return;
      // The reverse of TableIndex: entry 50 of 101 in a range of 0 to 60 gives 30. With fewer than
      // two entries the minimum is used, which also avoids dividing by zero.
      const int n = p.GetValueTableSize();
      float g = d.min;
      if (n >= 2 && d.max > d.min)
        g = (d.max - d.min) * static_cast<float>(c.valueIndex) / static_cast<float>(n - 1) + d.min;
      const u32 group = groupRow(kGroupGainParam);
      if (group != kEuNoRow) {
        float gain = 0.0f;
        m_params->GetValue(m_rows[ROW_GAIN], &gain, nullptr);
        // The group takes the difference between the fader and the strip's own gain: a fader at 40
        // over a gain of 30 writes 10.
        Write(group, g - gain);
      } else {
        Write(m_rows[ROW_GAIN], g);
      }
    } else if (c.primitiveIndex == 7) {
      // Only the table entry holding 1 toggles, so the switch's other state does not undo the
      // change.
      if (p.GetValueAtInt32(c.valueIndex) != 1) return;
      const u32 group = groupRow(kGroupMuteParam);
      if (group != kEuNoRow)
        ToggleParam(m_rows[ROW_MUTE], group, true);
      else
        ToggleParam(m_rows[ROW_MUTE], m_rows[ROW_MUTE], false);
    } else if (c.primitiveIndex == 1) {
      SParamDesc d;
      // With the system switch on, a touch event resets the gain to its default, but only if the
      // touch primitive reads 0 by now, the state in which UpdateFromUnit lets the fader move.
      if (m_bridge && m_bridge->IsSystemSwitchOn() && p.GetCurrentValueInt32() == 0 &&
          m_rows[ROW_GAIN] != kEuNoRow && m_params->GetParamDesc(m_rows[ROW_GAIN], &d) == KV_OK)
        Write(m_rows[ROW_GAIN], d.defaultValue);
    }
    return;
  }
  if (c.controlId != kCtlKnobs) return;
  int cell = -1;
  for (int k = 0; k < CELL_COUNT; ++k)
    if (m_memberIds[k] == c.memberId) cell = k;
  if (cell < 0) return;
  EuPrimitive p = m_cells[cell].GetPrimitive(c.primitiveIndex);
  switch (cell) {
    case CELL_PHANTOM:
    case CELL_PHASE:
    case CELL_HPF:
      if (c.primitiveIndex == 8 && p.GetValueAtInt32(c.valueIndex) == 1) {
        const u32 row = m_rows[kCells[cell].row];
        ToggleParam(row, row, false);
      }
      break;
    case CELL_INPUT:
      // The entry number is a place in m_inputValues, so it is checked against the list and
      // translated back to the unit's value.
      if (c.primitiveIndex == 0 && c.valueIndex < m_inputValues.size())
        Write(m_rows[ROW_INPUT], static_cast<float>(m_inputValues[c.valueIndex]));
      break;
    case CELL_DELAY:
      if (c.primitiveIndex == 0) Write(m_rows[ROW_DELAY], p.GetValueAtFloat(c.valueIndex));
      break;
    case CELL_GAIN:
      // Unlike the fader, this knob writes the strip's own gain even when the strip is in a group.
      if (c.primitiveIndex == 0) Write(m_rows[ROW_GAIN], p.GetValueAtFloat(c.valueIndex));
      break;
    default:
      break;
  }
}

// ---- manager -------------------------------------------------------------------------------------

CUnitEuMan::CUnitEuMan(HWND window, CEuConMain* bridge, u64 id)
    : m_bridge(bridge), m_window(window), m_id(id) {}

// The order matters: callbacks are unregistered first so that no unit change or meter data arrives
// for strips being destroyed, and each strip leaves the node before it is deleted. A node that was
// already frozen is left frozen for whoever froze it.
CUnitEuMan::~CUnitEuMan() {
  if (m_params) {
    if (m_ppm && m_ppmHandle) m_ppm->UnregisterPpmCallback(m_ppmHandle);
    if (m_parHandle) m_params->UnregisterParCallback(m_parHandle);
    m_ppmHandle = 0;
    m_parHandle = 0;
    m_params = nullptr;
  }
  if (m_node && m_strips) {
    const bool frozen = m_node->IsFrozen();
    if (!frozen) m_node->Freeze();
    for (int i = 0; i < kSlots; ++i) {
      if (!m_strips[i]) continue;
      m_node->UnregisterProcessor(*m_strips[i]);
      m_strips[i].reset();
    }
    m_strips.reset();
    if (!frozen) {
      m_node->Refresh();
      m_node->Thaw();
    }
  }
}

bool CUnitEuMan::Bind(IKvParams* params, IKvMessages* sink, CEuConNode* node) {
  if (!params || !sink || !node) return false;
  // A manager stays with the params of its first Bind. Binding again with the same ones only adds
  // and removes strips whose presence changed.
  if (m_params && m_params != params) return false;
  m_node = node;
  m_sink = sink;
  m_params = params;
  if (!m_strips) m_strips = std::make_unique<std::unique_ptr<CInputStripProc>[]>(kSlots);
  const bool wasFrozen = node->IsFrozen();
  bool froze = false;
  // The node is frozen at the first real change, so a Bind that changes nothing causes no refresh.
  auto freezeOnce = [&] {
    if (!wasFrozen && !froze) {
      node->Freeze();
      froze = true;
    }
  };
  IPpmCntl* ppm = params->GetPpmCntl();
  unsigned count = 0;
  for (int i = 0; i < kSlots; ++i) {
    u32 row = 0;
    float value = 0.0f;
    // A slot whose parameter is missing or unreadable counts as absent, and a strip it had is
    // removed below.
    const bool present = params->FindParam(kPresentParam, static_cast<u32>(i), &row) == KV_OK &&
                         params->GetValue(row, &value, nullptr) == KV_OK && static_cast<int>(value) != 0;
    std::unique_ptr<CInputStripProc>& strip = m_strips[i];
    if (present) {
      if (!strip) {
        freezeOnce();
        strip = std::make_unique<CInputStripProc>(params, i, m_window, this);
        // A strip that appears while the manager is frozen must start frozen like its neighbours,
        // as FreezeStrips ignores a repeated request.
        if (m_frozen) strip->Freeze();
        node->RegisterProcessor(*strip);
        // Without a meter source meterFlag stays unset, and FreezeStrips and OnPpmData then pass
        // the strip by.
        if (ppm) {
          strip->meterFlag = true;
          strip->EnableMeter();
          strip->SetMeterUserId(node->NextMeterId());
          ppm->SubscribeMeter(false, static_cast<u32>(strip->MeterChannel()));
        }
      }
      ++count;
    } else if (strip) {
      freezeOnce();
      node->UnregisterProcessor(*strip);
      strip.reset();
    }
  }
  m_stripCount = count;
  if (froze) {
    node->Refresh();
    node->Thaw();
  }
  // Registered once and kept across later Binds, after the strips exist; a zero handle means not
  // registered.
  if (!m_parHandle) m_parHandle = params->RegisterParCallback(this);
  if (ppm && !m_ppmHandle) {
    m_ppm = ppm;
    m_ppmHandle = ppm->RegisterPpmCallback(this);
  }
  return true;
}

void CUnitEuMan::FreezeStrips(bool freeze) {
  // Before the first Bind the request is dropped, not remembered.
  if (!m_strips || freeze == m_frozen) return;
  m_frozen = freeze;
  std::vector<SEuMeterData> blocks;
  static const float kFloor = -120.0f;
  static const u8 kNoClip = 0;
  for (int i = 0; i < kSlots; ++i) {
    CInputStripProc* strip = m_strips[i].get();
    if (!strip) continue;
    if (freeze) {
      strip->Freeze();
      // The meters are reset to -120 dB without clip. All blocks share the same static values,
      // since each covers one channel.
      if (strip->meterFlag && blocks.size() < m_stripCount)
        blocks.push_back({static_cast<u32>(strip->MeterUserId()), 1, &kFloor, &kFloor, &kNoClip});
    } else {
      strip->Thaw();
    }
  }
  if (!blocks.empty() && m_node) m_node->PushMeters(blocks.data(), static_cast<unsigned>(blocks.size()));
}

// Numbers run over the strips present, not the slots: slots 0, 2 and 5 numbered from 9 become 9,
// 10 and 11.
void CUnitEuMan::Renumber(unsigned first) {
  if (!m_node || !m_strips) return;
  const bool frozen = m_node->IsFrozen();
  unsigned n = first;
  for (int i = 0; i < kSlots; ++i) {
    CInputStripProc* strip = m_strips[i].get();
    if (!strip) continue;
    // With the node already frozen, the strips need no freeze of their own around the change.
    if (frozen) {
      strip->SetChannelNumber(n);
    } else {
      strip->Freeze();
      strip->SetChannelNumber(n);
      strip->Thaw();
    }
    ++n;
  }
}

void CUnitEuMan::RouteMessage(std::unique_ptr<SSurfaceChange> change) {
  if (!change || change->owner != m_id || change->kind != EU_KIND_INPUT_STRIP) return;
  if (CInputStripProc* strip = Strip(change->index)) strip->ApplyControlChange(std::move(change));
}

tKvResult CUnitEuMan::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  if (!m_strips) return 0;
  // More than one strip can hold the same row, as with the parameters shared by channel pairs, so
  // the loop does not stop at the first match.
  for (int i = 0; i < kSlots; ++i)
    if (m_strips[i]) m_strips[i]->UpdateFromUnit(event, index, value, text);
  return 0;
}

tKvResult CUnitEuMan::OnPpmData(u32 count, SPpmValue* values) {
  if (!m_strips) return E_ACCESSDENIED;
  if (!values) return 0;
  std::vector<SEuMeterData> blocks;
  // Sized up front because the blocks keep pointers into these arrays, and growing them would
  // leave those dangling. Each value yields at most one block, so `count` entries are enough.
  std::vector<float> levels(count), peaks(count);
  std::vector<u8> clips(count);
  // The search resumes after the last match, so values in slot order are found quickly; after a
  // match in slot 4 it starts at 5. It wraps around, so values in another order are still found.
  int cursor = 0;
  for (u32 r = 0; r < count; ++r) {
    SPpmValue& v = values[r];
    if (v.bank != 0) continue;
    for (int tried = 0; tried < kSlots; ++tried) {
      const int slot = (cursor + tried) % kSlots;
      CInputStripProc* strip = m_strips[slot].get();
      if (!strip || !strip->meterFlag || v.channel != strip->MeterChannel()) continue;
      const size_t k = blocks.size();
      levels[k] = v.level;
      peaks[k] = v.peak;
      // Clipped when the peak reaches 0 dB, or when the level is above both the peak and -0.4:
      // level -0.2 over peak -3 clips, level -0.6 over peak -0.5 does not.
      clips[k] = (v.peak >= 0.0f) || (v.level > v.peak && v.level > -0.4f) ? 1 : 0;
      blocks.push_back({static_cast<u32>(strip->MeterUserId()), 1, &levels[k], &peaks[k], &clips[k]});
      v.consumed = 1;
      cursor = (slot + 1) % kSlots;
      break;
    }
  }
  // One batch for the whole delivery. PushMeters copies the values before it returns, so the local
  // arrays may go afterwards.
  if (!blocks.empty() && m_node) m_node->PushMeters(blocks.data(), static_cast<unsigned>(blocks.size()));
  return 0;
}
