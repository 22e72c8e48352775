// The monitor processing's rows following the groups: element rows, speaker EQ bands, group
// events, claimed outputs and the switch-on work.

#include "MonProcTestSupport.h"

using namespace profiletest;

namespace {

using P = CMonProcProf;

// Format of the surround speaker sets. A group made with it has six elements, and the tests below
// treat speaker 5 as the Lfe channel and band 0 of a speaker as its bass crossover.
constexpr int k51 = 0x50;

// --- construction ----------------------------------------------------------------------------------

TEST_F(MonProcTest, TheSetAddsTheTalkbackInputOnceAndLeavesTheProfileUnmodified) {
  // The fixture has already built the set on an empty model, so the talkback group exists before
  // the test adds anything. Ids start above 0.
  const int talkback = mp.TalkbackGroup();
  ASSERT_GT(talkback, 0);
  EXPECT_EQ(G(talkback)->type, static_cast<u32>(GT_TALKBACK));
  EXPECT_EQ(G(talkback)->name, L"Talk back input");
  // The model and the set report into the same vector, so only the last entry counts: whatever was
  // reported while the talkback group was added, the profile ends as unmodified.
  EXPECT_EQ(modified.back(), false);
  {
    // A second set on the same model has to find the group that is there and not add its own, so
    // the model still holds one group. The block ends the second set's life before the next group
    // is added.
    RecordingMonProc second{&model, nullptr};
    EXPECT_EQ(second.TalkbackGroup(), talkback);
    int count = 0;
    model.GetGroupList(&count);
    EXPECT_EQ(count, 1);
  }
  // The second set unregistered: group events reach this one only.
  const int outputs = AddGroup(GT_OUTPUTS, kMultiFormat, 32, 3);
  EXPECT_EQ(mp.OutputsGroup(3), outputs);
}

// --- element rows ------------------------------------------------------------------------------------

TEST_F(MonProcTest, ElementRowsStartOnOrOffByGroupKindAndOption) {
  const int set = AddGroup(GT_INPUT_SET, kMultiFormat);
  // With option 16 the first source starts on and the three after it off, while under option 40
  // all four outputs start on. The loop below gives both groups the same number of elements so
  // that one index checks both.
  const int sources = AddGroup(GT_SOURCES, kMultiFormat, 16, 0);
  const int switched = AddGroup(GT_OUTPUTS, kMultiFormat, 40, 1);
  for (int i = 0; i < 4; ++i) {
    AddRef(sources, AddGroup(GT_INPUT_SET, kMultiFormat));
    AddRef(switched, AddGroup(GT_OUTPUT_SET, kMultiFormat));
  }
  AddRef(set, 1, EK_CHANNEL);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Read(G(sources)->elements[i].rowActive), i == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(Read(G(switched)->elements[i].rowActive), 1.0f) << i;
  }
  EXPECT_EQ(Read(G(set)->elements[0].rowActive), 1.0f);
  // Input format 0x20 and output format 0x10 give this matrix two elements. Unlike the channel of
  // the input set, both start off, and their rows are looked up by key instead of through the
  // element.
  const int matrix = AddGroup(GT_MATRIX, 0x20);
  ASSERT_EQ(model.SetGroupFormats(static_cast<unsigned>(matrix), 0x20, 0x10, false), S_OK);
  ASSERT_EQ(G(matrix)->count, 2u);
  for (u32 c = 0; c < 2; ++c)
    EXPECT_EQ(Read(Row(P::kElementActive, P::ElementKey(matrix, static_cast<int>(c)))), 0.0f);
}

TEST_F(MonProcTest, ElementRowsCarryTheirKeysAndApplyByGroupKind) {
  const int mono = AddGroup(GT_INPUT_SET, 0x10);
  const int sources = AddGroup(GT_SOURCES, kMultiFormat, 40, 2);
  AddRef(sources, mono);
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  // Both references are taken once all three groups exist, so no later AddGroup can move the
  // elements they refer to.
  const SElement& s = G(sources)->elements[0];
  const SElement& o = G(set)->elements[1];
  EXPECT_EQ(Row(P::kElementDelay, P::ElementKey(sources, 0)), s.rowDelay);
  EXPECT_EQ(Row(P::kElementPan, P::ElementKey(set, 1)), o.rowPan);
  // The group decides what an element's rows mean: a source takes everything listed but the delay,
  // while a speaker of an output set takes activity and delay but no mute, solo or pan.
  struct {
    u32 row;
    bool applies;
  } cases[] = {{s.rowActive, true}, {s.rowLevel, true},  {s.rowMute, true},   {s.rowSolo, true},
               {s.rowPan, true},    {s.rowDelay, false}, {o.rowActive, true}, {o.rowMute, false},
               {o.rowSolo, false},  {o.rowPan, false},   {o.rowDelay, true}};
  for (const auto& c : cases) EXPECT_EQ(mp.RowApplies(c.row), c.applies) << c.row;
  // A row that does not apply also refuses values, and it does so with KV_INACTIVE, not with the
  // result for an unknown row.
  EXPECT_EQ(mp.CheckValue(o.rowMute, 1, 0), KV_INACTIVE);
}

TEST_F(MonProcTest, RemovedRowsLeaveHolesThatTheNextRowsFill) {
  const int set = AddGroup(GT_OUTPUT_SET, kMultiFormat);
  AddRef(set, 1, EK_CHANNEL);
  AddRef(set, 2, EK_CHANNEL);
  const u32 firstRow = G(set)->elements[0].rowActive;
  // The fixed number anchors the arithmetic below: an element takes seven rows, so the first
  // starts at 201 and the second at 208, which is where the remaining element is still found after
  // the removal.
  ASSERT_EQ(firstRow, 201u);
  // The count covers the holes as well, so it must stay the same when the first element's rows go
  // and again when the third element's rows fill their place.
  const u32 count = mp.GetParamCount();
  observer.events.clear();
  ASSERT_EQ(model.RemoveElement(static_cast<unsigned>(set), 0, false), S_OK);
  EXPECT_EQ(mp.GetParamCount(), count);
  EXPECT_EQ(EventsOf(firstRow, PE_REREAD), std::vector<int>{1});
  SParamDesc d;
  EXPECT_EQ(mp.GetParamDesc(firstRow, &d), KV_BAD_ARG);
  // The remaining element is re-keyed to its new position, keeping its rows.
  EXPECT_EQ(Row(P::kElementActive, P::ElementKey(set, 0)), 208u);
  AddRef(set, 3, EK_CHANNEL);
  EXPECT_EQ(G(set)->elements[1].rowActive, firstRow);
  EXPECT_EQ(mp.GetParamCount(), count);
}

TEST_F(MonProcTest, AnElementWithoutRowsRemovesNothing) {
  SElement bare;
  // A default element has no rows, and its row numbers must not be taken for real ones. Row 0
  // belongs to the set itself, so it must still have its value and its description after the call.
  mp.RemoveElementRows(&bare);
  EXPECT_EQ(Read(0), 0.0f);
  SParamDesc d;
  EXPECT_EQ(mp.GetParamDesc(0, &d), KV_OK);
  EXPECT_EQ(mp.AddElementRows(999, 0, &bare), KV_BAD_ARG);
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  // Format 0x20 has elements 0 and 1, so position 2 is refused just like the unknown group 999,
  // and the element is not marked as having rows.
  EXPECT_EQ(mp.AddElementRows(set, 2, &bare), KV_BAD_ARG);
  EXPECT_EQ(bare.rowsReady, 0);
}

// --- speaker EQ bands -----------------------------------------------------------------------------------

TEST_F(MonProcTest, UserBandsOfABareSpeakerAreAppendedFromBandTwo) {
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  const u32 before = mp.GetParamCount();
  observer.events.clear();
  // Band -1 asks for the next free user band. These start at 2, as 0 and 1 are the crossover
  // bands, so the first call gives 2 and the next one 3.
  EXPECT_EQ(mp.AddEqBand(set, 1, -1), 2);
  EXPECT_EQ(mp.GetParamCount(), before + 7);  // six band rows and the set's "All Eq Active"
  EXPECT_EQ(observer.events.size(), 7u);
  EXPECT_TRUE(HasRow(P::kAllEqActive, static_cast<u32>(set) << 16));
  // The argument order differs: AddEqBand takes the speaker before the band, BandKey the band
  // before the speaker. This is band 2 of speaker 1, which starts with type 8 at 1000 Hz.
  EXPECT_EQ(Read(Row(P::kEqType, P::BandKey(set, 2, 1))), 8.0f);
  EXPECT_EQ(Read(Row(P::kEqFrequency, P::BandKey(set, 2, 1))), 1000.0f);
  // The second band brings its six rows only, since the set's switch is there already: 7 + 6 = 13.
  // Asking for band 2 again below returns it without adding a row.
  EXPECT_EQ(mp.AddEqBand(set, 1, -1), 3);
  EXPECT_EQ(mp.GetParamCount(), before + 13);
  EXPECT_EQ(mp.AddEqBand(set, 1, 2), 2);
  EXPECT_EQ(mp.GetParamCount(), before + 13);
  EXPECT_EQ(mp.AddEqBand(set, 1, 18), -1);
  EXPECT_EQ(mp.AddEqBand(set, 2, 2), -1);
  EXPECT_EQ(mp.AddEqBand(999, 0, 2), -1);
  SParamDesc d;
  ASSERT_EQ(mp.GetParamDesc(Row(P::kEqType, P::BandKey(set, 2, 1)), &d), KV_OK);
  ASSERT_NE(d.optionTexts, nullptr);
  // The texts are indexed by the type's value, and the values have gaps: 34 has a text, while 9 is
  // no type and must be an empty string, not a shifted neighbour.
  EXPECT_EQ(d.optionTexts[34], L"Low Pass Linkw.");
  EXPECT_EQ(d.optionTexts[9], L"");
}

TEST_F(MonProcTest, BassManagementBandsOfASurroundSet) {
  const int set = AddGroup(GT_OUTPUT_SET, k51);
  ASSERT_EQ(G(set)->count, 6u);
  // Band 0 is a crossover with starting values of its own: type 32 at 80 Hz with a soft maximum of
  // 200 Hz, where a user band would start with type 8 at 1000 Hz.
  EXPECT_EQ(mp.AddEqBand(set, 0, 0), 0);
  const u32 key = P::BandKey(set, 0, 0);
  EXPECT_EQ(Read(Row(P::kEqType, key)), 32.0f);
  EXPECT_EQ(Read(Row(P::kEqFrequency, key)), 80.0f);
  SParamDesc d;
  ASSERT_EQ(mp.GetParamDesc(Row(P::kEqFrequency, key), &d), KV_OK);
  EXPECT_EQ(d.softMax, 200.0f);
  EXPECT_EQ(d.defaultValue, 80.0f);
  // One Lfe channel (index 0): one set of bass rows, and the set-wide switch.
  for (u32 id : {P::kBassActive, P::kBassLevel, P::kBassPhase})
    EXPECT_TRUE(HasRow(id, P::BandKey(set, 0, 0)));
  EXPECT_TRUE(HasRow(P::kSetBassActive, static_cast<u32>(set) << 16));
  // The set-wide EQ switch comes with user bands, and a crossover band is none.
  EXPECT_FALSE(HasRow(P::kAllEqActive, static_cast<u32>(set) << 16));
  // The Lfe speaker's own high-pass starts off.
  EXPECT_EQ(mp.AddEqBand(set, 5, 1), 1);
  EXPECT_EQ(Read(Row(P::kEqActive, P::BandKey(set, 1, 5))), 0.0f);
  EXPECT_EQ(Read(Row(P::kEqType, P::BandKey(set, 1, 5))), 40.0f);
  // Speaker 0 is not the Lfe, so its band 1 starts on.
  EXPECT_EQ(mp.AddEqBand(set, 0, 1), 1);
  EXPECT_EQ(Read(Row(P::kEqActive, P::BandKey(set, 1, 0))), 1.0f);
}

TEST_F(MonProcTest, BandQueriesCountCrossoversAndDescribeUserBands) {
  const int set = AddGroup(GT_OUTPUT_SET, k51);
  for (int b : {0, 1, 2, 3}) ASSERT_EQ(mp.AddEqBand(set, 2, b), b);
  Write(Row(P::kEqGain, P::BandKey(set, 3, 2)), 4.5f);
  bool band0 = false, band1 = false;
  // The count takes in both crossover bands and the flags tell which of them exist, so a caller
  // gets the number of user bands by subtraction: 4 - 2 = 2.
  EXPECT_EQ(model.GetEqBandCount(static_cast<unsigned>(set), 2, &band0, &band1), 4u);
  EXPECT_TRUE(band0);
  EXPECT_TRUE(band1);
  unsigned count = 0;
  // Only the user bands are described, in band order: bands[0] is band 2 and bands[1] is band 3.
  // Values and paramIds share their index, so values[4] is the gain written above and values[1]
  // the type.
  auto bands = model.GetEqBands(static_cast<unsigned>(set), 2, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(bands[0].paramIds[0], P::kEqActive);
  EXPECT_EQ(bands[1].paramIds[5], P::kEqSlope);
  EXPECT_EQ(bands[1].values[4], 4.5f);
  EXPECT_EQ(bands[0].values[1], 8.0f);
  EXPECT_EQ(model.GetEqBands(static_cast<unsigned>(set), 1, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(MonProcTest, RemovingBandZeroTakesTheBassRows) {
  const int set = AddGroup(GT_OUTPUT_SET, k51);
  ASSERT_EQ(mp.AddEqBand(set, 0, 0), 0);
  ASSERT_EQ(mp.AddEqBand(set, 0, 2), 2);
  // The row's index has to be taken before the removal, because afterwards the row can no longer
  // be found by its key, while its event still carries the index.
  const u32 setBass = Row(P::kSetBassActive, static_cast<u32>(set) << 16);
  observer.events.clear();
  mp.calls.clear();
  EXPECT_EQ(mp.RemoveEqRows(set, 0, 0), S_OK);
  EXPECT_FALSE(HasRow(P::kEqActive, P::BandKey(set, 0, 0)));
  for (u32 id : {P::kBassActive, P::kBassLevel, P::kBassPhase})
    EXPECT_FALSE(HasRow(id, P::BandKey(set, 0, 0)));
  EXPECT_FALSE(HasRow(P::kSetBassActive, static_cast<u32>(set) << 16));
  EXPECT_EQ(EventsOf(setBass, PE_REREAD).size(), 1u);
  EXPECT_TRUE(HasRow(P::kEqActive, P::BandKey(set, 2, 0)));
  EXPECT_TRUE(HasRow(P::kAllEqActive, static_cast<u32>(set) << 16));
  // Ten rows go, with one event each: six of the band, three bass rows and the set's bass switch.
  // The rows of user band 2 send nothing.
  EXPECT_EQ(observer.events.size(), 10u);
  // The set belongs to no monitor, and the removal has all sixteen monitors computed again.
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), 16);
  // The last user band takes the set's "All Eq Active" with it.
  EXPECT_EQ(mp.RemoveEqRows(set, 0, 2), S_OK);
  EXPECT_FALSE(HasRow(P::kAllEqActive, static_cast<u32>(set) << 16));
  EXPECT_EQ(mp.RemoveEqRows(set, -1, 2), E_FAIL);
}

TEST_F(MonProcTest, RemovingAUserBandRenumbersTheBandsAboveInPlace) {
  const int set = AddGroup(GT_OUTPUT_SET, 0x20);
  for (int b : {2, 3, 4}) ASSERT_EQ(mp.AddEqBand(set, 0, b), b);
  // Band 4 becomes band 3 by getting a new key on the same rows, so its values move without being
  // copied. The old index must therefore turn up under band 3, with the gain of 3 still in it.
  const u32 band4Rows = Row(P::kEqActive, P::BandKey(set, 4, 0));
  Write(Row(P::kEqGain, P::BandKey(set, 4, 0)), 3.0f);
  observer.events.clear();
  ASSERT_EQ(model.RemoveEqBand(static_cast<unsigned>(set), 0, 3), S_OK);
  EXPECT_EQ(Row(P::kEqActive, P::BandKey(set, 3, 0)), band4Rows);
  EXPECT_EQ(Read(Row(P::kEqGain, P::BandKey(set, 3, 0))), 3.0f);
  EXPECT_FALSE(HasRow(P::kEqActive, P::BandKey(set, 4, 0)));
  EXPECT_EQ(EventsOf(band4Rows, PE_REREAD).size(), 1u);
  // Bands 2 and 3 are left after the renumbering, so the next free one is 4 again.
  EXPECT_EQ(mp.AddEqBand(set, 0, -1), 4);
}

// --- group events -------------------------------------------------------------------------------------

TEST_F(MonProcTest, MonitorGroupsAreEnteredByTypeAndNumber) {
  const int sources = AddGroup(GT_SOURCES, kMultiFormat, 48, 2);
  const int outputs = AddGroup(GT_OUTPUTS, kMultiFormat, 32, 2);
  const int meters = AddGroup(GT_METERS, kMultiFormat, 0, 4);
  const int fold = AddGroup(GT_FOLD_DOWN, kMultiFormat, 0, 5);
  EXPECT_EQ(mp.SourcesGroup(2), sources);
  EXPECT_EQ(mp.OutputsGroup(2), outputs);
  EXPECT_EQ(mp.MetersGroup(4), meters);
  EXPECT_EQ(mp.FoldDownGroup(5), fold);
  // Option 48 is the summed form of a Sources group, and the row is keyed by the monitor's number,
  // not by the group id.
  EXPECT_EQ(Read(Row(P::kSourcesSummed, 2)), 1.0f);
  ASSERT_EQ(model.RemoveGroup(static_cast<unsigned>(meters), false), S_OK);
  EXPECT_EQ(mp.MetersGroup(4), -1);
}

TEST_F(MonProcTest, SummingFollowsTheSourcesOptionBothWays) {
  const int sources = AddGroup(GT_SOURCES, kMultiFormat, 16, 1);
  Activate();
  const u32 summed = Row(P::kSourcesSummed, 1);
  // Option and row mirror each other: 48 reads as 1, and writing 0 puts the option back to 16. A
  // change on one side must not leave the other behind.
  ASSERT_EQ(model.SetGroupOption(static_cast<unsigned>(sources), 48, false), S_OK);
  EXPECT_EQ(Read(summed), 1.0f);
  EXPECT_EQ(Write(summed, 0.0f), KV_OK);
  EXPECT_EQ(G(sources)->option, 16);
  EXPECT_EQ(Read(summed), 0.0f);
}

TEST_F(MonProcTest, SoloAndPanApplyInSummedAndMixedSources) {
  const int sources = AddGroup(GT_SOURCES, kMultiFormat, 16, 1);
  AddRef(sources, AddGroup(GT_INPUT_SET, 0x10));
  const u32 solo = G(sources)->elements[0].rowSolo;
  EXPECT_EQ(mp.CheckValue(solo, 1, 0), KV_NOT_APPLICABLE);
  observer.events.clear();
  // Under option 16 solo does not apply. Under 40 it does, and the single event tells an observer
  // to read the row again although its value was not written.
  model.SetGroupOption(static_cast<unsigned>(sources), 40, false);
  EXPECT_EQ(mp.CheckValue(solo, 1, 0), KV_OK);
  EXPECT_EQ(EventsOf(solo, PE_REREAD).size(), 1u);
}

TEST_F(MonProcTest, SwitchingToOption32KeepsTheFirstActiveElementOnly) {
  const int outputs = AddGroup(GT_OUTPUTS, kMultiFormat, 40, 0);
  for (int i = 0; i < 3; ++i) AddRef(outputs, AddGroup(GT_OUTPUT_SET, kMultiFormat));
  Activate();
  model.SetGroupOption(static_cast<unsigned>(outputs), 32, false);
  const SGroup* g = G(outputs);
  EXPECT_EQ(Read(g->elements[0].rowActive), 1.0f);
  EXPECT_EQ(Read(g->elements[1].rowActive), 0.0f);
  EXPECT_EQ(Read(g->elements[2].rowActive), 0.0f);
  // Every element off before: the first is switched on.
  model.SetGroupOption(static_cast<unsigned>(outputs), 40, false);
  // All three have to be off under option 40, so that the change to 32 finds no active element to
  // keep and must choose one.
  for (u32 i = 0; i < 3; ++i) mp.SetValue(g->elements[i].rowActive, 0, nullptr, 0, false, 0, 0, true, false);
  model.SetGroupOption(static_cast<unsigned>(outputs), 32, false);
  EXPECT_EQ(Read(g->elements[0].rowActive), 1.0f);
  // A later element that is on stays the choice.
  mp.SetValue(g->elements[2].rowActive, 1, nullptr, 0, false, 0, 0, false, false);
  // The way through 40 and back makes the choice run again. Element 0 must have gone off when
  // element 2 came on, or it would be the first active one and win here.
  model.SetGroupOption(static_cast<unsigned>(outputs), 40, false);
  model.SetGroupOption(static_cast<unsigned>(outputs), 32, false);
  EXPECT_EQ(Read(g->elements[0].rowActive), 0.0f);
  EXPECT_EQ(Read(g->elements[2].rowActive), 1.0f);
}

TEST_F(MonProcTest, RemovingAMonitorsOutputsReleasesItAndItsControlsStopApplying) {
  const int outputs = AddMonitor(3);
  // The controls of a monitor keep their rows when its groups go, so the same index can be checked
  // before the removal, after it and once the monitor is back.
  const u32 level = Row(P::kSpeakerLevel, 3);
  EXPECT_EQ(mp.CheckValue(level, -5, 0), KV_OK);
  Activate();
  ASSERT_EQ(model.RemoveGroup(static_cast<unsigned>(outputs), false), S_OK);
  EXPECT_EQ(mp.OutputsGroup(3), -1);
  EXPECT_EQ(mp.CheckValue(level, -5, 0), KV_INACTIVE);
  EXPECT_FALSE(mp.RowApplies(level));
  EXPECT_EQ(EventsOf(level, PE_REREAD).size(), 1u);
  ASSERT_GE(mp.calls.size(), 2u);
  // The resources are released first, and the computation of monitor 3 follows. In the other order
  // the monitor would be computed with resources it is about to lose.
  EXPECT_EQ(mp.calls[0], "ReleaseMonitorResources(3,0,0)");
  EXPECT_TRUE(mp.Called("ComputeMonitor(2,3,0,7)"));
  // A new Outputs group brings the controls back.
  AddMonitor(3);
  EXPECT_TRUE(mp.RowApplies(level));
}

TEST_F(MonProcTest, CascadedMonitorsApplyByBothModes) {
  const int inner = AddGroup(GT_OUTPUTS, kMultiFormat, 32, 1);
  const int sources = AddGroup(GT_SOURCES, kMultiFormat, 40, 0);
  // An Outputs group as an element of a Sources group makes that monitor a source of this one:
  // monitor 1 feeds monitor 0.
  AddRef(sources, inner);
  const u32 active = G(sources)->elements[0].rowActive;
  // Monitor 0 a cue: its cascaded monitor does not apply.
  EXPECT_EQ(mp.CheckApplicable(active, 1), KV_NOT_APPLICABLE);
  EXPECT_EQ(Read(active), 0.0f);
  observer.events.clear();
  Write(Row(P::kMonitorMode, 0), 1.0f);
  EXPECT_EQ(mp.CheckApplicable(active, 1), KV_OK);
  // Here the event carries 1 as the row begins to apply, and 0 below when it stops.
  EXPECT_EQ(EventsOf(active, PE_REREAD), std::vector<int>{1});
  observer.events.clear();
  Write(Row(P::kMonitorMode, 1), 1.0f);  // the referenced monitor a master too
  EXPECT_EQ(mp.CheckApplicable(active, 1), KV_NOT_APPLICABLE);
  EXPECT_EQ(EventsOf(active, PE_REREAD), std::vector<int>{0});
}

TEST_F(MonProcTest, AFormatWithoutLfeTakesTheCrossoverBands) {
  const int set = AddGroup(GT_OUTPUT_SET, k51);
  ASSERT_EQ(mp.AddEqBand(set, 0, 0), 0);
  ASSERT_EQ(mp.AddEqBand(set, 0, 1), 1);
  ASSERT_EQ(mp.AddEqBand(set, 0, 2), 2);
  ASSERT_EQ(model.SetGroupFormats(static_cast<unsigned>(set), 0x30, 0, false), S_OK);
  bool band0 = false, band1 = false;
  // The count falls from 3 to 1: bands 0 and 1 go with the Lfe channel, and user band 2 stays.
  EXPECT_EQ(mp.GetEqBandCount(set, 0, &band0, &band1), 1u);
  EXPECT_FALSE(band0 || band1);
  EXPECT_FALSE(HasRow(P::kSetBassActive, static_cast<u32>(set) << 16));
}

TEST_F(MonProcTest, MonitorsAreRecomputedWhenTheirGroupsChange) {
  const int outputs = AddMonitor(2);
  Activate();
  // The Outputs group belongs to monitor 2, so a change to it computes that monitor and no other.
  // The groups below belong to no single monitor, and there the computation goes beyond one.
  model.SetGroupName(static_cast<unsigned>(outputs), L"Main", false);
  EXPECT_EQ(mp.calls, std::vector<std::string>{"ComputeMonitor(2,2,0,7)"});
  mp.calls.clear();
  const int lonely = AddGroup(GT_INPUT_SET, kMultiFormat);
  EXPECT_TRUE(mp.Called("ComputeMonitor(0,0,0,7)"));
  mp.calls.clear();
  model.SetGroupName(static_cast<unsigned>(mp.TalkbackGroup()), L"TB", false);
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), 16);
  (void)lonely;
}

// --- outputs, activation, references -----------------------------------------------------------------

TEST_F(MonProcTest, OutputsOfAMonitorsSetsAreClaimedAndLocked) {
  for (u32 o = 0; o < 8; ++o) unit.AddRow(0x180010, o, 0.0f);
  model.unit = &unit;
  AddMonitor(1);  // outputs 3 and 4
  ASSERT_EQ(mp.OutputClaims().size(), 2u);
  EXPECT_EQ(mp.OutputClaims()[0].monitor, 1);
  EXPECT_EQ(mp.OutputClaims()[1].output, 4u);
  // Claims hold the output number counted from 1, while locks are kept by the unit's row counted
  // from 0: outputs 3 and 4 are rows 2 and 3. The owner 42 is what the fake model reports with its
  // unit.
  EXPECT_EQ(unit.locks[2], 42);
  EXPECT_EQ(unit.locks[3], 42);
  EXPECT_TRUE(mp.Called("UpdateUsageRows"));
  // An output no set holds any more is released and unlocked.
  const int set = static_cast<int>(G(mp.OutputsGroup(1))->elements[0].ref);
  mp.calls.clear();
  ASSERT_EQ(model.RemoveElement(static_cast<unsigned>(set), 1, false), S_OK);
  ASSERT_EQ(mp.OutputClaims().size(), 1u);
  EXPECT_EQ(unit.locks[3], 0);
  // Monitor 1 still plays output 3, so its slots are kept and the release begins at entry 1, the
  // place of output 4.
  EXPECT_TRUE(mp.Called("ReleaseMonitorResources(1,1,1)"));
}

TEST_F(MonProcTest, ClaimsStopAt1024Outputs) {
  for (u32 o = 0; o < 1030; ++o) unit.AddRow(0x180010, o, 0.0f);
  const int set = AddGroup(GT_OUTPUT_SET, kMultiFormat);
  for (int o = 1; o <= 1030; ++o) AddRef(set, o, EK_CHANNEL);
  const int outputs = AddGroup(GT_OUTPUTS, kMultiFormat, 32, 0);
  AddRef(outputs, set);
  ASSERT_EQ(mp.OutputClaims().size(), 1024u);
  EXPECT_EQ(mp.OutputClaims().back().output, 1024u);
  EXPECT_EQ(unit.locks[1023], 42);
  // Output 1025 is row 1024, the first beyond the limit. It is neither claimed nor locked, and
  // claiming the set again is no error and doubles nothing.
  EXPECT_EQ(unit.locks.count(1024), 0u);
  EXPECT_EQ(mp.ClaimOutputs(G(set), false), KV_OK);
  EXPECT_EQ(mp.OutputClaims().size(), 1024u);
}

TEST_F(MonProcTest, SwitchingOnRaisesTheSystemDelayClaimsAndComputesEveryMonitor) {
  const u32 delay = unit.AddRow(0x800d8, 0, 3.0f);
  const u32 companion = unit.AddRow(0x800d9, 0, 0.0f);
  Write(Row(P::kMonitorMode, 4), 1.0f);
  // Writing the mode may have logged calls of its own. They are dropped so that index 0 is the
  // first step of switching on.
  mp.calls.clear();
  ASSERT_EQ(mp.SetActive(true, 0), KV_OK);
  EXPECT_TRUE(mp.IsActive());
  // One reset, one scan and sixteen computations make 18. Monitor n is at index 2 + n, so calls[6]
  // is monitor 4, which is computed in mode 1 because its mode row was set above.
  ASSERT_EQ(mp.calls.size(), 18u);
  EXPECT_EQ(mp.calls[0], "ResetUnitDsp(4,1)");
  EXPECT_EQ(mp.calls[1], "ScanEqResources(1,1)");
  EXPECT_EQ(mp.calls[2], "ComputeMonitor(2,0,0,7)");
  EXPECT_EQ(mp.calls[6], "ComputeMonitor(1,4,0,7)");
  EXPECT_EQ(unit.rows[delay].value, 7.0f);
  EXPECT_EQ(unit.rows[companion].value, 7.0f);
  // Switching on again changes nothing in the unit's DSP.
  mp.calls.clear();
  mp.SetActive(true, 0);
  EXPECT_EQ(mp.CountCalls("ResetUnitDsp"), 0);
  EXPECT_EQ(mp.CountCalls("ComputeMonitor"), 16);
  // Without a profile unit there is nothing to switch on.
  model.unit = nullptr;
  EXPECT_EQ(mp.Activate(false), KV_BAD_ARG);
}

TEST_F(MonProcTest, SwitchingOffResetsTheRowsWhenAsked) {
  unit.AddRow(0x800d9, 0, 7.0f);
  Activate();
  Write(Row(P::kDelayTime, 2), 30.0f);
  mp.calls.clear();
  ASSERT_EQ(mp.SetActive(false, 1), KV_OK);
  EXPECT_FALSE(mp.IsActive());
  // The third argument is now 1: the monitors are computed without their mix before the unit's DSP
  // is reset with mask 3, where switching on used mask 4.
  EXPECT_EQ(mp.calls[0], "ComputeMonitor(2,0,1,7)");
  EXPECT_TRUE(mp.Called("ResetUnitDsp(3,1)"));
  EXPECT_TRUE(mp.Called("ScanEqResources(1,0)"));
  EXPECT_EQ(Read(Row(P::kDelayTime, 2)), 0.0f);
  EXPECT_EQ(unit.rows[0].value, 0.0f);
}

TEST_F(MonProcTest, ResettingAMonitorRestoresItsControls) {
  Write(Row(P::kDelayEnable, 6), 0.0f);
  Write(Row(P::kTalkbackMode, 6), 3.0f);
  // This row has key 0 and does not belong to monitor 6. It must keep its value, so the reset
  // sends two events, one for each row it brings back.
  Write(Row(P::kTalkbackLevel, 0), -3.0f);
  observer.events.clear();
  EXPECT_EQ(mp.ResetMonitorRows(6), KV_OK);
  EXPECT_EQ(Read(Row(P::kDelayEnable, 6)), 1.0f);
  EXPECT_EQ(Read(Row(P::kTalkbackMode, 6)), 0.0f);
  EXPECT_EQ(Read(Row(P::kTalkbackLevel, 0)), -3.0f);
  EXPECT_EQ(observer.events.size(), 2u);
}

TEST_F(MonProcTest, SetReferencesTheUnitLacksAreCleared) {
  // The unit has inputs 1..3; input 2 is of a kind the unit does not offer.
  const u32 kinds = unit.AddRow(0x180000, 0, 0.0f);
  // Input 2 is at index 1 and gets kind 9, which the unit below refuses because it takes no value
  // above 5. Inputs 1 and 3 get kind 1.
  for (u32 i = 0; i < 3; ++i) unit.AddRow(0x180018, i, i == 1 ? 9.0f : 1.0f);
  (void)kinds;
  struct KindCheckUnit : FakeProfileUnit {
    tKvResult CheckValue(u32, float v, int) override { return v > 5.0f ? KV_LIST_UNAVAILABLE : KV_OK; }
    tKvResult GetParamDesc(u32 index, SParamDesc* desc) override {
      const tKvResult r = FakeRowParams::GetParamDesc(index, desc);
      if (r == KV_OK) desc->max = 100.0f;
      return r;
    }
  } checking;
  checking.rows = unit.rows;
  model.unit = &checking;
  const int set = AddGroup(GT_INPUT_SET, kMultiFormat);
  for (int r : {1, 2, 3, 7}) AddRef(set, r, EK_CHANNEL);
  mp.SetActive(true, 0);
  mp.ValidateSetReferences(G(set));
  std::vector<u32> refs;
  for (u32 i = 0; i < G(set)->count; ++i) refs.push_back(G(set)->elements[i].ref);
  // Inputs 1 and 3 stay. Input 2 is refused for its kind and input 7 has no row. Both are set to 0
  // in place and not removed, so the other channels keep their positions.
  EXPECT_EQ(refs, (std::vector<u32>{1, 0, 3, 0}));
}

TEST_F(MonProcTest, ProfileEventsMarkTheProfileModified) {
  modified.clear();
  EXPECT_EQ(mp.OnProfileChanged(PC_MONITOR, 0), S_OK);
  EXPECT_EQ(modified, std::vector<bool>{true});
}

}  // namespace
