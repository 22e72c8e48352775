// The mix manager: the "Monitors" processor and the mix strips.

#include "eucon/MixManager.h"

#include <cmath>
#include <cstdio>

#include "IKvGroups.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "IPpmCntl.h"
#include "eucon/EuConMain.h"
#include "eucon/EuConNode.h"
#include "eucon/StripText.h"

namespace {

// Monitor parameters of the profile.
constexpr u32 kSpeakerLevel = 0x3020010;
constexpr u32 kDimSpeakers = 0x3020018;
constexpr u32 kMuteSpeakers = 0x3020020;
constexpr u32 kReferenceLock = 0x3020029;
constexpr u32 kDelayEnable = 0x302002C;
constexpr u32 kMonitorMode = 0x3020042;
constexpr u32 kTalkbackActive = 0x3020058;
constexpr u32 kElementActive = 0x3021000;  // key: group id << 16 | element index
constexpr u32 kElementLevel = 0x3021010;
constexpr u32 kElementSolo = 0x3021020;
constexpr u32 kElementPan = 0x3021030;
constexpr u32 kSetEq = 0x3022048;    // key: output-set group id << 16
constexpr u32 kSetBass = 0x3022050;  // key: output-set group id << 16

// A sources group holds one of these two in its option field. GEN_SUM shows on exactly when the
// option equals kSummed, and ApplyGeneral writes one of the two back when that switch is operated.
constexpr int kSummed = 48;
constexpr int kSwitched = 16;
constexpr u32 kNoRow = CMixStripProc::kNoRow;
// Highest meter channel that OnPpmData accepts. Channels count from 1, so each bank of its lookup
// table has kMaxChannel + 1 entries and entry 0 stays unused.
constexpr unsigned kMaxChannel = 2048;

// The monitor parameters of the general switches cut, dim, ref and dly en.
constexpr u32 kGeneralParams[4] = {kMuteSpeakers, kDimSpeakers, kReferenceLock, kDelayEnable};
// Indexed by the GEN_ members. The first four must keep the order of kGeneralParams, because
// Attach and ApplyGeneral use the same index for the switch and for its parameter.
constexpr const char* kGeneralNames[CMixMan::GEN_COUNT] = {"cut", "dim", "ref", "dly en", "sum", "sum all"};
constexpr const char* kArrayNames[CMixMan::ARR_COUNT] = {"general", "sources", "speakers", "fold down"};

// Sorts the results of CheckValue for Rebuild: a source whose active row answers with one of these
// codes gets no strip. Other results, including other refusals, leave the strip in place.
bool Unavailable(tKvResult check) {
  return check == 3 || (check >= 10 && check <= 12);
}

// The array of a monitor group's member switches, or ARR_COUNT.
CMixMan::Array ArrayOfType(u32 type) {
  switch (type) {
    case GT_SOURCES:
      return CMixMan::ARR_SOURCES;
    case GT_OUTPUTS:
      return CMixMan::ARR_SPEAKERS;
    case GT_FOLD_DOWN:
      return CMixMan::ARR_FOLD_DOWN;
    default:
      return CMixMan::ARR_COUNT;
  }
}

// The monitor number of a monitor group, or kMonitors when it has none below 16.
unsigned MonitorOf(const SGroup& g) {
  // The sign is tested before the cast, since a negative number would otherwise turn into a huge
  // unsigned one. Number 0 is the monitor labelled "Mon 1"; -1 or 16 gives kMonitors, which
  // callers must test for before they index an array with it.
  return g.number >= 0 && g.number < static_cast<int>(CMixMan::kMonitors) ? static_cast<unsigned>(g.number)
                                                                          : CMixMan::kMonitors;
}

}  // namespace

// Builds the complete set of controls, for every monitor number and with fixed member counts,
// before any profile is known. Attach and Rebuild later change values and names but add no
// switches, so the control and member ids stay the same while profiles change.
CMixMan::CMixMan(HWND window, CEuConMain* bridge) : m_window(window), m_bridge(bridge) {
  SetAttribute(17, 3);
  SetAttribute(48, 1);
  SetAttribute(5, "Monitors");
  SetAttribute(56, 1);
  SetPersistenceID("Monitors");

  m_talk.SetId(0);
  m_talk.SetAttribute(5, "Talk");
  m_talk.SetPersistenceID("Talk");
  m_talk.SetAttribute(35, 18);
  EuPrimitive talk = m_talk.GetPrimitive(0);
  talk.Initialize(EU_TYPE_INT, 2);
  talk.LoadValueTableInterpolatedInt32(0, 1);
  talk.SetSwitchMode(1);
  m_talk.GetPrimitive(1).SetAttribute(25, 2);
  AddControl(m_talk);

  for (unsigned n = 0; n < kMonitors; ++n) {
    for (int kind = 0; kind < ARR_COUNT; ++kind) {
      EuControlSwitchArray& array = m_arrays[kind][n];
      char name[48];
      snprintf(name, sizeof name, "Mon %u %s", n + 1, kArrayNames[kind]);
      // Id 0 belongs to the talk switch, so the arrays start at 1. Kind 2 of the third monitor (n
      // = 2) gets 2 * 16 + 2 + 1 = 35, and ApplyControlChange reverses it: 34 / 16 = 2 and 34 % 16
      // = 2. Both sides must change together.
      array.SetId(kind * 16 + static_cast<int>(n) + 1);
      array.SetAttribute(56, 1);
      array.SetAttribute(5, name);
      array.SetPersistenceID(name);
      AddControl(array);
      SArrayMembers& members = m_members[kind][n];
      const unsigned count = MemberCount(static_cast<Array>(kind));
      // Both vectors get their final size before the loop, because PushBack receives the address
      // of an id entry and growing the vector would move it. The -1 marks a switch without a
      // member id, which the destructor skips.
      members.switches.resize(count);
      members.ids.assign(count, -1);
      for (unsigned i = 0; i < count; ++i) {
        char text[48];
        switch (kind) {
          case ARR_GENERAL:
            snprintf(text, sizeof text, "Mon %u %s", n + 1, kGeneralNames[i]);
            break;
          case ARR_SOURCES:
            snprintf(text, sizeof text, "Mon %u src %u", n + 1, i + 1);
            break;
          case ARR_SPEAKERS:
            // The speaker switches lie in three blocks of kSpeakerSets: the sets themselves, then
            // their eq, then their bass management. The remainder gives the set number in each
            // block, so member kSpeakerSets + 1 reads "spkrs 2 eq".
            snprintf(text, sizeof text, "Mon %u spkrs %u%s", n + 1, i % kSpeakerSets + 1,
                     i < kSpeakerSets       ? ""
                     : i < 2 * kSpeakerSets ? " eq"
                                            : " bmgt");
            break;
          default:
            snprintf(text, sizeof text, "Mon %u fdown %u", n + 1, i + 1);
            break;
        }
        auto member = std::make_unique<EuControlSwitch>();
        member->SetAttribute(5, text);
        member->SetPersistenceID(text);
        EuPrimitive p = member->GetPrimitive(0);
        p.Initialize(EU_TYPE_INT, 2);
        p.LoadValueTableInterpolatedInt32(0, 1);
        p.SetSwitchMode(2);
        array.PushBack(*member, &members.ids[i]);
        members.switches[i] = std::move(member);
      }
    }
  }
  m_strips = std::make_unique<std::unique_ptr<CMixStripProc>[]>(kSlots);
}

CMixMan::~CMixMan() {
  // The callbacks go first, so that no profile, parameter or meter change arrives while the strips
  // and arrays below are being taken apart.
  if (m_groups && m_grpHandle) m_groups->UnregisterGrpCallback(m_grpHandle);
  if (m_params && m_parHandle) m_params->UnregisterParCallback(m_parHandle);
  m_grpHandle = m_parHandle = 0;
  ReleaseMeters();
  if (m_node) {
    // A freeze that someone else holds is left as it was found: the node is refreshed and thawed
    // here just when this destructor froze it.
    const bool frozen = m_node->IsFrozen();
    if (!frozen) m_node->Freeze();
    for (unsigned n = 0; n < kMonitors; ++n) {
      for (int id : m_members[ARR_GENERAL][n].ids)
        if (id >= 0) m_arrays[ARR_GENERAL][n].Remove(id);
      RemoveControl(m_arrays[ARR_GENERAL][n]);
    }
    // DeleteStrip needs m_node to unregister each strip, so this runs before the table is
    // released. Strips it parks in m_retired because a record is being applied are destroyed by
    // the clear that follows.
    for (unsigned slot = 0; slot < kSlots; ++slot) DeleteStrip(slot);
    m_retired.clear();
    // The bridge registered this processor; it leaves the node with the manager.
    m_node->UnregisterProcessor(*this);
    if (!frozen) {
      m_node->Refresh();
      m_node->Thaw();
    }
  }
  m_strips.reset();
  // No primitive hook runs after this; the arrays and their members go with the processor.
  ReleaseHandle();
}

unsigned CMixMan::MemberCount(Array kind) {
  switch (kind) {
    case ARR_GENERAL:
      return GEN_COUNT;
    case ARR_SOURCES:
      return kSources;
    case ARR_SPEAKERS:
      return 3 * kSpeakerSets;
    default:
      return kFoldDowns;
  }
}

// Returns null for a kind, monitor or member out of range, so Show can be called without checking
// first. ApplyControlChange relies on this too when its search for a member id finds nothing.
EuControlSwitch* CMixMan::Member(Array kind, unsigned monitor, unsigned i) {
  if (kind >= ARR_COUNT || monitor >= kMonitors) return nullptr;
  auto& switches = m_members[kind][monitor].switches;
  return i < switches.size() ? switches[i].get() : nullptr;
}

int CMixMan::MemberId(Array kind, unsigned monitor, unsigned i) const {
  if (kind >= ARR_COUNT || monitor >= kMonitors) return -1;
  const auto& ids = m_members[kind][monitor].ids;
  return i < ids.size() ? ids[i] : -1;
}

unsigned CMixMan::StripCount() const {
  unsigned n = 0;
  for (unsigned slot = 0; m_strips && slot < kSlots; ++slot) n += m_strips[slot] != nullptr;
  return n;
}

u32 CMixMan::Find(u32 paramId, u32 key) const {
  u32 row = kNoRow;
  if (!m_params || m_params->FindParam(paramId, key, &row) != KV_OK) return kNoRow;
  return row;
}

// Takes the row stored in the element when rowsReady is set and searches for it otherwise. The
// search key packs group and element: element 2 of group 5 is 5 << 16 | 2 = 0x00050002.
// OnParChanged splits the same key again.
u32 CMixMan::ActiveRow(const SGroup& group, unsigned element) const {
  if (element >= group.count || !group.elements) return kNoRow;
  if (group.elements[element].rowsReady) return group.elements[element].rowActive;
  return Find(kElementActive, static_cast<u32>(group.id) << 16 | element);
}

// A missing row, a failed read and a value that is not finite all give 0, so the result can be
// cast to int in Show. A caller that must tell "off" from "no row" has to test the row itself, as
// ShowRow does.
float CMixMan::Read(u32 row) const {
  float v = 0.0f;
  if (row == kNoRow || !m_params || m_params->GetValue(row, &v, nullptr) != KV_OK || !std::isfinite(v))
    return 0.0f;
  return v;
}

// The cast truncates, so 1.0 switches on while 0.7 would show as off. This sets the surface value
// alone and writes nothing to the profile.
void CMixMan::Show(Array kind, unsigned monitor, unsigned i, float value) {
  if (EuControlSwitch* member = Member(kind, monitor, i))
    member->GetPrimitive(0).SetCurrentValueInt32(static_cast<int>(value));
}

void CMixMan::ShowRow(Array kind, unsigned monitor, unsigned i, u32 row) {
  // A switch whose row is not found keeps its value.
  if (row != kNoRow) Show(kind, monitor, i, Read(row));
}

void CMixMan::SetArrayName(Array kind, unsigned monitor, const std::wstring& name, const char* suffix) {
  if (monitor >= kMonitors) return;
  m_arrays[kind][monitor].SetAttribute(5, (EuNarrow(name) + suffix).c_str());
}

// Handle and pointer are cleared together, so a second call does nothing. Attach, OnProfileChanged
// and the destructor can each call it without knowing whether meters are registered.
void CMixMan::ReleaseMeters() {
  if (m_ppm && m_ppmHandle) m_ppm->UnregisterPpmCallback(m_ppmHandle);
  m_ppm = nullptr;
  m_ppmHandle = 0;
}

// Connects the manager to a node and a profile. The switches and strips are filled first and the
// callbacks registered last, so a change that arrives finds the strips built. Calling it again
// keeps the group and parameter registrations but renews the meter one. A unit without a meter
// controller still counts as success.
bool CMixMan::Attach(CEuConNode* node, IKvProfMan* profiles, IKvMessages* sink) {
  if (!node || !profiles || !sink || !m_strips) return false;
  m_node = node;
  m_sink = sink;
  m_groups = profiles->GetGroups();
  m_params = profiles->GetMonitorParams(0);
  if (!m_groups || !m_params) return false;
  IKvParams* unit = m_groups->GetProfileUnit(nullptr);
  if (!unit) return false;

  for (unsigned n = 0; n < kMonitors; ++n) {
    // Relies on GEN_CUT to GEN_DELAY being consecutive. These parameters are keyed by the monitor
    // number alone, and a monitor without such a row shows off, because Read gives 0. The sum
    // switch has no parameter; it comes from the option of the monitor's sources group.
    for (int i = GEN_CUT; i <= GEN_DELAY; ++i) Show(ARR_GENERAL, n, i, Read(Find(kGeneralParams[i], n)));
    const SGroup* sources = m_groups->FindGroupByNumber(GT_SOURCES, static_cast<int>(n));
    Show(ARR_GENERAL, n, GEN_SUM, sources && sources->option == kSummed ? 1.0f : 0.0f);
    Show(ARR_GENERAL, n, GEN_SUM_ALL, 0.0f);
  }
  Rebuild();

  IPpmCntl* ppm = unit->GetPpmCntl();
  if (!m_grpHandle) m_grpHandle = m_groups->RegisterGrpCallback(this);
  if (!m_parHandle) m_parHandle = m_params->RegisterParCallback(this);
  // The registration held so far goes first (the known unit's; a change of unit moved it already).
  ReleaseMeters();
  m_unit = unit;
  if (ppm) {
    m_ppm = ppm;
    m_ppmHandle = ppm->RegisterPpmCallback(this);
  }
  return true;
}

// The strip leaves the node at once, but its destruction may have to wait. While RouteMessage is
// inside a strip's ApplyControlChange, a profile write can lead back to Rebuild and delete that
// very strip; destroying it then would leave the running method on a dead object. RouteMessage
// clears m_retired when the outermost call returns.
void CMixMan::DeleteStrip(unsigned slot) {
  std::unique_ptr<CMixStripProc>& strip = m_strips[slot];
  if (!strip) return;
  if (m_node) m_node->UnregisterProcessor(*strip);
  if (m_applying > 0)
    m_retired.push_back(std::move(strip));
  else
    strip.reset();
}

// Walks the group list and packs the strips into slots 0, 1, 2 and so on in list order. A strip
// that already sits in a slot is reused and bound to its new element, so a slot may show something
// else afterwards. The member switches are updated on the same walk, and slots left over at the
// end are emptied.
void CMixMan::Rebuild() {
  if (!m_node || !m_strips || !m_groups || !m_params) return;
  // Remembers whether this call froze the node. If the caller already holds a freeze, refreshing
  // and thawing are left to the caller.
  const bool froze = !m_node->IsFrozen();
  if (froze) m_node->Freeze();
  int count = 0;
  SGroup* list = m_groups->GetGroupList(&count);
  unsigned k = 0;
  for (int gi = 0; list && gi < count; ++gi) {
    // The strip count is tested between groups; within a group the strips stop at the last slot.
    if (k >= kSlots) break;
    const SGroup& g = list[gi];
    const unsigned n = MonitorOf(g);
    if (g.type == GT_OUTPUTS && n < kMonitors) {
      // The output group lends its name to all four arrays of its monitor, including sources and
      // fold down, which belong to groups of their own.
      SetArrayName(ARR_GENERAL, n, g.name, ", general");
      for (unsigned i = 0; i < GEN_COUNT; ++i)
        m_members[ARR_GENERAL][n].switches[i]->SetAttribute(
            5, (EuNarrow(g.name) + ", " + kGeneralNames[i]).c_str());
      SetArrayName(ARR_SOURCES, n, g.name, ", sources");
      SetArrayName(ARR_SPEAKERS, n, g.name, ", speakers");
      SetArrayName(ARR_FOLD_DOWN, n, g.name, ", fold down");
    }
    if (g.type != GT_SOURCES && g.type != GT_OUTPUTS && g.type != GT_FOLD_DOWN) continue;
    for (unsigned j = 0; j < g.count && g.elements; ++j) {
      const SElement& e = g.elements[j];
      const SGroup* ref = e.kind == EK_GROUP ? m_groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
      const u32 active = ActiveRow(g, j);
      u32 rows[4] = {kNoRow, kNoRow, kNoRow, kNoRow};
      bool strip = false;
      unsigned number = 0;
      char second[16] = "";
      if (g.type == GT_OUTPUTS) {
        // A monitor gets a strip for its active speaker set, not one for each set. Level and mute
        // are looked up by monitor number, so they stay the same rows when another set becomes
        // active; see the Bind call in OnParChanged.
        if (Read(active) > 0.5f) {
          strip = true;
          rows[0] = Find(kSpeakerLevel, static_cast<u32>(g.number));
          rows[1] = Find(kMuteSpeakers, static_cast<u32>(g.number));
          // Gives the monitor strip the last number in its monitor's block of 1024. Monitor 0 gets
          // 2047 and monitor 1 gets 3071, while the sources of monitor 0 count up from 1024.
          number = static_cast<unsigned>(g.number) * 1024 + 2047;
          snprintf(second, sizeof second, "M%d", g.number + 1);
        }
        if (ref && j < kSpeakerSets && n < kMonitors) {
          ShowRow(ARR_SPEAKERS, n, j, active);
          // Eq and bass management belong to the output set, so their key holds the id of the
          // referenced group rather than that of the monitor group.
          ShowRow(ARR_SPEAKERS, n, kSpeakerSets + j, Find(kSetEq, static_cast<u32>(ref->id) << 16));
          ShowRow(ARR_SPEAKERS, n, 2 * kSpeakerSets + j, Find(kSetBass, static_cast<u32>(ref->id) << 16));
        }
      } else if (g.type == GT_SOURCES) {
        if (!ref) continue;
        number = (static_cast<unsigned>(g.number) + 1) * 1024 + j;
        snprintf(second, sizeof second, "%u", j + 1);
        const u32 key = static_cast<u32>(g.id) << 16 | j;
        // Rows are passed in the order level, on, solo, pan. OnParChanged asks for them by the
        // same indexes, so the order here and there must match. A monitor strip leaves solo and
        // pan at kNoRow.
        rows[0] = e.rowsReady ? e.rowLevel : Find(kElementLevel, key);
        rows[1] = active;
        rows[2] = e.rowsReady ? e.rowSolo : Find(kElementSolo, key);
        rows[3] = e.rowsReady ? e.rowPan : Find(kElementPan, key);
        // Skipping here does not use up a slot: k stays as it is and the next usable element takes
        // the place.
        if (active == kNoRow || Unavailable(m_params->CheckValue(active, 0.0f, 0))) continue;
        strip = true;
        if (j < kSources && n < kMonitors) ShowRow(ARR_SOURCES, n, j, active);
      } else if (ref && j < kFoldDowns && n < kMonitors) {
        ShowRow(ARR_FOLD_DOWN, n, j, active);
      }
      // With the slots full the loop still goes on, so that the remaining elements of the group
      // update their switches above.
      if (!strip || k >= kSlots) continue;
      std::unique_ptr<CMixStripProc>& s = m_strips[k];
      // A reused strip keeps its registration and its meter id. A new one must be registered and
      // given an id here, since OnPpmData addresses meters by that id.
      if (!s) {
        s = std::make_unique<CMixStripProc>(m_groups, m_params, k, m_sink, m_window, m_bridge);
        m_node->RegisterProcessor(*s);
        s->SetMeterUserId(m_node->NextMeterId());
      }
      s->SetChannelNumber(number);
      s->Bind(g.id, j, rows[0], rows[1], rows[2], rows[3]);
      s->UpdateFromProfile(PE_REREAD, CMixStripProc::PART_SECOND_TEXT, 0.0f, second);
      ++k;
    }
    RenameMembers(g);
  }
  for (unsigned slot = k; slot < kSlots; ++slot) DeleteStrip(slot);
  if (froze) {
    m_node->Refresh();
    m_node->Thaw();
  }
}

// Names the switches after the groups their elements refer to. A switch beyond the element count,
// or whose element is no group, gets back the default text from the constructor, so no name of a
// removed source stays behind. For speakers each name is applied three times, kSpeakerSets apart,
// to reach the eq and bmgt switches.
void CMixMan::RenameMembers(const SGroup& group) {
  const Array kind = ArrayOfType(group.type);
  const unsigned n = MonitorOf(group);
  if (kind == ARR_COUNT || n >= kMonitors || !m_groups) return;
  const unsigned elements = kind == ARR_SOURCES ? kSources : kind == ARR_SPEAKERS ? kSpeakerSets : kFoldDowns;
  for (unsigned i = 0; i < elements; ++i) {
    const SGroup* ref = nullptr;
    if (i < group.count && group.elements && group.elements[i].kind == EK_GROUP)
      ref = m_groups->GetGroup(static_cast<int>(group.elements[i].ref), nullptr);
    const unsigned variants = kind == ARR_SPEAKERS ? 3 : 1;
    for (unsigned v = 0; v < variants; ++v) {
      EuControlSwitch* member = Member(kind, n, i + v * kSpeakerSets);
      if (!member) continue;
      if (ref) {
        member->SetAttribute(5, (EuNarrow(ref->name) + (v == 0 ? "" : v == 1 ? " eq" : " bmgt")).c_str());
      } else {
        char text[48];
        if (kind == ARR_SOURCES)
          snprintf(text, sizeof text, "Mon %u src %u", n + 1, i + 1);
        else if (kind == ARR_SPEAKERS)
          snprintf(text, sizeof text, "Mon %u spkrs %u%s", n + 1, i + 1,
                   v == 0   ? ""
                   : v == 1 ? " eq"
                            : " bmgt");
        else
          snprintf(text, sizeof text, "Mon %u fdown %u", n + 1, i + 1);
        member->SetAttribute(5, text);
      }
    }
  }
}

// Takes a changed row to every place that shows it: first the member switches, found through the
// parameter id and key, then the strips, found by comparing row indexes. The early returns end the
// search once nothing further is expected to show the row.
tKvResult CMixMan::OnParChanged(int event, u32 index, float value, const std::wstring*) {
  if (!m_strips || !m_groups || !m_params) return 11;
  SParamDesc d;
  if (m_params->GetParamDesc(index, &d) != KV_OK) return 0;
  const u32 id = d.paramId;
  if (id == kTalkbackActive) {
    m_talk.GetPrimitive(0).SetCurrentValueInt32(static_cast<int>(value));
    return 0;
  }
  if (id == kDimSpeakers || id == kReferenceLock || id == kDelayEnable || id == kMuteSpeakers) {
    if (d.key < kMonitors) {
      const int member = id == kDimSpeakers     ? GEN_DIM
                         : id == kReferenceLock ? GEN_REF
                         : id == kDelayEnable   ? GEN_DELAY
                                                : GEN_CUT;
      Show(ARR_GENERAL, d.key, static_cast<unsigned>(member), value);
      // Dim, reference and delay have no place on a strip, so they end here. Mute goes on to the
      // loop over the strips, because the monitor strip holds the same row as its on part.
      if (id != kMuteSpeakers) return 0;
    }
  }
  const SGroup* activeGroup = nullptr;
  if (id == kElementActive) {
    // Reverses the packing in ActiveRow: key 0x00050002 is element 2 of group 5. The group is kept
    // for the strip loop below, which needs it to follow a change of speaker set.
    activeGroup = m_groups->GetGroup(static_cast<int>(d.key >> 16), nullptr);
    const unsigned element = d.key & 0xFFFF;
    if (activeGroup) {
      const Array kind = ArrayOfType(activeGroup->type);
      const unsigned n = MonitorOf(*activeGroup);
      const unsigned limit = kind == ARR_SOURCES ? kSources : kSpeakerSets;
      if (kind != ARR_COUNT && n < kMonitors && element < limit) Show(kind, n, element, value);
    }
  }
  if (id == kSetEq || id == kSetBass) {
    // The key names the output set and not a monitor, so the group list is searched for an output
    // group that refers to the set. The position j of that element then picks the switch in the eq
    // or the bass block.
    const SGroup* set = m_groups->GetGroup(static_cast<int>(d.key >> 16), nullptr);
    int count = 0;
    SGroup* list = set && set->type == GT_OUTPUT_SET ? m_groups->GetGroupList(&count) : nullptr;
    bool found = false;
    for (int gi = 0; list && gi < count && !found; ++gi) {
      const SGroup& g = list[gi];
      if (g.type != GT_OUTPUTS) continue;
      for (unsigned j = 0; j < g.count && g.elements; ++j) {
        if (g.elements[j].kind != EK_GROUP || static_cast<int>(g.elements[j].ref) != set->id) continue;
        if (MonitorOf(g) < kMonitors && j < kSpeakerSets)
          Show(ARR_SPEAKERS, MonitorOf(g), (id == kSetEq ? kSpeakerSets : 2 * kSpeakerSets) + j, value);
        found = true;
        break;
      }
    }
  }

  // The strips that show the row.
  for (unsigned slot = 0; slot < kSlots; ++slot) {
    CMixStripProc* s = m_strips[slot].get();
    if (!s) continue;
    if (s->Row(0) == index || s->Row(2) == index || s->Row(3) == index) {
      const int part = s->Row(0) == index   ? CMixStripProc::PART_LEVEL
                       : s->Row(2) == index ? CMixStripProc::PART_SOLO
                                            : CMixStripProc::PART_PAN;
      s->UpdateFromProfile(event, part, value, nullptr);
      return 0;
    }
    if (s->Row(1) == index) {
      s->UpdateFromProfile(event, CMixStripProc::PART_ON, value, nullptr);
      // A plain value change stops at the first strip with this on row; other events go on through
      // the remaining slots.
      if (event == PE_VALUE) return 0;
      continue;
    }
    // The monitor strip follows its monitor's active speaker set.
    if (activeGroup && activeGroup->type == GT_OUTPUTS && value > 0.5f && s->GroupId() == activeGroup->id) {
      // The level and on rows belong to the monitor and are passed back unchanged; just the
      // element moves. The test for a value above 0.5 picks the set that goes on and ignores the
      // one that goes off.
      s->Bind(activeGroup->id, d.key & 0xFFFF, s->Row(0), s->Row(1), s->Row(2), s->Row(3));
      return 0;
    }
  }
  if (id == kMonitorMode) Rebuild();
  return 0;
}

HRESULT CMixMan::OnGroupChanged(unsigned bits, int groupId, int) {
  if (!m_strips || !m_groups) return E_ACCESSDENIED;
  // Removal is handled before the lookup below, since a group that is not found there would end
  // the method with the strips still in place.
  if (bits & GE_REMOVED) {
    Rebuild();
    return 0;
  }
  const SGroup* g = m_groups->GetGroup(groupId, nullptr);
  if (!g) return 0;
  const unsigned n = MonitorOf(*g);
  if (g->type == GT_SOURCES) {
    if (bits == GE_OPTION && n < kMonitors) Show(ARR_GENERAL, n, GEN_SUM, g->option == kSummed ? 1.0f : 0.0f);
    if (bits > GE_ELEMENT) Rebuild();
    return 0;
  }
  if (g->type == GT_FOLD_DOWN) {
    if (bits == GE_NAME) SetArrayName(ARR_FOLD_DOWN, n, g->name, ", fold down");
    if (bits > GE_ELEMENT) RenameMembers(*g);
    return 0;
  }
  if (g->type != GT_INPUT_SET && g->type != GT_OUTPUTS) return 0;
  const std::string name = EuNarrow(g->name);
  for (unsigned slot = 0; slot < kSlots; ++slot) {
    CMixStripProc* s = m_strips[slot].get();
    if (!s) continue;
    // A strip can be affected in two ways: the changed group is the one it belongs to, or it is
    // the one its element refers to. The first case renames the monitor's arrays, the second
    // renames or rebinds the single strip.
    if (s->GroupId() == groupId) {
      if (bits == GE_NAME) {
        s->UpdateFromProfile(PE_VALUE, CMixStripProc::PART_NAME, 0.0f, name.c_str());
        SetArrayName(ARR_SOURCES, n, g->name, ", sources");
        SetArrayName(ARR_SPEAKERS, n, g->name, ", speakers");
      } else if (bits > GE_ELEMENT) {
        RenameMembers(*g);
      }
      continue;
    }
    const SGroup* own = m_groups->GetGroup(s->GroupId(), nullptr);
    if (!own || s->Element() >= own->count || !own->elements) continue;
    const SElement& e = own->elements[s->Element()];
    if (e.kind != EK_GROUP || static_cast<int>(e.ref) != groupId) continue;
    if (bits == GE_NAME) {
      s->UpdateFromProfile(PE_VALUE, CMixStripProc::PART_NAME, 0.0f, name.c_str());
      const unsigned monitor = MonitorOf(*own);
      if (monitor < kMonitors && s->Element() < kSources)
        if (EuControlSwitch* member = Member(ARR_SOURCES, monitor, s->Element()))
          member->SetAttribute(5, name.c_str());
    } else {
      s->Rebind();
    }
  }
  return 0;
}

HRESULT CMixMan::OnProfileChanged(unsigned flags, unsigned) {
  // Only a change of units counts, and only once attached.
  if (!(flags & 1) || !m_groups || !m_node) return 0;
  IKvParams* unit = m_groups->GetProfileUnit(nullptr);
  if (unit == m_unit) return 0;
  // The registration belongs to the previous unit's meter controller, so it is given up before the
  // new one replaces m_ppm and m_ppmHandle. Without a new unit the manager stays without meters
  // until a later change brings one.
  ReleaseMeters();
  m_unit = unit;
  if (!unit) return 0;
  if (IPpmCntl* ppm = unit->GetPpmCntl()) {
    m_ppm = ppm;
    m_ppmHandle = ppm->RegisterPpmCallback(this);
  }
  return 0;
}

// Sorts one batch of meter records by channel, collects levels, peaks and clips for each strip and
// sends them to the node in one push. The lookup table makes the cost per strip channel constant,
// instead of searching the whole batch for each.
tKvResult CMixMan::OnPpmData(u32 count, SPpmValue* values) {
  if (count == 0 || !values) return 0;
  if (!m_strips) return E_ACCESSDENIED;
  // The first record of each channel in either bank: bank 0 for sources, bit 0 for output sets.
  constexpr unsigned kPerBank = kMaxChannel + 1;
  // Two banks of 2049 entries, 4098 in all, where -1 means no record. The table is filled once; at
  // the end of each call just the entries used by this batch are reset, so it must be all -1 again
  // on return.
  if (m_firstRecord.empty()) m_firstRecord.assign(2 * kPerBank, -1);
  auto slotOf = [](const SPpmValue& v) -> int {
    if (v.channel < 1 || v.channel > static_cast<int>(kMaxChannel)) return -1;
    if (v.bank == 0) return v.channel;
    if (v.bank & 1) return static_cast<int>(kPerBank) + v.channel;
    return -1;
  };
  // Runs backwards so that the lowest index is written last and wins. If records 4 and 9 both
  // carry channel 7 of bank 0, entry 7 ends up as 4. The same channel in an odd bank uses entry
  // 2049 + 7 = 2056.
  for (u32 r = count; r-- > 0;) {
    const int at = slotOf(values[r]);
    if (at >= 0) m_firstRecord[at] = static_cast<int>(r);
  }
  // Each slot owns a fixed block of kMaxMeterChannels cells, and a strip's channel list must not
  // be longer than that or it would run into the next block. The vectors are sized before the loop
  // because the items hold pointers into them until PushMeters.
  const size_t cells = static_cast<size_t>(kSlots) * CMixStripProc::kMaxMeterChannels;
  m_levels.resize(cells);
  m_peaks.resize(cells);
  m_clips.resize(cells);
  std::vector<SEuMeterData> items;
  items.reserve(kSlots);
  for (unsigned slot = 0; slot < kSlots; ++slot) {
    const CMixStripProc* s = m_strips[slot].get();
    if (!s) continue;
    const std::vector<u32>& channels = s->MeterChannels();
    const size_t base = static_cast<size_t>(slot) * CMixStripProc::kMaxMeterChannels;
    bool matched = false;
    for (size_t k = 0; k < channels.size(); ++k) {
      // A channel without a record shows -120 and no clip. These values go out just when another
      // channel of the strip matched; a strip with no match is left out of the push.
      m_levels[base + k] = -120.0f;
      m_peaks[base + k] = -120.0f;
      m_clips[base + k] = 0;
      if (channels[k] < 1 || channels[k] > kMaxChannel) continue;
      const int r = m_firstRecord[(s->IsBankStrip() ? kPerBank : 0) + channels[k]];
      if (r < 0) continue;
      SPpmValue& v = values[r];
      m_levels[base + k] = v.level;
      m_peaks[base + k] = v.peak;
      // The comparison is strict: a level of -0.3 marks a clip, while exactly -0.4f does not.
      m_clips[base + k] = v.level > -0.4f ? 1 : 0;
      v.consumed = 1;
      matched = true;
    }
    if (matched)
      items.push_back({static_cast<u32>(s->MeterUserId()), static_cast<u32>(channels.size()), &m_levels[base],
                       &m_peaks[base], &m_clips[base]});
  }
  for (u32 r = 0; r < count; ++r) {
    const int at = slotOf(values[r]);
    if (at >= 0) m_firstRecord[at] = -1;
  }
  if (!items.empty() && m_node) m_node->PushMeters(items.data(), static_cast<unsigned>(items.size()));
  return 0;
}

// Packs the event into a record and posts it, without touching the profile here. The record comes
// back through RouteMessage, where kRecordIndex, which must not be below kSlots, tells the
// manager's own controls from those of a strip.
int CMixMan::OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                                 EuHandle primitive, unsigned short valueIndex, void* last) {
  if (!m_bridge) return 0;
  m_bridge->PostSurfaceChange(MakeSurfaceChange(EU_KIND_MIX, kRecordIndex, 0, event, arg2, controlId,
                                                memberId, primitiveIndex, primitive, valueIndex, last));
  return 0;
}

void CMixMan::RouteMessage(std::unique_ptr<SSurfaceChange> change) {
  if (!change || change->kind != EU_KIND_MIX || change->index < 0) return;
  if (change->index >= static_cast<int>(kSlots)) {
    ApplyControlChange(std::move(change));
    return;
  }
  CMixStripProc* strip = Strip(static_cast<unsigned>(change->index));
  if (!strip) return;  // the strip is gone: the record goes here
  // Counts nested calls, since applying a record may cause another to be routed. Strips deleted
  // meanwhile wait in m_retired and are destroyed when the count is back at 0, after the last
  // strip method has returned.
  ++m_applying;
  strip->ApplyControlChange(std::move(change));
  if (--m_applying == 0) m_retired.clear();
}

// Writes the active row of one element of a monitor group. A switch with no element behind it has
// no row, so operating it changes nothing in the profile.
void CMixMan::WriteElement(u32 type, unsigned monitor, unsigned element, float value) {
  const SGroup* g = m_groups->FindGroupByNumber(static_cast<int>(type), static_cast<int>(monitor));
  if (!g || element >= g->count) return;
  const u32 row = ActiveRow(*g, element);
  if (row != kNoRow) m_params->SetValue(row, value, nullptr, 0, false, 0, 0, false, false);
}

void CMixMan::ApplyGeneral(unsigned n, unsigned member, float x) {
  SGroup* sources = m_groups->FindGroupByNumber(GT_SOURCES, static_cast<int>(n));
  if (member <= GEN_DELAY) {
    // The switch shows the profile's value after the write, also when the write was refused.
    const u32 row = Find(kGeneralParams[member], n);
    if (row != kNoRow && m_params->CheckValue(row, x, 0) == 0)
      m_params->SetValue(row, x, nullptr, 0, false, 0, 0, false, false);
    Show(ARR_GENERAL, n, member, Read(row));
  } else if (member == GEN_SUM) {
    if (sources)
      m_groups->SetGroupOption(static_cast<unsigned>(sources->id), x > 0.5f ? kSummed : kSwitched, false);
    // The group is looked up again after the write instead of reusing the earlier pointer, and the
    // switch shows the option the profile now holds.
    sources = m_groups->FindGroupByNumber(GT_SOURCES, static_cast<int>(n));
    Show(ARR_GENERAL, n, GEN_SUM, sources && sources->option == kSummed ? 1.0f : 0.0f);
  } else if (member == GEN_SUM_ALL) {
    // A momentary press: every source of a summed monitor goes on.
    if (sources && sources->option == kSummed)
      for (unsigned j = 0; j < sources->count; ++j) WriteElement(GT_SOURCES, n, j, 1.0f);
    Show(ARR_GENERAL, n, GEN_SUM_ALL, 0.0f);
  }
}

// The first block selects a speaker set, so x is ignored: pressing the active set again writes 1
// and lights the switch again instead of turning the set off. The other two blocks write x to the
// eq or bass row of the set, and a position without such a row is shown off.
void CMixMan::ApplySpeakers(unsigned n, unsigned member, float x) {
  if (member < kSpeakerSets) {
    WriteElement(GT_OUTPUTS, n, member, 1.0f);
    Show(ARR_SPEAKERS, n, member, 1.0f);
    return;
  }
  const unsigned j = member % kSpeakerSets;
  const SGroup* outputs = m_groups->FindGroupByNumber(GT_OUTPUTS, static_cast<int>(n));
  u32 row = kNoRow;
  if (outputs && j < outputs->count && outputs->elements && outputs->elements[j].kind == EK_GROUP)
    row = Find(member < 2 * kSpeakerSets ? kSetEq : kSetBass, outputs->elements[j].ref << 16);
  if (row == kNoRow) {
    Show(ARR_SPEAKERS, n, member, 0.0f);
    return;
  }
  m_params->SetValue(row, x, nullptr, 0, false, 0, 0, false, false);
}

void CMixMan::ApplyControlChange(std::unique_ptr<SSurfaceChange> change) {
  if (!change) return;
  // The record is copied and freed before anything is written, so the rest of the method does not
  // depend on it.
  const SSurfaceChange c = *change;
  change.reset();
  if (c.index != kRecordIndex || !m_groups || !m_params || c.event != EU_EVENT_VALUE_CHANGED) return;
  if (c.controlId == 0) {
    const float v = static_cast<float>(m_talk.GetPrimitive(c.primitiveIndex).GetValueAtInt32(c.valueIndex));
    const u32 row = Find(kTalkbackActive, 0);
    if (row != kNoRow && m_params->CheckValue(row, v, 0) == 0)
      m_params->SetValue(row, v, nullptr, 0, false, 0, 0, false, false);
    return;
  }
  if (c.controlId < 1 || c.controlId > ARR_COUNT * static_cast<int>(kMonitors)) return;
  // Undoes the id scheme of the constructor. The range test above keeps kind below ARR_COUNT, so
  // the m_members access that follows needs no check of its own.
  const Array kind = static_cast<Array>((c.controlId - 1) / 16);
  const unsigned n = static_cast<unsigned>(c.controlId - 1) % 16;
  const std::vector<int>& ids = m_members[kind][n].ids;
  unsigned member = 0;
  while (member < ids.size() && ids[member] != c.memberId) ++member;
  EuControlSwitch* sw = Member(kind, n, member);
  if (!sw) return;
  // The record carries an index into the switch's value table, not the value. Looking it up gives
  // the position at the time of the event, even if the switch has been set again since.
  const float x = sw->GetPrimitive(c.primitiveIndex).GetValueAtInt32(c.valueIndex) >= 1 ? 1.0f : 0.0f;
  switch (kind) {
    case ARR_GENERAL:
      ApplyGeneral(n, member, x);
      break;
    case ARR_SOURCES:
      WriteElement(GT_SOURCES, n, member, x);
      break;
    case ARR_SPEAKERS:
      ApplySpeakers(n, member, x);
      break;
    default:
      WriteElement(GT_FOLD_DOWN, n, member, x);
      break;
  }
}
