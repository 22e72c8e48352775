// The mix manager and its mix strips on the stand-in client library, against the real group model and
// monitor parameters of a profile and a profile unit with meters: layout and numbering, the general,
// source, speaker and fold-down switches both ways, meters, and the strips' controls both ways.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "BridgeFixture.h"
#include "GroupModel.h"
#include "MonProcTestSupport.h"
#include "ProfileDoubles.h"
#include "StripTestDoubles.h"
#include "eucon/MixManager.h"
#include "eucon/MonitorProcessor.h"

using namespace eucontest;
using profiletest::FakeProfileUnit;
using profiletest::MonProcGroupModel;
using profiletest::RecordingMonProc;
using P = CMonProcProf;
using A = CMixMan;

namespace {

// A profile unit with 64 inputs and outputs and a meter control.
class MeteredProfileUnit : public FakeProfileUnit {
 public:
  // Both kinds get a row for each key from 0 to 63, so a test can use the same channel number as
  // an input and as an output.
  MeteredProfileUnit() {
    for (u32 c = 0; c < 64; ++c) {
      AddRow(0x180018, c, 0.0f);  // the input's kind
      AddRow(0x180020, c, 0.0f);  // the output's kind
    }
  }
  FakePpm ppm;
  IPpmCntl* GetPpmCntl() override { return &ppm; }
};

class MixTest : public FakeClientTest {
 protected:
  // The bridge gets its parameters through the checked wrapper, so refusals set there apply to
  // what the manager asks and writes. The Read and Write helpers go straight to the parameters
  // below it and are not refused.
  MixTest() {
    model.Attach(&mp);
    model.unit = &unit;
    profiles.params = &checked;
    profiles.groups = &model;
    profiles.monitorActive = true;
    mp.SetActive(true, 0);
  }
  // Members are destroyed in reverse order of declaration, so the parameters go before the model.
  // Detaching first keeps the model from holding a pointer to them.
  ~MixTest() override { model.Attach(nullptr); }
  // The fake reports from a thread of its own, so it is left to finish before the bridge and its
  // processors are deleted. The bridge must also go before the base fixture tears down the
  // library. The entry is checked because it may be null.
  void TearDown() override {
    if (fake.WaitIdle) fake.WaitIdle();
    bridge.reset();
    FakeClientTest::TearDown();
  }
  // Call this after the groups are set up, so that the first layout finds them. The status starts
  // at -1, so a constructor that never set it would fail the check.
  void Build() {
    int status = -1;
    bridge =
        std::make_unique<CEuConMain>(&invent, &profiles, window.GetHandle(), &status, DefaultEuConParts());
    ASSERT_EQ(status, 0);
    ASSERT_NE(Mix(), nullptr);
  }
  // Gives null when there is no bridge or its mix object is of another class. The strip shortcut
  // below does not check for that, so it needs a successful Build.
  CMixMan* Mix() { return bridge ? dynamic_cast<CMixMan*>(bridge->GetMix()) : nullptr; }
  CMixStripProc* S(unsigned slot) { return Mix()->Strip(slot); }

  u32 Row(u32 id, u32 key) {
    u32 index = 0xFFFFFFFFu;
    EXPECT_EQ(mp.FindParam(id, key, &index), KV_OK) << std::hex << id << " key " << key;
    return index;
  }
  // An element's row is found by a key made from the group's index and the element's position in
  // the group.
  u32 ElementRow(u32 id, int group, unsigned element) {
    return Row(id, P::ElementKey(group, static_cast<int>(element)));
  }
  // The start value lies outside the levels and switch states the tests expect, so a read that
  // delivers nothing cannot pass for a real value.
  float Read(u32 row) {
    float v = -999.0f;
    mp.GetValue(row, &v, nullptr);
    return v;
  }
  // Writes below the wrapper, as a change made elsewhere in the profile would. The strips and
  // switches learn of it only through the change notification.
  void Write(u32 row, float v) { mp.SetValue(row, v, nullptr, 0, false, 0, 0, false, false); }
  // A group of unit channels (Multi), or of a format that comes with its slots.
  int Channels(const wchar_t* name, u32 type, std::vector<u32> channels, int format = kMultiFormat) {
    const int g = model.AddGroup(name, type, format, 0, 0, 0, false);
    for (unsigned i = 0; i < channels.size(); ++i) {
      SElement e;
      e.kind = EK_CHANNEL;
      e.ref = channels[i];
      // A Multi group starts empty and grows with each added channel. A fixed format already has
      // its slots, so channel i goes into slot i: {1, 2, 3} in a three-channel format fills slots
      // 0 to 2. The list must not be longer than the format.
      if (format == kMultiFormat)
        model.AddElement(static_cast<unsigned>(g), &e, false);
      else
        model.SetElement(static_cast<unsigned>(g), i, &e, false);
    }
    return g;
  }
  int Refs(const wchar_t* name, u32 type, int number, int option, std::vector<int> refs) {
    const int g = model.AddGroup(name, type, kMultiFormat, 0, option, number, false);
    // References are indexes of groups that already exist, so the referenced sets have to be added
    // first. Their order here becomes the element number that strips and switches go by.
    for (int r : refs) {
      SElement e;
      e.kind = EK_GROUP;
      e.ref = static_cast<u32>(r);
      model.AddElement(static_cast<unsigned>(g), &e, false);
    }
    return g;
  }
  struct SMon {
    int outputs, sources, fold;
  };
  // Monitor n: its outputs group over the speaker sets (the first one active), its sources and a
  // fold-down group.
  SMon AddMonitor(int n, const wchar_t* name, std::vector<int> sets, std::vector<int> inputs,
                  int option = 16) {
    SMon m{};
    m.outputs = Refs(name, GT_OUTPUTS, n, 32, sets);
    // The list of sets must not be empty, because this looks up the on row of the first one.
    // Option 16 on the sources group, the default here, means switched sources and 48 means summed
    // ones.
    Write(ElementRow(P::kElementActive, m.outputs, 0), 1.0f);
    m.sources = Refs(L"Src", GT_SOURCES, n, option, inputs);
    m.fold = Refs(L"Fold", GT_FOLD_DOWN, n, 16, {});
    return m;
  }
  // A property that was never set reads as "-", which keeps it apart from one that is set but
  // empty, such as the member list of a knob set without cells.
  std::string Prop(EuHandle h, const char* key) { return fake.PropOr(h, key, "-"); }
  // Current values belong to a control's primitives, not to the control itself, so they are read
  // from the primitive's handle.
  std::string Current(EuControl& c, int primitive, const char* key = "currentInt") {
    return Prop(c.GetPrimitive(primitive).Handle(), key);
  }
  std::string SwitchValue(A::Array kind, unsigned monitor, unsigned member) {
    return Current(*Mix()->Member(kind, monitor, member), 0);
  }
  std::string Name(A::Array kind, unsigned monitor, unsigned member) {
    return Prop(Mix()->Member(kind, monitor, member)->Handle(), "attr5");
  }
  // A surface move, reported on the stand-in's thread and applied on the loop.
  void Inject(EuHandle processor, int control, int member, int primitive, unsigned short valueIndex) {
    ASSERT_EQ(fake.InjectPrimitive(processor, 43, 0, control, member, primitive, nullptr, valueIndex, 1), 0);
    // Until the loop runs, the move is only a waiting record and the profile is unchanged. A test
    // that wants to keep a record on its way must inject it without this helper.
    loop.RunPending();
  }
  void Press(A::Array kind, unsigned monitor, unsigned member, unsigned short valueIndex) {
    // Control 0 is the talkback switch, hence the + 1. With 16 monitors for each kind the ids do
    // not overlap: monitor 15 of kind 0 has id 16 and monitor 0 of kind 1 has id 17.
    Inject(Mix()->Handle(), kind * 16 + static_cast<int>(monitor) + 1, Mix()->MemberId(kind, monitor, member),
           0, valueIndex);
  }
  // The "KvMixGainTable" entry of a level.
  static unsigned short GainIndex(float db) {
    // The table starts at -100 dB and rises by 0.1 dB per entry: -100 gives 0, -20 gives 800 and
    // 12 gives 1120. Rounding matters because the float product can fall just below the whole
    // number, and truncation would then pick the entry before.
    return static_cast<unsigned short>(std::lround((db + 100.0f) * 10));
  }
  // Sets the value shown by the system processor's switch directly, without a surface event. The
  // touch release test relies on the strips reading it from there.
  void SetSystemSwitch(int on) {
    auto* system = dynamic_cast<ExProcessorSystem*>(bridge->GetSystemProcessor());
    ASSERT_NE(system, nullptr);
    system->Switch().GetPrimitive(0).SetCurrentValueInt32(on);
  }
  int CountLog(const std::string& part) {
    // Adds one for each line that contains the text, however often it occurs in that line.
    int n = 0;
    for (const std::string& line : fake.Lines()) n += line.find(part) != std::string::npos;
    return n;
  }

  // The order of these members matters. The callbacks below append to this list, the parameters
  // point to the model and the wrapper to the parameters. The bridge is last, so it is destroyed
  // before the things it uses.
  std::vector<bool> modified;
  MonProcGroupModel model{[this](bool m) { modified.push_back(m); }};
  MeteredProfileUnit unit;
  RecordingMonProc mp{&model, [this](bool m) { modified.push_back(m); }};
  CheckedParams checked{mp};
  MonitorProfiles profiles;
  CManualLoop loop;
  FakeInvent invent;
  SinkWindow window{invent};
  std::unique_ptr<CEuConMain> bridge;
};

// A strip as the surface shows it: number, second text and name.
struct SStripView {
  std::string number, second, name;
  bool operator==(const SStripView&) const = default;
};

// Two monitors: "Big" over a stereo set with sources DAW, CD and Tape, "Near" with DAW and CD.
class MixLayoutTest : public MixTest {
 protected:
  // The input sets are shared by both monitors, so one rename shows in two places. The resulting
  // slots are used by number throughout: 0 Big, 1 DAW, 2 CD, 3 Tape, 4 Near, 5 DAW and 6 CD.
  void Profile() {
    daw = Channels(L"DAW", GT_INPUT_SET, {1, 2});
    cd = Channels(L"CD", GT_INPUT_SET, {3, 4});
    tape = Channels(L"Tape", GT_INPUT_SET, {5}, 0x10);  // mono: its pan applies
    bigSet = Channels(L"Set", GT_OUTPUT_SET, {1, 2});
    big = AddMonitor(0, L"Big", {bigSet}, {daw, cd, tape});
    nearSet = Channels(L"NearSet", GT_OUTPUT_SET, {3, 4});
    near = AddMonitor(1, L"Near", {nearSet}, {daw, cd});
  }
  std::vector<SStripView> Strips() {
    std::vector<SStripView> out;
    // Empty slots are skipped, so the result shows the order and content of the strips but not
    // which slot each one is in.
    for (unsigned slot = 0; slot < A::kSlots; ++slot)
      if (CMixStripProc* s = S(slot))
        out.push_back({Prop(s->Handle(), "attr47"), Prop(s->Control(1).GetPrimitive(0).Handle(), "text0"),
                       Prop(s->Control(0).GetPrimitive(0).Handle(), "text0")});
    return out;
  }
  int daw = 0, cd = 0, tape = 0, bigSet = 0, nearSet = 0;
  SMon big{}, near{};
};

// GoogleTest finds this by argument type and uses it to print both lists readably when a
// comparison fails.
void PrintTo(const SStripView& v, std::ostream* os) {
  *os << "{" << v.number << "," << v.second << "," << v.name << "}";
}

}  // namespace

TEST_F(MixLayoutTest, MonitorAndSourceStripsAreNumberedAndNamedInGroupOrder) {
  Profile();
  Build();
  // A source's number is 1024 x (monitor + 1) plus its element, and the monitor strip takes the
  // last number of that block. Monitor 0 thus has sources from 1024 and its own strip at 2047, and
  // monitor 1 has 2048 onwards and 3071.
  EXPECT_EQ(Strips(), (std::vector<SStripView>{{"2047", "M1|M1|M1", "Big|Big|Big"},
                                               {"1024", "1|1|1", "DAW|DAW|DAW"},
                                               {"1025", "2|2|2", "CD|CD|CD"},
                                               {"1026", "3|3|3", "Tape|Tape|Tape"},
                                               {"3071", "M2|M2|M2", "Near|Near|Near"},
                                               {"2048", "1|1|1", "DAW|DAW|DAW"},
                                               {"2049", "2|2|2", "CD|CD|CD"}}));
  EXPECT_TRUE(S(0)->IsMonitorStrip());
  // Rows 0 to 3 are level, on or mute, solo and pan. A monitor strip has its mute row where a
  // source has its on row, with the opposite sense, and it has no solo row.
  EXPECT_EQ(S(0)->Row(0), Row(P::kSpeakerLevel, 0));
  EXPECT_EQ(S(0)->Row(1), Row(P::kMuteSpeakers, 0));
  EXPECT_EQ(S(0)->Row(2), CMixStripProc::kNoRow);
  EXPECT_EQ(S(2)->Row(0), ElementRow(P::kElementLevel, big.sources, 1));
  EXPECT_EQ(S(2)->Row(1), ElementRow(P::kElementActive, big.sources, 1));
  EXPECT_EQ(S(2)->Row(2), ElementRow(P::kElementSolo, big.sources, 1));
  EXPECT_EQ(S(2)->Row(3), ElementRow(P::kElementPan, big.sources, 1));
  // Every strip is a processor of the node with a meter id of its own.
  const std::string processors = Prop(bridge->GetNode()->Handle(), "processors");
  std::set<int> ids;
  for (unsigned slot = 0; slot < 7; ++slot) {
    // The comma ends a label in the list, so a label that is only the beginning of a longer one
    // does not match.
    EXPECT_NE(processors.find(fake.Label(S(slot)->Handle()) + std::string(",")), std::string::npos);
    ids.insert(S(slot)->MeterUserId());
  }
  EXPECT_EQ(ids.size(), 7u);
  EXPECT_EQ(S(8), nullptr);
}

TEST_F(MixLayoutTest, ASourceThatDoesNotApplyGetsNoStripAndItsSwitchIsLeftAlone) {
  Profile();
  Build();
  EuPrimitive cdSwitch = Mix()->Member(A::ARR_SOURCES, 0, 1)->GetPrimitive(0);
  // 7 is a state that the profile never gives, so it serves as a mark. CD's switch still shows it
  // after the rebuild because it was passed over, while DAW's is overwritten with the stored
  // value.
  cdSwitch.SetCurrentValueInt32(7);
  Mix()->Member(A::ARR_SOURCES, 0, 0)->GetPrimitive(0).SetCurrentValueInt32(7);
  checked.refusals[ElementRow(P::kElementActive, big.sources, 1)] = 3;
  Mix()->Rebuild();
  // Tape moves up into slot 2 but keeps number 1026: the number follows the element's place in its
  // group, not the slot. CD under Near has a row of its own and stays.
  EXPECT_EQ(Strips(), (std::vector<SStripView>{{"2047", "M1|M1|M1", "Big|Big|Big"},
                                               {"1024", "1|1|1", "DAW|DAW|DAW"},
                                               {"1026", "3|3|3", "Tape|Tape|Tape"},
                                               {"3071", "M2|M2|M2", "Near|Near|Near"},
                                               {"2048", "1|1|1", "DAW|DAW|DAW"},
                                               {"2049", "2|2|2", "CD|CD|CD"}}));
  EXPECT_EQ(Prop(cdSwitch.Handle(), "currentInt"), "7");
  EXPECT_EQ(SwitchValue(A::ARR_SOURCES, 0, 0),
            std::to_string(static_cast<int>(Read(ElementRow(P::kElementActive, big.sources, 0)))));
}

TEST_F(MixLayoutTest, SurplusStripsAreUnregisteredAndDeleted) {
  Profile();
  Build();
  // The label is taken now because the strip and its handle are gone once the group is removed.
  // Near's two sources go, which leaves 7 - 2 = 5 strips.
  const std::string gone = fake.Label(S(6)->Handle());
  ASSERT_EQ(model.RemoveGroup(static_cast<unsigned>(near.sources), false), S_OK);
  EXPECT_EQ(Mix()->StripCount(), 5u);
  EXPECT_EQ(S(5), nullptr);
  EXPECT_EQ(Prop(bridge->GetNode()->Handle(), "processors").find(gone + ","), std::string::npos);
  EXPECT_EQ(Prop(bridge->GetNode()->Handle(), "freeze"), "0");
}

TEST_F(MixLayoutTest, ArraysAndMembersAreNamedAfterTheGroups) {
  Profile();
  Build();
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_GENERAL, 0).Handle(), "attr5"), "Big, general");
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_SOURCES, 0).Handle(), "attr5"), "Big, sources");
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_SPEAKERS, 0).Handle(), "attr5"), "Big, speakers");
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_FOLD_DOWN, 1).Handle(), "attr5"), "Near, fold down");
  // Monitor 3 has no groups in this profile, so its array falls back to a default name. The
  // persistence name keeps that neutral form even for a named monitor, so a rename does not change
  // it.
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_GENERAL, 2).Handle(), "attr5"), "Mon 3 general");
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_GENERAL, 2).Handle(), "persistence"), "Mon 3 general");
  const std::vector<std::string> general = {"Big, cut",    "Big, dim", "Big, ref",
                                            "Big, dly en", "Big, sum", "Big, sum all"};
  for (unsigned i = 0; i < A::GEN_COUNT; ++i) EXPECT_EQ(Name(A::ARR_GENERAL, 0, i), general[i]);
  EXPECT_EQ(Prop(Mix()->Member(A::ARR_GENERAL, 0, A::GEN_SUM_ALL)->Handle(), "persistence"), "Mon 1 sum all");
  EXPECT_EQ(Name(A::ARR_SOURCES, 0, 2), "Tape");
  EXPECT_EQ(Name(A::ARR_SOURCES, 0, 3), "Mon 1 src 4");
  EXPECT_EQ(Name(A::ARR_SPEAKERS, 0, 0), "Set");
  // The speaker array holds three runs of eight members: 0 to 7 select a set, 8 to 15 switch its
  // EQ and 16 to 23 its bass management. Member 17 therefore belongs to the second set, which Big
  // does not have, and shows the default name.
  EXPECT_EQ(Name(A::ARR_SPEAKERS, 0, 8), "Set eq");
  EXPECT_EQ(Name(A::ARR_SPEAKERS, 0, 16), "Set bmgt");
  EXPECT_EQ(Name(A::ARR_SPEAKERS, 0, 17), "Mon 1 spkrs 2 bmgt");
  EXPECT_EQ(Name(A::ARR_FOLD_DOWN, 0, 0), "Mon 1 fdown 1");
  // A renamed input set renames its strips and source switches.
  ASSERT_EQ(model.SetGroupName(static_cast<unsigned>(cd), L"Vinyl", false), S_OK);
  EXPECT_EQ(Prop(S(2)->Control(0).GetPrimitive(0).Handle(), "text0"), "Vinyl|Vinyl|Vinyl");
  EXPECT_EQ(Name(A::ARR_SOURCES, 0, 1), "Vinyl");
  EXPECT_EQ(Name(A::ARR_SOURCES, 1, 1), "Vinyl");
}

TEST_F(MixLayoutTest, AFoldDownRenameNamesItsArrayAfterItWhileALayoutNamesItAfterTheMonitor) {
  Profile();
  Build();
  ASSERT_EQ(model.SetGroupName(static_cast<unsigned>(big.fold), L"Stereo fold", false), S_OK);
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_FOLD_DOWN, 0).Handle(), "attr5"), "Stereo fold, fold down");
  // The layout takes the name from the monitor's outputs group, so the fold-down group's own name
  // shows only between a rename and the next layout.
  Mix()->Rebuild();
  EXPECT_EQ(Prop(Mix()->ArrayOf(A::ARR_FOLD_DOWN, 0).Handle(), "attr5"), "Big, fold down");
}

TEST_F(MixTest, NoStripGoesBeyondTheLastSlot) {
  // 16 monitors with 33 sources each need 16 x 34 = 544 strips.
  std::vector<int> inputs;
  for (u32 c = 1; c <= 33; ++c) inputs.push_back(Channels(L"In", GT_INPUT_SET, {c}));
  for (int n = 0; n < 16; ++n) {
    const int set =
        Channels(L"Set", GT_OUTPUT_SET, {static_cast<u32>(2 * n + 1), static_cast<u32>(2 * n + 2)});
    // The sources are summed and 33 in number, more than the array of a monitor needs in the other
    // tests, to push the strip count past the slots.
    const SMon m = AddMonitor(n, L"Mon", {set}, inputs, 48);
    ASSERT_EQ(model.GetGroup(m.sources, nullptr)->count, 33u);
  }
  Build();
  // Fifteen monitors of 34 strips fill slots 0 to 509. The last monitor's own strip is in 510 and
  // its sources 0 to 16 are in 511 to 527, which leaves 16 sources without a strip.
  EXPECT_EQ(Mix()->StripCount(), A::kSlots);
  // Monitor 16 begins at slot 510 and gets its first 17 sources.
  EXPECT_EQ(Prop(S(510)->Handle(), "attr47"), std::to_string(15 * 1024 + 2047));
  EXPECT_EQ(Prop(S(527)->Handle(), "attr47"), std::to_string(16 * 1024 + 16));
  EXPECT_EQ(S(528), nullptr);
}

// ---- profile changes --------------------------------------------------------------------------------

TEST_F(MixLayoutTest, DimOfMonitorFourMovesOnlyItsDimSwitch) {
  Profile();
  AddMonitor(3, L"Far", {Channels(L"FarSet", GT_OUTPUT_SET, {5, 6})}, {daw});
  Build();
  Write(Row(P::kDimSpeakers, 3), 1.0f);
  // The switches of all 16 monitors are checked, including those without groups, so a value that
  // landed on a neighbour would show.
  for (unsigned n = 0; n < 16; ++n) {
    EXPECT_EQ(SwitchValue(A::ARR_GENERAL, n, A::GEN_DIM), n == 3 ? "1" : "0") << n;
    EXPECT_EQ(SwitchValue(A::ARR_GENERAL, n, A::GEN_CUT), "0") << n;
  }
  Write(Row(P::kMuteSpeakers, 1), 1.0f);
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 1, A::GEN_CUT), "1");
  // Slot 4 is Near's monitor strip, so the same mute row drives both the cut switch and the
  // strip's mute light.
  EXPECT_EQ(Current(S(4)->Control(CMixStripProc::CTL_FADER), 8, "currentIndex"), "1");
  Write(Row(P::kTalkbackActive, 0), 1.0f);
  EXPECT_EQ(Current(Mix()->Talk(), 0), "1");
}

TEST_F(MixTest, AnActiveSpeakerSetRebindsTheMonitorStripWithoutLayoutAndMonitorModeLaysOut) {
  const int a = Channels(L"A", GT_OUTPUT_SET, {1, 2});
  const int b = Channels(L"B", GT_OUTPUT_SET, {3, 4, 5});
  const int in = Channels(L"In", GT_INPUT_SET, {1});
  const SMon m = AddMonitor(0, L"Big", {a, b}, {in});
  Build();
  ASSERT_EQ(Mix()->StripCount(), 2u);
  EXPECT_EQ(S(0)->Element(), 0u);
  EXPECT_EQ(S(0)->MeterChannels(), (std::vector<u32>{1, 2}));
  fake.ClearLog();
  // Activating the second set makes the monitor strip show that element and meter that set's
  // channels, here three instead of two.
  Write(ElementRow(P::kElementActive, m.outputs, 1), 1.0f);
  EXPECT_EQ(S(0)->Element(), 1u);
  EXPECT_EQ(S(0)->MeterChannels(), (std::vector<u32>{3, 4, 5}));
  // The strip's second text is written to the log in a layout. The log was cleared just before the
  // write, so no such line means that the strip was only bound anew.
  EXPECT_EQ(CountLog(" M1 0"), 0);  // no layout pass

  // A source that stopped applying keeps its strip until Monitor mode lays the strips out again.
  checked.refusals[ElementRow(P::kElementActive, m.sources, 0)] = 3;
  Write(ElementRow(P::kElementActive, m.outputs, 0), 1.0f);
  EXPECT_EQ(Mix()->StripCount(), 2u);
  EXPECT_EQ(S(0)->Element(), 0u);
  // The stored mode is inverted, so the write is a real change whatever the mode was before.
  Write(Row(P::kMonitorMode, 0), Read(Row(P::kMonitorMode, 0)) > 0.5f ? 0.0f : 1.0f);
  EXPECT_EQ(Mix()->StripCount(), 1u);
  EXPECT_EQ(CountLog(" M1 0"), 1);
}

TEST_F(MixLayoutTest, AMatchOnTheOnRowSearchesOnExceptForAValueEvent) {
  Profile();
  Build();
  // Strip 2 made to show strip 1's on row as well.
  CMixStripProc* first = S(1);
  CMixStripProc* second = S(2);
  // Only the on row is borrowed. Level, solo and pan stay the strip's own, so a change of the
  // first strip's on row now matches two strips.
  ASSERT_TRUE(second->Bind(second->GroupId(), second->Element(), second->Row(0), first->Row(1),
                           second->Row(2), second->Row(3)));
  auto lit = [&](CMixStripProc* s) {
    return Current(s->Control(CMixStripProc::CTL_FADER), 7, "currentIndex");
  };
  const std::string before = lit(second);
  const float off = 1.0f - Read(first->Row(1));  // the other state than the stored one
  // A value event stops at the first strip that shows the row, so the second keeps its light. The
  // other kind of event goes on through the strips and reaches both. The lights are inverted: an
  // on value of 0 lights the mute.
  Mix()->OnParChanged(PE_VALUE, first->Row(1), off, nullptr);
  EXPECT_EQ(lit(first), off < 0.5f ? "1" : "0");
  EXPECT_EQ(lit(second), before);
  Mix()->OnParChanged(PE_REREAD, first->Row(1), off, nullptr);
  EXPECT_EQ(lit(second), off < 0.5f ? "1" : "0");
}

// ---- switches ----------------------------------------------------------------------------------------

struct SSumAllCase {
  int option;
  bool allOn;
};

class SumAll : public MixLayoutTest, public ::testing::WithParamInterface<SSumAllCase> {};

TEST_P(SumAll, TurnsEverySourceOnOnlyWhenSummedAndSpringsBack) {
  Profile();
  Build();
  // The option is set after the layout, so the switch has to go by the group's present option when
  // it is pressed.
  ASSERT_EQ(model.SetGroupOption(static_cast<unsigned>(near.sources), GetParam().option, false), S_OK);
  std::vector<float> before;
  for (unsigned j = 0; j < 2; ++j) {
    // In the summed case both sources are first turned off, so finding them on afterwards proves
    // that the press did it. In the switched case the stored states are only noted, and they must
    // come out unchanged.
    if (GetParam().option == 48) Write(ElementRow(P::kElementActive, near.sources, j), 0.0f);
    before.push_back(Read(ElementRow(P::kElementActive, near.sources, j)));
  }
  Press(A::ARR_GENERAL, 1, A::GEN_SUM_ALL, 0);  // whichever value the surface gave
  for (unsigned j = 0; j < 2; ++j)
    EXPECT_EQ(Read(ElementRow(P::kElementActive, near.sources, j)), GetParam().allOn ? 1.0f : before[j]) << j;
  // The switch acts as a push button: it shows 0 again whether or not the press had an effect.
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 1, A::GEN_SUM_ALL), "0");
  // The other monitor's sources are not touched.
  EXPECT_EQ(Read(ElementRow(P::kElementActive, big.sources, 2)), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Options, SumAll, ::testing::Values(SSumAllCase{16, false}, SSumAllCase{48, true}));

TEST_F(MixLayoutTest, CutShowsTheStoredValueSoASecondPressUncuts) {
  Profile();
  Build();
  const u32 mute = Row(P::kMuteSpeakers, 0);
  // Each press goes from the surface to the mute row and back to the display. The switch and the
  // strip's mute light both follow the stored value, which is why the next press can send the
  // opposite one.
  Press(A::ARR_GENERAL, 0, A::GEN_CUT, 1);
  EXPECT_EQ(Read(mute), 1.0f);
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 0, A::GEN_CUT), "1");
  EXPECT_EQ(Current(S(0)->Control(CMixStripProc::CTL_FADER), 7, "currentIndex"), "1");
  Press(A::ARR_GENERAL, 0, A::GEN_CUT, 0);
  EXPECT_EQ(Read(mute), 0.0f);
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 0, A::GEN_CUT), "0");
  // A refused write shows the profile's value at once.
  checked.refusals[mute] = 3;
  // Injecting a press does not by itself move the shown value, so it is put to 1 by hand as a
  // pressed switch would show. The 0 at the end can then only come from the correction after the
  // refused write.
  Mix()->Member(A::ARR_GENERAL, 0, A::GEN_CUT)->GetPrimitive(0).SetCurrentValueInt32(1);
  Press(A::ARR_GENERAL, 0, A::GEN_CUT, 1);
  EXPECT_EQ(Read(mute), 0.0f);
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 0, A::GEN_CUT), "0");
}

TEST_F(MixLayoutTest, SumSetsTheSourcesOptionAndShowsIt) {
  Profile();
  Build();
  // This switch has no parameter row: it writes the sources group's option, 48 for summed and 16
  // for switched, and the display follows from the group's change.
  Press(A::ARR_GENERAL, 1, A::GEN_SUM, 1);
  EXPECT_EQ(model.GetGroup(near.sources, nullptr)->option, 48);
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 1, A::GEN_SUM), "1");
  Press(A::ARR_GENERAL, 1, A::GEN_SUM, 0);
  EXPECT_EQ(model.GetGroup(near.sources, nullptr)->option, 16);
  EXPECT_EQ(SwitchValue(A::ARR_GENERAL, 1, A::GEN_SUM), "0");
}

struct SSetSwitchCase {
  // The index in the speaker array: 8 is the first set's EQ switch and 16 its bass management
  // switch.
  unsigned member;
  u32 param;
};

class SetSwitch : public MixTest, public ::testing::WithParamInterface<SSetSwitchCase> {};

TEST_P(SetSwitch, WritesTheReferencedSetsRowBothWays) {
  // A 2.1 speaker set with a user EQ band and bass management: it has both set-wide switches.
  const int codes[3] = {0x100, 0x200, 0x600};
  const int format = model.AddFormat(3, L"2.1", codes);
  const int set = Channels(L"Set", GT_OUTPUT_SET, {1, 2, 3}, format);
  AddMonitor(2, L"Big", {set}, {});
  ASSERT_EQ(model.AddEqBand(static_cast<unsigned>(set), 2, 0), 0);
  ASSERT_GE(model.AddEqBand(static_cast<unsigned>(set), 0, -1), 2);
  Build();
  // A set-wide row has the group index in the upper half of its key and zero below: group 3 would
  // give 0x30000.
  const u32 row = Row(GetParam().param, static_cast<u32>(set) << 16);
  // Off is pressed before on, so at least the second press has to change the row, whatever it held
  // after the setup.
  Press(A::ARR_SPEAKERS, 2, GetParam().member, 0);
  EXPECT_EQ(Read(row), 0.0f);
  EXPECT_EQ(SwitchValue(A::ARR_SPEAKERS, 2, GetParam().member), "0");
  Press(A::ARR_SPEAKERS, 2, GetParam().member, 1);
  EXPECT_EQ(Read(row), 1.0f);
  EXPECT_EQ(SwitchValue(A::ARR_SPEAKERS, 2, GetParam().member), "1");
  // A switch without a speaker set springs back.
  Mix()->Member(A::ARR_SPEAKERS, 2, GetParam().member + 1)->GetPrimitive(0).SetCurrentValueInt32(1);
  Press(A::ARR_SPEAKERS, 2, GetParam().member + 1, 1);
  EXPECT_EQ(SwitchValue(A::ARR_SPEAKERS, 2, GetParam().member + 1), "0");
}

INSTANTIATE_TEST_SUITE_P(EqAndBass, SetSwitch,
                         ::testing::Values(SSetSwitchCase{8, P::kAllEqActive},
                                           SSetSwitchCase{16, P::kSetBassActive}));

TEST_F(MixTest, ASpeakerSwitchSelectsItsSetWhateverItWasGiven) {
  const int a = Channels(L"A", GT_OUTPUT_SET, {1, 2});
  const int b = Channels(L"B", GT_OUTPUT_SET, {3, 4});
  const SMon m = AddMonitor(0, L"Big", {a, b}, {});
  Build();
  // The press carries the value 0 and still turns set B on: these switches choose a set and cannot
  // turn the chosen one off.
  Press(A::ARR_SPEAKERS, 0, 1, 0);
  EXPECT_EQ(Read(ElementRow(P::kElementActive, m.outputs, 1)), 1.0f);
  EXPECT_EQ(SwitchValue(A::ARR_SPEAKERS, 0, 1), "1");
  EXPECT_EQ(S(0)->Element(), 1u);
}

TEST_F(MixLayoutTest, SourceAndFoldDownSwitchesWriteTheElementsOnRow) {
  Profile();
  Build();
  // Summed sources can be turned on and off one by one, which the two presses on Tape need.
  ASSERT_EQ(model.SetGroupOption(static_cast<unsigned>(big.sources), 48, false), S_OK);
  Press(A::ARR_SOURCES, 0, 2, 1);
  EXPECT_EQ(Read(ElementRow(P::kElementActive, big.sources, 2)), 1.0f);
  EXPECT_EQ(SwitchValue(A::ARR_SOURCES, 0, 2), "1");
  // The mute light is the reverse of the on row, so it goes out when the source comes on.
  EXPECT_EQ(Current(S(3)->Control(CMixStripProc::CTL_FADER), 7, "currentIndex"), "0");
  Press(A::ARR_SOURCES, 0, 2, 0);
  EXPECT_EQ(Read(ElementRow(P::kElementActive, big.sources, 2)), 0.0f);
  EXPECT_EQ(Current(S(3)->Control(CMixStripProc::CTL_FADER), 7, "currentIndex"), "1");
  Press(A::ARR_SOURCES, 0, 5, 1);  // beyond the group: nothing
  Press(A::ARR_FOLD_DOWN, 0, 0, 1);
  Press(A::ARR_GENERAL, 0, A::GEN_DIM, 1);
  EXPECT_EQ(Read(Row(P::kDimSpeakers, 0)), 1.0f);
  // Control 0 of the manager is the talkback switch, outside the ids that Press computes.
  Inject(Mix()->Handle(), 0, 0, 0, 1);
  EXPECT_EQ(Read(Row(P::kTalkbackActive, 0)), 1.0f);
}

// ---- meters ------------------------------------------------------------------------------------------

TEST_F(MixLayoutTest, MeterRecordsFeedTheStripsOfTheirBankAndOnlyMatchedStripsArePushed) {
  Profile();
  Build();
  // Big's monitor strip (output set 1, 2), DAW (inputs 1, 2) and CD (inputs 3, 4) on display.
  std::vector<unsigned char> all;
  for (unsigned slot = 0; slot < 3; ++slot) {
    // Each record ties a strip's handle and meter id to a place on the display and says that it
    // has two channels. The place is the index under which its levels are sent later.
    auto r = MeterRecord(reinterpret_cast<std::uintptr_t>(S(slot)->Handle()), slot, 2,
                         static_cast<u32>(S(slot)->MeterUserId()));
    all.insert(all.end(), r.begin(), r.end());
  }
  ASSERT_EQ(fake.InjectNodeCallback(bridge->GetNode()->Handle(), 65, nullptr, 0, all.data(), 3, 1), 0);
  EXPECT_EQ(S(1)->MeterChannels(), (std::vector<u32>{1, 2}));
  // The bank keeps equal channel numbers apart: outputs 1 and 2 belong to the monitor strip, and
  // inputs 1 and 2 to DAW.
  EXPECT_TRUE(S(0)->IsBankStrip());
  EXPECT_FALSE(S(1)->IsBankStrip());
  const int before = fake.BatchCount();
  // The first field is the bank, 0 for inputs and 1 for outputs, and the second the channel. The
  // last three values are left over: input 1 comes a second time, bank 2 matches no strip and
  // input 99 is on none.
  std::vector<SPpmValue> block = {
      {1, 1, -3.0f, -2.0f, 0},   {0, 1, -0.3f, -0.1f, 0}, {0, 2, -10.0f, -9.0f, 0}, {1, 2, -0.5f, -0.5f, 0},
      {0, 1, -50.0f, -50.0f, 0}, {2, 3, -1.0f, -1.0f, 0}, {0, 99, -1.0f, -1.0f, 0}};
  unit.ppm.Deliver(block);
  // The whole block goes out as one batch. CD is on display but gets no values, so index 2 is
  // absent. Of the levels sent, -0.3/-0.1 is marked as a clip and -0.5/-0.5 is not.
  ASSERT_EQ(fake.BatchCount(), before + 1);
  const std::string batch = fake.Batch(fake.BatchCount() - 1);
  EXPECT_NE(batch.find("index=0 channels=2 ch0=-3/-2 ch1=-0.5/-0.5"), std::string::npos) << batch;
  EXPECT_NE(batch.find("index=1 channels=2 ch0=-0.3/-0.1/clip ch1=-10/-9"), std::string::npos) << batch;
  EXPECT_EQ(batch.find("index=2"), std::string::npos) << batch;
  std::vector<int> consumed;
  for (const SPpmValue& v : block) consumed.push_back(v.consumed);
  // The values used by a strip are marked as consumed in the caller's own block, so its receiver
  // writes to the data it is handed.
  EXPECT_EQ(consumed, (std::vector<int>{1, 1, 1, 1, 0, 0, 0}));
  // The channels were subscribed through the profile unit's meter control.
  for (u32 c : {1u, 2u, 3u, 4u, 5u})
    EXPECT_NE(std::find(unit.ppm.subscribed.begin(), unit.ppm.subscribed.end(), c), unit.ppm.subscribed.end())
        << c;
}

TEST_F(MixLayoutTest, TheMeterCallbackFollowsTheProfileUnitAndLeavesWithTheManager) {
  Profile();
  Build();
  EXPECT_EQ(unit.ppm.Receivers(), 1);
  MeteredProfileUnit other;
  model.unit = &other;
  // The manager takes its callback off the old unit before it works with the new one, so levels
  // from a unit no longer in use do not arrive twice.
  EXPECT_EQ(Mix()->OnProfileChanged(1, 0), 0);
  EXPECT_EQ(unit.ppm.Receivers(), 0);
  EXPECT_EQ(other.ppm.Receivers(), 1);
  EXPECT_EQ(Mix()->ProfileUnit(), &other);
  const std::string node = fake.Label(bridge->GetNode()->Handle());
  // Switching the monitor off removes the manager, and its callback and strips have to go with it.
  // One comma in the list means that one processor is left.
  bridge->EnableMonitor(false);
  EXPECT_EQ(other.ppm.Receivers(), 0);
  const std::string processors = Prop(bridge->GetNode()->Handle(), "processors");
  EXPECT_EQ(std::count(processors.begin(), processors.end(), ','), 1) << processors;  // "System" only
  // The second unit is a local and is destroyed at the end of this test, before the fixture, so
  // the model must point to the lasting one again.
  model.unit = &unit;
}

// ---- mix strips --------------------------------------------------------------------------------------

struct SFormatCase {
  const char* name;
  std::vector<int> codes;  // a custom format; empty: Multi
  unsigned channels;
  std::string format;
};

void PrintTo(const SFormatCase& c, std::ostream* os) {
  *os << c.name;
}

class MeterFormat : public MixTest, public ::testing::WithParamInterface<SFormatCase> {};

TEST_P(MeterFormat, GivesTheWordAndTheChannelTypes) {
  const SFormatCase& c = GetParam();
  std::vector<u32> channels;
  for (u32 k = 1; k <= c.channels; ++k) channels.push_back(k);
  int format = kMultiFormat;
  if (!c.codes.empty()) {
    format = model.AddFormat(static_cast<unsigned>(c.codes.size()), L"Mine", c.codes.data());
    // Custom formats are numbered above the built-in ones, so a lower number would mean that the
    // format was not accepted.
    ASSERT_GT(format, kFirstCustomFormat);
  }
  const int in = Channels(L"In", GT_INPUT_SET, channels, format);
  // There is no outputs group here, so no monitor strip is made and the source is in slot 0.
  Refs(L"Src", GT_SOURCES, 0, 48, {in});
  Build();
  ASSERT_NE(S(0), nullptr);
  EXPECT_EQ(Prop(S(0)->Control(CMixStripProc::CTL_METER).Handle(), "format"), c.format);
  // A strip meters at most ten channels, so the twelve-channel set is cut to its first ten.
  EXPECT_EQ(S(0)->MeterChannels().size(), std::min(c.channels, 10u));
}

// The expected word is the channel count shifted left by 27 plus 11, so six channels give
// 805306379. Ten channel types follow, with 0 for unused places. The low digits of a code count
// too: 0x900 gives type 8 and 0x901 gives 12. Channels of a Multi group have no code, hence the
// zeros.
INSTANTIATE_TEST_SUITE_P(
    Formats, MeterFormat,
    ::testing::Values(
        SFormatCase{"Surround",
                    {0x100, 0x200, 0x300, 0x600, 0x801, 0x400},
                    6,
                    std::to_string((6u << 27) + 11) + " 2,3,4,6,11,1,0,0,0,0"},
        SFormatCase{"Sides",
                    {0x700, 0x800, 0x900, 0x901, 0xA00, 0xB00, 0xC00, 0xC01, 0xD00, 0xD01},
                    10,
                    std::to_string((10u << 27) + 11) + " 5,7,8,12,9,10,16,19,18,21"},
        SFormatCase{"MultiOfTwelve", {}, 12, std::to_string((10u << 27) + 11) + " 0,0,0,0,0,0,0,0,0,0"}),
    [](const auto& info) { return std::string(info.param.name); });

class MixStripTest : public MixLayoutTest {
 protected:
  // Big's sources are made summed before the bridge is built, so the first layout already offers
  // solo, and pan for the mono source. Near is left switched, which the refused solo below depends
  // on.
  void SetUp() override {
    MixLayoutTest::SetUp();
    Profile();
    ASSERT_EQ(model.SetGroupOption(static_cast<unsigned>(big.sources), 48, false), S_OK);
    Build();
  }
  EuControl& Fader(unsigned slot) { return S(slot)->Control(CMixStripProc::CTL_FADER); }
  // Primitive 0 of the fader is its position, and the surface reports it as an index into the gain
  // table instead of a level.
  void MoveFader(unsigned slot, float db) {
    Inject(S(slot)->Handle(), CMixStripProc::CTL_FADER, 0, 0, GainIndex(db));
  }
};

TEST_F(MixStripTest, PublishesItsControls) {
  CMixStripProc* s = S(1);
  EXPECT_EQ(Prop(s->Handle(), "attr17"), "0");
  EXPECT_EQ(Prop(s->Handle(), "attr79"), "9");
  EXPECT_EQ(Prop(s->Handle(), "attr44"), "Monitor");
  EXPECT_EQ(Prop(s->Handle(), "persistence"), "Korvan Mix 1");
  // The two kinds of strip differ in attr45: 65535 on a source and 255 on a monitor. A source's
  // graph point has the same colour as its strip.
  EXPECT_EQ(Prop(s->Handle(), "attr45"), "65535 option 2");
  EXPECT_EQ(Prop(S(0)->Handle(), "attr45"), "255 option 2");
  EXPECT_EQ(Prop(s->Control(CMixStripProc::CTL_METER).Handle(), "userId"), std::to_string(s->MeterUserId()));
  EXPECT_EQ(Prop(s->Control(CMixStripProc::CTL_KNOBS).Handle(), "persistence"), "Pan Knobset");
  EXPECT_EQ(Current(s->Control(CMixStripProc::CTL_GRAPH), 0, "pointColour"), "65535");
  EXPECT_EQ(Current(Fader(1), 7, "switchMode"), "2");
  EXPECT_EQ(Current(Fader(1), 1, "switchMode"), "3");
  EXPECT_EQ(Prop(s->PanCell().GetPrimitive(3).Handle(), "text0"), "Pan|Pan|Pan");
  EXPECT_EQ(Prop(Mix()->Handle(), "attr17"), "3");
  EXPECT_EQ(Prop(Mix()->Handle(), "persistence"), "Monitors");
  EXPECT_EQ(Current(Mix()->Talk(), 1, "attr25"), "2");
}

TEST_F(MixStripTest, SourceLevelMovesInsideTheSoftRangeAreThinnedTo50Ms) {
  const u32 level = S(1)->Row(0);
  struct Step {
    u64 advanceMs;
    float db;
    bool written;
  };
  // The first move is written at 0 ms. Those at 10 and 50 ms are dropped, since 50 is not yet more
  // than 50, and the one at 51 ms passes. The levels 12 and -100 are written at once because they
  // lie outside the soft range. A dropped move is not made up later.
  const Step steps[] = {{0, -20.0f, true}, {10, -10.0f, false}, {40, -11.0f, false}, {1, -12.0f, true},
                        {20, 12.0f, true}, {10, -5.0f, false},  {60, -5.0f, true},   {0, -100.0f, true}};
  float expected = Read(level);
  for (const Step& st : steps) {
    loop.Advance(st.advanceMs);
    MoveFader(1, st.db);
    // The expected level changes only with a written step, so after a dropped one the row must
    // still hold the level before it.
    if (st.written) expected = st.db;
    EXPECT_NEAR(Read(level), expected, 0.01) << st.db;
  }
}

TEST_F(MixStripTest, AMonitorStripWritesEveryMove) {
  const u32 level = S(0)->Row(0);
  // The moves are 5 ms apart, which would drop the second one on a source strip.
  MoveFader(0, -20.0f);
  loop.Advance(5);
  MoveFader(0, -21.0f);
  EXPECT_NEAR(Read(level), -21.0f, 0.01);
}

TEST_F(MixStripTest, ATouchedFaderIgnoresProfileChanges) {
  const u32 level = S(1)->Row(0);
  Write(level, -30.0f);
  EXPECT_EQ(Current(Fader(1), 0, "currentFloat"), "-30");
  // Primitive 1 holds the touch state. While it is 1, a profile change must not pull the fader
  // from under the finger, so the display stays at -30. After the release the next change is shown
  // again.
  Fader(1).GetPrimitive(1).SetCurrentValueInt32(1);
  Write(level, -40.0f);
  EXPECT_EQ(Current(Fader(1), 0, "currentFloat"), "-30");
  Fader(1).GetPrimitive(1).SetCurrentValueInt32(0);
  Write(level, -41.0f);
  EXPECT_EQ(Current(Fader(1), 0, "currentFloat"), "-41");
}

class TouchRelease : public MixStripTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TouchRelease, WritesZeroWithTheSystemSwitchOnElseThePosition) {
  const bool systemOn = GetParam();
  SetSystemSwitch(systemOn ? 1 : 0);
  for (unsigned slot : {0u, 1u}) {
    // The position is set to -20 and the touch to released, and then the release itself is
    // reported. With the system switch on, the strip writes 0 dB in place of the position. Slot 0
    // is a monitor and slot 1 a source, and both obey the same rule.
    Fader(slot).GetPrimitive(0).SetCurrentValueFloat(-20.0f);
    Fader(slot).GetPrimitive(1).SetCurrentValueInt32(0);
    Inject(S(slot)->Handle(), CMixStripProc::CTL_FADER, 0, 1, 0);
    EXPECT_NEAR(Read(S(slot)->Row(0)), systemOn ? 0.0f : -20.0f, 0.01) << slot;
  }
}

INSTANTIATE_TEST_SUITE_P(SystemSwitch, TouchRelease, ::testing::Bool());

TEST_F(MixStripTest, MuteShowsAnInactiveSourceAndMutedMonitorAndWritesBack) {
  // Both mute primitives are read together because they have to agree: "00" is unmuted and "11" is
  // muted.
  auto lit = [&](unsigned slot) {
    return Current(Fader(slot), 7, "currentIndex") + Current(Fader(slot), 8, "currentIndex");
  };
  const u32 on = S(2)->Row(1);
  Write(on, 1.0f);
  EXPECT_EQ(lit(2), "00");
  Write(on, 0.0f);
  EXPECT_EQ(lit(2), "11");
  // For a source the surface's mute value is inverted before it is written: 0 turns the on row to
  // 1. A monitor strip writes its mute row as given, so there 1 mutes.
  Inject(S(2)->Handle(), CMixStripProc::CTL_FADER, 0, 7, 0);  // unmute
  EXPECT_EQ(Read(on), 1.0f);
  Inject(S(2)->Handle(), CMixStripProc::CTL_FADER, 0, 7, 1);  // mute
  EXPECT_EQ(Read(on), 0.0f);
  EXPECT_EQ(lit(0), "00");
  Inject(S(0)->Handle(), CMixStripProc::CTL_FADER, 0, 7, 1);
  EXPECT_EQ(Read(Row(P::kMuteSpeakers, 0)), 1.0f);
  EXPECT_EQ(lit(0), "11");
}

TEST_F(MixStripTest, ARefusedSoloSpringsBackAndAnAcceptedOneIsWritten) {
  // Near's sources are switched: solo does not apply there.
  EuControl& solo = S(5)->Control(CMixStripProc::CTL_SOLO);
  // The display is put to pressed by hand, so that the 0 checked below shows the strip taking it
  // back.
  solo.GetPrimitive(0).SetCurrentValueInt32(1);
  Inject(S(5)->Handle(), CMixStripProc::CTL_SOLO, 0, 0, 1);
  EXPECT_EQ(Current(solo, 0), "0");
  EXPECT_EQ(Read(S(5)->Row(2)), 0.0f);
  Inject(S(1)->Handle(), CMixStripProc::CTL_SOLO, 0, 0, 1);
  EXPECT_EQ(Read(S(1)->Row(2)), 1.0f);
  EXPECT_EQ(Current(S(1)->Control(CMixStripProc::CTL_SOLO), 0), "1");
  EXPECT_EQ(Current(S(1)->Control(CMixStripProc::CTL_SOLO), 1, "currentIndex"), "1");
}

TEST_F(MixStripTest, ThePanCellComesAndGoesWithItsRowAndTheGraphFollows) {
  CMixStripProc* s = S(3);  // Tape: a mono source of summed sources
  auto members = [&] { return Prop(s->Control(CMixStripProc::CTL_KNOBS).Handle(), "members"); };
  ASSERT_GE(s->PanMemberId(), 0);
  // The list holds an id and a label for each member. A single entry means that the pan cell is
  // the only knob.
  EXPECT_EQ(members(), std::to_string(s->PanMemberId()) + ":" + fake.Label(s->PanCell().Handle()) + ",");
  EXPECT_EQ(S(1)->PanMemberId(), -1);  // a stereo source: no pan
  EXPECT_EQ(Prop(S(1)->Control(CMixStripProc::CTL_KNOBS).Handle(), "members"), "");

  const u32 pan = s->Row(3);
  Write(pan, 50.0f);
  EXPECT_EQ(Current(s->PanCell(), 0, "currentFloat"), "50");
  // The graph maps pan -100 to 100 onto 0 to 1, so 50 gives (50 + 100) / 200 = 0.75 and -100 gives
  // 0.
  EXPECT_EQ(Current(s->Control(CMixStripProc::CTL_GRAPH), 0, "point"), "0.75,0");
  checked.refusals[pan] = 3;
  Mix()->OnParChanged(PE_VALUE, pan, 20.0f, nullptr);  // a value does not change the set
  EXPECT_NE(members(), "");
  // This kind of event checks again whether the row applies, so the refused cell leaves the knob
  // set. Its value stays at 50, because the 20 that came with the event is not shown on a removed
  // cell.
  Mix()->OnParChanged(PE_REREAD, pan, 20.0f, nullptr);
  EXPECT_EQ(members(), "");
  EXPECT_EQ(s->PanMemberId(), -1);
  EXPECT_EQ(Current(s->PanCell(), 0, "currentFloat"), "50");
  checked.refusals.erase(pan);
  // A limits event checks as well, so the cell comes back with the value that the event carries.
  Mix()->OnParChanged(PE_LIMITS, pan, -100.0f, nullptr);
  EXPECT_NE(members(), "");
  EXPECT_EQ(Current(s->Control(CMixStripProc::CTL_GRAPH), 0, "point"), "0,0");
  // A pan move on the surface writes the row.
  Inject(s->Handle(), CMixStripProc::CTL_KNOBS, s->PanMemberId(), 0, 50);
  // The pan table starts at -100 and goes up in steps of 1, so index 50 is -50.
  EXPECT_NEAR(Read(pan), -50.0f, 0.01);
}

TEST_F(MixStripTest, RecordsOfGoneStripsAndForeignIndexesAreDroppedAndFreed) {
  // A move of Near's CD strip still on its way when the strip goes.
  ASSERT_EQ(
      fake.InjectPrimitive(S(6)->Handle(), 43, 0, CMixStripProc::CTL_FADER, 0, 0, nullptr, GainIndex(-3), 1),
      0);
  // Taking CD out of Near removes the strip in slot 6 while its move still waits on the loop.
  ASSERT_EQ(model.RemoveElement(static_cast<unsigned>(near.sources), 1, false), S_OK);
  ASSERT_EQ(Mix()->Strip(6), nullptr);
  loop.RunPending();
  // A dropped record must still be counted off, or the bridge would go on expecting it.
  EXPECT_EQ(bridge->PendingSurfaceChanges(), 0u);
  // Records with an index that is not the manager's.
  auto record = std::make_unique<SSurfaceChange>();
  record->kind = EU_KIND_MIX;
  record->index = 3;
  record->event = 43;
  record->controlId = 1;
  // The control and member are valid and would mute Big, so the wrong index alone has to stop the
  // record.
  record->memberId = Mix()->MemberId(A::ARR_GENERAL, 0, A::GEN_CUT);
  record->valueIndex = 1;
  Mix()->ApplyControlChange(std::move(record));
  EXPECT_EQ(Read(Row(P::kMuteSpeakers, 0)), 0.0f);
  auto stray = std::make_unique<SSurfaceChange>();
  stray->kind = EU_KIND_MIX;
  // Slot 527 is the last one and empty in this profile, so the lookup finds no strip. The record
  // was handed over by ownership, so dropping it also frees it.
  stray->index = 527;
  Mix()->RouteMessage(std::move(stray));
  EXPECT_EQ(Mix()->StripCount(), 6u);
}
