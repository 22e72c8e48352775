// The monitor processing's parameter face: the fixed rows, the write pipeline, the interlocks,
// the checks and the after-write dispatch.

#include "MonProcTestSupport.h"

#include <cctype>
#include <cmath>

using namespace profiletest;

namespace {

using P = CMonProcProf;

// --- the fixed rows ----------------------------------------------------------------------------------

struct SRowBlock {
  // Passed to FindParam together with the key. The id names the whole block, the key one row
  // inside it.
  u32 id;
  // Absolute index of the block's key 0, so key 3 of "Delay Time" is row 81 + 3 = 84.
  u32 first;
  u32 count;
  const char* name;
};

// Pins the row numbering. The blocks join without a gap, each starting where the one before ends
// (0 + 16 = 16, 16 + 16 = 32, 48 + 1 = 49), and rows of one block share a name and differ only in
// key. Adding or moving a block shifts every later index.
TEST_F(MonProcTest, AFreshSetHasTheMonitorRowsInOrder) {
  const SRowBlock blocks[] = {
      {P::kSpeakerLevel, 0, 16, "Speaker Level"},
      {P::kDimSpeakers, 16, 16, "Dim Speakers"},
      {P::kMuteSpeakers, 32, 16, "Mute Speakers"},
      {P::kDimLevel, 48, 1, "Dim Level"},
      {P::kReferenceLock, 49, 16, "Reference Lock"},
      {P::kSourcesSummed, 65, 16, "Sources Summed"},
      {P::kDelayTime, 81, 16, "Delay Time"},
      {P::kDelayEnable, 97, 16, "Mon. Delay Enable"},
      {P::kMonitorMode, 113, 16, "Monitor mode"},
      {P::kEuConMode, 129, 16, "EuCon mon mode"},
      {P::kTalkbackMode, 145, 16, "TBack mode"},
      {P::kTalkbackLevel, 161, 1, "TBack Level"},
      {P::kTalkbackActive, 162, 1, "TBack Active"},
      {P::kMeterMode, 163, 16, "Meter mode"},
      {P::kShowSourceMix, 179, 16, "Show src mix"},
      {P::kSumError, 195, 1, "Sum error"},
      {P::kSumFunctions, 196, 1, "Sum functions"},
      {P::kSumInputs, 197, 1, "Sum inputs"},
      {P::kEqError, 198, 1, "Eq error"},
      {P::kEqChannels, 199, 1, "Eq channels"},
      {P::kEqBiquads, 200, 1, "Eq biquads"},
  };
  // The last block ends at 200 + 1, so this total also shows that a fresh set has no rows beyond
  // the table.
  ASSERT_EQ(mp.GetParamCount(), 201u);
  for (const SRowBlock& b : blocks) {
    for (u32 k = 0; k < b.count; ++k) {
      SParamDesc d;
      ASSERT_EQ(mp.GetParamDesc(b.first + k, &d), KV_OK);
      EXPECT_EQ(d.paramId, b.id) << b.name;
      EXPECT_EQ(d.key, k) << b.name;
      EXPECT_EQ(mp.GetParamName(b.first + k), b.name);
      EXPECT_TRUE(mp.RowApplies(b.first + k));
    }
  }
  u32 index = 0;
  EXPECT_EQ(mp.FindParam(P::kSpeakerLevel, 15, &index), KV_OK);
  EXPECT_EQ(index, 15u);
  // Dim Level has a single row, so key 1 misses. The index is overwritten even then: it goes from
  // the 15 of the previous call to the row count, 201, which is not a valid row.
  EXPECT_EQ(mp.FindParam(P::kDimLevel, 1, &index), KV_NOT_FOUND);
  EXPECT_EQ(index, 201u);
}

TEST_F(MonProcTest, DescriptorsCarryLimitsDefaultsFlagsAndValueTexts) {
  SParamDesc d;
  ASSERT_EQ(mp.GetParamDesc(Row(P::kDimLevel, 0), &d), KV_OK);
  EXPECT_EQ(d.valueType, VT_FLOAT);
  EXPECT_EQ(d.min, -60.0f);
  EXPECT_EQ(d.max, 0.0f);
  EXPECT_EQ(d.defaultValue, -20.0f);
  EXPECT_EQ(*d.unit, L"dB");
  EXPECT_EQ(d.flags, 0x1u);
  // No value has been written yet, so the row answers with the default from its descriptor.
  EXPECT_EQ(Read(Row(P::kDimLevel, 0)), -20.0f);
  EXPECT_EQ(Read(Row(P::kDelayEnable, 3)), 1.0f);

  ASSERT_EQ(mp.GetParamDesc(Row(P::kTalkbackMode, 2), &d), KV_OK);
  EXPECT_EQ(d.valueType, VT_LIST);
  EXPECT_EQ(d.flags, 0x10010u);
  ASSERT_NE(d.optionTexts, nullptr);
  // Option texts are indexed by list value, so a row holding 5 shows this text.
  EXPECT_EQ(d.optionTexts[5], L"TB, Cut");
  ASSERT_EQ(mp.GetParamDesc(Row(P::kMonitorMode, 0), &d), KV_OK);
  EXPECT_EQ(d.optionTexts[1], L"Master");

  ASSERT_EQ(mp.GetParamDesc(Row(P::kEqBiquads, 0), &d), KV_OK);
  EXPECT_EQ(d.flags, 0x100001u);
  EXPECT_EQ(d.max, 8192.0f);

  // 201 is one past the last row. Descriptor calls report it as a bad argument, while the name
  // lookup answers with an empty string.
  EXPECT_EQ(mp.GetParamDesc(201, &d), KV_BAD_ARG);
  EXPECT_EQ(mp.GetParamDesc(0, nullptr), KV_BAD_ARG);
  EXPECT_EQ(mp.GetParamName(201), "");
  // This table is indexed by definition, not by row: entry 21 is kElementActive, whereas row 21 is
  // one of the Dim Speakers rows.
  const auto& defs = P::Definitions();
  EXPECT_EQ(defs[21].paramId, P::kElementActive);
  EXPECT_EQ(defs[38].paramId, P::kSetBassActive);
  // Two definitions share one text, so a name does not identify a parameter; the id does.
  EXPECT_EQ(*defs[38].name, *defs[34].name);
}

// Handles start at 1 and 0 reports failure. Fifteen registrations end at handle 16 because the
// fixture's own observer already holds a slot, so the sixteenth is refused.
TEST_F(MonProcTest, ObserverSlotsLocksAndMetersAnswerAsASetWithoutThem) {
  RecordingParObserver others[16];
  unsigned last = 0;
  for (unsigned i = 0; i < 15; ++i) last = mp.RegisterParCallback(&others[i]);
  EXPECT_EQ(last, 16u);
  EXPECT_EQ(mp.RegisterParCallback(&others[15]), 0u);
  EXPECT_EQ(mp.RegisterParCallback(nullptr), 0u);
  EXPECT_FALSE(mp.UnregisterParCallback(0));
  EXPECT_FALSE(mp.UnregisterParCallback(17));
  EXPECT_TRUE(mp.UnregisterParCallback(16));
  EXPECT_EQ(mp.GetLockOwner(-1), 0);
  EXPECT_EQ(mp.GetLockOwner(3), 0);
  EXPECT_EQ(mp.GetPpmCntl(), nullptr);
  // The starting value is arbitrary and must survive: the call reports success without touching
  // the output.
  int aux = 5;
  EXPECT_EQ(mp.GetParamAux(0, &aux), KV_OK);
  EXPECT_EQ(aux, 5);
}

// --- the write pipeline ------------------------------------------------------------------------------

struct SWriteCase {
  const char* what;
  u32 id;
  u32 key;
  float before;  // written first (interlocks on, processing active); NaN: nothing
  float value;
  // Lets a value outside the limits or the list be clamped and stored instead of refused.
  bool sendAlways;
  // Makes a write of the value already stored count as a change, with its event and computation.
  bool force;
  bool active;
  tKvResult result;
  // What the row reads afterwards. Refused writes are checked too, since they must leave the old
  // value in place.
  float stored;
  int valueEvents;  // event 0 of the row from the write under test
  int computations;
};

class WritePipeline : public MonProcTest, public ::testing::WithParamInterface<SWriteCase> {};

// Each case runs one write against a set prepared with monitor 0 only, then compares the result,
// the value read back, the row's own events and the number of monitor computations.
TEST_P(WritePipeline, StoresAnnouncesAndDispatchesAsTheResultSays) {
  const SWriteCase& c = GetParam();
  AddMonitor(0);
  mp.SetActive(true, 0);
  const u32 row = Row(c.id, c.key);
  // The test needs isnan because NaN compares unequal even to itself.
  if (!std::isnan(c.before)) {
    ASSERT_TRUE(KvStored(Write(row, c.before)));
  }
  // Switched off only after the earlier value is in, so that value always goes through an active
  // set.
  if (!c.active) mp.SetActive(false, 0);
  // Both logs are emptied here so that adding the monitor, activating and the earlier value cannot
  // count towards the write under test.
  mp.calls.clear();
  observer.events.clear();
  EXPECT_EQ(Write(row, c.value, c.sendAlways, c.force), c.result);
  EXPECT_EQ(Read(row), c.stored);
  EXPECT_EQ(static_cast<int>(EventsOf(row, PE_VALUE).size()), c.valueEvents);
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), c.computations);
}

// Serves twice: as "nothing written before", and in the last case as the value being written.
const float kNone = std::nanf("");

// The order of the steps shows in the results. A delay of 900 is refused, or with sendAlways
// clamped to 800; if 800 is already stored, the clamped value compares equal and the result is
// KV_UNCHANGED, so comparing comes after clamping. NaN is refused even with sendAlways. An
// inactive set still stores and announces 20 but computes nothing. A monitor mode change costs two
// computations, one in the old role and one in the new.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritePipeline,
    ::testing::Values(
        SWriteCase{"status row", P::kSumError, 0, kNone, 1, false, false, true, KV_READ_ONLY, 0, 0, 0},
        SWriteCase{"list rounds up", P::kMonitorMode, 2, kNone, 0.6f, false, false, true, KV_OK, 1, 1, 2},
        SWriteCase{"list rounds down", P::kEuConMode, 2, kNone, 2.4f, false, false, true, KV_OK, 2, 1, 0},
        SWriteCase{"list value missing", P::kMonitorMode, 2, kNone, 3, false, false, true,
                   KV_LIST_UNAVAILABLE, 0, 0, 0},
        SWriteCase{"sendAlways stores clamped", P::kMonitorMode, 2, kNone, 3, true, false, true, KV_OK, 1, 1,
                   2},
        SWriteCase{"out of range", P::kDelayTime, 1, kNone, 900, false, false, true, KV_OUT_OF_RANGE, 0, 0,
                   0},
        SWriteCase{"out of range, sendAlways", P::kDelayTime, 1, kNone, 900, true, false, true, KV_OK, 800, 1,
                   1},
        SWriteCase{"unchanged", P::kDelayTime, 1, 12.5f, 12.5f, false, false, true, KV_UNCHANGED, 12.5f, 0,
                   0},
        SWriteCase{"unchanged after clamping", P::kDelayTime, 1, 800, 900, true, false, true, KV_UNCHANGED,
                   800, 0, 0},
        SWriteCase{"forced", P::kDelayTime, 1, 12.5f, 12.5f, false, true, true, KV_OK, 12.5f, 1, 1},
        SWriteCase{"switch rounds", P::kDimSpeakers, 0, kNone, 0.7f, false, false, true, KV_OK, 1, 1, 1},
        SWriteCase{"inactive", P::kDelayTime, 1, kNone, 20, false, false, false, KV_NOT_APPLICABLE, 20, 1, 0},
        SWriteCase{"no outputs: does not apply", P::kSpeakerLevel, 4, kNone, -10, false, false, true,
                   KV_INACTIVE, 0, 0, 0},
        SWriteCase{"not a number", P::kDelayTime, 1, kNone, kNone, true, false, true, KV_OUT_OF_RANGE, 0, 0,
                   0}),
    [](const ::testing::TestParamInfo<SWriteCase>& i) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "list rounds
      // up" becomes list_rounds_up. The cast is needed because isalnum is undefined for negative
      // char values.
      std::string n = i.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(MonProcTest, ObserversExceptTheWritersOwnHandleHearAWrite) {
  RecordingParObserver writer;
  const unsigned writerHandle = mp.RegisterParCallback(&writer);
  const u32 row = Row(P::kDelayTime, 0);
  // The fourth argument is the handle of the observer that is writing. It is skipped when the
  // change is announced, so a writer does not hear its own change.
  mp.SetValue(row, 5.0f, nullptr, writerHandle, false, 0, 0, false, false);
  EXPECT_TRUE(writer.events.empty());
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0], (SParEvent{PE_VALUE, row, 5.0f}));
}

TEST_F(MonProcTest, ALocalWriteStoresAndAnnouncesWithoutDispatch) {
  AddMonitor(0);
  Activate();
  const u32 row = Row(P::kDelayTime, 0);
  // The eighth argument marks the write as local. The same write without it would recompute the
  // monitor, as the "forced" and other delay cases show.
  EXPECT_EQ(mp.SetValue(row, 5.0f, nullptr, 0, false, 0, 0, true, false), KV_OK);
  EXPECT_EQ(EventsOf(row, PE_VALUE), std::vector<int>{5});
  EXPECT_TRUE(mp.calls.empty());
}

// --- interlocks ---------------------------------------------------------------------------------------

TEST_F(MonProcTest, ReferenceLockWritesTheLevelToZeroFirstAndHidesIt) {
  AddMonitor(0);
  Activate();
  const u32 level = Row(P::kSpeakerLevel, 0);
  const u32 lock = Row(P::kReferenceLock, 0);
  ASSERT_EQ(Write(level, -10.0f), KV_OK);
  observer.events.clear();
  ASSERT_EQ(Write(lock, 1.0f), KV_OK);
  // The order matters: the level goes to 0 while it can still be written, then the lock is
  // announced, and last the level is announced for rereading because the lock now decides what it
  // shows.
  const std::vector<SParEvent> expected = {
      {PE_VALUE, level, 0.0f}, {PE_VALUE, lock, 1.0f}, {PE_REREAD, level, 0.0f}};
  EXPECT_EQ(observer.events, expected);
  EXPECT_EQ(mp.CheckValue(level, -5.0f, 0), KV_NOT_APPLICABLE);
  // A level written while locked is kept for later but reads 0.
  EXPECT_EQ(Write(level, -5.0f), KV_UNCHANGED);
  EXPECT_EQ(Read(level), 0.0f);
  // Unlocking brings back the -5 written during the lock, not the -10 from before it, which the
  // lock had overwritten with 0.
  ASSERT_EQ(Write(lock, 0.0f), KV_OK);
  EXPECT_EQ(Read(level), -5.0f);
}

TEST_F(MonProcTest, AEuConRoleBelongsToOneMonitor) {
  ASSERT_EQ(Write(Row(P::kEuConMode, 5), 2.0f), KV_NOT_APPLICABLE);  // stored while inactive
  ASSERT_EQ(Write(Row(P::kEuConMode, 7), 3.0f), KV_NOT_APPLICABLE);
  // Monitor 5 held role 2 and falls back to 0; monitor 7 holds a different role and keeps it.
  Write(Row(P::kEuConMode, 3), 2.0f);
  EXPECT_EQ(Read(Row(P::kEuConMode, 3)), 2.0f);
  EXPECT_EQ(Read(Row(P::kEuConMode, 5)), 0.0f);
  EXPECT_EQ(Read(Row(P::kEuConMode, 7)), 3.0f);
  // "None" takes nothing from the others.
  Write(Row(P::kEuConMode, 3), 0.0f);
  EXPECT_EQ(Read(Row(P::kEuConMode, 7)), 3.0f);
}

TEST_F(MonProcTest, AnOption32GroupKeepsOneElementOn) {
  const int outputs = AddMonitor(0, 32);
  // A second output set gives the group two elements, without which there would be nothing to
  // switch between.
  const int second = AddGroup(GT_OUTPUT_SET, kMultiFormat);
  AddRef(second, 9, EK_CHANNEL);
  AddRef(outputs, second);
  Activate();
  const u32 first = G(outputs)->elements[0].rowActive;
  const u32 other = G(outputs)->elements[1].rowActive;
  ASSERT_EQ(Read(first), 1.0f);
  ASSERT_EQ(Read(other), 0.0f);
  // The only element that is on cannot be switched off directly. The write is answered as
  // unchanged; the way to turn it off is to turn another one on.
  EXPECT_EQ(Write(first, 0.0f), KV_UNCHANGED);
  EXPECT_EQ(Read(first), 1.0f);
  EXPECT_EQ(Write(other, 1.0f), KV_OK);
  EXPECT_EQ(Read(first), 0.0f);
  EXPECT_EQ(Read(other), 1.0f);
  // The other element went off with event 0 and without a computation of its own.
  EXPECT_EQ(EventsOf(first, PE_VALUE), std::vector<int>{0});
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), 1);
}

TEST_F(MonProcTest, AnOption16GroupMaySwitchEveryElementOff) {
  const int outputs = AddMonitor(0, 16);
  Activate();
  const u32 first = G(outputs)->elements[0].rowActive;
  // Same write as in the option 32 group, but here it is accepted and leaves no element on.
  EXPECT_EQ(Write(first, 0.0f), KV_OK);
  EXPECT_EQ(Read(first), 0.0f);
}

// --- checks -------------------------------------------------------------------------------------------

struct SBandCheck {
  int band;
  u32 id;
  float value;
  tKvResult result;
};

class EqChecks : public MonProcTest, public ::testing::WithParamInterface<SBandCheck> {};

TEST_P(EqChecks, TypeAndSlopeFollowTheBand) {
  const SBandCheck& c = GetParam();
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  ASSERT_EQ(mp.AddEqBand(set, 0, c.band), c.band);
  // CheckValue only judges the value and stores nothing. It also ignores that the set is inactive,
  // which Write would answer with KV_NOT_APPLICABLE.
  EXPECT_EQ(mp.CheckValue(Row(c.id, P::BandKey(set, c.band, 0)), c.value, 0), c.result);
}

// Two refusals are kept apart: a value that is not in the list at all (9, 51, -1) gives
// KV_LIST_UNAVAILABLE, while a listed type that the band does not take gives KV_NOT_APPLICABLE.
// Type 32 fits band 0 but not band 1, and 40 the reverse. The slope, Q and gain cases are judged
// against the band's initial type, as nothing is written first.
INSTANTIATE_TEST_SUITE_P(
    Cases, EqChecks,
    ::testing::Values(SBandCheck{0, P::kEqType, 8, KV_NOT_APPLICABLE}, SBandCheck{0, P::kEqType, 32, KV_OK},
                      SBandCheck{0, P::kEqType, 34, KV_OK}, SBandCheck{0, P::kEqType, 40, KV_NOT_APPLICABLE},
                      SBandCheck{1, P::kEqType, 40, KV_OK}, SBandCheck{1, P::kEqType, 42, KV_OK},
                      SBandCheck{1, P::kEqType, 32, KV_NOT_APPLICABLE},
                      SBandCheck{2, P::kEqType, 9, KV_LIST_UNAVAILABLE}, SBandCheck{2, P::kEqType, 8, KV_OK},
                      SBandCheck{2, P::kEqType, 51, KV_LIST_UNAVAILABLE},
                      SBandCheck{2, P::kEqType, -1, KV_LIST_UNAVAILABLE},
                      SBandCheck{0, P::kEqSlope, 18, KV_CONFLICT}, SBandCheck{0, P::kEqSlope, 24, KV_OK},
                      SBandCheck{2, P::kEqSlope, 12, KV_NOT_APPLICABLE}, SBandCheck{2, P::kEqQ, 2, KV_OK},
                      SBandCheck{0, P::kEqGain, 2, KV_NOT_APPLICABLE},
                      SBandCheck{2, P::kEqFrequency, 10, KV_OUT_OF_RANGE}));

TEST_F(MonProcTest, ALinkwitzSlopeIsStoredButReadsAsTwelveOrTwentyFour) {
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  ASSERT_EQ(mp.AddEqBand(set, 0, 2), 2);
  const u32 type = Row(P::kEqType, P::BandKey(set, 2, 0));
  const u32 slope = Row(P::kEqSlope, P::BandKey(set, 2, 0));
  observer.events.clear();
  ASSERT_EQ(Write(type, 34.0f), KV_NOT_APPLICABLE);
  // The slope row follows the type: announced again.
  EXPECT_EQ(EventsOf(slope, PE_REREAD), std::vector<int>{12});
  // sendAlways gets 18 stored despite the conflict with type 34. The read then gives 24, and the
  // stored 18 stays as it is.
  EXPECT_EQ(Write(slope, 18.0f, true), KV_NOT_APPLICABLE);
  EXPECT_EQ(Read(slope), 24.0f);
  // With the processing on, the conflict is the result.
  mp.SetActive(true, 0);
  EXPECT_EQ(mp.CheckValue(slope, 18.0f, 0), KV_CONFLICT);
  mp.SetActive(false, 0);
  ASSERT_EQ(Write(type, 32.0f), KV_NOT_APPLICABLE);
  // Type 32 allows 18, so the stored slope shows again without having been rewritten.
  EXPECT_EQ(Read(slope), 18.0f);
}

TEST_F(MonProcTest, ATypeChangeAnnouncesTheSlopeWithItsEffectiveValue) {
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  ASSERT_EQ(mp.AddEqBand(set, 0, 2), 2);
  const u32 type = Row(P::kEqType, P::BandKey(set, 2, 0));
  const u32 slope = Row(P::kEqSlope, P::BandKey(set, 2, 0));
  Write(type, 32.0f);
  ASSERT_TRUE(KvStored(Write(slope, 18.0f)));
  observer.events.clear();
  Write(type, 42.0f);
  // The event carries the slope as it reads under the new type, 24, not the stored 18.
  EXPECT_EQ(EventsOf(slope, PE_REREAD), std::vector<int>{24});
  // A type without slope announces nothing more.
  observer.events.clear();
  Write(type, 8.0f);
  EXPECT_TRUE(EventsOf(slope, PE_REREAD).empty());
}

// --- after-write dispatch -------------------------------------------------------------------------------

struct SDispatchCase {
  const char* what;
  u32 id;
  u32 key;
  float value;
  // Compared as a whole, so the order of the calls and the absence of others are checked as well.
  std::vector<std::string> calls;
};

class Dispatch : public MonProcTest, public ::testing::WithParamInterface<SDispatchCase> {};

// The setup gives the dispatcher something to select from: monitors 2 and 6 have a talkback mode,
// 6 is also a master, and 13 is dimmed. The exact comparison relies on Activate leaving the call
// log empty.
TEST_P(Dispatch, RecomputesWhatTheRowAffects) {
  const SDispatchCase& c = GetParam();
  Write(Row(P::kTalkbackMode, 2), 4.0f);  // stored while inactive
  Write(Row(P::kTalkbackMode, 6), 1.0f);
  Write(Row(P::kMonitorMode, 6), 1.0f);
  Write(Row(P::kDimSpeakers, 13), 1.0f, true);  // stored although monitor 13 has no outputs
  Activate();
  ASSERT_EQ(Write(Row(c.id, c.key), c.value, true), KV_OK) << c.what;
  EXPECT_EQ(mp.calls, c.calls) << c.what;
  // Holds for the cases without computations too: a stored write marks the set as modified whether
  // or not it recomputes.
  EXPECT_EQ(modified.back(), true);
}

// Builds the expected call texts. The first number is 1 for a master and 2 otherwise, so
// Computations({2, 6}, 7) gives "ComputeMonitor(2,2,0,7)" and "ComputeMonitor(1,6,0,7)". The
// default master is the one the Dispatch setup creates; tests without a master pass an empty list.
std::vector<std::string> Computations(std::vector<int> monitors, int scope, std::vector<int> masters = {6}) {
  std::vector<std::string> out;
  for (int n : monitors) {
    const bool master = std::find(masters.begin(), masters.end(), n) != masters.end();
    out.push_back("ComputeMonitor(" + std::to_string(master ? 1 : 2) + "," + std::to_string(n) + ",0," +
                  std::to_string(scope) + ")");
  }
  return out;
}

// The last number of each call differs by row: 1 for mute and dim level, 3 for the meter mode, 7
// for delay, mode and talkback switching. The master case is written out because monitor 4 is
// computed twice, first in its old role and then in its new one, which the helper cannot express.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch,
    ::testing::Values(
        SDispatchCase{"mute", P::kMuteSpeakers, 3, 1, Computations({3}, 1)},
        SDispatchCase{"delay", P::kDelayTime, 6, 2, Computations({6}, 7)},
        SDispatchCase{
            "master", P::kMonitorMode, 4, 1, {"ComputeMonitor(2,4,0,7)", "ComputeMonitor(1,4,0,7)"}},
        SDispatchCase{"meter", P::kMeterMode, 6, 1, Computations({6}, 3)},
        SDispatchCase{"dim level", P::kDimLevel, 0, -30, Computations({13, 14, 15}, 1)},
        SDispatchCase{"talkback on", P::kTalkbackActive, 0, 1, Computations({2, 6}, 7)},
        SDispatchCase{"lock", P::kReferenceLock, 1, 1, {}},
        SDispatchCase{"show mix", P::kShowSourceMix, 1, 1, {}}),
    [](const ::testing::TestParamInfo<SDispatchCase>& i) {
      std::string n = i.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(MonProcTest, TalkbackLevelRecomputesTalkingMonitorsOnlyWhileTalkbackIsOn) {
  Write(Row(P::kTalkbackMode, 2), 4.0f);
  Write(Row(P::kTalkbackMode, 3), 1.0f);
  Activate();
  Write(Row(P::kTalkbackLevel, 0), -10.0f);
  EXPECT_TRUE(mp.calls.empty());
  Write(Row(P::kTalkbackActive, 0), 1.0f);
  // Switching talkback on has itself recomputed the monitors with a talkback mode, so those calls
  // are dropped first.
  mp.calls.clear();
  // The level must differ from the -10 already stored, or the write would be unchanged and
  // dispatch nothing. Monitor 3, in mode 1, is not recomputed although talkback is on.
  Write(Row(P::kTalkbackLevel, 0), -12.0f);
  EXPECT_EQ(mp.calls, Computations({2}, 1));
}

TEST_F(MonProcTest, BandValuesGoStraightToTheUnitAndOtherBandRowsRecomputeTheMonitor) {
  const int outputs = AddMonitor(5);
  const int set = static_cast<int>(G(outputs)->elements[0].ref);
  ASSERT_EQ(mp.AddEqBand(set, 0, 2), 2);
  Activate();
  const u32 frequency = Row(P::kEqFrequency, P::BandKey(set, 2, 0));
  Write(frequency, 250.0f);
  // The call names the row and its new value, and no ComputeMonitor appears beside it.
  EXPECT_EQ(mp.calls, std::vector<std::string>{"UpdateBandValue(" + std::to_string(frequency) + ",250)"});
  mp.calls.clear();
  Write(Row(P::kEqActive, P::BandKey(set, 2, 0)), 0.0f);
  EXPECT_EQ(mp.calls, Computations({5}, 7, {}));
}

TEST_F(MonProcTest, ElementRowsRecomputeTheirMonitorOrAllForAMemberGroup) {
  const int outputs = AddMonitor(4);
  const int set = static_cast<int>(G(outputs)->elements[0].ref);
  Activate();
  Write(G(outputs)->elements[0].rowLevel, -3.0f);
  EXPECT_EQ(mp.calls, Computations({4}, 7, {}));
  mp.calls.clear();
  // This row belongs to the output set, not to monitor 4's own group, so the write is not tied to
  // one monitor and all 16 are computed.
  Write(G(set)->elements[1].rowLevel, -2.0f);
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), 16);
}

// --- status rows --------------------------------------------------------------------------------------

TEST_F(MonProcTest, StatusRowsAreWrittenByTheComputationAndReadThroughSumUsage) {
  // SetStatusValue gets past the read-only check that makes an ordinary Write to a status row fail
  // with KV_READ_ONLY.
  mp.SetStatusValue(P::kSumFunctions, 5.0f);
  mp.SetStatusLimit(P::kSumFunctions, 24.0f);
  mp.SetStatusLimit(P::kSumFunctions, 24.0f);  // unchanged: not announced again
  mp.SetStatusValue(P::kSumInputs, 40.0f);
  mp.SetStatusLimit(P::kSumInputs, 128.0f);
  const u32 functions = Row(P::kSumFunctions, 0);
  EXPECT_EQ(EventsOf(functions, PE_VALUE), std::vector<int>{5});
  // A limit event carries the row's current value, 5, not the new limit of 24. One event for two
  // calls shows that the repeated limit was dropped.
  EXPECT_EQ(EventsOf(functions, PE_LIMITS), std::vector<int>{5});
  unsigned fMax = 0, fUsed = 0, iMax = 0;
  int iUsed = 0;
  // Values come back as the used amounts and limits as the maxima, so 5 of 24 functions and 40 of
  // 128 inputs.
  EXPECT_EQ(model.GetCapacity(&fMax, &fUsed, &iMax, &iUsed), 3u);
  EXPECT_EQ(fUsed, 5u);
  EXPECT_EQ(fMax, 24u);
  EXPECT_EQ(iUsed, 40);
  EXPECT_EQ(iMax, 128u);
}

}  // namespace
