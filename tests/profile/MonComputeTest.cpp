// The monitor computation against a matrix profile unit that records its writes: the source mix
// with pan, solo and talkback, node merging and shared sums, sum overflow and its retry, the EQ
// engine's addresses and biquad sections, the grouped writes and the release of unused outputs.

#include "FakeMatrixUnit.h"
#include "MonProcTestSupport.h"
#include "shared/Conversions.h"

#include <array>
#include <cmath>

using namespace profiletest;

namespace {

using P = CMonProcProf;

// Cross point keys are zero-based outputs and the values one-based sources: output 1 fed from
// channel 11 reads as key 0, value 11. The value 0 means nothing is routed, and a sum function
// appears as 2048 plus its zero-based number.
constexpr u32 kCrossPoint = 0x180010;
constexpr u32 kOutputKind = 0x180020;
constexpr u32 kOutputGain = 0x190018;
constexpr u32 kOutputMute = 0x190020;
constexpr u32 kOutputPhase = 0x190028;
constexpr u32 kSumInput = 0x190030;
constexpr u32 kSumOutput = 0x190038;
// The EQ rows are keyed by section address, bank * 1024 + slot, so slot 17 of bank 4 is 4113.
constexpr u32 kEqType = 0x190060;
constexpr u32 kEqFrequency = 0x190068;
constexpr u32 kEqGain = 0x190078;
constexpr u32 kEqSlope = 0x190080;
constexpr u32 kEqScope = 0x190088;
constexpr int kStereo = 0x20;
constexpr int kLcr = 0x30;
constexpr int kMono = 0x10;
// 20 * log10(sqrt(0.5)) is about -3.0103 dB: a signal split evenly over two speakers at this gain
// keeps its total power.
const float kFeedDb = 20.0f * std::log10(std::sqrt(0.5f));

class ComputeMonProc : public CMonProcProf {
 public:
  using CMonProcProf::CMonProcProf;
  using CMonProcProf::ReleaseMonitorResources;
  using CMonProcProf::UpdateUsageRows;
};

class MonComputeTest : public ::testing::Test {
 protected:
  explicit MonComputeTest(const std::wstring& type = L"Varro") : unit(type) {
    model.Attach(&mp);
    model.unit = &unit;
  }
  // Members are destroyed in reverse order, mp first and model last, so the model has to let go of
  // mp before that starts.
  ~MonComputeTest() override { model.Attach(nullptr); }

  int AddGroup(unsigned type, int format, int option = 0, int number = 0) {
    return model.AddGroup(L"g", type, format, 0, option, number, false);
  }
  void AddRef(int group, int ref, int kind = EK_GROUP) {
    SElement e;
    e.kind = kind;
    e.ref = static_cast<u32>(ref);
    model.AddElement(static_cast<unsigned>(group), &e, false);
  }
  SGroup* G(int id) { return model.GetGroup(id, nullptr); }
  // A set of a fixed format whose channels are these unit channels; Multi sets grow.
  int Set(unsigned type, int format, std::vector<int> refs) {
    // AddGroup already gives a fixed format its elements, so these are filled in place and refs
    // may not hold more entries than the format has channels. A Multi set gets an element appended
    // for each channel.
    const int id = AddGroup(type, format);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (format == kMultiFormat) {
        AddRef(id, refs[i], EK_CHANNEL);
      } else {
        G(id)->elements[i].kind = EK_CHANNEL;
        G(id)->elements[i].ref = static_cast<u32>(refs[i]);
      }
    }
    return id;
  }
  // Monitor n: Sources group (option 48, all may be on) over the input sets, Outputs group over the
  // speaker sets; the first of each starts on.
  void Monitor(int n, std::vector<int> inputs, std::vector<int> speakerSets, int sourcesOption = 48) {
    // Outputs get option 32, under which switching one speaker set on switches the previous one
    // off. Tests rely on this to change the speaker format with a single write.
    const int sources = AddGroup(GT_SOURCES, kMultiFormat, sourcesOption, n);
    for (int i : inputs) AddRef(sources, i);
    const int outputs = AddGroup(GT_OUTPUTS, kMultiFormat, 32, n);
    for (int s : speakerSets) AddRef(outputs, s);
  }
  // An element stores the index of the parameter row behind each of its settings; the member
  // pointer picks which one, such as rowActive or rowPan.
  u32 ElementRow(int group, u32 element, u32 SElement::*field) { return G(group)->elements[element].*field; }
  // Goes through SetValue as a control change does, so an active processor computes the monitor
  // again. Editing an element through G() triggers nothing.
  tKvResult WriteElement(int group, u32 element, u32 SElement::*field, float v) {
    return mp.SetValue(ElementRow(group, element, field), v, nullptr, 0, false, 0, 0, false, false);
  }
  // What the key means depends on the row: the monitor number for monitor rows, set << 16 for rows
  // of a whole speaker set (set 7 gives 458752), and BandKey for an EQ band.
  tKvResult Write(u32 id, u32 key, float v) {
    u32 index = 0;
    EXPECT_EQ(mp.FindParam(id, key, &index), KV_OK);
    return mp.SetValue(index, v, nullptr, 0, false, 0, 0, false, false);
  }
  float Status(u32 id) {
    u32 index = 0;
    float v = -1.0f;
    mp.FindParam(id, 0, &index);
    mp.GetValue(index, &v, nullptr);
    return v;
  }
  void Activate() { mp.SetActive(true, 0); }

  MonProcGroupModel model{nullptr};
  FakeMatrixUnit unit;
  ComputeMonProc mp{&model, nullptr};
};

// --- the source mix ------------------------------------------------------------------------------------

struct PanCase {
  int setFormat;
  float pan;
  std::vector<float> gains;  // per speaker channel
  std::vector<bool> muted;
};

TEST_F(MonComputeTest, MonoSourcesPanByTheirLaw) {
  // Pan -100 and 100 are hard left and right. In stereo the middle gives both sides -3.01 dB,
  // while LCR has a real centre and sends everything there. A channel without a share gets -100 dB
  // and a mute. The LCR centre case stays last, because the checks after the loop read what it
  // left in the unit.
  const PanCase cases[] = {
      {kStereo, -100.0f, {0.0f, -100.0f}, {false, true}},
      {kStereo, 0.0f, {kFeedDb, kFeedDb}, {false, false}},
      {kLcr, 100.0f, {-100.0f, -100.0f, 0.0f}, {true, true, false}},
      {kLcr, 0.0f, {-100.0f, 0.0f, -100.0f}, {true, false, true}},
  };
  const int mono = Set(GT_INPUT_SET, kMono, {5});
  const int stereo = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  const int lcr = Set(GT_OUTPUT_SET, kLcr, {3, 4, 5});
  Monitor(0, {mono}, {stereo, lcr});
  Activate();
  const int sources = mp.SourcesGroup(0);
  const int outputs = mp.OutputsGroup(0);
  for (const PanCase& c : cases) {
    WriteElement(outputs, c.setFormat == kStereo ? 0 : 1, &SElement::rowActive, 1.0f);
    WriteElement(sources, 0, &SElement::rowPan, c.pan);
    auto mix = mp.BuildMonitorMix(2, 0);
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->channels, c.gains.size());
    for (u32 d = 0; d < mix->channels; ++d) {
      ASSERT_EQ(mix->nodes[d].size(), 1u) << d;
      EXPECT_EQ(mix->nodes[d][0].source, 5);
      EXPECT_NEAR(mix->nodes[d][0].gain, c.gains[d], 1e-3) << "pan " << c.pan << " channel " << d;
      EXPECT_EQ(mix->nodes[d][0].mute, c.muted[d] ? 1.0f : 0.0f) << "pan " << c.pan << " channel " << d;
    }
  }
  // Centred into LCR: only the centre is routed, the muted contributions are dropped.
  EXPECT_EQ(unit.Value(kCrossPoint, 3), 5.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 2), 0.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 4), 0.0f);
}

TEST_F(MonComputeTest, AnySoloMutesTheOtherSources) {
  const int a = Set(GT_INPUT_SET, kStereo, {11, 12});
  const int b = Set(GT_INPUT_SET, kStereo, {21, 22});
  const int speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  Monitor(0, {a, b}, {speakers});
  Activate();
  const int sources = mp.SourcesGroup(0);
  WriteElement(sources, 1, &SElement::rowActive, 1.0f);
  auto mix = mp.BuildMonitorMix(2, 0);
  ASSERT_TRUE(mix);
  ASSERT_EQ(mix->nodes[0].size(), 2u);
  EXPECT_EQ(mix->nodes[0][0].mute, 0.0f);
  EXPECT_EQ(mix->nodes[0][1].mute, 0.0f);
  // Both meet in a sum.
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 2048.0f);

  // The mix keeps the muted source as a node, but the routing leaves muted contributions out. One
  // audible source needs no sum, so output 1 goes from 2048 to plain 21 and the function is free
  // again.
  WriteElement(sources, 1, &SElement::rowSolo, 1.0f);
  mix = mp.BuildMonitorMix(2, 0);
  ASSERT_TRUE(mix);
  EXPECT_EQ(mix->nodes[0][0].mute, 1.0f);  // a, not soloed
  EXPECT_EQ(mix->nodes[0][1].mute, 0.0f);
  EXPECT_EQ(mix->nodes[1][0].mute, 1.0f);
  // Only b is heard: routed directly, its sum given back.
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 21.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 1), 22.0f);
  EXPECT_EQ(mp.Bank(kRoutingBank).slots[0].inUse, false);
  EXPECT_EQ(Status(P::kSumFunctions), 0.0f);
}

struct TalkbackCase {
  int mode;
  float dimAdd;
  bool cut;
  float programGain;
  bool programMuted;
  bool fed;
};

TEST_F(MonComputeTest, TalkbackModesDimCutAndFeed) {
  // Modes 1 and 2 leave the mix alone and answer through dim and cut. Modes 3 to 5 add the
  // talkback node, with the program untouched, lowered by 20 dB or muted. Mode 0 does nothing even
  // with talkback active.
  const TalkbackCase cases[] = {
      {0, 0.0f, false, 0.0f, false, false},  {1, -20.0f, false, 0.0f, false, false},
      {2, 0.0f, true, 0.0f, false, false},   {3, 0.0f, false, 0.0f, false, true},
      {4, 0.0f, false, -20.0f, false, true}, {5, 0.0f, false, 0.0f, true, true},
  };
  const int program = Set(GT_INPUT_SET, kStereo, {11, 12});
  const int speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  Monitor(0, {program}, {speakers});
  AddRef(mp.TalkbackGroup(), 9, EK_CHANNEL);
  Activate();
  Write(P::kTalkbackActive, 0, 1.0f);
  for (const TalkbackCase& c : cases) {
    Write(P::kTalkbackMode, 0, static_cast<float>(c.mode));
    float dim = 0.0f;
    bool cut = false;
    // The program mix is handed over to ApplyTalkback, which gives back the mix to use. It is
    // built anew for each case, so the 20 dB of one mode cannot carry over into the next.
    auto mix = mp.ApplyTalkback(mp.TalkbackGroup(), 0, mp.BuildMonitorMix(2, 0), kStereo, 2, &dim, &cut);
    ASSERT_TRUE(mix);
    EXPECT_EQ(dim, c.dimAdd) << c.mode;
    EXPECT_EQ(cut, c.cut) << c.mode;
    for (u32 d = 0; d < 2; ++d) {
      ASSERT_EQ(mix->nodes[d].size(), c.fed ? 2u : 1u) << c.mode;
      EXPECT_EQ(mix->nodes[d][0].gain, c.programGain) << c.mode;
      EXPECT_EQ(mix->nodes[d][0].mute, c.programMuted ? 1.0f : 0.0f) << c.mode;
      if (!c.fed) continue;
      EXPECT_EQ(mix->nodes[d][1].source, 9);
      // Talkback enters at -20 dB, and without a centre speaker both sides share it at -3.0103 dB,
      // which makes -23.0103 dB each.
      EXPECT_NEAR(mix->nodes[d][1].gain, -20.0f - 3.0103f, 1e-3);
    }
  }
  // Cut: the monitor's outputs are muted.
  Write(P::kTalkbackMode, 0, 2.0f);
  EXPECT_EQ(unit.Value(kOutputMute, 0), 1.0f);
  EXPECT_EQ(unit.Value(kOutputMute, 1), 1.0f);
}

TEST_F(MonComputeTest, TalkbackFeedsTheCentreAtFullLevelWhereThereIsOne) {
  const int speakers = Set(GT_OUTPUT_SET, kLcr, {1, 2, 3});
  const int program = Set(GT_INPUT_SET, kStereo, {11, 12});
  Monitor(0, {program}, {speakers});
  AddRef(mp.TalkbackGroup(), 9, EK_CHANNEL);
  Activate();
  Write(P::kTalkbackActive, 0, 1.0f);
  Write(P::kTalkbackMode, 0, 3.0f);
  float dim = 0.0f;
  bool cut = false;
  // A null program mix is allowed: ApplyTalkback then returns a mix holding talkback alone.
  auto mix = mp.ApplyTalkback(mp.TalkbackGroup(), 0, nullptr, kLcr, 3, &dim, &cut);
  ASSERT_TRUE(mix);
  // Layout L, C, R.
  EXPECT_TRUE(mix->nodes[0].empty());
  EXPECT_TRUE(mix->nodes[2].empty());
  ASSERT_EQ(mix->nodes[1].size(), 1u);
  EXPECT_EQ(mix->nodes[1][0].gain, -20.0f);
  // A stereo programme has no centre: the centre carries only talkback.
  EXPECT_EQ(unit.Value(kCrossPoint, 1), 9.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 11.0f);
}

// --- output channels and sums ------------------------------------------------------------------------

class OutputChannelTest : public MonComputeTest {
 protected:
  OutputChannelTest() {
    speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
    Monitor(0, {Set(GT_INPUT_SET, kStereo, {11, 12})}, {speakers});
    Activate();
  }
  std::unique_ptr<MonitorMix> Mix(std::vector<std::vector<MixNode>> nodes) {
    auto mix = std::make_unique<MonitorMix>();
    mix->format = kStereo;
    mix->monitor = 0;
    mix->channels = static_cast<u32>(nodes.size());
    mix->nodes = std::move(nodes);
    return mix;
  }
  static MixNode Node(int source, float gain, float phase = 0.0f) {
    MixNode n;
    n.source = source;
    n.gain = gain;
    n.phase = phase;
    return n;
  }
  int speakers = -1;
};

TEST_F(OutputChannelTest, NodesOfOneSourceMergeByAmplitude) {
  // Two equal nodes at 0 dB add to amplitude 2, that is 20 * log10(2) = 6.0206 dB. One node per
  // source is left, so no sum is needed and the merged gain moves to the output. With opposite
  // phase 0.501 - 0.501 gives 0, which has no finite level in dB.
  auto mix = Mix({{Node(5, 0.0f), Node(5, 0.0f)}, {Node(6, -6.0f), Node(6, -6.0f, 1.0f)}});
  // BuildOutputChannels merges the nodes, assigns sums and fills mix->outputs; WriteMonitorRouting
  // afterwards puts that plan into the unit, so the two have to run in this order.
  ASSERT_EQ(mp.BuildOutputChannels(speakers, 0, mix.get(), 0.0f, false), S_OK);
  ASSERT_EQ(mix->nodes[0].size(), 1u);
  EXPECT_NEAR(mix->nodes[0][0].gain, 6.0206f, 1e-3);
  EXPECT_FALSE(mix->outputs[0].needsSum);
  ASSERT_EQ(mix->nodes[1].size(), 1u);
  mp.WriteMonitorRouting(mix.get(), 7);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 5.0f);
  EXPECT_NEAR(unit.Value(kOutputGain, 0), 6.0206f, 1e-3);
  // Antiphase at equal gain cancels: written as the lowest gain the row allows.
  EXPECT_EQ(unit.Value(kOutputGain, 1), -100.0f);
}

TEST_F(OutputChannelTest, EqualMixesShareOneSumWithTheGainDifference) {
  // Both nodes of the second channel lie 3 dB below their partners in the first: -3 - 0 and -9 -
  // (-6) are both -3. One function can therefore serve both outputs, the second at -3 dB; unequal
  // differences could not be made up by one output gain.
  auto mix = Mix({{Node(5, 0.0f), Node(6, -6.0f)}, {Node(5, -3.0f), Node(6, -9.0f)}});
  ASSERT_EQ(mp.BuildOutputChannels(speakers, 0, mix.get(), 0.0f, false), S_OK);
  EXPECT_EQ(mix->outputs[1].shareFrom, 0);
  EXPECT_FALSE(mix->outputs[1].needsSum);
  EXPECT_NEAR(mix->outputs[1].level, -3.0f, 1e-4);
  mp.WriteMonitorRouting(mix.get(), 7);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 2048.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 1), 2048.0f);
  EXPECT_NEAR(unit.Value(kOutputGain, 1), -3.0f, 1e-4);
  EXPECT_EQ(unit.Value(kSumInput, 0), 5.0f);
  EXPECT_EQ(unit.Value(kSumInput, 1), 6.0f);
  EXPECT_EQ(unit.Value(kSumOutput, 1), 1.0f);
  unsigned a, b, c, d;
  mp.UpdateUsageRows(&a, &b, &c, &d);
  EXPECT_EQ(Status(P::kSumFunctions), 1.0f);
  EXPECT_EQ(Status(P::kSumInputs), 2.0f);
}

TEST_F(OutputChannelTest, OpposedPhasesShareWithThePhaseInverted) {
  // The second channel is the first with both signs turned, so the same sum serves it once the
  // output phase is inverted.
  auto mix = Mix({{Node(5, 0.0f), Node(6, 0.0f, 1.0f)}, {Node(5, 0.0f, 1.0f), Node(6, 0.0f)}});
  mp.BuildOutputChannels(speakers, 0, mix.get(), 0.0f, false);
  EXPECT_EQ(mix->outputs[1].shareFrom, 0);
  EXPECT_EQ(mix->outputs[1].phase, 1.0f);
}

TEST_F(OutputChannelTest, GroupedWritesSendOnlyTheLastRowAndNothingWhenUnchanged) {
  Write(P::kSpeakerLevel, 0, -10.0f);
  const auto gain = unit.WritesOf(kOutputGain, 0);
  const auto mute = unit.WritesOf(kOutputMute, 0);
  const auto phase = unit.WritesOf(kOutputPhase, 0);
  ASSERT_FALSE(gain.empty());
  ASSERT_FALSE(phase.empty());
  // Gain, mute and phase of an output travel as one group: the first two are only stored, and the
  // phase write sends them all. As the phase itself has not changed, its write is forced, or the
  // new gain would stay behind.
  EXPECT_TRUE(gain.back().localOnly);
  EXPECT_TRUE(mute.back().localOnly);
  EXPECT_FALSE(phase.back().localOnly);
  EXPECT_TRUE(phase.back().force);  // the gain changed
  EXPECT_EQ(gain.back().owner, 42);
  EXPECT_EQ(unit.Value(kOutputGain, 0), -10.0f);

  const std::size_t before = unit.writes.size();
  const int sent = unit.Sent();
  // This pass still writes its rows, but they hold the same values, so the number of sends stays
  // put and the phase is no longer forced.
  mp.ComputeMonitor(2, 0, false, 7);
  EXPECT_GT(unit.writes.size(), before);
  EXPECT_EQ(unit.Sent(), sent);
  EXPECT_FALSE(unit.WritesOf(kOutputPhase, 0).back().force);
}

TEST_F(OutputChannelTest, PhaseGoesBeforeTheCrossPointWhenTheLevelDrops) {
  // Which of the output's phase and cross point a full computation writes first.
  auto order = [&](float gainBefore) {
    // Puts an old gain into the unit without telling the processor, which then has to compare it
    // with the gain it is about to write.
    unit.Set(kOutputGain, 0, gainBefore);
    unit.writes.clear();
    mp.ComputeMonitor(2, 0, false, 7);
    int phase = -1, cross = -1;
    for (std::size_t i = 0; i < unit.writes.size(); ++i) {
      if (unit.writes[i].key != 0) continue;
      if (unit.writes[i].id == kOutputPhase && phase < 0) phase = static_cast<int>(i);
      if (unit.writes[i].id == kCrossPoint && cross < 0) cross = static_cast<int>(i);
    }
    EXPECT_GE(phase, 0);
    EXPECT_GE(cross, 0);
    return phase < cross ? "phase first" : "cross first";
  };
  // The phase write carries gain and mute. When the level falls, as from 5 dB, it goes first so
  // the new source is not heard at the old gain; when it rises, as from -20 dB, the cross point
  // goes first so the old source is not heard louder. Muting counts as a fall.
  EXPECT_STREQ(order(5.0f), "phase first");
  EXPECT_STREQ(order(-20.0f), "cross first");
  Write(P::kMuteSpeakers, 0, 1.0f);
  EXPECT_STREQ(order(-20.0f), "phase first");
}

TEST_F(MonComputeTest, SwitchingASetOffZeroesTheOutputsItReleased) {
  const int a = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  const int b = Set(GT_OUTPUT_SET, kStereo, {3, 4});
  Monitor(0, {Set(GT_INPUT_SET, kStereo, {11, 12})}, {a, b});
  Activate();
  Write(P::kSpeakerLevel, 0, -10.0f);
  ASSERT_EQ(unit.Value(kCrossPoint, 0), 11.0f);
  ASSERT_EQ(unit.Value(kOutputGain, 1), -10.0f);
  // Phase and mute of output 2 are set to 1 in the unit alone, so the zeros expected below can
  // only come from the release, not from values that were 0 anyway.
  unit.Set(kOutputPhase, 1, 1.0f);
  unit.Set(kOutputMute, 1, 1.0f);

  WriteElement(mp.OutputsGroup(0), 1, &SElement::rowActive, 1.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 2), 11.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 3), 12.0f);
  for (u32 o : {0u, 1u}) {
    EXPECT_EQ(unit.Value(kCrossPoint, o), 0.0f) << o;
    EXPECT_EQ(unit.Value(kOutputGain, o), 0.0f) << o;
    EXPECT_EQ(unit.Value(kOutputMute, o), 0.0f) << o;
    EXPECT_EQ(unit.Value(kOutputPhase, o), 0.0f) << o;
  }
}

// Monitor n on a Multi set of `channels` outputs from `first`, each channel fed by two inputs.
class SumOverflowTest : public MonComputeTest {
 protected:
  void SummedMonitor(int n, int first, int channels) {
    // Each channel gets its own pair of sources; for channel 1 of monitor 1 these are 101 and 151.
    // No two channels can share a sum, so a monitor needs one function per channel. Up to 50
    // channels the two ranges do not overlap.
    std::vector<int> a, b, out;
    for (int i = 0; i < channels; ++i) {
      a.push_back(100 * n + i + 1);
      b.push_back(100 * n + i + 51);
      out.push_back(first + i);
    }
    Monitor(n, {Set(GT_INPUT_SET, kMultiFormat, a), Set(GT_INPUT_SET, kMultiFormat, b)},
            {Set(GT_OUTPUT_SET, kMultiFormat, out)});
  }
  void SecondSource(int n, bool on) {
    WriteElement(mp.SourcesGroup(static_cast<unsigned>(n)), 1, &SElement::rowActive, on ? 1.0f : 0.0f);
  }
};

TEST_F(SumOverflowTest, TheThirtyThirdSumOverflowsAndIsRetriedWhenSumsAreFreed) {
  // Together the monitors want 2 + 32 functions where the bank has 32. Monitor 1 covers outputs
  // 101 to 132, so key 131 is its last channel, whose first source is also numbered 132.
  SummedMonitor(0, 1, 2);
  SummedMonitor(1, 101, 32);
  Activate();
  SecondSource(0, true);  // monitor 0 takes two functions
  SecondSource(1, true);  // monitor 1 gets the other 30
  EXPECT_TRUE(mp.SumOverflow(1));
  EXPECT_EQ(Status(P::kSumError), 1.0f);
  EXPECT_EQ(Status(P::kSumFunctions), 32.0f);
  // The last two channels of monitor 1 are routed from their first source only.
  EXPECT_EQ(unit.Value(kCrossPoint, 131), 132.0f);

  SecondSource(0, false);  // monitor 0 gives its sums back, monitor 1 is computed again
  EXPECT_FALSE(mp.SumOverflow(1));
  EXPECT_EQ(Status(P::kSumError), 0.0f);
  EXPECT_EQ(Status(P::kSumFunctions), 32.0f);
  // All 32 channels of monitor 1 now have a function, with two inputs each; the last two took the
  // freed numbers 0 and 1, which read as 2048 and 2049.
  EXPECT_EQ(Status(P::kSumInputs), 64.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 131), 2049.0f);  // the function monitor 0 gave back
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 1.0f);
}

TEST_F(SumOverflowTest, TwoOverflowedMonitorsDoNotRetryEachOtherWithoutEnd) {
  SummedMonitor(0, 1, 40);
  SummedMonitor(1, 101, 40);
  Activate();
  SecondSource(0, true);
  SecondSource(1, true);
  EXPECT_TRUE(mp.SumOverflow(0));
  EXPECT_TRUE(mp.SumOverflow(1));
  // Each monitor wants 40 functions, more than the 32 there are. Whenever one gives its sums back
  // the other is tried again and still overflows; if that in turn started a retry, this loop would
  // not end.
  for (int round = 0; round < 3; ++round) {
    SecondSource(0, false);
    SecondSource(0, true);
    SecondSource(1, false);
    SecondSource(1, true);
  }
  EXPECT_EQ(Status(P::kSumError), 1.0f);
  EXPECT_EQ(Status(P::kSumFunctions), 32.0f);
}

TEST_F(SumOverflowTest, AChannelDoesNotShareTheSumOfAChannelThatGotNone) {
  SummedMonitor(0, 1, 2);
  SummedMonitor(1, 101, 32);
  Activate();
  SecondSource(1, true);  // monitor 1 holds every function
  ASSERT_EQ(Status(P::kSumFunctions), 32.0f);
  const int set = static_cast<int>(G(mp.OutputsGroup(0))->elements[0].ref);
  auto mix = std::make_unique<MonitorMix>();
  mix->format = kMultiFormat;
  mix->monitor = 0;
  mix->channels = 2;
  MixNode a, b;
  a.source = 5;
  b.source = 6;
  b.gain = -6.0f;
  // Equal channels would normally share, the second taking the first one's sum. Here the first
  // gets no function, so shareFrom has to stay -1 and each channel falls back to its own first
  // node.
  mix->nodes = {{a, b}, {a, b}};
  ASSERT_EQ(mp.BuildOutputChannels(set, 0, mix.get(), 0.0f, false), S_OK);
  EXPECT_TRUE(mp.SumOverflow(0));
  EXPECT_EQ(mix->outputs[1].shareFrom, -1);
  mp.WriteMonitorRouting(mix.get(), 7);
  // Both are routed from their first contribution, neither from a sum that does not exist.
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 5.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 1), 5.0f);
}

// --- the EQ engine -------------------------------------------------------------------------------------

struct AddressCase {
  const wchar_t* type;
  unsigned bank;
  u32 slot;
  u32 crossId;
  u32 crossKey;
  u32 sectionId;
  u32 sectionKey;
  u32 sectionSource;
};

// The EQ engine over a stand-in unit of this type, its resources scanned.
struct ScannedEqUnit {
  explicit ScannedEqUnit(const wchar_t* type) : unit(type), mp(&model, nullptr) {
    model.Attach(&mp);
    model.unit = &unit;
    mp.ScanEqResources(false, false);
  }
  ~ScannedEqUnit() { model.Attach(nullptr); }
  MonProcGroupModel model{nullptr};
  FakeMatrixUnit unit;
  CMonProcProf mp;
};

TEST(EqAddressTest, ChannelAndSectionAddressesFollowTheUnitClass) {
  // EQ channel 200 has index 199. With 64 channels a bank that is 3 * 64 + 7, keyed 3 * 2048 + 7 =
  // 6151; the large unit has 128 a bank, so 128 + 71, keyed 2048 + 71 = 2119. The desktop unit
  // takes the ordinary cross point row instead. A section's source number is its input key plus
  // one, as in 1029 and 1030.
  const AddressCase cases[] = {
      {L"Varro", 3, 7, 0x190058, 6151, kCrossPoint, 1029, 1030},
      {L"Vesko", 1, 71, 0x190058, 2119, kCrossPoint, 3077, 3078},
      {L"Selva", 8, 7, kCrossPoint, 231, kCrossPoint, 1029, 1030},
  };
  for (const AddressCase& c : cases) {
    ScannedEqUnit scanned(c.type);
    CMonProcProf& mp = scanned.mp;
    const u32 x = 199;  // EQ channel 200
    EXPECT_EQ(mp.EqChannelBank(x), c.bank);
    EXPECT_EQ(mp.EqChannelSlot(x), c.slot);
    u32 id = 0;
    EXPECT_EQ(mp.EqChannelCrossPoint(x, &id), c.crossKey);
    EXPECT_EQ(id, c.crossId);
    EXPECT_EQ(mp.SectionInputAddress(8 * 1024 + 5, &id), c.sectionKey);
    EXPECT_EQ(id, c.sectionId);
    EXPECT_EQ(mp.SectionSource(8 * 1024 + 5), c.sectionSource);
  }
}

// The unit class the EQ addresses follow, for every unit type and a name the unit table does not
// hold.
TEST(EqAddressTest, TheUnitClassOfEveryType) {
  using MP = CMonProcProf;
  const struct {
    const wchar_t* type;
    MP::UnitClass unitClass;
  } cases[] = {
      {L"Varro", MP::kStandardUnit},    {L"Mesko", MP::kStandardUnit},  {L"Rinta", MP::kStandardUnit},
      {L"Rinto", MP::kStandardUnit},    {L"Radori", MP::kStandardUnit}, {L"Ralda", MP::kStandardUnit},
      {L"Raldyn", MP::kStandardUnit},   {L"Brana", MP::kStandardUnit},  {L"Selva", MP::kDesktopUnit},
      {L"Vesko", MP::kLargeUnit},       {L"Pirel", MP::kLargeUnit},     {L"Tessin", MP::kLargeUnit},
      {L"Halde", MP::kLargeUnit},       {L"Rudal", MP::kLargeUnit},     {L"Lumet", MP::kLargeUnit},
      {L"Nonesuch", MP::kStandardUnit},
  };
  for (const auto& c : cases) {
    ScannedEqUnit scanned(c.type);
    CMonProcProf& mp = scanned.mp;
    EXPECT_EQ(mp.ProfileUnitClass(), c.unitClass) << CConversions::WideToUtf8Lenient(c.type);
  }
}

// A standard unit whose outputs 257..264 are EQ channels (bank 4), a stereo speaker set on 1 and 2.
class EqTest : public MonComputeTest {
 protected:
  EqTest() {
    // Kind 55 marks an output as an EQ channel. Keys 256 to 263 are outputs 257 to 264, and 256 /
    // 64 puts them in bank 4. The rows must be set before Activate, which scans for them.
    for (u32 o = 256; o < 264; ++o) unit.Set(kOutputKind, o, 55.0f);
    speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
    Monitor(0, {Set(GT_INPUT_SET, kStereo, {11, 12})}, {speakers});
    Activate();
  }
  u32 Band(int band, float type, float slope, float frequency = 1000.0f) {
    EXPECT_EQ(mp.AddEqBand(speakers, 0, band), band);
    const u32 key = P::BandKey(speakers, band, 0);
    Write(P::kEqType, key, type);
    Write(P::kEqFrequency, key, frequency);
    Write(P::kEqSlope, key, slope);
    u32 row = 0;
    mp.FindParam(P::kEqActive, key, &row);
    return row;
  }
  EqSection Section(u32 row) {
    EqSection s;
    s.bandRow = row;
    return s;
  }
  int speakers = -1;
};

TEST_F(EqTest, TheScanFindsTheEqChannels) {
  ASSERT_EQ(mp.EqChannels().size(), 8u);
  EXPECT_EQ(mp.EqChannels()[0].output, 257u);
  EXPECT_EQ(mp.SectionCapacity(4), 1024u);
  EXPECT_EQ(mp.SectionCapacity(3), 0u);
  EXPECT_EQ(mp.Bank(4).functions, 32u);
  EXPECT_EQ(unit.Find(kCrossPoint, 256)->lock, 42);
}

struct SectionCase {
  const char* name;
  int band;
  float type;
  float slope;
  float writtenType;
  bool two;
};

TEST_F(EqTest, BandsAreWrittenIntoOneOrTwoSections) {
  // The filters with a 24 dB slope take two sections, the other cases one. In band 0 the 12 dB
  // filters are written under other types: Butterworth 32 becomes 48 and Linkwitz-Riley 34 becomes
  // 49, while at 24 dB type 34 stays as it is.
  const SectionCase cases[] = {
      {"peaking", 2, 8, 12, 8, false},
      {"Butterworth 24 dB", 3, 32, 24, 32, true},
      {"Linkwitz-Riley 12 dB, band 0", 0, 34, 12, 49, false},
      {"Linkwitz-Riley 24 dB, band 0", 0, 34, 24, 34, true},
      {"Butterworth 12 dB, band 0", 0, 32, 12, 48, false},
  };
  for (const SectionCase& c : cases) {
    EqSection s = Section(Band(c.band, c.type, c.slope));
    s.slotB = 4 * 1024 + 900;  // a second section left from before
    // A nonzero scope marks a section as taken. A band that needs one section has to set this
    // leftover's scope to 0, or the slot would stay lost to the bank.
    unit.Set(kEqScope, s.slotB, 10.0f);
    unit.writes.clear();
    const u32 key = P::BandKey(speakers, c.band, 0);
    ASSERT_TRUE(mp.WriteBandSections(&s, key, 4, 2, 0)) << c.name;
    ASSERT_LT(s.slotA, kNoSection) << c.name;
    EXPECT_EQ(s.slotA >> 10, 4u);
    EXPECT_EQ(unit.Value(kEqScope, s.slotA), 2.0f) << c.name;
    EXPECT_EQ(unit.Value(kEqType, s.slotA), c.writtenType) << c.name;
    EXPECT_TRUE(unit.WritesOf(kEqType, s.slotA).back().localOnly);
    EXPECT_TRUE(unit.WritesOf(kEqFrequency, s.slotA).back().localOnly);
    const auto slope = unit.WritesOf(kEqSlope, s.slotA);
    ASSERT_FALSE(slope.empty());
    EXPECT_FALSE(slope.back().localOnly);
    EXPECT_TRUE(slope.back().sent) << c.name;
    if (c.two) {
      ASSERT_LT(s.slotB, kNoSection) << c.name;
      EXPECT_EQ(unit.Value(kEqScope, s.slotB), 10.0f) << c.name;
    } else {
      EXPECT_EQ(s.slotB, kNoSection) << c.name;
      EXPECT_EQ(unit.Value(kEqScope, 4 * 1024 + 900), 0.0f) << c.name;
    }
    EXPECT_EQ(s.bypass, 0);
    // Written again unchanged: nothing is sent.
    const int sent = unit.Sent();
    ASSERT_TRUE(mp.WriteBandSections(&s, key, 4, 2, 0));
    EXPECT_EQ(unit.Sent(), sent) << c.name;
    mp.WriteBandSections(&s, key, 4, 0, 0);
    // Leaves the next case an empty bank and no rows for the band, as band 0 occurs three times in
    // the table and AddEqBand has to return it each time.
    for (u32 k = 0; k < 1024; ++k) unit.Set(kEqScope, 4 * 1024 + k, 0.0f);
    mp.RemoveEqRows(speakers, 0, c.band);
  }
}

TEST_F(EqTest, AFullBankSetsTheShortageAndAParkedSlotIsTakenOver) {
  EqSection s = Section(Band(2, 8, 12));
  const u32 key = P::BandKey(speakers, 2, 0);
  for (u32 k = 0; k < 1024; ++k) unit.Set(kEqScope, 4 * 1024 + k, 2.0f);
  // Running out of sections is not reported as a failure: the call returns true, slotA is
  // kNoSection, and the shortage is flagged for the monitor given last, here 3.
  EXPECT_TRUE(mp.WriteBandSections(&s, key, 4, 2, 3));
  EXPECT_EQ(s.slotA, kNoSection);
  EXPECT_TRUE(mp.BiquadShortage(3));

  // Another band parked slot 17 of the bank.
  EqSection parked;
  parked.slotA = 4 * 1024 + 17;
  parked.bypass = 1;
  // The parked section has to be in an EQ channel's record, because the takeover also clears its
  // slotA there; otherwise two bands would claim address 4113.
  mp.MutableEqChannels()[0].sections.push_back(parked);
  unit.Set(kEqScope, 4 * 1024 + 17, 1.0f);
  EXPECT_TRUE(mp.WriteBandSections(&s, key, 4, 2, 3));
  EXPECT_EQ(s.slotA, 4u * 1024 + 17);
  EXPECT_EQ(mp.EqChannels()[0].sections.back().slotA, kNoSection);
  EXPECT_EQ(unit.Value(kEqScope, 4 * 1024 + 17), 2.0f);
}

TEST_F(EqTest, ASpeakerWithAnActiveBandIsRoutedThroughAnEqChannel) {
  Band(2, 8, 12, 250.0f);
  const u32 key = P::BandKey(speakers, 2, 0);
  Write(P::kEqGain, key, 6.0f);
  Write(P::kAllEqActive, static_cast<u32>(speakers) << 16, 1.0f);
  ASSERT_EQ(mp.EqChannels()[0].speakerOutput, 1);
  const EqSection& s = mp.EqChannels()[0].sections.at(0);
  ASSERT_LT(s.slotA, kNoSection);
  EXPECT_EQ(s.bypass, 0);
  EXPECT_EQ(unit.Value(kEqFrequency, s.slotA), 250.0f);
  // Source 11 enters EQ channel 257, whose output feeds speaker 1.
  EXPECT_EQ(unit.Value(kCrossPoint, 256), 11.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 257.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 1), 12.0f);
  EXPECT_EQ(Status(P::kEqChannels), 1.0f);
  EXPECT_EQ(Status(P::kEqBiquads), 1.0f);

  // A gain change reaches the section directly.
  Write(P::kEqGain, key, -3.0f);
  EXPECT_EQ(unit.Value(kEqGain, s.slotA), -3.0f);

  // All EQ off: the band stays in the chain, bypassed.
  Write(P::kAllEqActive, static_cast<u32>(speakers) << 16, 0.0f);
  ASSERT_EQ(mp.EqChannels()[0].sections.size(), 1u);
  EXPECT_EQ(mp.EqChannels()[0].sections[0].bypass, 1);
}

// A full recomputation with nothing changed since the last one only compares: it writes nothing to
// the unit. A unit row the last one wrote that the unit lost, or a group changed in place, makes
// it compute and write again.
TEST_F(MonComputeTest, AnUnchangedFullRecomputationWritesNothing) {
  const int speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  const int inputs = Set(GT_INPUT_SET, kStereo, {11, 12});
  Monitor(0, {inputs}, {speakers});
  Activate();
  mp.ComputeMonitor(0, 0, false, 7);
  ASSERT_EQ(unit.Value(kCrossPoint, 1), 12.0f);
  std::size_t writes = unit.writes.size();
  mp.ComputeMonitor(0, 0, false, 7);
  EXPECT_EQ(unit.writes.size(), writes) << "nothing changed: nothing written";

  // The unit lost an output gain and a cross point: both are written and sent again.
  const float gain = unit.Value(kOutputGain, 0);
  // unit.Set bypasses the processor, so the loss can only be noticed by comparing the unit's rows
  // with what was last written.
  unit.Set(kOutputGain, 0, gain - 6.0f);
  unit.Set(kCrossPoint, 1, 0.0f);
  const int sent = unit.Sent();
  mp.ComputeMonitor(0, 0, false, 7);
  EXPECT_EQ(unit.Value(kOutputGain, 0), gain);
  EXPECT_EQ(unit.Value(kCrossPoint, 1), 12.0f);
  EXPECT_GE(unit.Sent(), sent + 2);
  // That pass sent rows whatever they held (the phase after a gain change), so the next one
  // computes again (and sends nothing); from then on a pass only compares.
  const int resent = unit.Sent();
  mp.ComputeMonitor(0, 0, false, 7);
  EXPECT_EQ(unit.Sent(), resent);
  writes = unit.writes.size();
  mp.ComputeMonitor(0, 0, false, 7);
  EXPECT_EQ(unit.writes.size(), writes);

  // The input set's first channel changed in place, without a notification.
  G(inputs)->elements[0].ref = 21;
  // The comparison has to cover the group elements too: no row was written here, so nothing else
  // shows that source 11 became 21.
  mp.ComputeMonitor(0, 0, false, 7);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 21.0f);
}

TEST_F(MonComputeTest, AnEqBandWithoutASectionWritesNothing) {
  const int speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  Monitor(0, {Set(GT_INPUT_SET, kStereo, {11, 12})}, {speakers});
  Activate();
  ASSERT_EQ(mp.AddEqBand(speakers, 0, 2), 2);
  const std::size_t before = unit.writes.size();
  // No output here is of the EQ kind, so the band gets no section and its gain stays in the
  // processor's own rows.
  Write(P::kEqGain, P::BandKey(speakers, 2, 0), 4.0f);
  EXPECT_EQ(unit.writes.size(), before);
}

}  // namespace

namespace {

TEST_F(EqTest, AnUnchangedRecomputationSendsNothing) {
  Band(2, 8, 12, 250.0f);
  // The delay is applied in the EQ channels, so it brings speaker 2 into one as well, although
  // that speaker has no band.
  Write(P::kDelayTime, 0, 5.0f);
  ASSERT_EQ(mp.EqChannels()[0].speakerOutput, 1);
  const int sent = unit.Sent();
  const std::size_t writes = unit.writes.size();
  // Unlike the plain monitor above, a full pass with EQ writes rows again; they already hold these
  // values, so none of them is sent.
  mp.ComputeMonitor(0, 0, false, 7);
  EXPECT_GT(unit.writes.size(), writes);
  EXPECT_EQ(unit.Sent(), sent);
  // The monitor delay reaches the EQ channels of both speakers.
  EXPECT_EQ(unit.Value(0x19008a, 4 * 128 + 0), 5.0f);
  EXPECT_EQ(unit.Value(0x19008a, 4 * 128 + 1), 5.0f);
}

// A 2.1 set (L, R, Lfe on outputs 1..3) whose left speaker is bass-managed to the Lfe.
class BassTest : public MonComputeTest {
 protected:
  BassTest() {
    for (u32 o = 256; o < 264; ++o) unit.Set(kOutputKind, o, 55.0f);
    speakers = Set(GT_OUTPUT_SET, 0x21, {1, 2, 3});
    Monitor(0, {Set(GT_INPUT_SET, 0x21, {11, 12, 13})}, {speakers});
    Activate();
  }
  const EqChannel* RecordOf(int output) {
    for (const EqChannel& r : mp.EqChannels())
      if (r.speakerOutput == output) return &r;
    return nullptr;
  }
  int speakers = -1;
};

TEST_F(BassTest, TheLowEndOfASpeakerIsSummedIntoTheSub) {
  // Band 0 of a speaker in a set with an Lfe acts as its crossover: adding it is enough to claim
  // EQ channels for both the speaker and the sub and to build the bass sum.
  ASSERT_EQ(mp.AddEqBand(speakers, 0, 0), 0);
  const EqChannel* left = RecordOf(1);
  const EqChannel* sub = RecordOf(3);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(left->sections.size(), 1u);
  const EqSection& crossover = left->sections[0];
  ASSERT_LT(crossover.slotA, kNoSection);
  EXPECT_EQ(crossover.bypass, 0);
  EXPECT_EQ(unit.Value(kEqType, crossover.slotA), 48.0f);  // 12 dB low-pass, polarity inverted

  // The bass sum of bank 4: the left speaker's filtered send into function 1.
  const u32 slot = 4 * 256;
  // The send names the crossover section by its place in the bank, slot 0 being 1025. The row is
  // keyed by sum input, with 256 inputs a bank, so bank 4 starts at 1024.
  EXPECT_EQ(unit.Value(0x190090, slot), static_cast<float>((crossover.slotA & 1023) + 1025));
  EXPECT_EQ(unit.Value(0x190098, slot), 1.0f);
  // The left speaker's source enters its EQ channel for the send, the speaker itself stays direct.
  EXPECT_EQ(unit.Value(kCrossPoint, left->output - 1), 11.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 11.0f);
  // The sub's chain starts at the sum, and the sub is fed from its EQ channel.
  const u32 c = mp.EqChannelSlot(sub->output - 1);
  // The chain input is keyed bank * 2048 + slot, and 129 stands for bass function 1. The sub's own
  // source 13 enters the same EQ channel through the cross point.
  EXPECT_EQ(unit.Value(0x190058, 4 * 2048 + c), 129.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 2), static_cast<float>(sub->output));
  EXPECT_EQ(unit.Value(kCrossPoint, sub->output - 1), 13.0f);

  // Bass management off for the set: the send and the sum are given back.
  Write(P::kSetBassActive, static_cast<u32>(speakers) << 16, 0.0f);
  EXPECT_EQ(unit.Value(0x190090, slot), 0.0f);
  EXPECT_EQ(unit.Value(0x190098, slot), 0.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 2), 13.0f);
}

// The bank of a set's bass sums, from the EQ channel records of a standard unit (64 channels a
// bank). A record is {bank, free, speaker output, speaker group}.
TEST_F(MonComputeTest, TheBassBankFollowsTheSetsEqChannelsOrABankThatOffersMore) {
  struct Record {
    u32 bank;
    u8 free;
    int speakerOutput;
    int speakerGroup;
  };
  struct Case {
    const char* name;
    std::vector<Record> records;
    unsigned bank;
  };
  constexpr int kSet = 7, kOther = 99;
  // A record of the set without a speaker output decides at once, so bank 5 beats the later 6;
  // failing that the set's last record counts. Only when the set has none are other banks looked
  // at, and one must offer more than bank 0: two idle records against one, or a free record even
  // against two idle ones. Without such a bank the answer is kNoBank.
  const Case cases[] = {
      {"a record of the set without output", {{2, 0, 4, kOther}, {5, 0, 0, kSet}, {6, 0, 3, kSet}}, 5},
      {"the last record of the set", {{4, 0, 3, kSet}, {6, 0, 4, kSet}, {1, 1, 0, -1}}, 6},
      {"only bank 0 has idle records", {{0, 0, 0, -1}, {0, 0, 0, -1}, {1, 0, 5, kOther}}, kNoBank},
      {"a later bank has more idle records", {{0, 0, 0, -1}, {2, 0, 0, -1}, {2, 0, 0, -1}}, 2},
      {"a later bank has a free record", {{0, 0, 0, -1}, {0, 0, 0, -1}, {3, 1, 4, kOther}}, 3},
      {"no room at all", {{0, 0, 2, kOther}, {1, 0, 3, kOther}}, kNoBank},
  };
  mp.ScanEqResources(false, false);
  for (const Case& c : cases) {
    std::vector<EqChannel>& records = mp.MutableEqChannels();
    records.clear();
    std::array<u32, kSumBanks> used{};
    for (const Record& r : c.records) {
      EqChannel e;
      // Outputs are one-based: the first record of bank 2 gets 2 * 64 + 1 = 129, and EqChannelBank
      // takes the zero-based 128.
      e.output = r.bank * 64 + ++used[r.bank];
      e.free = r.free;
      e.speakerOutput = r.speakerOutput;
      e.speakerGroup = r.speakerGroup;
      records.push_back(e);
    }
    ASSERT_EQ(mp.EqChannelBank(records.back().output - 1), c.records.back().bank) << c.name;
    unsigned bank = 1234;
    mp.FindEqBank(kSet, 0, &bank);
    EXPECT_EQ(bank, c.bank) << c.name;
  }
  mp.MutableEqChannels().clear();
}

// The EQ channels of a standard unit's bank 0: the bass sum of a 2.1 set has its room there.
TEST_F(MonComputeTest, ABassSumFindsItsRoomInBankZero) {
  // Outputs 33 to 40 fall in bank 0, whose number must not be mistaken for no bank. Section
  // addresses and sum keys start at 0 there.
  for (u32 o = 32; o < 40; ++o) unit.Set(kOutputKind, o, 55.0f);
  const int speakers = Set(GT_OUTPUT_SET, 0x21, {1, 2, 3});
  Monitor(0, {Set(GT_INPUT_SET, 0x21, {11, 12, 13})}, {speakers});
  Activate();
  ASSERT_EQ(mp.EqChannels().size(), 8u);
  ASSERT_EQ(mp.EqChannelBank(mp.EqChannels()[0].output - 1), 0u);
  ASSERT_EQ(mp.AddEqBand(speakers, 0, 0), 0);
  const EqChannel* left = nullptr;
  for (const EqChannel& r : mp.EqChannels())
    if (r.speakerOutput == 1) left = &r;
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(left->sections.size(), 1u);
  const u32 section = left->sections[0].slotA;
  ASSERT_LT(section, kNoSection);
  EXPECT_EQ(section >> 10, 0u);
  // The left speaker's filtered send feeds function 1 of bank 0's sums.
  EXPECT_EQ(unit.Value(0x190090, 0), static_cast<float>((section & 1023) + 1025));
  EXPECT_EQ(unit.Value(0x190098, 0), 1.0f);
}

TEST_F(MonComputeTest, MeterFeedsFollowTheSpeakersPreOrPostFader) {
  const int speakers = Set(GT_OUTPUT_SET, kStereo, {1, 2});
  Monitor(0, {Set(GT_INPUT_SET, kStereo, {11, 12})}, {speakers});
  const int meterSet = Set(GT_OUTPUT_SET, kStereo, {21, 22});
  AddRef(AddGroup(GT_METERS, kMultiFormat, 0, 0), meterSet);
  Activate();
  // Level and mute are set while the meters are pre-fader, so the 0 dB and the open mute read on
  // output 21 show that the meter feed ignores both.
  Write(P::kSpeakerLevel, 0, -10.0f);
  Write(P::kMuteSpeakers, 0, 1.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 20), 11.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 21), 12.0f);
  EXPECT_EQ(unit.Value(kOutputGain, 20), 0.0f);  // pre-fader
  EXPECT_EQ(unit.Value(kOutputMute, 20), 0.0f);

  Write(P::kMeterMode, 0, 1.0f);  // post-fader
  EXPECT_EQ(unit.Value(kOutputGain, 20), -10.0f);
  EXPECT_EQ(unit.Value(kOutputMute, 20), 1.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 20), 11.0f);
}

TEST_F(MonComputeTest, AFoldDownMatrixMixesItsRowsIntoTheSpeakers) {
  const int mono = Set(GT_OUTPUT_SET, kMono, {1});
  Monitor(0, {Set(GT_INPUT_SET, kStereo, {11, 12})}, {mono});
  const int matrix = AddGroup(GT_MATRIX, kStereo);
  ASSERT_EQ(model.SetGroupFormats(static_cast<unsigned>(matrix), kStereo, kMono, false), S_OK);
  AddRef(AddGroup(GT_FOLD_DOWN, kMultiFormat, 0, 0), matrix);
  Activate();
  ASSERT_EQ(G(matrix)->columns, 1u);
  // The stereo to mono matrix has two rows and one column, so cell 0 takes the left source and
  // cell 1 the right. Two sources into one speaker need a sum, where the second input's gain is
  // the level of its cell.
  for (u32 cell = 0; cell < 2; ++cell) {
    WriteElement(matrix, cell, &SElement::rowActive, 1.0f);
    WriteElement(matrix, cell, &SElement::rowLevel, -6.0f);
  }
  auto mix = mp.BuildMonitorMix(2, 0);
  ASSERT_TRUE(mix);
  ASSERT_EQ(mix->channels, 1u);
  ASSERT_EQ(mix->nodes[0].size(), 2u);
  EXPECT_EQ(mix->nodes[0][0].source, 11);
  EXPECT_EQ(mix->nodes[0][1].source, 12);
  EXPECT_EQ(mix->nodes[0][1].gain, -6.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 0), 2048.0f);
  EXPECT_EQ(unit.Value(0x190040, 1), -6.0f);  // "Sum Inp Gain"
}

TEST_F(MonComputeTest, AChangedCueIsHeardOnTheMasterThatTakesIt) {
  const int cueSources = AddGroup(GT_SOURCES, kMultiFormat, 48, 0);
  AddRef(cueSources, Set(GT_INPUT_SET, kStereo, {11, 12}));
  const int cueOutputs = AddGroup(GT_OUTPUTS, kMultiFormat, 32, 0);
  AddRef(cueOutputs, Set(GT_OUTPUT_SET, kStereo, {1, 2}));
  const int masterSources = AddGroup(GT_SOURCES, kMultiFormat, 48, 1);
  // The master's source is the cue's Outputs group, not an input set, so the master plays what the
  // cue monitor plays.
  AddRef(masterSources, cueOutputs);
  AddRef(AddGroup(GT_OUTPUTS, kMultiFormat, 32, 1), Set(GT_OUTPUT_SET, kStereo, {3, 4}));
  Activate();
  Write(P::kMonitorMode, 1, 1.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 2), 11.0f);
  EXPECT_EQ(unit.Value(kCrossPoint, 3), 12.0f);

  // The level changes on monitor 0 alone; outputs 1 and 3 both follow because the master that
  // takes the cue is computed with it.
  WriteElement(cueSources, 0, &SElement::rowLevel, -6.0f);
  EXPECT_EQ(unit.Value(kOutputGain, 0), -6.0f);
  EXPECT_EQ(unit.Value(kOutputGain, 2), -6.0f);
}

TEST(EqLimitTest, ADesktopProfileUnitLimitsTheDelays) {
  MonProcGroupModel model{nullptr};
  FakeMatrixUnit unit(L"Selva");
  CMonProcProf mp(&model, nullptr);
  model.Attach(&mp);
  model.unit = &unit;
  mp.ScanEqResources(true, false);
  u32 row = 0;
  ASSERT_EQ(mp.FindParam(P::kDelayTime, 0, &row), KV_OK);
  SParamDesc d;
  mp.GetParamDesc(row, &d);
  EXPECT_EQ(d.max, 200.0f);
  EXPECT_EQ(mp.Bank(kRoutingBank).functions, 32u);
  // The model outlives mp, which is declared after it, so it is detached first.
  model.Attach(nullptr);
}

}  // namespace
