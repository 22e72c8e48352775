// The remote manager on the real monitor parameters: the assignment rules, the defaults of remote
// layers and desktop rows, the layer flags, the observers, the desktop rows that follow a
// monitor's output role, keys that lose their parameter, and the clients that the profile manager
// attaches as remotes come, go and come back.

#include "RemoteTestSupport.h"

#include <gtest/gtest.h>

using namespace profiletest;

namespace {

using MP = CMonProcProf;
// The desktop controller is addressed through the same calls as the remote slots, but with its own
// sizes: 8 rows of 14 keys, where a slot has 4 layers of 13.
constexpr unsigned kDesk = kGulmoDesk;

// Slot 3 and the desk get a client with no unit behind it, so assignments can be stored and read
// back without hardware. The other slots stay without a client, and the refusal test relies on
// slot 4 being one of them.
class GulmoManagerTest : public RemoteTest {
 protected:
  GulmoManagerTest() {
    AddMonitor(0);
    gm->SetClient(3, true, nullptr);
    gm->SetClient(kDesk, true, nullptr);
  }
};

// --- the assignment rules ---------------------------------------------------------------------------

struct SNormCase {
  // The mode and hold go in as given and are expected back as wantMode and wantHold. The name
  // becomes the suffix of the test's name, so it has to be unique and made of letters and digits
  // only.
  const char* name;
  unsigned remote;
  unsigned key;
  u32 paramId;  // 0: unassigned
  int mode, hold;
  int wantMode, wantHold;
};

class AssignmentRules : public GulmoManagerTest, public ::testing::WithParamInterface<SNormCase> {};

// Each case is stored on layer 1 and checked three ways: read back from the manager, in the single
// event sent to the observer, and in the one modified notification. The event must carry the
// normalised assignment, not the one passed in.
TEST_P(AssignmentRules, AreNormalisedWhenStored) {
  const SNormCase& c = GetParam();
  // A parameter id of 0 stands for row -1. The assertion below stops a case whose parameter has no
  // row from silently passing as an unassigned one.
  const int row = c.paramId ? Row(c.paramId, 0) : -1;
  ASSERT_TRUE(!c.paramId || row >= 0);
  // Building the fixture may already have reported modifications, so the list is emptied to count
  // just the one from the call below.
  modified.clear();
  ASSERT_EQ(gm->SetKeyAssign(c.remote, 1, c.key, {c.mode, c.hold, 0xFF112233u, 0xFF445566u, row}), S_OK);
  const SKeyAssign stored = Key(c.remote, 1, c.key);
  EXPECT_EQ(stored.mode, c.wantMode);
  EXPECT_EQ(stored.hold, c.wantHold);
  EXPECT_EQ(stored.row, row < 0 ? -1 : row);
  ASSERT_EQ(conf.events.size(), 1u);
  EXPECT_EQ(conf.events[0], (SConfEvent{GC_KEY, c.remote, 1, static_cast<int>(c.key), stored}));
  EXPECT_EQ(modified, std::vector<bool>{true});
  // Only an unassigned desk key loses the colours it was given. An unassigned key on a remote
  // slot, as in "UnassignedIsNone", goes to the other branch and keeps them.
  if (c.remote == kDesk && row < 0) {
    EXPECT_EQ(stored.onColour, 0xFF00C800u);
    EXPECT_EQ(stored.offColour, 0xFF4B4B4Bu);
  } else {
    EXPECT_EQ(stored.onColour, 0xFF112233u);
    EXPECT_EQ(stored.offColour, 0xFF445566u);
  }
}

// The mode is settled first and the hold follows from it. NONE on dim turns into MULTI, which then
// holds 2, and a LATCH given 9 is stored with 5, while ONE_SHOT keeps its 9. Key 12 of a remote
// slot is the encoder and escapes the mode rule, so NONE with 3 stays as it is. The desk's
// encoder, key 13, has no such exemption and becomes MULTI with 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, AssignmentRules,
    ::testing::Values(
        SNormCase{"NoneOnDimBecomesMulti", 3, 7, MP::kDimSpeakers, KM_NONE, 0, KM_MULTI, 2},
        SNormCase{"NoneOnTalkbackBecomesRaw", 3, 8, MP::kTalkbackActive, KM_NONE, 4, KM_RAW, 0},
        SNormCase{"LatchHoldsHalfASecond", 3, 0, MP::kDimSpeakers, KM_LATCH, 9, KM_LATCH, 5},
        SNormCase{"OneShotKeepsItsHold", 3, 0, MP::kDimSpeakers, KM_ONE_SHOT, 9, KM_ONE_SHOT, 9},
        SNormCase{"MultiHoldsTwo", 3, 0, MP::kMuteSpeakers, KM_MULTI, 7, KM_MULTI, 2},
        SNormCase{"RawHoldsNothing", 3, 0, MP::kMuteSpeakers, KM_RAW, 3, KM_RAW, 0},
        SNormCase{"UnassignedIsNone", 3, 4, 0, KM_LATCH, 5, KM_NONE, 0},
        SNormCase{"TheEncoderKeepsItsMode", 3, 12, MP::kSpeakerLevel, KM_NONE, 3, KM_NONE, 3},
        SNormCase{"DeskUnassignedTakesTheDefaultColours", kDesk, 5, 0, KM_MULTI, 2, KM_NONE, 0},
        SNormCase{"DeskEncoderFollowsTheModeRules", kDesk, 13, MP::kSpeakerLevel, KM_NONE, 0, KM_MULTI, 2},
        SNormCase{"DeskTalkbackKeyIsRaw", kDesk, 12, MP::kTalkbackActive, KM_NONE, 0, KM_RAW, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GulmoManagerTest, RefusesRemotesLayersAndKeysOutOfRange) {
  const int dim = Row(MP::kDimSpeakers, 0);
  struct {
    // The entries cover remote numbers that do not exist, slot 4 which has no client, and then the
    // first value past each limit: layer 4 and key 13 on a slot, row 8 and key 14 on the desk.
    unsigned remote, layer, key;
  } refused[] = {{16, 0, 0}, {255, 0, 0}, {257, 0, 0},   {4, 0, 0},
                 {3, 4, 0},  {3, 0, 13},  {kDesk, 8, 0}, {kDesk, 0, 14}};
  for (const auto& r : refused) {
    EXPECT_EQ(gm->SetKeyAssign(r.remote, r.layer, r.key, Assign(dim)), E_KV_INVALID)
        << r.remote << "/" << r.layer;
    SKeyAssign out;
    EXPECT_EQ(gm->GetKeyAssign(r.remote, r.layer, r.key, &out), E_KV_INVALID);
    // This call takes no key, so for the two entries with a bad key it returns false because layer
    // 0 was never switched on, not because of a range check.
    EXPECT_FALSE(gm->GetLayerActive(r.remote, r.layer));
  }
  EXPECT_TRUE(conf.events.empty());

  // Starting from 99 shows that a refused call writes 0 to the count instead of leaving it
  // untouched.
  unsigned count = 99;
  EXPECT_EQ(gm->GetLayerKeys(4, 0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  ASSERT_NE(gm->GetLayerKeys(3, 3, &count), nullptr);
  EXPECT_EQ(count, 13u);
  ASSERT_NE(gm->GetLayerKeys(kDesk, 7, &count), nullptr);
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(gm->GetLayerKeys(kDesk, 8, &count), nullptr);

  // Storing several keys at once reports a slot without client as E_ACCESSDENIED, where the single
  // key call gives E_KV_INVALID. An empty list is refused too. The mode rule applies here as well:
  // the keys are given without a mode and dim comes back as MULTI.
  const SKeyAssign keys[2] = {Assign(dim), Assign(dim)};
  EXPECT_EQ(gm->SetLayerKeys(4, 0, 2, keys), E_ACCESSDENIED);  // a slot without client
  EXPECT_EQ(gm->SetLayerKeys(3, 4, 2, keys), E_KV_INVALID);
  EXPECT_EQ(gm->SetLayerKeys(3, 0, 0, keys), E_KV_INVALID);
  EXPECT_EQ(gm->SetLayerKeys(3, 0, 2, keys), S_OK);
  EXPECT_EQ(Key(3, 0, 1).row, dim);
  EXPECT_EQ(Key(3, 0, 1).mode, KM_MULTI);
  EXPECT_EQ(gm->SetLayerActive(300, 0, true), S_OK);  // no such remote: nothing
  EXPECT_EQ(gm->SetLayerActive(4, 0, true), E_KV_INVALID);
}

// Handles count from 1, and 0 means that no slot was given. The fixture's own observer already
// holds handle 1.
TEST_F(GulmoManagerTest, GivesOutSixteenObserverSlots) {
  EXPECT_EQ(handle, 1u);
  EXPECT_EQ(gm->RegisterConfCallback(nullptr), 0u);
  RecordingConfObserver others[16];
  // Fifteen more observers fill the table: index 0 gets handle 2 and index 14 gets handle 16. The
  // sixteenth is turned away until handle 5 is released, and then receives that same number.
  for (unsigned i = 0; i < 15; ++i) EXPECT_EQ(gm->RegisterConfCallback(&others[i]), i + 2);
  EXPECT_EQ(gm->RegisterConfCallback(&others[15]), 0u);
  EXPECT_FALSE(gm->UnregisterConfCallback(0));
  EXPECT_FALSE(gm->UnregisterConfCallback(17));
  EXPECT_TRUE(gm->UnregisterConfCallback(5));
  EXPECT_EQ(gm->RegisterConfCallback(&others[15]), 5u);
}

// Setting a flag to the value it already has still succeeds, but sends no event and does not mark
// the profile as modified.
TEST_F(GulmoManagerTest, ALayerFlagReportsOnlyRealChanges) {
  modified.clear();
  EXPECT_EQ(gm->SetLayerActive(3, 2, true), S_OK);
  EXPECT_EQ(gm->SetLayerActive(kDesk, 6, true), S_OK);
  const SKeyAssign none = Assign(-1);
  // A layer event has no key of its own, so it carries key 0 and an empty assignment.
  EXPECT_EQ(conf.events, (std::vector<SConfEvent>{{GC_LAYER, 3, 2, 0, none}, {GC_LAYER, kDesk, 6, 0, none}}));
  EXPECT_EQ(modified, (std::vector<bool>{true, true}));
  EXPECT_TRUE(gm->GetLayerActive(3, 2));
  EXPECT_TRUE(gm->GetLayerActive(kDesk, 6));

  conf.events.clear();
  modified.clear();
  EXPECT_EQ(gm->SetLayerActive(3, 2, true), S_OK);
  EXPECT_EQ(gm->SetLayerActive(kDesk, 6, true), S_OK);
  EXPECT_TRUE(conf.events.empty());
  EXPECT_TRUE(modified.empty());
}

// --- defaults -------------------------------------------------------------------------------------

TEST_F(GulmoManagerTest, RemoteDefaultsFillOneLayerPerMonitorWithOutputs) {
  // Monitor 1 is left out on purpose. Layers are filled without gaps, so monitor 2 lands on layer
  // 1 and not on layer 2.
  AddMonitor(2);
  const int kept = Row(MP::kDimSpeakers, 0);
  // With two monitors there is nothing to put on layer 2, so this assignment has to survive the
  // defaults below.
  gm->SetKeyAssign(3, 2, 0, Assign(kept));
  conf.events.clear();

  // A layer of -1 fills the layers in turn and a monitor of -1 takes the monitors in order.
  // Explicit numbers, as in the later call with 3 and 2, fill one layer from one chosen monitor.
  EXPECT_EQ(gm->AssignDefaultKeys(3, -1, -1), S_OK);
  const std::pair<unsigned, u32> filled[] = {{0, 0}, {1, 2}};
  for (const auto& [layer, m] : filled) {
    SCOPED_TRACE(layer);
    EXPECT_TRUE(gm->GetLayerActive(3, layer));
    // Talkback is taken from row 0 of its parameter for both layers; it does not depend on the
    // monitor.
    const int talk = Row(MP::kTalkbackActive, 0);
    const SKeyAssign want[13] = {
        Assign(ElementRow(GT_OUTPUTS, static_cast<int>(m), 0), KM_MULTI, 2),
        Assign(-1),
        Assign(-1),
        Assign(ElementRow(GT_SOURCES, static_cast<int>(m), 0), KM_MULTI, 2),
        Assign(ElementRow(GT_SOURCES, static_cast<int>(m), 1), KM_MULTI, 2),
        Assign(-1),
        Assign(Row(MP::kReferenceLock, m), KM_MULTI, 2),
        Assign(Row(MP::kDimSpeakers, m), KM_MULTI, 2),
        Assign(talk, KM_RAW, 0),
        Assign(Row(MP::kMuteSpeakers, m), KM_MULTI, 2),
        Assign(-1),  // "Layer" is left alone
        Assign(talk, KM_RAW, 0),
        Assign(Row(MP::kSpeakerLevel, m)),
    };
    for (unsigned key = 0; key < 13; ++key) EXPECT_EQ(Key(3, layer, key), want[key]) << "key " << key;
  }
  EXPECT_FALSE(gm->GetLayerActive(3, 2));
  EXPECT_FALSE(gm->GetLayerActive(3, 3));
  EXPECT_EQ(Key(3, 2, 0).row, kept);
  EXPECT_EQ(Key(3, 3, 12).row, -1);
  // Twelve keys and the layer flag per filled layer.
  EXPECT_EQ(conf.events.size(), 2u * 13u);

  // Layer 3 lies beyond what the automatic fill reached, and monitor 2 is already on layer 1, so
  // one monitor may serve several layers.
  EXPECT_EQ(gm->AssignDefaultKeys(3, 3, 2), S_OK);  // one layer from one monitor
  EXPECT_EQ(Key(3, 3, 12).row, Row(MP::kSpeakerLevel, 2));
  EXPECT_EQ(gm->AssignDefaultKeys(3, 4, -1), E_KV_INVALID);
  EXPECT_EQ(gm->AssignDefaultKeys(3, 0, 16), E_KV_INVALID);
  EXPECT_EQ(gm->AssignDefaultKeys(kDesk, 8, -1), E_KV_INVALID);
  EXPECT_EQ(gm->AssignDefaultKeys(20, -1, -1), E_KV_INVALID);
}

// The last argument of AddMonitor is the output role, which decides the desk rows. Role 1 fills
// rows 0 to 3 and role 3 fills row 5. The fixture's monitor 0 gets no row.
TEST_F(GulmoManagerTest, DeskDefaultsFillTheRowsOfTheMonitorsOutputRoles) {
  AddMonitor(1, kStereoFormat, {5, 6}, 1);  // Control Room
  AddMonitor(4, kStereoFormat, {7, 8}, 3);  // Monitor B
  EXPECT_EQ(gm->AssignDefaultKeys(kDesk, -1, -1), S_OK);

  const int talk = Row(MP::kTalkbackActive, 0);
  for (unsigned r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    const bool filled = r < 4 || r == 5;
    EXPECT_EQ(gm->GetLayerActive(kDesk, r), filled);
    // For the unfilled rows this value is meaningless, and the conditionals below never use it
    // there.
    const u32 m = r < 4 ? 1 : 4;
    EXPECT_EQ(Key(kDesk, r, 13).row, filled ? Row(MP::kSpeakerLevel, m) : -1);
    EXPECT_EQ(Key(kDesk, r, 11).row, filled ? Row(MP::kMuteSpeakers, m) : -1);
    EXPECT_EQ(Key(kDesk, r, 12).row, filled ? talk : -1);
    EXPECT_EQ(Key(kDesk, r, 13).onColour, filled ? CSelvaFpClient::kRowColours[r] : 0xFF00C800u);
    EXPECT_EQ(Key(kDesk, r, 13).offColour, 0xFF4B4B4Bu);
  }
  // "A", "B", "C": the speaker sets on row 0, the sources on rows 1 and 5, talkback, reference
  // and dim on row 2, nothing on row 3.
  auto abc = [&](unsigned r) {
    // The keys run downwards: "A" is key 7, "B" is 6 and "C" is 5.
    return std::vector<int>{Key(kDesk, r, 7).row, Key(kDesk, r, 6).row, Key(kDesk, r, 5).row};
  };
  EXPECT_EQ(abc(0), (std::vector<int>{ElementRow(GT_OUTPUTS, 1, 0), -1, -1}));
  EXPECT_EQ(abc(1), (std::vector<int>{ElementRow(GT_SOURCES, 1, 0), ElementRow(GT_SOURCES, 1, 1), -1}));
  EXPECT_EQ(abc(2), (std::vector<int>{Row(MP::kDimSpeakers, 1), Row(MP::kReferenceLock, 1), talk}));
  EXPECT_EQ(abc(3), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(abc(5), (std::vector<int>{ElementRow(GT_SOURCES, 4, 0), ElementRow(GT_SOURCES, 4, 1), -1}));
  // Talkback on "C" is stored as RAW and dim on "A" as MULTI, so the defaults end up with the same
  // modes as keys assigned by hand.
  EXPECT_EQ(Key(kDesk, 2, 5).mode, KM_RAW);
  EXPECT_EQ(Key(kDesk, 2, 7).mode, KM_MULTI);
}

// The error depends on the entry point: the public call for defaults answers E_ACCESSDENIED, and
// the two calls that fill one layer or row answer E_FAIL. The last check shows that the row call
// also gives E_FAIL for row 8 on a complete manager.
TEST_F(GulmoManagerTest, DefaultsNeedTheMonitorParameters) {
  CGulmoManager bare(nullptr, nullptr);
  EXPECT_EQ(bare.AssignDefaultKeys(0, -1, -1), E_ACCESSDENIED);
  EXPECT_EQ(bare.AssignRemoteLayerDefaults(0, 0, 0), E_FAIL);
  EXPECT_EQ(bare.AssignDeskRowDefaults(0, 0), E_FAIL);
  EXPECT_EQ(bare.SetKeyAssign(0, 0, 0, Assign(1)), E_ACCESSDENIED);
  EXPECT_EQ(bare.SetLayerActive(0, 0, true), E_KV_INVALID);
  EXPECT_EQ(bare.GetRemoteSerials(), nullptr);
  EXPECT_EQ(gm->AssignDeskRowDefaults(8, 0), E_FAIL);
}

// --- desktop rows follow the output roles ------------------------------------------------------------

TEST_F(GulmoManagerTest, ARoleChangeMovesTheMonitorsRows) {
  AddMonitor(1, kStereoFormat, {5, 6}, 1);
  gm->AssignDefaultKeys(kDesk, -1, -1);
  // These are copied before the role changes, because the change clears rows 0 to 3 and leaves
  // nothing to compare with.
  const SKeyAssign row0[3] = {Key(kDesk, 0, 7), Key(kDesk, 0, 11), Key(kDesk, 0, 13)};

  // Writing the parameter is enough; no manager call follows. Four rows shrink to one, and row 6
  // takes over the keys of row 0.
  Write(Row(MP::kEuConMode, 1), 4);  // "Monitor C"
  EXPECT_EQ(Key(kDesk, 6, 7), row0[0]);
  EXPECT_EQ(Key(kDesk, 6, 11), row0[1]);
  EXPECT_EQ(Key(kDesk, 6, 13), row0[2]);
  EXPECT_TRUE(gm->GetLayerActive(kDesk, 6));
  for (unsigned r = 0; r < 4; ++r) {
    EXPECT_FALSE(gm->GetLayerActive(kDesk, r));
    for (unsigned key = 0; key < 14; ++key) EXPECT_EQ(Key(kDesk, r, key).row, -1) << r << "/" << key;
  }

  // "None" clears the row; a monitor without a row that becomes "Monitor A" gets row 4.
  Write(Row(MP::kEuConMode, 1), 0);
  EXPECT_FALSE(gm->GetLayerActive(kDesk, 6));
  EXPECT_EQ(Key(kDesk, 6, 13).row, -1);
  // Monitor 0 had no row whose keys could move, so row 4 is filled with the defaults and takes
  // that row's own colour.
  Write(Row(MP::kEuConMode, 0), 2);
  EXPECT_TRUE(gm->GetLayerActive(kDesk, 4));
  EXPECT_EQ(Key(kDesk, 4, 13).row, Row(MP::kSpeakerLevel, 0));
  EXPECT_EQ(Key(kDesk, 4, 13).onColour, CSelvaFpClient::kRowColours[4]);
}

// --- keys whose parameter goes away -------------------------------------------------------------------

TEST_F(GulmoManagerTest, KeysOfARemovedElementAreUnassigned) {
  const int outputs = AddMonitor(1);
  AddRef(outputs, AddSet(GT_OUTPUT_SET, kStereoFormat, {9, 10}));
  // The second speaker set is element 1 of the monitor's outputs. Its row is looked up before the
  // removal and assigned on both a remote slot and the desk, to show that both are searched.
  const int second = ElementRow(GT_OUTPUTS, 1, 1);
  gm->SetKeyAssign(3, 2, 1, Assign(second));
  gm->SetKeyAssign(kDesk, 0, 6, Assign(second));
  conf.events.clear();

  pm->RemoveElement(static_cast<unsigned>(outputs), 1, false);
  EXPECT_EQ(Key(3, 2, 1).row, -1);
  EXPECT_EQ(Key(kDesk, 0, 6).row, -1);
  // There is one event per cleared key, the remote slot's before the desk's.
  ASSERT_EQ(conf.events.size(), 2u);
  EXPECT_EQ(conf.events[0].event, GC_KEY);
  EXPECT_EQ(conf.events[0].assignment.row, -1);
  EXPECT_EQ(conf.events[1].remote, kDesk);
}

// --- the clients as the profile manager attaches them ---------------------------------------------

TEST_F(GulmoManagerTest, ClientsComeAndGoWithTheirSlots) {
  FakeControlUnit* remote = NewUnit(L"REM1", L"Rinto");
  EXPECT_EQ(gm->SetRemoteUnit(17, true, remote), E_KV_INVALID);
  EXPECT_EQ(gm->SetRemoteUnit(5, false, remote), S_OK);
  EXPECT_FALSE(gm->HasClient(5));
  EXPECT_EQ(gm->SetRemoteUnit(5, true, remote), S_OK);
  ASSERT_TRUE(gm->HasClient(5));
  EXPECT_EQ(remote->Value(0x1000088, 0), 1.0f);
  EXPECT_EQ(remote->Observers(), 1u);
  gm->SetKeyAssign(5, 0, 0, Assign(Row(MP::kDimSpeakers, 0)));

  // Dropping a client that still has its unit must release the unit first: control is given back
  // and the observer is removed, otherwise the unit would keep calling a deleted client.
  EXPECT_EQ(gm->SetClient(5, false, remote), S_OK);
  EXPECT_FALSE(gm->HasClient(5));
  EXPECT_EQ(remote->Value(0x1000088, 0), 0.0f);
  EXPECT_EQ(remote->Observers(), 0u);
  // A new client starts without assignments.
  gm->SetClient(5, true, nullptr);
  EXPECT_EQ(Key(5, 0, 0).row, -1);
}

// Here the profile manager creates the clients, not the test. REM1 has to be placed in slot 2
// before the key and the layer are set, since a slot without client refuses both.
class GulmoProfileTest : public RemoteTest {
 protected:
  GulmoProfileTest() {
    AddMonitor(0);
    main = NewUnit(L"MAIN", L"Varro");
    remote = NewUnit(L"REM1", L"Rinto");
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(pm->SetProfileUnit(L"MAIN", false, 0), S_OK);
    EXPECT_EQ(pm->SetProfileUnit(L"REM1", true, 2), S_OK);
    EXPECT_EQ(pm->SetMonitorActive(0, true, 0), S_OK);
    dim = Row(MP::kDimSpeakers, 0);
    gm->SetKeyAssign(2, 0, 7, Assign(dim));
    gm->SetLayerActive(2, 0, true);
  }
  FakeControlUnit* main = nullptr;
  FakeControlUnit* remote = nullptr;
  int dim = -1;
};

TEST_F(GulmoProfileTest, TheProfileManagerAttachesTheRemoteOfASlot) {
  EXPECT_EQ(pm->GetGulmoConfig(), static_cast<IKvGulmoConfig*>(gm));
  EXPECT_EQ(gm->GetRemoteNames()[2], L"REM1");
  ASSERT_NE(gm->RemoteClient(2), nullptr);
  EXPECT_EQ(gm->RemoteClient(2)->Unit(), remote);
  remote->Press(7, true);
  remote->Press(7, false);
  // Dim is stored as MULTI, which toggles on the press, so it is still on after the release. A RAW
  // key would be back at 0.
  EXPECT_EQ(Read(dim), 1.0f);
  EXPECT_EQ(remote->Value(0x200018, 7), 1.0f);  // and the key's LED follows

  EXPECT_EQ(pm->RemoveRemote(2), S_OK);
  EXPECT_EQ(gm->RemoteClient(2), nullptr);
  EXPECT_EQ(remote->Observers(), 0u);
  EXPECT_EQ(remote->Value(0x1000088, 0), 0.0f);
}

TEST_F(GulmoProfileTest, ARemoteRemovedAndAddedAgainReactsToKeys) {
  // The serial is asserted because the test depends on this position in the inventory.
  SDevInfo* dev = inv.devices[1].get();
  ASSERT_EQ(dev->serial, L"REM1");
  // The inventory removes the unit and deletes its parameter set.
  inv.Disconnect(dev);
  // The flag is set after the disconnect, so the client may still use the old set while it lets go
  // of it. The slot keeps its client and its assignments and only loses the unit.
  remote->gone = true;
  remote = nullptr;
  EXPECT_EQ(gm->RemoteClient(2)->Unit(), nullptr);

  // The monitor changes meanwhile; nothing calls the removed set.
  Write(dim, 1);

  // It comes back with a new parameter set.
  units.push_back(std::make_unique<FakeControlUnit>(L"REM1", L"Rinto"));
  FakeControlUnit* again = units.back().get();
  // The client is checked once the unit has passed from identity to ready, the same steps a
  // returning device takes.
  inv.Connect(dev, again, US_IDENTITY);
  inv.Report(dev, US_READY);
  ASSERT_EQ(gm->RemoteClient(2)->Unit(), again);
  EXPECT_EQ(again->Observers(), 1u);
  EXPECT_EQ(again->Value(0x200018, 7), 1.0f);  // shows the state it missed
  // Dim was written to 1 while the remote was away, so this press must switch it off. That proves
  // both that the assignment survived and that the new set's keys reach the client.
  again->Press(7, true);
  EXPECT_EQ(Read(dim), 0.0f);
  EXPECT_EQ(again->Value(0x200018, 7), 0.0f);
}

TEST_F(GulmoProfileTest, ADeskControllerRemovedAndAddedAgainReactsToKeys) {
  FakeControlUnit* desk = NewUnit(L"DESK", L"Selva");
  // The mode is reported before the unit joins the profile, so the desk client finds it already
  // set when it attaches.
  desk->Report(0x1000089, 0, 1);  // in its remote mode
  ASSERT_EQ(pm->SetProfileUnit(L"DESK", false, 0), S_OK);
  pm->SetMonitorActive(0, true, 0);
  gm->SetKeyAssign(kDesk, 0, 7, Assign(dim));
  gm->SetLayerActive(kDesk, 0, true);
  ASSERT_NE(gm->DeskClient(), nullptr);
  ASSERT_TRUE(gm->DeskClient()->IsLive());

  // DESK comes first in the inventory although it was created last, so the index does not follow
  // the order of creation.
  SDevInfo* dev = inv.devices[0].get();
  ASSERT_EQ(dev->serial, L"DESK");
  inv.Disconnect(dev);
  desk->gone = true;
  Write(dim, 1);

  units.push_back(std::make_unique<FakeControlUnit>(L"DESK", L"Selva"));
  FakeControlUnit* again = units.back().get();
  // The new parameter set starts without the remote mode, so it is reported again before the
  // connection is made.
  again->Report(0x1000089, 0, 1);
  inv.Connect(dev, again, US_IDENTITY);
  inv.Report(dev, US_READY);
  ASSERT_EQ(gm->DeskClient()->Unit(), again);
  EXPECT_EQ(again->Observers(), 1u);
  again->Press(7, true);
  EXPECT_EQ(Read(dim), 0.0f);
}

}  // namespace
