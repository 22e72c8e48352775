// The "System" and monitor processors on the stand-in client library, against the real group model
// and monitor processing of a profile: roles by "EuCon mon mode", selectors, profile changes shown
// on the surface, and surface moves written into the monitor parameters.

#include <map>

#include "BridgeFixture.h"
#include "GroupModel.h"
#include "MonProcTestSupport.h"
#include "ProfileDoubles.h"
#include "eucon/MonitorProcessor.h"

using namespace eucontest;
using profiletest::FakeProfileUnit;
using profiletest::MonProcGroupModel;
using profiletest::RecordingMonProc;
using P = CMonProcProf;

namespace {

// Each test drives a real group model and parameter store through the bridge in both directions. A
// test lays out groups, calls Build, then either writes a parameter and looks at the surface, or
// calls Move and reads the parameter back. Groups and modes set before Build must be picked up at
// construction, and later ones must arrive through change notifications, so where a test places
// Build decides which of the two paths it covers.
class MonitorProcessorTest : public FakeClientTest {
 protected:
  // The model and mp need each other: mp gets the model's address when it is constructed, and the
  // model learns of mp here, once both exist. The profile is handed the checked wrapper and not mp
  // itself, so refusals set in a test reach the bridge while the helpers below still write
  // directly.
  MonitorProcessorTest() {
    model.Attach(&mp);
    model.unit = &unit;
    profiles.params = &checked;
    profiles.groups = &model;
    profiles.monitorActive = true;
    mp.SetActive(true, 0);
  }
  // mp is declared after the model and so is destroyed before it. Detaching here keeps the model
  // from holding a pointer to a dead mp while the remaining members are destroyed.
  ~MonitorProcessorTest() override { model.Attach(nullptr); }
  void TearDown() override {
    if (fake.WaitIdle) fake.WaitIdle();
    bridge.reset();
    FakeClientTest::TearDown();
  }
  // Status starts at -1, so a constructor that never writes it fails the check as well. A failed
  // ASSERT leaves Build but not the calling test, which would then go on with a bridge that may be
  // unusable.
  void Build() {
    int status = -1;
    bridge =
        std::make_unique<CEuConMain>(&invent, &profiles, window.GetHandle(), &status, DefaultEuConParts());
    ASSERT_EQ(status, 0);
    ASSERT_NE(Monitor(), nullptr);
  }
  ExProcessorMonitor* Monitor() { return dynamic_cast<ExProcessorMonitor*>(bridge->GetMonitor()); }

  // For the monitor parameters the key is the monitor number. A failed lookup is reported without
  // ending the test, and the returned index is then normally still 0xFFFFFFFF.
  u32 Row(u32 id, u32 key) {
    u32 index = 0xFFFFFFFFu;
    EXPECT_EQ(mp.FindParam(id, key, &index), KV_OK) << std::hex << id << " key " << key;
    return index;
  }
  // The result of GetValue is not checked; a row it does not write comes back as -999.
  float Read(u32 row) {
    float v = -999.0f;
    mp.GetValue(row, &v, nullptr);
    return v;
  }
  void Write(u32 row, float v) { mp.SetValue(row, v, nullptr, 0, false, 0, 0, false, false); }
  // Mode 1 makes the monitor the main one, and modes 2 to 5 put it in monitor source slots 0 to 3,
  // so the slot is the mode minus 2.
  void SetMode(int monitor, float mode) { Write(Row(P::kEuConMode, static_cast<u32>(monitor)), mode); }
  int AddGroup(const wchar_t* name, unsigned type, int format, int option = 0, int number = 0) {
    return model.AddGroup(name, type, format, 0, option, number, false);
  }
  int AddRef(int group, int ref, int kind = EK_GROUP) {
    SElement e;
    e.kind = kind;
    e.ref = static_cast<u32>(ref);
    return model.AddElement(static_cast<unsigned>(group), &e, false);
  }
  SGroup* G(int id) { return model.GetGroup(id, nullptr); }

  // Monitor n: a stereo speaker set, its outputs group ("Big n"), a sources group of two named inputs
  // and a fold-down group.
  struct SMon {
    // Holds group ids. With more than one speaker set, only the first is recorded in set; the
    // others are reached through the elements of the outputs group.
    int set, outputs, sources, fold, inputA, inputB;
  };
  // The number n is also the key of the monitor's parameter rows. It picks the channels of the
  // first set as 2n+1 and 2n+2, so monitors 0, 1 and 2 use channels 1-2, 3-4 and 5-6 without
  // overlap.
  SMon AddMonitor(int n, int speakerSets = 1) {
    SMon m{};
    m.set = AddGroup(L"Set", GT_OUTPUT_SET, 0x20);  // comes with its two channel slots
    for (unsigned i = 0; i < 2; ++i) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = static_cast<u32>(2 * n + 1 + i);
      // The slots already exist, so they are filled in place; AddElement would append further
      // elements after them.
      model.SetElement(static_cast<unsigned>(m.set), i, &e, false);
    }
    m.outputs = AddGroup(n == 0 ? L"Big" : L"Near", GT_OUTPUTS, kMultiFormat, 32, n);
    AddRef(m.outputs, m.set);
    for (int k = 1; k < speakerSets; ++k) {
      const int more = AddGroup(L"More", GT_OUTPUT_SET, kMultiFormat);
      // Extra sets have three channels each, starting at 20+3k: the first extra one (k = 1) gets
      // 23, 24 and 25. Three channels in the multi format make its channel names differ from the
      // Left and Right of the first set.
      for (int c = 0; c < 3; ++c) AddRef(more, 20 + 3 * k + c, EK_CHANNEL);
      AddRef(m.outputs, more);
    }
    m.inputA = AddGroup(L"DAW", GT_INPUT_SET, 0x20);
    AddRef(m.inputA, 1, EK_CHANNEL);
    m.inputB = AddGroup(L"CD", GT_INPUT_SET, 0x20);
    AddRef(m.inputB, 3, EK_CHANNEL);
    m.sources = AddGroup(L"Src", GT_SOURCES, kMultiFormat, 16, n);
    AddRef(m.sources, m.inputA);
    AddRef(m.sources, m.inputB);
    m.fold = AddGroup(L"Fold", GT_FOLD_DOWN, kMultiFormat, 16, n);
    return m;
  }
  // A surface move on the monitor processor, reported on the stand-in's thread.
  void Move(int controlId, int memberId, int primitiveIndex, unsigned short valueIndex) {
    // valueIndex is a position in the primitive's value table, not the value itself. Controls
    // without members are addressed with member id 0.
    ASSERT_EQ(fake.InjectPrimitive(Monitor()->Handle(), 43, 0, controlId, memberId, primitiveIndex, nullptr,
                                   valueIndex, 1),
              0);
    // The reported move is worked off by the loop, so parameters can be read as soon as Move
    // returns.
    loop.RunPending();
  }
  // A property that was never set reads as "-", which keeps it apart from one set to an empty
  // text.
  std::string Prop(EuHandle h, const char* key) { return fake.PropOr(h, key, "-"); }
  std::string Controls() { return Prop(Monitor()->Handle(), "controls"); }
  // The comma is part of the search text so that a label does not match the beginning of a longer
  // one. This relies on the list ending each entry with a comma, the last one included.
  bool Published(int id) {
    return Controls().find(std::string(fake.Label(Monitor()->Control(id)->Handle())) + ",") !=
           std::string::npos;
  }
  // The names of a selector's members in element order ("-" for an element without member).
  std::vector<std::string> MemberNames(int selector) {
    std::vector<std::string> names;
    for (size_t i = 0; i < Monitor()->MemberIds(selector).size(); ++i) {
      EuControlSwitch* m = Monitor()->Member(selector, static_cast<int>(i));
      names.push_back(m ? Prop(m->Handle(), "attr5") : "-");
    }
    return names;
  }

  // Both callbacks below capture this and append here, so the vector is declared before the model
  // and mp and outlives them.
  std::vector<bool> modified;
  MonProcGroupModel model{[this](bool m) { modified.push_back(m); }};
  FakeProfileUnit unit;
  RecordingMonProc mp{&model, [this](bool m) { modified.push_back(m); }};
  CheckedParams checked{mp};
  MonitorProfiles profiles;
  CManualLoop loop;
  FakeInvent invent;
  SinkWindow window{invent};
  // Declared last because it holds pointers to the invent and the profiles; even without the reset
  // in TearDown it would be destroyed before them.
  std::unique_ptr<CEuConMain> bridge;
};

}  // namespace

// Needs neither a bridge nor a profile, hence the base fixture. The switch starts off, and setting
// its primitive is enough to change the answer, which shows that the state is not kept separately.
TEST_F(FakeClientTest, TheSystemSwitchIsReadFromItsPrimitive) {
  ExProcessorSystem system;
  EXPECT_EQ(fake.PropOr(system.Handle(), "attr17"), "7");
  EXPECT_EQ(fake.PropOr(system.Handle(), "attr5"), "System");
  EXPECT_EQ(fake.PropOr(system.Handle(), "persistence"), "System");
  EXPECT_EQ(fake.PropOr(system.Switch().Handle(), "attr35"), "24");
  EXPECT_EQ(fake.PropOr(system.Switch().GetPrimitive(0).Handle(), "switchMode"), "3");
  EXPECT_FALSE(system.IsSystemSwitchOn());
  system.Switch().GetPrimitive(0).SetCurrentValueInt32(1);
  EXPECT_TRUE(system.IsSystemSwitchOn());
}

// The groups stay in place and only the parameters are missing, so one of the two being null is
// enough to leave the processor without controls. It is still created, and it must refuse group
// changes and not queue surface moves.
TEST_F(MonitorProcessorTest, WithoutProfileModelTheProcessorStaysEmpty) {
  profiles.params = nullptr;
  Build();
  EXPECT_EQ(Controls(), "");
  EXPECT_EQ(Monitor()->OnGroupChanged(GE_ADDED, 1, -1), E_ACCESSDENIED);
  Move(0, 0, 0, 3);  // dropped
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
}

// The mode is set before Build, so the roles come from the initial scan of the model. A table row
// has the same index as the control it feeds, for example row 0 for the level knob and row 26 for
// talkback.
TEST_F(MonitorProcessorTest, ModeOneMakesTheMonitorsGroupsTheMainOnes) {
  const SMon m = AddMonitor(0);
  SetMode(0, 1);
  Build();
  ExProcessorMonitor* mon = Monitor();
  EXPECT_EQ(mon->MainMonitor(), m.outputs);
  EXPECT_EQ(mon->ControlSource(), m.sources);
  EXPECT_EQ(mon->FoldDown(), m.fold);
  EXPECT_EQ(mon->SpeakerSet(), m.set);
  EXPECT_EQ(mon->TableRow(0), Row(P::kSpeakerLevel, 0));
  EXPECT_EQ(mon->TableRow(1), Row(P::kMuteSpeakers, 0));
  EXPECT_EQ(mon->TableRow(2), Row(P::kDimSpeakers, 0));
  EXPECT_EQ(mon->TableRow(3), Row(P::kDimLevel, 0));
  EXPECT_EQ(mon->TableRow(26), Row(P::kTalkbackActive, 0));
  EXPECT_TRUE(Published(0));
  EXPECT_TRUE(Published(1));
  EXPECT_TRUE(Published(2));
  EXPECT_TRUE(Published(3));
  EXPECT_TRUE(Published(27));
  EXPECT_FALSE(Published(4));
  // The main knob shows the fixed text "Main" and not the name of the outputs group, "Big".
  // Monitor source knobs do show the group's name.
  EXPECT_EQ(Prop(mon->Control(0)->GetPrimitive(1).Handle(), "text0"), "Main|Main|Main");
  EXPECT_EQ(Prop(mon->Control(26)->GetPrimitive(0).Handle(), "switchMode"), "1");
  EXPECT_EQ(Prop(mon->Control(9)->Handle(), "attr5"), "Speaker Select");
  EXPECT_EQ(Prop(mon->Control(9)->Handle(), "attr35"), "21");
  EXPECT_EQ(Prop(mon->Handle(), "attr17"), "2");
  // Selectors: referenced groups' names, the speaker set's channel names.
  EXPECT_EQ(MemberNames(5), (std::vector<std::string>{"DAW", "CD"}));
  EXPECT_EQ(MemberNames(9), (std::vector<std::string>{"Left", "Right"}));
  char persistence[40];
  // The key joins group id and element index, each padded to 15 digits: id 7 and element 1 would
  // give 000000000000007-000000000000001. That is 31 characters plus the terminator, which fits
  // the buffer.
  snprintf(persistence, sizeof persistence, "%015d-%015d", m.sources, 1);
  EXPECT_EQ(Prop(mon->Member(5, 1)->Handle(), "persistence"), persistence);
  // Source 0 is on (option 16 keeps the first element on), source 1 off.
  EXPECT_EQ(Prop(mon->Member(5, 0)->GetPrimitive(0).Handle(), "currentInt"), "1");
  EXPECT_EQ(Prop(mon->Member(5, 1)->GetPrimitive(0).Handle(), "currentInt"), "0");
}

struct SRoleCase {
  const char* name;
  float mode;
  int slot;   // expected monitor-source slot of the sources group, -1 none
  bool main;  // the groups are the main ones
};

class RoleByMode : public MonitorProcessorTest, public ::testing::WithParamInterface<SRoleCase> {};

// Build comes before SetMode, so the role has to arrive through the parameter change. Monitor 1 is
// used so that a row looked up with key 0 by mistake would show up.
TEST_P(RoleByMode, AssignsTheMonitorsGroups) {
  const SMon m = AddMonitor(1);
  Build();
  SetMode(1, GetParam().mode);
  ExProcessorMonitor* mon = Monitor();
  EXPECT_EQ(mon->MainMonitor(), GetParam().main ? m.outputs : -1);
  EXPECT_EQ(mon->ControlSource(), GetParam().main ? m.sources : -1);
  // All four slots are checked, not just the expected one, to catch a group that lands in two
  // slots or leaves a stale row behind.
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(mon->Source(s), s == GetParam().slot ? m.sources : -1) << s;
    EXPECT_EQ(mon->TableRow(10 + s),
              s == GetParam().slot ? Row(P::kSpeakerLevel, 1) : ExProcessorMonitor::kNoRow);
    EXPECT_EQ(Published(10 + s), s == GetParam().slot) << s;
  }
  // A slot s owns a block of indices: level knob 10+s, selector 14+s, cut row 18+s and dim row
  // 22+s. For mode 5, slot 3, these are 13, 17, 21 and 25.
  if (GetParam().slot >= 0) {
    const int s = GetParam().slot;
    EXPECT_EQ(mon->TableRow(18 + s), Row(P::kMuteSpeakers, 1));
    EXPECT_EQ(mon->TableRow(22 + s), Row(P::kDimSpeakers, 1));
    EXPECT_EQ(Prop(mon->Control(10 + s)->GetPrimitive(1).Handle(), "text0"), "Near|Near|Near");
    EXPECT_EQ(MemberNames(14 + s), (std::vector<std::string>{"DAW", "CD"}));
  }
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores and requires them to be unique. Mode 4 is used by the monitor source knob test
// further down.
INSTANTIATE_TEST_SUITE_P(Modes, RoleByMode,
                         ::testing::Values(SRoleCase{"none", 0, -1, false}, SRoleCase{"main", 1, -1, true},
                                           SRoleCase{"source1", 2, 0, false},
                                           SRoleCase{"source2", 3, 1, false},
                                           SRoleCase{"source4", 5, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A monitor source slot takes the sources group. Announcing the outputs group of the same monitor
// by hand must neither make it the main monitor nor fill another slot.
TEST_F(MonitorProcessorTest, ModeTwoOnAnOutputsGroupAssignsNothing) {
  const SMon m = AddMonitor(0);
  Build();
  SetMode(0, 2);
  EXPECT_EQ(Monitor()->Source(0), m.sources);
  Monitor()->OnGroupChanged(GE_ADDED, m.outputs, -1);
  EXPECT_EQ(Monitor()->MainMonitor(), -1);
  for (int s = 1; s < 4; ++s) EXPECT_EQ(Monitor()->Source(s), -1);
}

// A monitor has one role at a time, so entering a slot must undo everything mode 1 had set up:
// group ids, table rows, published controls and selector members. Mode 3 means slot 1, whose knob
// is 10+1 = 11.
TEST_F(MonitorProcessorTest, FromMainToASourceSlotClearsTheMainRoles) {
  const SMon m = AddMonitor(0);
  SetMode(0, 1);
  Build();
  // Without this check, the later expectation that the control is unpublished could pass because
  // it had never been published.
  ASSERT_TRUE(Published(0));
  SetMode(0, 3);
  ExProcessorMonitor* mon = Monitor();
  EXPECT_EQ(mon->Source(1), m.sources);
  EXPECT_EQ(mon->ControlSource(), -1);
  EXPECT_EQ(mon->MainMonitor(), -1);
  EXPECT_EQ(mon->FoldDown(), -1);
  for (int id : {0, 1, 2}) {
    EXPECT_EQ(mon->TableRow(id), ExProcessorMonitor::kNoRow) << id;
    EXPECT_FALSE(Published(id)) << id;
  }
  EXPECT_TRUE(MemberNames(5).empty());
  EXPECT_TRUE(MemberNames(28).empty());
  EXPECT_TRUE(Published(11));
  // And back: the slot is left.
  SetMode(0, 1);
  EXPECT_EQ(mon->Source(1), -1);
  EXPECT_EQ(mon->ControlSource(), m.sources);
  EXPECT_FALSE(Published(11));
}

// The removal reaches the processor through the model's notification, without a call from the
// test. A refresh with the removed id afterwards must cope with a group that can no longer be
// looked up.
TEST_F(MonitorProcessorTest, ARemovedGroupIsClearedEverywhere) {
  const SMon m = AddMonitor(0);
  SetMode(0, 1);
  Build();
  ASSERT_EQ(model.RemoveGroup(static_cast<unsigned>(m.sources), false), S_OK);
  EXPECT_EQ(Monitor()->ControlSource(), -1);
  EXPECT_TRUE(MemberNames(5).empty());
  EXPECT_EQ(Monitor()->RefreshGroup(0x20, m.sources, -1), 11);
}

TEST_F(MonitorProcessorTest, SpeakerSelectNamesMultiChannelsAndSkipsUnavailableElements) {
  const int set = AddGroup(L"Multi", GT_OUTPUT_SET, kMultiFormat);
  for (int c = 0; c < 4; ++c) AddRef(set, 11 + c, EK_CHANNEL);
  const int outputs = AddGroup(L"Big", GT_OUTPUTS, kMultiFormat, 32, 0);
  AddRef(outputs, set);
  SetMode(0, 1);
  // The refusal is entered before Build because the members are created there. Element 1 then gets
  // no member but keeps its position, so the next name is "Ch. 3" and not "Ch. 2": numbering
  // follows the element index, not the count of members.
  checked.refusals[G(set)->elements[1].rowActive] = 10;
  Build();
  EXPECT_EQ(Monitor()->SpeakerSet(), set);
  EXPECT_EQ(MemberNames(9), (std::vector<std::string>{"Ch. 1", "-", "Ch. 3", "Ch. 4"}));
}

// The surface addresses a member by its id, so the id for element 1 is fetched first. Value index
// 1 switches the element's active row on and index 0 switches it off again.
TEST_F(MonitorProcessorTest, SelectorMovesSwitchElementsOnAndOff) {
  const SMon m = AddMonitor(0);
  SetMode(0, 1);
  Build();
  const u32 second = G(m.sources)->elements[1].rowActive;
  const int member = Monitor()->MemberIds(5)[1];
  Move(5, member, 0, 1);
  EXPECT_EQ(Read(second), 1.0f);
  EXPECT_EQ(Prop(Monitor()->Member(5, 1)->GetPrimitive(0).Handle(), "currentInt"), "1");
  Move(5, member, 0, 0);
  EXPECT_EQ(Read(second), 0.0f);
}

// Controls 6 and 7 stand for elements 0 and 1 of the outputs group; control 8 has no third element
// and stays unpublished. Switching one set on switches the other off, and the speaker selector is
// rebuilt for the new set, here with three channel names.
TEST_F(MonitorProcessorTest, SpeakerSetSwitchesFollowTheMainMonitorsElements) {
  const SMon m = AddMonitor(0, 2);
  SetMode(0, 1);
  Build();
  ASSERT_EQ(G(m.outputs)->count, 2u);
  const u32 first = G(m.outputs)->elements[0].rowActive;
  const u32 second = G(m.outputs)->elements[1].rowActive;
  Monitor()->RefreshGroup(GE_STRUCTURE | GE_ELEMENT, m.outputs, -1);
  EXPECT_TRUE(Published(6));
  EXPECT_TRUE(Published(7));
  EXPECT_FALSE(Published(8));
  Move(7, 0, 0, 1);
  EXPECT_EQ(Read(second), 1.0f);
  EXPECT_EQ(Read(first), 0.0f);
  EXPECT_EQ(Monitor()->SpeakerSet(), static_cast<int>(G(m.outputs)->elements[1].ref));
  EXPECT_EQ(MemberNames(9), (std::vector<std::string>{"Ch. 1", "Ch. 2", "Ch. 3"}));
  EXPECT_EQ(Prop(Monitor()->Control(7)->GetPrimitive(0).Handle(), "currentInt"), "1");
  EXPECT_EQ(Prop(Monitor()->Control(6)->GetPrimitive(0).Handle(), "currentInt"), "0");
}

// Control 7 stands for element 1, which does not exist here. The move must not fall back to the
// first set or trigger a recalculation; the recorded calls are cleared first so that those from
// the setup do not count.
TEST_F(MonitorProcessorTest, SwitchSevenWithOneSpeakerSetWritesNothing) {
  const SMon m = AddMonitor(0);
  SetMode(0, 1);
  Build();
  const u32 first = G(m.outputs)->elements[0].rowActive;
  mp.calls.clear();
  Move(7, 0, 0, 1);
  EXPECT_EQ(Read(first), 1.0f);
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), 0);
}

TEST_F(MonitorProcessorTest, TheMainKnobWritesLevelAndCutAndFollowsTheProfile) {
  AddMonitor(0);
  SetMode(0, 1);
  Build();
  ExProcessorMonitor* mon = Monitor();
  const u32 level = Row(P::kSpeakerLevel, 0);
  EuPrimitive position = mon->Control(0)->GetPrimitive(0);
  // If the count property were missing, the "-" returned by Prop would make stoi throw, and the
  // test would fail here rather than on a wrong index.
  const int n = std::stoi(Prop(position.Handle(), "count"));
  ASSERT_GT(n, 2);
  SParamDesc d;
  ASSERT_EQ(mp.GetParamDesc(level, &d), KV_OK);
  // The last table position must give the parameter's maximum, which ties the ends of the knob's
  // table to the range of the profile. Writing the minimum from the profile side then has to move
  // the knob back.
  Move(0, 0, 0, static_cast<unsigned short>(n - 1));
  EXPECT_FLOAT_EQ(Read(level), d.max);
  Write(level, d.min);
  EXPECT_FLOAT_EQ(std::stof(Prop(position.Handle(), "currentFloat")), d.min);
  // The cut switch and the knob's press write the cut.
  const u32 mute = Row(P::kMuteSpeakers, 0);
  Move(1, 0, 0, 1);
  EXPECT_EQ(Read(mute), 1.0f);
  EXPECT_EQ(Prop(mon->Control(1)->GetPrimitive(0).Handle(), "currentInt"), "1");
  EuPrimitive press = mon->Control(0)->GetPrimitive(3);  // the surface's own push primitive
  // The press primitive needs a value table before a move can be injected. Two entries
  // interpolated from 0 to 1 make the value equal to its index, so index 0 below clears the cut
  // and index 1 would set it.
  press.Initialize(EU_TYPE_INT, 2);
  press.LoadValueTableInterpolatedInt32(0, 1);
  Move(0, 0, 3, 0);
  EXPECT_EQ(Read(mute), 0.0f);
  EXPECT_FLOAT_EQ(Read(level), d.min);
}

// Mode 4 gives slot 2, so the level knob is 10+2 = 12 while the parameter rows keep key 2, the
// monitor number. The cut is set first so that its lifting by the turn can be seen; the press then
// cuts again and leaves the level alone.
TEST_F(MonitorProcessorTest, AMonitorSourceKnobTurnSetsItsLevelAndLiftsTheCutItsPressOnlyCuts) {
  AddMonitor(0);
  const SMon src = AddMonitor(2);
  SetMode(0, 1);
  SetMode(2, 4);  // monitor source 3: knob 12
  Build();
  ASSERT_EQ(Monitor()->Source(2), src.sources);
  const u32 level = Row(P::kSpeakerLevel, 2);
  const u32 mute = Row(P::kMuteSpeakers, 2);
  Write(mute, 1.0f);
  const float before = Read(level);
  EuPrimitive position = Monitor()->Control(12)->GetPrimitive(0);
  Move(12, 0, 0, 3);
  const float expected = position.GetValueAtFloat(3);
  EXPECT_FLOAT_EQ(Read(level), expected);
  // Makes sure the turn really changed the level; otherwise the comparison above would also hold
  // if nothing had been written.
  EXPECT_NE(expected, before);
  EXPECT_EQ(Read(mute), 0.0f);

  EuPrimitive press = Monitor()->Control(12)->GetPrimitive(3);
  press.Initialize(EU_TYPE_INT, 2);
  press.LoadValueTableInterpolatedInt32(0, 1);
  Move(12, 0, 3, 1);
  EXPECT_EQ(Read(mute), 1.0f);
  EXPECT_FLOAT_EQ(Read(level), expected);
}

// No mode is set, so this also shows that talkback and dim level work without a main monitor.
// Talkback is tested from surface to profile and back, the dim level with table index 0, which
// stands for the minimum.
TEST_F(MonitorProcessorTest, DimAndTalkbackFollowBothWays) {
  AddMonitor(0);
  Build();
  const u32 talk = Row(P::kTalkbackActive, 0);
  Move(26, 0, 0, 1);
  EXPECT_EQ(Read(talk), 1.0f);
  Write(talk, 0.0f);
  EXPECT_EQ(Prop(Monitor()->Control(26)->GetPrimitive(0).Handle(), "currentInt"), "0");
  const u32 dim = Row(P::kDimLevel, 0);
  Move(3, 0, 0, 0);
  SParamDesc d;
  ASSERT_EQ(mp.GetParamDesc(dim, &d), KV_OK);
  EXPECT_FLOAT_EQ(Read(dim), d.min);
}

// After the processor is destroyed, a leftover registration would be called on a dead object by
// the mode change or the group removal. Pointers from Monitor() do not survive
// EnableMonitor(false) and have to be fetched again after re-enabling.
TEST_F(MonitorProcessorTest, SwitchingMonitorProcessingOffLeavesNothingBehind) {
  AddMonitor(0);
  SetMode(0, 1);
  Build();
  const int live = fake.LiveObjects();
  bridge->EnableMonitor(false);
  EXPECT_LT(fake.LiveObjects(), live);
  SetMode(0, 2);  // no observer left
  model.RemoveGroup(1, false);
  bridge->EnableMonitor(true);
  EXPECT_NE(Monitor(), nullptr);
}
