// The "System" processor and the monitor processor.

#include "eucon/MonitorProcessor.h"

#include <cmath>
#include <cstdio>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "eucon/EuConMain.h"
#include "eucon/EuConNode.h"
#include "eucon/StripText.h"

namespace {

// Monitor parameters of the profile.
constexpr u32 kSpeakerLevel = 0x3020010;
constexpr u32 kDimSpeakers = 0x3020018;
constexpr u32 kMuteSpeakers = 0x3020020;
// Looked up with key 0, like the two talkback parameters below. The speaker parameters and the
// mode take the monitor's number as key.
constexpr u32 kDimLevel = 0x3020028;
constexpr u32 kEuConMode = 0x3020043;
constexpr u32 kTalkbackLevel = 0x3020050;
constexpr u32 kTalkbackActive = 0x3020058;
constexpr u32 kElementOn = 0x3021000;  // key: group id << 16 | element index

// Control ids, which also index m_controls, m_table and m_members. Names ending in 0 start a run:
// 6 to 8 are set switches, 10 to 13 source knobs, 14 to 17 source selectors, 18 to 21 mutes and 22
// to 25 dims. The lists {5, 9, 14, 15, 16, 17, 28} further down are the selectors written out, so
// they must follow any renumbering.
enum : int {
  kMainKnob = 0,
  kMainMute = 1,
  kMainDim = 2,
  kDimKnob = 3,
  kUnused = 4,
  kControlSelector = 5,
  kSetSwitch0 = 6,
  kSpeakerSelector = 9,
  kSourceKnob0 = 10,
  kSourceSelector0 = 14,
  kSourceMute0 = 18,
  kSourceDim0 = 22,
  kTalkbackSwitch = 26,
  kTalkbackKnob = 27,
  kFoldSelector = 28,
};

// Knobs carry float values and the other table entries integers; UpdateFromProfile picks the
// setter by this test.
bool IsKnob(int id) {
  return id == kMainKnob || id == kDimKnob || (id >= kSourceKnob0 && id < kSourceKnob0 + 4) ||
         id == kTalkbackKnob;
}
// The casts to EuControlSwitchArray rely on this test, because the constructor chooses the class
// of each control with it.
bool IsSelector(int id) {
  return id == kControlSelector || id == kSpeakerSelector ||
         (id >= kSourceSelector0 && id < kSourceSelector0 + 4) || id == kFoldSelector;
}
// The CheckValue results 3 and 10 to 12 keep an element out of its selector. Other refusals do
// not.
bool Unavailable(tKvResult check) {
  return check == 3 || (check >= 10 && check <= 12);
}
// Mute and dim attributes alternate by slot: slot 0 gives 28 and 29, slot 3 gives 34 and 35.
int SourceAttr(int slot, bool mute) {
  return (mute ? 28 : 29) + 2 * slot;
}

}  // namespace

// ---- System ----------------------------------------------------------------------------------------

ExProcessorSystem::ExProcessorSystem() {
  SetAttribute(17, 7);
  SetAttribute(5, "System");
  SetPersistenceID("System");
  m_switch.SetId(0);
  m_switch.SetAttribute(35, 24);
  EuPrimitive p = m_switch.GetPrimitive(0);
  p.Initialize(EU_TYPE_INT, 2);
  p.LoadValueTableInterpolatedInt32(0, 1);
  p.SetSwitchMode(3);
  AddControl(m_switch);
}

ExProcessorSystem::~ExProcessorSystem() {
  RemoveControl(m_switch);
  ReleaseHandle();
}

// Reads the state from the primitive itself, so there is no second copy to keep in step.
bool ExProcessorSystem::IsSystemSwitchOn() {
  return m_switch.GetPrimitive(0).GetCurrentValueInt32() != 0;
}

// ---- monitor -------------------------------------------------------------------------------------

ExProcessorMonitor::ExProcessorMonitor(CEuConNode* node, IKvProfMan* profiles, CEuConMain* bridge)
    : m_node(node), m_bridge(bridge) {
  // Entries without a row are refused by Write and matched by no profile event, so a control stays
  // inert until a group supplies its row.
  for (u32& row : m_table) row = kNoRow;
  // Each id gets its object even when there is no profile, because the destructor and the setup
  // methods dereference m_controls[id] without a test.
  for (int id = 0; id < kControls; ++id) {
    if (IsKnob(id))
      m_controls[id] = std::make_unique<EuControlKnob>();
    else if (IsSelector(id))
      m_controls[id] = std::make_unique<EuControlSwitchArray>();
    else
      m_controls[id] = std::make_unique<EuControlSwitch>();
  }
  if (!profiles) return;
  m_params = profiles->GetMonitorParams(0);
  m_groups = profiles->GetGroups();
  if (!m_params || !m_groups) {
    m_params = nullptr;
    m_groups = nullptr;
    return;
  }
  SetAttribute(17, 2);
  SetAttribute(27, 6);
  // This is the one call that names the arrays and adds them to the processor. Later calls pass
  // create = false and just exchange the members.
  for (int id : {5, 9, 14, 15, 16, 17, 28}) RebuildSelector(id, true, false);
  int count = 0;
  SGroup* list = m_groups->GetGroupList(&count);
  std::vector<int> ids;
  for (int i = 0; list && i < count; ++i)
    if (list[i].type == 4 || list[i].type == 16 || list[i].type == 32 || list[i].type == 64)
      ids.push_back(list[i].id);
  // Groups that already exist take the same path as ones added later. Ids are kept across these
  // calls, not pointers into the list.
  for (int id : ids) OnGroupChanged(GE_ADDED, id, -1);
  m_table[kDimKnob] = Find(kDimLevel, 0);
  m_table[kTalkbackKnob] = Find(kTalkbackLevel, 0);
  m_table[kTalkbackSwitch] = Find(kTalkbackActive, 0);
  for (int entry : {kDimKnob, kTalkbackKnob, kTalkbackSwitch})
    if (m_table[entry] != kNoRow) UpdateFromProfile(PE_REREAD, m_table[entry], Read(m_table[entry]), nullptr);
  m_building = false;
  // The callbacks are registered once the initial state stands, and m_ready is set last. Surface
  // events that come earlier are dropped in OnPrimitiveCallback.
  m_parHandle = m_params->RegisterParCallback(this);
  m_grpHandle = m_groups->RegisterGrpCallback(this);
  m_ready = true;
}

// Clearing m_ready first makes surface events fall away, and unregistering next stops profile
// changes before the controls are taken apart. The node is frozen here only if it was not frozen
// yet, and then thawed again below; a freeze held by the caller is left in place.
ExProcessorMonitor::~ExProcessorMonitor() {
  m_ready = false;
  const bool frozen = m_node && m_node->IsFrozen();
  if (m_node && !frozen) m_node->Freeze();
  if (m_params && m_parHandle) m_params->UnregisterParCallback(m_parHandle);
  if (m_groups && m_grpHandle) m_groups->UnregisterGrpCallback(m_grpHandle);
  m_parHandle = m_grpHandle = 0;
  for (int id = 0; id < kControls; ++id) {
    if (IsSelector(id)) {
      auto* array = static_cast<EuControlSwitchArray*>(m_controls[id].get());
      // The members leave the array before m_members is reset, since the reset destroys the
      // switches the array was given.
      for (int memberId : m_members[id].ids)
        if (memberId >= 0) array->Remove(memberId);
      m_members[id] = {};
    }
    RemoveControl(*m_controls[id]);
  }
  if (m_node && !frozen) {
    m_node->Refresh();
    m_node->Thaw();
  }
  // No primitive hook runs after this; the controls go with the members.
  ReleaseHandle();
}

// Roles without a group hold -1, which gives null here without asking the group model.
SGroup* ExProcessorMonitor::Group(int id) const {
  return m_groups && id >= 0 ? m_groups->GetGroup(id, nullptr) : nullptr;
}

u32 ExProcessorMonitor::Find(u32 paramId, u32 key) const {
  u32 row = kNoRow;
  if (!m_params || m_params->FindParam(paramId, key, &row) != KV_OK) return kNoRow;
  return row;
}

// Takes the row from the element when the group's rows are ready and looks it up otherwise; group
// 3, element 1 has the key 0x30001. An index out of range gives kNoRow, which Read turns into 0
// and callers take as off.
u32 ExProcessorMonitor::ElementRow(const SGroup& group, unsigned element) const {
  if (element >= group.count || !group.elements) return kNoRow;
  if (group.elements[element].rowsReady) return group.elements[element].rowActive;
  return Find(kElementOn, static_cast<u32>(group.id) << 16 | element);
}

// A missing row reads as 0. For the EuCon mode that matches none of the roles in OnGroupChanged,
// so a monitor without the parameter gets no controls.
float ExProcessorMonitor::Read(u32 row) const {
  float v = 0.0f;
  if (row == kNoRow || !m_params || m_params->GetValue(row, &v, nullptr) != KV_OK) return 0.0f;
  return v;
}

// The entry is a control id, and its row comes from m_table. Nothing is written when the entry has
// no row, the value is not finite or CheckValue refuses it; false tells the caller so.
bool ExProcessorMonitor::Write(int entry, float value) {
  const u32 row = m_table[entry];
  if (row == kNoRow || !m_params || !std::isfinite(value) || m_params->CheckValue(row, value, 0) != 0)
    return false;
  m_params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
  return true;
}

// Returns true only when this call did the freezing, and the caller must thaw in just that case.
// Under a frozen node it does nothing, which keeps freezes and thaws paired.
bool ExProcessorMonitor::FreezeProcessor() {
  if (m_node && m_node->IsFrozen()) return false;
  Freeze();
  return true;
}

// Empty slots hold -1, so the id passed in must be that of a real group; -1 would find an empty
// slot.
int ExProcessorMonitor::SlotOf(int groupId) const {
  for (int s = 0; s < 4; ++s)
    if (m_sources[s] == groupId) return s;
  return -1;
}

// Tells which group an array shows. RebuildSelector reads the role through here, so the role field
// must be set or cleared before that call.
int ExProcessorMonitor::SelectorGroup(int id) const {
  if (id == kControlSelector) return m_control;
  if (id == kSpeakerSelector) return m_speakerSet;
  if (id >= kSourceSelector0 && id < kSourceSelector0 + 4) return m_sources[id - kSourceSelector0];
  if (id == kFoldSelector) return m_foldDown;
  return -1;
}

// Gives null for an element that was skipped when the array was built, as well as for an index out
// of range.
EuControlSwitch* ExProcessorMonitor::Member(int selector, int element) {
  if (selector < 0 || selector >= kControls || element < 0) return nullptr;
  auto& switches = m_members[selector].switches;
  return static_cast<size_t>(element) < switches.size() ? switches[element].get() : nullptr;
}

// Publishes the knob with the range of its row, or withdraws it when the row is kNoRow, has no
// description or is refused at its soft minimum. ClearSlot and ClearMain pass kNoRow for the
// second effect.
void ExProcessorMonitor::SetupKnob(int id, int attribute, const char* label, u32 row) {
  EuControl& knob = *m_controls[id];
  SParamDesc d;
  const bool described = row != kNoRow && m_params && m_params->GetParamDesc(row, &d) == KV_OK;
  const bool froze = !(m_node && m_node->IsFrozen());
  if (froze) knob.Freeze();
  knob.SetId(id);
  knob.SetAttribute(35, attribute);
  // The description is filled only if the lookup worked, so the order of this test keeps softMin
  // from being read too early.
  const bool available = described && m_params->CheckValue(row, d.softMin, 0) == 0;
  EuPrimitive value = knob.GetPrimitive(0);
  EuPrimitive text = knob.GetPrimitive(1);
  if (available) {
    int n = 1;
    if (d.step > 0.0f && d.max > d.min) {
      // Counts the steps plus one for both ends: -60 to 10 in steps of 0.5 gives 140.5, cut to
      // 140, so 141 entries. Adding the half rounds to the nearest count. A step or range that is
      // not positive, or a quotient of 100000 or more, leaves a single entry.
      const float f = (d.max - d.min) / d.step + 0.5f;
      n = std::isfinite(f) && f < 100000.0f ? static_cast<int>(f) + 1 : 1;
    }
    value.Initialize(EU_TYPE_FLOAT, n);
    value.LoadValueTableInterpolatedFloat(d.min, d.max, 1);
    text.Initialize(EU_TYPE_TEXT, 1);
    text.LoadValueAtStrings48Long(0, label, label, label);
    // Removing first means a repeated setup does not add the same knob twice.
    RemoveControl(knob);
    AddControl(knob);
  } else {
    value.Reset();
    text.Reset();
    RemoveControl(knob);
  }
  if (froze) knob.Thaw();
}

// With publish false the value goes to 0 and the switch leaves the processor. The object and its
// id remain, so a later call can publish it again.
void ExProcessorMonitor::SetupSwitch(int id, int attribute, int mode, bool publish) {
  EuControl& sw = *m_controls[id];
  EuPrimitive p = sw.GetPrimitive(0);
  if (!publish) p.SetCurrentValueInt32(0);
  const bool froze = !(m_node && m_node->IsFrozen());
  if (froze) sw.Freeze();
  sw.SetId(id);
  sw.SetAttribute(35, attribute);
  p.Initialize(EU_TYPE_INT, 2);
  p.LoadValueTableInterpolatedInt32(0, 1);
  p.SetSwitchMode(mode);
  RemoveControl(sw);
  if (publish) AddControl(sw);
  if (froze) sw.Thaw();
}

// Replaces the members of a selector by one switch for each usable element of its group. With
// clearOnly, or when the role has no group, the array stays in place but empty.
void ExProcessorMonitor::RebuildSelector(int id, bool create, bool clearOnly) {
  if (!IsSelector(id)) return;
  auto& array = static_cast<EuControlSwitchArray&>(*m_controls[id]);
  SGroup* group = Group(SelectorGroup(id));
  const bool froze = !(m_node && m_node->IsFrozen());
  if (froze) array.Freeze();
  Selector& sel = m_members[id];
  for (int memberId : sel.ids)
    if (memberId >= 0) array.Remove(memberId);
  // This destroys the old switches, so it must come after their removal from the array.
  sel = {};

  char label[24];
  if (id == kControlSelector)
    snprintf(label, sizeof label, "Cntl Source");
  else if (id == kSpeakerSelector)
    snprintf(label, sizeof label, "Speaker Select");
  else if (id == kFoldSelector)
    snprintf(label, sizeof label, "Fold Down");
  else
    snprintf(label, sizeof label, "Mon Source %u", static_cast<unsigned>(id - kSourceSelector0 + 1));
  if (create && !clearOnly) {
    array.SetId(id);
    array.SetAttribute(5, label);
    array.SetAttribute(56, 1);
    array.SetPersistenceID(label);
    AddControl(array);
    // A source selector uses its own id as the attribute, 14 to 17.
    const int attr = id == kControlSelector ? 3 : id == kSpeakerSelector ? 21 : id == kFoldSelector ? 20 : id;
    array.SetAttribute(35, attr);
  }
  if (!clearOnly && group) {
    const SGroupFormat* format = nullptr;
    // The speaker selector lists channels, named from the layout of the set's input format. The
    // other selectors list groups and take the names of those.
    if (id == kSpeakerSelector && m_groups) {
      int count = 0;
      SGroupFormat* formats = m_groups->GetFormatList(&count);
      for (int i = 0; formats && i < count; ++i)
        if (formats[i].id == group->inFormat) format = &formats[i];
    }
    // Both vectors span the whole group, with empty entries for skipped elements, so a position is
    // also the element index. ApplyControlChange and RefreshGroup count on that.
    sel.switches.resize(group->count);
    sel.ids.assign(group->count, -1);
    for (unsigned i = 0; i < group->count; ++i) {
      const u32 row = ElementRow(*group, i);
      if (row == kNoRow || Unavailable(m_params->CheckValue(row, 0.0f, 0))) continue;
      std::string name;
      if (id == kSpeakerSelector) {
        if (format && format->layout && i < static_cast<unsigned>(format->channelCount)) {
          name = EuNarrow(format->layout[i].longName);
        } else {
          // Channels beyond the layout are numbered from 1, so element 8 becomes "Ch. 9". Even a
          // ten-digit number fits in the 16 bytes.
          char text[16];
          snprintf(text, sizeof text, "Ch. %u", i + 1);
          name = text;
        }
      } else if (SGroup* ref = Group(static_cast<int>(group->elements[i].ref))) {
        name = EuNarrow(ref->name);
      }
      auto member = std::make_unique<EuControlSwitch>();
      member->SetAttribute(5, name.c_str());
      // Two numbers padded to 15 digits, a dash and the terminator need 32 bytes. Group and
      // element together keep the ids of members apart between arrays.
      char persistence[40];
      snprintf(persistence, sizeof persistence, "%015d-%015d", group->id, static_cast<int>(i));
      member->SetPersistenceID(persistence);
      EuPrimitive p = member->GetPrimitive(0);
      p.Initialize(EU_TYPE_INT, 2);
      p.LoadValueTableInterpolatedInt32(0, 1);
      p.SetSwitchMode(2);
      int memberId = -1;
      // After a failed PushBack the new switch is destroyed here and its entries stay empty, so no
      // later step refers to it.
      if (array.PushBack(*member, &memberId) != 0) continue;
      sel.ids[i] = memberId;
      sel.switches[i] = std::move(member);
    }
  }
  if (froze) {
    array.Refresh();
    array.Thaw();
  }
}

// Withdraws the knob, dim and mute of a slot, forgets their rows and empties the selector. Without
// the reset of m_table, profile events for the old rows would still find these controls.
void ExProcessorMonitor::ClearSlot(int s) {
  SetupKnob(kSourceKnob0 + s, kSourceKnob0 + s, "", kNoRow);
  SetupSwitch(kSourceDim0 + s, SourceAttr(s, false), 2, false);
  SetupSwitch(kSourceMute0 + s, SourceAttr(s, true), 2, false);
  m_table[kSourceKnob0 + s] = m_table[kSourceDim0 + s] = m_table[kSourceMute0 + s] = kNoRow;
  m_sources[s] = -1;
  RebuildSelector(kSourceSelector0 + s, false, true);
}

// Covers the knob, mute, dim and m_main. The control source, the fold-down and the speaker set are
// separate roles that the caller must clear where needed.
void ExProcessorMonitor::ClearMain() {
  SetupKnob(kMainKnob, 1, "Main", kNoRow);
  SetupSwitch(kMainDim, 5, 2, false);
  SetupSwitch(kMainMute, 4, 2, false);
  m_table[kMainKnob] = m_table[kMainMute] = m_table[kMainDim] = kNoRow;
  m_main = -1;
  if (!(m_node && m_node->IsFrozen())) Refresh();
}

// Gives a group its role by the EuCon mode of its monitor: 1 makes it part of the main monitor, 2
// to 5 put a source group into slots 0 to 3. A removal takes back each role that holds the id.
// UpdateFromProfile calls this too when the mode changes, so a group may come through as added
// more than once.
HRESULT ExProcessorMonitor::OnGroupChanged(unsigned bits, int groupId, int element) {
  if (!m_groups) return E_ACCESSDENIED;
  // A removed group is not looked up; the cleanup below works with its id alone.
  SGroup* group = (bits & GE_REMOVED) ? nullptr : Group(groupId);
  bool froze = false;
  if ((bits & GE_ADDED) && group) {
    int selector = -1;
    std::vector<int> stored;
    const u32 type = group->type;
    if (type == GT_SOURCES || type == GT_OUTPUTS || type == GT_FOLD_DOWN) {
      const u32 number = static_cast<u32>(group->number);
      const int mode = static_cast<int>(Read(Find(kEuConMode, number)));
      if (mode == 1) {
        // Its monitor is the main one: leave any monitor-source slot first.
        const int slot = SlotOf(groupId);
        if (slot >= 0) ClearSlot(slot);
        m_table[kMainKnob] = Find(kSpeakerLevel, number);
        m_table[kMainDim] = Find(kDimSpeakers, number);
        m_table[kMainMute] = Find(kMuteSpeakers, number);
        stored = {kMainKnob, kMainDim, kMainMute};
        if (type == GT_OUTPUTS) {
          m_main = groupId;
          // The loop does not stop at a match, so with several active elements the last becomes
          // the speaker set, as in RefreshGroup.
          for (unsigned i = 0; i < group->count; ++i)
            if (Read(ElementRow(*group, i)) > 0.5f) m_speakerSet = static_cast<int>(group->elements[i].ref);
          selector = kSpeakerSelector;
        } else if (type == GT_SOURCES) {
          m_control = groupId;
          selector = kControlSelector;
        } else {
          m_foldDown = groupId;
          selector = kFoldSelector;
        }
      } else if (mode >= 2 && mode <= 5 && type == GT_SOURCES) {
        // Mode 2 is the first slot, so mode 4 gives slot 2.
        const int s = mode - 2;
        const int old = SlotOf(groupId);
        // A source that moves between slots leaves the old one first; otherwise two sets of
        // controls would hold the same rows.
        if (old >= 0 && old != s) ClearSlot(old);
        if (m_control == groupId && old < 0) {
          // Its monitor stopped being the main one.
          m_control = -1;
          RebuildSelector(kControlSelector, false, true);
          ClearMain();
          m_foldDown = -1;
          RebuildSelector(kFoldSelector, false, true);
        }
        m_sources[s] = groupId;
        m_table[kSourceKnob0 + s] = Find(kSpeakerLevel, number);
        m_table[kSourceDim0 + s] = Find(kDimSpeakers, number);
        m_table[kSourceMute0 + s] = Find(kMuteSpeakers, number);
        stored = {kSourceKnob0 + s, kSourceDim0 + s, kSourceMute0 + s};
        selector = kSourceSelector0 + s;
      }
    } else if (type == GT_TALKBACK) {
      m_talkback = groupId;
    }
    if (!stored.empty()) {
      froze = FreezeProcessor();
      // The rows must be in m_table by now, since UpdateFromProfile finds the control through
      // them. PE_REREAD makes it set each control up again before showing the value.
      for (int entry : stored)
        if (m_table[entry] != kNoRow)
          UpdateFromProfile(PE_REREAD, m_table[entry], Read(m_table[entry]), nullptr);
    }
    if (selector >= 0) {
      // The rebuild creates the members and the refresh lights them. For the main output group the
      // refresh also settles the active speaker set and its selector.
      RebuildSelector(selector, false, false);
      RefreshGroup(0x20, groupId, -1);
    }
  } else if (bits & GE_REMOVED) {
    // The roles are tested one after another without stopping at a match, as nothing here rules
    // out that one id holds several.
    froze = FreezeProcessor();
    if (m_main == groupId) ClearMain();
    if (m_control == groupId) {
      m_control = -1;
      RebuildSelector(kControlSelector, false, true);
    }
    for (int s = 0; s < 4; ++s)
      if (m_sources[s] == groupId) ClearSlot(s);
    if (m_foldDown == groupId) {
      m_foldDown = -1;
      RebuildSelector(kFoldSelector, false, true);
    }
    if (m_speakerSet == groupId) {
      m_speakerSet = -1;
      RebuildSelector(kSpeakerSelector, false, true);
    }
    if (m_talkback == groupId) m_talkback = -1;
  } else if (!(bits & GE_ADDED)) {
    // Changes to a group that stays come here. An addition whose group can't be found does
    // nothing.
    RefreshGroup(bits, groupId, element);
  }
  if (froze) Thaw();
  return S_OK;
}

// Brings the switches of a group up to date. Bits above 63 rebuild the arrays that show it, and
// for the main group the set switches as well; lower bits set values on the members already there.
HRESULT ExProcessorMonitor::RefreshGroup(unsigned bits, int groupId, int start) {
  SGroup* group = Group(groupId);
  if (!group) return 11;
  // A source knob is labelled with the name of its monitor's output group. Rereading Speaker Level
  // runs SetupKnob, which fetches the new name.
  if (group->type == GT_OUTPUTS && bits == GE_NAME) {
    const u32 row = Find(kSpeakerLevel, static_cast<u32>(group->number));
    if (row != kNoRow) UpdateFromProfile(PE_REREAD, row, Read(row), nullptr);
    return S_OK;
  }
  const bool isMain = groupId == m_main;
  if (bits > 63) {
    const bool froze = FreezeProcessor();
    for (int id : {5, 9, 14, 15, 16, 17, 28})
      if (SelectorGroup(id) == groupId) RebuildSelector(id, false, false);
    if (isMain)
      for (unsigned i = 0; i < 3; ++i) {
        // The three set switches stand for the first three speaker sets. With two sets the third
        // switch is withdrawn.
        SetupSwitch(kSetSwitch0 + static_cast<int>(i), kSetSwitch0 + static_cast<int>(i), 2,
                    i < group->count);
        if (i < group->count)
          m_controls[kSetSwitch0 + i]->GetPrimitive(0).SetCurrentValueInt32(Read(ElementRow(*group, i)) >
                                                                            0.5f);
      }
    if (froze) {
      Refresh();
      Thaw();
    }
  }
  // With start = 4, bits of 0x20 refresh element 4 alone, while 0x80 refreshes all elements
  // because the rebuild has just made new members. A start past the end refreshes nothing.
  const bool one = start >= 0 && bits <= 63;
  for (int id : {5, 9, 14, 15, 16, 17, 28}) {
    if (SelectorGroup(id) != groupId) continue;
    for (unsigned i = one ? static_cast<unsigned>(start) : 0; i < group->count; ++i) {
      if (EuControlSwitch* member = Member(id, static_cast<int>(i)))
        member->GetPrimitive(0).SetCurrentValueInt32(Read(ElementRow(*group, i)) > 0.5f ? 1 : 0);
      if (one) break;
    }
  }
  if (isMain) {
    int on = -1;
    for (unsigned i = 0; i < group->count; ++i) {
      const bool active = Read(ElementRow(*group, i)) > 0.5f;
      if (i < 3) m_controls[kSetSwitch0 + i]->GetPrimitive(0).SetCurrentValueInt32(active ? 1 : 0);
      if (active) on = static_cast<int>(group->elements[i].ref);
    }
    // Leaving out a reference to the group itself keeps the nested call from repeating this block:
    // the set it refreshes is then not the main group, so the recursion ends after one step.
    if (on >= 0 && on != groupId) {
      m_speakerSet = on;
      RebuildSelector(kSpeakerSelector, false, false);
      RefreshGroup(0x20, m_speakerSet, -1);
    } else if (on < 0) {
      m_speakerSet = -1;
      RebuildSelector(kSpeakerSelector, false, true);
    }
  }
  return S_OK;
}

tKvResult ExProcessorMonitor::OnParChanged(int event, u32 index, float value, const std::wstring* text) {
  UpdateFromProfile(event, index, value, text);
  return 0;
}

// Sends a row to its handler by parameter: a mode reassigns groups, an element switch refreshes
// its group, and any other row is looked for in m_table. Rows without a description are ignored.
void ExProcessorMonitor::UpdateFromProfile(int event, u32 row, float value, const std::wstring*) {
  SParamDesc d;
  if (!m_groups || !m_params || row == kNoRow || m_params->GetParamDesc(row, &d) != KV_OK) return;
  // Tested at the soft minimum, so the answer does not depend on the value being shown.
  const bool available = m_params->CheckValue(row, d.softMin, 0) == 0;
  if (d.paramId == kEuConMode) {
    // The key of the mode is the monitor's number, which its source, output and fold-down groups
    // share. Each one found is handled as added, or as removed when the mode is 0.
    for (u32 type : {GT_SOURCES, GT_OUTPUTS, GT_FOLD_DOWN})
      if (SGroup* g = m_groups->FindGroupByNumber(static_cast<int>(type), static_cast<int>(d.key)))
        OnGroupChanged(value != 0.0f ? GE_ADDED : GE_REMOVED, g->id, -1);
    return;
  }
  if (d.paramId == kElementOn) {
    // Takes the key apart again: 0x30001 is group 3, element 1. A reread passes 0x80, which
    // rebuilds the arrays and so picks up elements that became available or stopped being so. A
    // plain change passes 0x20 and updates that element.
    RefreshGroup(event == PE_REREAD ? 0x80 : 0x20, static_cast<int>(d.key >> 16),
                 static_cast<int>(d.key & 0xFFFF));
    return;
  }
  // The search goes on after a match, so each control that holds the row is updated.
  for (int id = 0; id < kControls; ++id) {
    if (m_table[id] != row) continue;
    // The setup initializes the primitives, so it has to come before the value is set at the end
    // of the pass.
    if (event == PE_REREAD) {
      if (id == kDimKnob) SetupKnob(kDimKnob, 9, "DLev", row);
      if (id == kTalkbackKnob) SetupKnob(kTalkbackKnob, 19, "TLev", row);
      if (id == kMainKnob) {
        const bool froze = FreezeProcessor();
        SetupKnob(kMainKnob, 1, "Main", row);
        if (froze) Thaw();
      }
      if (id >= kSourceKnob0 && id < kSourceKnob0 + 4) {
        // The source group and the output group of a monitor share a number, which leads to the
        // name. If either is missing the label stays empty.
        std::string label;
        if (SGroup* source = Group(m_sources[id - kSourceKnob0]))
          if (SGroup* outputs = m_groups->FindGroupByNumber(GT_OUTPUTS, source->number))
            label = EuNarrow(outputs->name);
        SetupKnob(id, id, label.c_str(), row);
      }
      if (id == kMainMute) SetupSwitch(id, 4, 2, available);
      if (id == kMainDim) SetupSwitch(id, 5, 2, available);
      if (id >= kSourceMute0 && id < kSourceMute0 + 4)
        SetupSwitch(id, SourceAttr(id - kSourceMute0, true), 2, available);
      if (id >= kSourceDim0 && id < kSourceDim0 + 4)
        SetupSwitch(id, SourceAttr(id - kSourceDim0, false), 2, available);
      if (id == kTalkbackSwitch) SetupSwitch(id, 18, 1, available);
    }
    EuPrimitive p = m_controls[id]->GetPrimitive(0);
    if (IsKnob(id))
      p.SetCurrentValueFloat(value);
    else
      p.SetCurrentValueInt32(static_cast<int>(value));
  }
}

int ExProcessorMonitor::OnPrimitiveCallback(int event, int arg2, int controlId, int memberId,
                                            int primitiveIndex, EuHandle primitive, unsigned short valueIndex,
                                            void* last) {
  // m_ready is false while the object is built and taken down, so events from those phases are
  // dropped. The rest are posted as records for ApplyControlChange.
  if (!m_ready || !m_bridge) return 0;
  m_bridge->PostSurfaceChange(MakeSurfaceChange(EU_KIND_MONITOR, 0, 0, event, arg2, controlId, memberId,
                                                primitiveIndex, primitive, valueIndex, last));
  return 0;
}

// Carries a posted surface record into the profile. Plain controls are found by control id,
// members of a selector by the member id in the record. The value is fetched from the primitive
// through the record's value index.
void ExProcessorMonitor::ApplyControlChange(std::unique_ptr<SSurfaceChange> change) {
  if (!change) return;
  const SSurfaceChange c = *change;
  change.reset();
  if (!m_params || !m_groups || c.event != EU_EVENT_VALUE_CHANGED) return;
  const int id = c.controlId;
  if (id < 0 || id >= kControls) return;
  EuControl& control = *m_controls[id];
  if (id == kMainKnob) {
    const float v = control.GetPrimitive(c.primitiveIndex).GetValueAtFloat(c.valueIndex);
    if (c.primitiveIndex == 0) Write(kMainKnob, v);
    // Primitive 3 is the press of the knob, which goes to the mute row; primitive 0 is the turn.
    if (c.primitiveIndex == 3) Write(kMainMute, v);
  } else if (id == kDimKnob || id == kTalkbackKnob) {
    if (c.primitiveIndex == 0) Write(id, control.GetPrimitive(0).GetValueAtFloat(c.valueIndex));
  } else if (id == kMainMute || id == kMainDim || (id >= kSourceMute0 && id < kSourceDim0 + 4) ||
             id == kTalkbackSwitch) {
    // Ids 18 to 25 hold the source mutes and dims without a gap, so one range test covers both.
    // The id is also the table entry to write.
    Write(id, static_cast<float>(control.GetPrimitive(c.primitiveIndex).GetValueAtInt32(c.valueIndex)));
  } else if (id >= kSourceKnob0 && id < kSourceKnob0 + 4) {
    const int s = id - kSourceKnob0;
    // The slot may have lost its group since the record was posted.
    if (!Group(m_sources[s])) return;
    const float v = control.GetPrimitive(c.primitiveIndex).GetValueAtFloat(c.valueIndex);
    // A turn sets the level and lifts the cut; the knob's press only cuts or lifts the cut.
    if (c.primitiveIndex == 0) {
      Write(kSourceKnob0 + s, v);
      Write(kSourceMute0 + s, 0.0f);
    } else if (c.primitiveIndex == 3) {
      Write(kSourceMute0 + s, v);
    }
  } else if (id >= kSetSwitch0 && id < kSetSwitch0 + 3) {
    SGroup* main = Group(m_main);
    const unsigned element = static_cast<unsigned>(id - kSetSwitch0);
    if (!main || element >= main->count) return;
    const u32 row = ElementRow(*main, element);
    // The value in the record is not read: a press asks for the set to be active, so pressing a
    // lit switch does not turn it off.
    if (row != kNoRow && m_params->CheckValue(row, 1.0f, 0) == 0)
      m_params->SetValue(row, 1.0f, nullptr, 0, false, 0, 0, false, false);
  } else if (IsSelector(id)) {
    SGroup* group = Group(SelectorGroup(id));
    if (!group) return;
    const std::vector<int>& ids = m_members[id].ids;
    // The position in ids is the element index: with ids {4, -1, 7}, member 7 is element 2. The
    // test against the count covers a group that has shrunk since its array was built.
    for (size_t i = 0; i < ids.size() && i < group->count; ++i) {
      if (ids[i] != c.memberId) continue;
      EuControlSwitch* member = Member(id, static_cast<int>(i));
      // A value of 1 or more counts as on; a member that no longer exists counts as off.
      const float v = member && member->GetPrimitive(0).GetValueAtInt32(c.valueIndex) >= 1 ? 1.0f : 0.0f;
      const u32 row = ElementRow(*group, static_cast<unsigned>(i));
      if (row != kNoRow) m_params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
    }
  }
}
