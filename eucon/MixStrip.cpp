// The mix strips of the monitor mix.

#include "eucon/MixStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "IKvGroups.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "eucon/EuConMain.h"
#include "eucon/StripText.h"
#include "platform/eucon/EuConManager.h"
#include "platform/loop/KvLoop.h"

namespace {

constexpr u32 kElementActive = 0x3021000;  // key: group id << 16 | element index
constexpr double kLevelInterval = 0.05;    // seconds between level writes inside the soft range

// The meter's channel type of a channel code.
int MeterType(int code) {
  switch (code) {
    case 0x100:
      return 2;
    case 0x200:
      return 3;
    case 0x300:
      return 4;
    case 0x600:
      return 6;
    case 0x700:
      return 5;
    case 0x800:
      return 7;
    case 0x801:
      return 11;
    case 0x900:
      return 8;
    case 0x901:
      return 12;
    case 0xA00:
      return 9;
    case 0xB00:
      return 10;
    case 0xC00:
      return 16;
    case 0xC01:
      return 19;
    case 0xD00:
      return 18;
    case 0xD01:
      return 21;
    // A code outside the table becomes type 1, while a channel position past the end of the layout
    // gets 0 in SetMeterFormat, so the two cases stay distinct.
    default:
      return 1;
  }
}

// Finds the row that holds the active flag of one element. A group whose rows are ready carries
// the row in the element itself, which saves the lookup. An index past the count, a group without
// elements or a failed lookup gives kNoRow, which ReadOrZero turns into 0.
u32 ActiveRow(IKvParams& params, const SGroup& group, unsigned element) {
  if (element >= group.count || !group.elements) return CMixStripProc::kNoRow;
  if (group.elements[element].rowsReady) return group.elements[element].rowActive;
  u32 row = CMixStripProc::kNoRow;
  // The shift binds tighter than the OR, so the index lands in the low 16 bits: group 5, element 2
  // gives the key 0x50002. The cast keeps the shift unsigned.
  if (params.FindParam(kElementActive, static_cast<u32>(group.id) << 16 | element, &row) != KV_OK)
    return CMixStripProc::kNoRow;
  return row;
}

// A missing row, a failed read and a NaN or infinite value all read as 0, so callers can compare
// or show the result without checks of their own. A result of 0 therefore does not tell an off row
// from an absent one.
float ReadOrZero(IKvParams& params, u32 row) {
  float v = 0.0f;
  if (row == CMixStripProc::kNoRow || params.GetValue(row, &v, nullptr) != KV_OK || !std::isfinite(v))
    return 0.0f;
  return v;
}

}  // namespace

// Builds the controls once and adds them under the ids that records later carry; names and values
// come with Bind. Without groups it returns before any setup, and Bind and ApplyControlChange
// refuse such a strip too.
CMixStripProc::CMixStripProc(IKvGroups* groups, IKvParams* params, unsigned slot, IKvMessages* sink,
                             HWND window, CEuConMain* bridge)
    : m_window(window), m_sink(sink), m_bridge(bridge), m_slot(slot), m_groups(groups), m_params(params) {
  if (!groups) return;
  SetAttribute(17, 0);
  SetAttribute(27, 2);
  // The id is built from the slot, so a strip that is deleted and made again in the same slot gets
  // the same one. Eleven characters of prefix, at most eleven for the number and the terminator
  // make 23 bytes, which fit.
  char persistence[32];
  snprintf(persistence, sizeof persistence, "Korvan Mix %d", static_cast<int>(slot));
  SetPersistenceID(persistence);
  SetAttribute(79, 9);
  SetAttribute(44, "Monitor");
  SetAttribute(58, 1);
  SetAttribute(47, 0);

  // If the gain or pan table is not found, its primitive is left without an alternate table
  // instead of being given a null handle.
  m_switchTable = EuTableManager::GetTableByName("KvSwitch");
  EuHandle gainTable = EuTableManager::GetTableByName("KvMixGainTable");
  EuHandle panTable = EuTableManager::GetTableByName("KvPanTable");

  const int displayAttr[2] = {1, 4};
  EuControlTextDisplay* displays[2] = {&m_name, &m_secondText};
  // The loop index doubles as the control id, so the order of the array must follow CTL_NAME = 0
  // and CTL_SECOND_TEXT = 1.
  for (int i = 0; i < 2; ++i) {
    displays[i]->SetId(i);
    displays[i]->SetAttribute(35, displayAttr[i]);
    displays[i]->GetPrimitive(0).Initialize(EU_TYPE_TEXT, 1);
    AddControl(*displays[i]);
  }

  m_fader.SetId(CTL_FADER);
  m_fader.SetAttribute(35, 6);
  if (gainTable) m_fader.GetPrimitive(0).SetAlternateTable(gainTable);
  // Primitive 1 is the touch state and primitive 7 the mute switch. UpdateFromProfile and
  // ApplyControlChange use the same indexes, so they must change together.
  EuSetupSwitchPrimitive(m_fader.GetPrimitive(1), m_switchTable, 3);
  EuSetupSwitchPrimitive(m_fader.GetPrimitive(7), m_switchTable, 2);
  AddControl(m_fader);

  m_solo.SetId(CTL_SOLO);
  m_solo.SetAttribute(35, 9);
  EuSetupSwitchPrimitive(m_solo.GetPrimitive(0), m_switchTable, 2);
  AddControl(m_solo);

  m_meter.SetId(CTL_METER);
  m_meter.SetAttribute(35, 63);
  EuPrimitive level = m_meter.GetPrimitive(0);
  level.Initialize(EU_TYPE_FLOAT, 101);
  level.LoadValueTableInterpolatedFloat(-120.0f, 0.0f, 2);
  AddControl(m_meter);

  m_knobs.SetId(CTL_KNOBS);
  m_knobs.SetAttribute(35, 27);
  m_knobs.SetPersistenceID("Pan Knobset");
  AddControl(m_knobs);

  m_graph.SetId(CTL_GRAPH);
  m_graph.SetAttribute(35, 59);
  EuPrimitive point = m_graph.GetPrimitive(0);
  point.SetPointColor(0xFFFF);
  point.SetPointStyle(1);
  AddControl(m_graph);

  // The pan cell joins the knob set only while the pan row applies.
  EuPrimitive pan = m_panCell.GetPrimitive(0);
  pan.Initialize(EU_TYPE_FLOAT, 201);
  if (panTable) pan.SetAlternateTable(panTable);
  pan.SetPositionRingMode(5);
  // Primitive 1 is the touch state of the pan knob, read in ApplyControlChange like primitive 1 of
  // the fader.
  EuSetupSwitchPrimitive(m_panCell.GetPrimitive(1), m_switchTable, 3);
  EuPrimitive label = m_panCell.GetPrimitive(3);
  label.Initialize(EU_TYPE_TEXT, 1);
  label.LoadValueAtStrings48Long(0, "Pan", "Pan", "Pan");
  EuSetupSwitchPrimitive(m_panCell.GetPrimitive(8), m_switchTable, 3);
  EuSetupSwitchPrimitive(m_panCell.GetPrimitive(13), m_switchTable, 3);
}

CMixStripProc::~CMixStripProc() {
  // No primitive hook runs after this, and none reaches the members while they go.
  ReleaseHandle();
}

// An id outside the enum falls to the default and gives the graph, as CTL_GRAPH itself does, so a
// wrong id does not fail here.
EuControl& CMixStripProc::Control(int id) {
  switch (id) {
    case CTL_NAME:
      return m_name;
    case CTL_SECOND_TEXT:
      return m_secondText;
    case CTL_FADER:
      return m_fader;
    case CTL_SOLO:
      return m_solo;
    case CTL_METER:
      return m_meter;
    case CTL_KNOBS:
      return m_knobs;
    default:
      return m_graph;
  }
}

bool CMixStripProc::SetChannelNumber(unsigned number) {
  m_number = number;
  SetAttribute(47, static_cast<int>(number));
  return true;
}

void CMixStripProc::SetMeterUserId(int id) {
  m_meter.SetUserData(id, 0);
  m_meterUserId = id;
}

// Translates the channel layout of a format into meter types. The count must not exceed
// kMaxMeterChannels, the size of the array, which Bind ensures. If no format has the id, or its
// layout is shorter than the count, the types left over stay 0.
void CMixStripProc::SetMeterFormat(unsigned channels, int formatId) {
  int types[kMaxMeterChannels] = {};
  int count = 0;
  const SGroupFormat* formats = m_groups->GetFormatList(&count);
  for (int i = 0; formats && i < count; ++i) {
    if (formats[i].id != formatId) continue;
    const SGroupFormat& f = formats[i];
    for (unsigned k = 0; k < channels; ++k)
      types[k] = f.layout && k < static_cast<unsigned>(std::max(f.channelCount, 0))
                     ? MeterType(f.layout[k].code)
                     : 0;
    break;
  }
  // The channel count goes into the top five bits of the format word: 2 channels give 0x10000000 +
  // 11. The largest count, 10, fits, as five bits reach 31.
  m_meter.SetFormat((channels << 27) + 11u, types, static_cast<int>(kMaxMeterChannels));
}

// Stores the address before anything is resolved, so that Rebind can repeat the call even after a
// failed attempt. It then picks the meter source, subscribes its channels and shows the four
// values and the name. It returns false, with the display left as it was, when a group is gone,
// the element is out of range or it does not refer to a group.
bool CMixStripProc::Bind(int group, unsigned element, u32 rowA, u32 rowB, u32 rowC, u32 rowD) {
  if (!m_groups || !m_params) return false;
  m_group = group;
  m_element = element;
  m_rows[0] = rowA;
  m_rows[1] = rowB;
  m_rows[2] = rowC;
  m_rows[3] = rowD;
  const SGroup* g = m_groups->GetGroup(group, nullptr);
  if (!g || element >= g->count || !g->elements || g->elements[element].kind != EK_GROUP) return false;
  const SGroup* ref = m_groups->GetGroup(static_cast<int>(g->elements[element].ref), nullptr);
  if (!ref) return false;
  // A monitor strip carries the name of the output group itself, a source strip the name of the
  // group its element refers to.
  const std::string name = EuNarrow(g->type == GT_OUTPUTS ? g->name : ref->name);

  // The meter's source: a monitor used as a source is metered at its active speaker set.
  const SGroup* source = ref;
  if (ref->type == GT_OUTPUTS && ref->count > 0 && ref->elements) {
    // The first active element that leads to a group wins. With element 0 off and elements 1 and 2
    // on, the set of element 1 is metered; with none on, the referenced group itself stays the
    // source.
    for (unsigned i = 0; i < ref->count; ++i) {
      if (!(ReadOrZero(*m_params, ActiveRow(*m_params, *ref, i)) > 0.5f)) continue;
      const SGroup* set = ref->elements[i].kind == EK_GROUP
                              ? m_groups->GetGroup(static_cast<int>(ref->elements[i].ref), nullptr)
                              : nullptr;
      if (set) {
        source = set;
        break;
      }
    }
  }
  // A source wider than the meter is shown by its first ten channels.
  const unsigned n = std::min(source->count, kMaxMeterChannels);
  SetMeterFormat(n, source->inFormat);
  m_monitorStrip = g->type == GT_OUTPUTS;
  m_bankStrip = source->type == GT_OUTPUT_SET;
  // Sizing with zeros first drops the channels of an earlier Bind, and a source without elements
  // ends up with zeros instead of leftovers.
  m_channels.assign(n, 0);
  for (unsigned k = 0; k < n && source->elements; ++k) m_channels[k] = source->elements[k].ref;
  // Without a profile unit or its meter control the strip still binds; it just subscribes nothing.
  IKvParams* unit = m_groups->GetProfileUnit(nullptr);
  if (IPpmCntl* ppm = unit ? unit->GetPpmCntl() : nullptr)
    for (u32 channel : m_channels) ppm->SubscribeMeter(m_bankStrip, channel);

  // The part number is also the index into m_rows, from PART_LEVEL = 0 to PART_PAN = 3, so the
  // enum and the row order must match. m_monitorStrip has to be set by now, since PART_ON depends
  // on it. PE_REREAD makes the pan part decide whether its cell belongs in the knob set.
  for (int part = PART_LEVEL; part <= PART_PAN; ++part)
    UpdateFromProfile(PE_REREAD, part, ReadOrZero(*m_params, m_rows[part]), nullptr);
  UpdateFromProfile(PE_REREAD, PART_NAME, 0.0f, name.c_str());
  SetAttribute(45, m_monitorStrip ? 255 : 0xFFFF, 2);
  return true;
}

// True when CheckValue returns 0 for this value at this moment. The pan display asks with 0 to
// learn whether pan applies at all; surface moves ask with the value they are about to write.
bool CMixStripProc::Applicable(u32 row, float value) {
  return m_params && row != kNoRow && m_params->CheckValue(row, value, 0) == 0;
}

void CMixStripProc::UpdateFromProfile(int event, int part, float v, const char* text) {
  switch (part) {
    case PART_LEVEL:
      // While a hand holds the fader the surface keeps its position.
      if (m_fader.GetPrimitive(1).GetCurrentValueInt32() == 0)
        m_fader.GetPrimitive(0).SetCurrentValueFloat(v);
      break;
    case PART_ON: {
      // A source shows as muted while it is off.
      const int lit = (m_monitorStrip ? v > 0.5f : v < 0.5f) ? 1 : 0;
      // With v = 1 a monitor strip is lit and a source strip dark; with v = 0 it is the other way
      // round. Exactly 0.5 lights neither.
      m_fader.GetPrimitive(8).SetCurrentIndex(lit, 0);
      m_fader.GetPrimitive(7).SetCurrentIndex(lit, 0);
      break;
    }
    case PART_SOLO: {
      const int lit = v > 0.5f ? 1 : 0;
      m_solo.GetPrimitive(1).SetCurrentIndex(lit, 0);
      EuPrimitive p = m_solo.GetPrimitive(0);
      p.SetCurrentIndex(lit, 0);
      p.SetCurrentValueInt32(lit);
      break;
    }
    case PART_PAN: {
      const bool applicable = Applicable(m_rows[3], 0.0f);
      // Membership of the pan cell is looked at when limits change or the row is reread. A plain
      // value change skips this and the freeze that goes with it.
      if (event == PE_LIMITS || event == PE_REREAD) {
        m_knobs.Freeze();
        // A stored id counts only while the knob set still has a control under it; otherwise the
        // cell is added again.
        const bool contained =
            m_panMemberId >= 0 && m_knobs.GetContainedControlByMemberID(m_panMemberId) != nullptr;
        if (!applicable && contained) {
          m_knobs.Remove(m_panMemberId);
          m_panMemberId = -1;
        } else if (applicable && !contained) {
          int id = -1;
          // ApplyControlChange recognises pan moves by this id, so it is taken over only after
          // PushBack has succeeded.
          if (m_knobs.PushBack(m_panCell, &id) == 0) m_panMemberId = id;
        }
        m_knobs.Thaw();
      }
      if (!applicable) break;
      m_panCell.GetPrimitive(0).SetCurrentValueFloat(v);
      SParamDesc d;
      if (m_params->GetParamDesc(m_rows[3], &d) == KV_OK && d.softMax > d.softMin) {
        // Maps the pan onto 0..1 across the soft range: with limits -100 and 100, v = 50 gives
        // 0.75. The test above keeps the divisor above zero. A NaN passes through clamp, so it is
        // dropped before drawing.
        const float p = std::clamp((v - d.softMin) / (d.softMax - d.softMin), 0.0f, 1.0f);
        if (std::isfinite(p)) m_graph.GetPrimitive(0).DrawPoint(p, 0.0f);
      }
      break;
    }
    case PART_NAME:
    case PART_SECOND_TEXT:
      if (text) {
        EuPrimitive p = (part == PART_NAME ? m_name : m_secondText).GetPrimitive(0);
        p.ChangeText(text, 0);
        p.SetCurrentIndex(0);
      }
      break;
    default:
      break;
  }
}

// Packs the event into a record addressed by kind and slot and posts it; the profile is written
// later, in ApplyControlChange. It reads just m_bridge and m_slot, which are const, so it does not
// depend on members that Bind changes.
int CMixStripProc::OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                                       EuHandle primitive, unsigned short valueIndex, void* last) {
  if (!m_bridge) return 0;
  m_bridge->PostSurfaceChange(MakeSurfaceChange(EU_KIND_MIX, static_cast<int>(m_slot), 0, event, arg2,
                                                controlId, memberId, primitiveIndex, primitive, valueIndex,
                                                last));
  return 0;
}

// The strip's profile writes all end here. A missing row or a non-finite value is dropped
// silently. m_params must not be null, which ApplyControlChange checks before it gets this far.
void CMixStripProc::Write(u32 row, float value) {
  if (row == kNoRow || !std::isfinite(value)) return;
  m_params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
}

// A monitor strip passes each move straight on. A source strip needs the limits of its row and
// goes through the time filter below; if the limits can't be read, the move is dropped.
void CMixStripProc::WriteLevel(float v) {
  if (m_monitorStrip) {
    Write(m_rows[0], v);
    return;
  }
  SParamDesc d;
  if (m_rows[0] == kNoRow || m_params->GetParamDesc(m_rows[0], &d) != KV_OK) return;
  const double now = static_cast<double>(GetTickCount64()) / 1000.0;
  const double dt = now - m_lastLevelWrite;
  const bool inside = v > d.softMin && v < d.softMax;
  // Moves inside the range come at most every 50 ms; the range ends and a clock gone back pass.
  if (m_lastLevelWrite >= 0.0 && dt >= 0.0 && dt <= kLevelInterval && inside) return;
  // With a soft range of -60 to 10, a move to -20 at 0 ms is written, -18 at 30 ms is skipped, and
  // 10 at 40 ms is written because a range end does not count as inside. A value beyond the range
  // is not written but still restarts the interval.
  if (v >= d.softMin && v <= d.softMax) Write(m_rows[0], v);
  m_lastLevelWrite = now;
}

void CMixStripProc::ApplyControlChange(std::unique_ptr<SSurfaceChange> change) {
  if (!change) return;
  const SSurfaceChange c = *change;
  change.reset();
  if (!m_groups || !m_params || c.index != static_cast<int>(m_slot)) return;
  const SGroup* g = m_groups->GetGroup(m_group, nullptr);
  // The group may have gone or shrunk since the record was posted, so the stored element is
  // checked again before its rows are used.
  if (!g || m_element >= g->count || c.event != EU_EVENT_VALUE_CHANGED) return;
  const bool haveSystem = m_bridge && m_bridge->GetSystemProcessor();

  if (c.controlId == CTL_FADER) {
    if (c.primitiveIndex == 0) {
      WriteLevel(m_fader.GetPrimitive(0).GetValueAtFloat(c.valueIndex));
    } else if (c.primitiveIndex == 1) {
      // Acts when the touch state is back at 0. Writing the fader's current position then brings
      // through a last move that the interval in WriteLevel skipped. With the system switch on,
      // letting go writes 0 instead.
      if (!haveSystem || m_fader.GetPrimitive(1).GetCurrentValueInt32() != 0) return;
      Write(m_rows[0], m_bridge->IsSystemSwitchOn() ? 0.0f : m_fader.GetPrimitive(0).GetCurrentValueFloat());
    } else if (c.primitiveIndex == 7) {
      const int v = m_fader.GetPrimitive(7).GetValueAtInt32(c.valueIndex);
      // A monitor's mute is Mute Speakers; a source's mute switches it off.
      Write(m_rows[1], m_monitorStrip ? (v != 0 ? 1.0f : 0.0f) : (v == 0 ? 1.0f : 0.0f));
    }
  } else if (c.controlId == CTL_SOLO) {
    EuPrimitive p = m_solo.GetPrimitive(c.primitiveIndex);
    const float x = p.GetValueAtInt32(c.valueIndex) != 0 ? 1.0f : 0.0f;
    // If solo does not apply now, the switch is put back to 0 so the surface does not show a solo
    // that the profile did not take.
    if (!Applicable(m_rows[2], x)) {
      m_solo.GetPrimitive(0).SetCurrentValueInt32(0);
      return;
    }
    Write(m_rows[2], x);
  } else if (c.controlId == CTL_KNOBS && m_panMemberId >= 0 && c.memberId == m_panMemberId) {
    EuPrimitive position = m_panCell.GetPrimitive(0);
    if (c.primitiveIndex == 0) {
      const float v = position.GetValueAtFloat(c.valueIndex);
      if (Applicable(m_rows[3], v)) Write(m_rows[3], v);
    } else if (c.primitiveIndex == 1) {
      // Letting go settles the pan as it does the fader: at its present position, or at 0 while
      // the system switch is on.
      if (!haveSystem || m_panCell.GetPrimitive(1).GetCurrentValueInt32() != 0) return;
      const float x = m_bridge->IsSystemSwitchOn() ? 0.0f : position.GetCurrentValueFloat();
      if (Applicable(m_rows[3], x)) Write(m_rows[3], x);
    }
  }
}
