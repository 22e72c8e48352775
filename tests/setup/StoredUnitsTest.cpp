// Stored units: writing a dump to a live unit (store classes, string rows, the raw form), matching
// stored units with live ones as they become ready, the pending lines, rediscovery, and the
// progress callback the loading dialog polls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SetupTestSupport.h"

namespace setup_test {
namespace {

using testing::ElementsAre;

// A dump stream: size word, row count, rows.
std::unique_ptr<CKvStream> ListDump(const std::vector<FileBuilder::SDumpRow>& rows) {
  FileBuilder dump;
  dump.U32(0).U32(static_cast<u32>(rows.size()));
  for (auto& r : rows) {
    dump.U32(r.id).U32(r.key);
    if (r.isText)
      dump.U32(4).U32(128).Field(r.text);
    else
      dump.U32(VT_FLOAT).U32(4).F32(r.value);
  }
  return std::unique_ptr<CKvStream>(dump.Stream());
}

using ApplyStored = SetupTest;

TEST_F(ApplyStored, OnlyRowsOfClassTwoAndUpAreWritten) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  FakeUnit* fake = Unit(unit);
  auto dump = ListDump({{kIdRow, 0, 9.0f, ""},              // class 1: never
                        {kFamilyRow, 0, 1.0f, ""},          // class 0: never
                        {0x10038, 2, 1.0f, ""},             // class 2
                        {0x10040, 2, -3.0f, ""},            // class 2
                        {0x77777, 0, 5.0f, ""},             // not on this unit
                        {0x20010, 0, 0, "Lead", true},      // class 3 string
                        {kNameRow, 0, 0, "Other", true}});  // class 1 string: never
  ASSERT_EQ(setup->ApplyStoredUnit(dump.get(), unit), S_OK);
  ASSERT_EQ(fake->sets.size(), 3u);
  EXPECT_EQ(fake->sets[0].index, 5u);
  EXPECT_FLOAT_EQ(fake->sets[0].value, 1.0f);
  EXPECT_TRUE(fake->sets[0].sendAlways);
  EXPECT_FLOAT_EQ(fake->sets[1].value, -3.0f);
  EXPECT_EQ(fake->sets[2].index, 7u);
  EXPECT_EQ(fake->sets[2].text, L"Lead");
  EXPECT_FALSE(fake->sets[2].sendAlways);
  EXPECT_EQ(fake->m_rows[2].value, 3.0f);
  EXPECT_EQ(fake->m_rows[3].text, L"Booth");
}

TEST_F(ApplyStored, StringIntoANumberRowFailsKeepingWhatCameBefore) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  auto dump = ListDump({{0x10038, 2, 1.0f, ""}, {0x10040, 2, 0, "x", true}, {0x20010, 0, 0, "Lead", true}});
  EXPECT_EQ(setup->ApplyStoredUnit(dump.get(), unit), E_FAIL);
  ASSERT_EQ(Unit(unit)->sets.size(), 1u);
  EXPECT_EQ(Unit(unit)->sets[0].index, 5u);
}

TEST_F(ApplyStored, ShortDumpsAndMissingPieces) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  auto dump = ListDump({{0x10038, 2, 1.0f, ""}});
  CKvStream cut(dump->GetCapacity() - 2);
  dump->CopyTo(&cut, cut.GetCapacity(), nullptr, nullptr);
  cut.Seek(0, 0, nullptr);
  EXPECT_EQ(setup->ApplyStoredUnit(&cut, unit), E_FAIL);
  EXPECT_EQ(setup->ApplyStoredUnit(nullptr, unit), E_POINTER);
  EXPECT_EQ(setup->ApplyStoredUnit(dump.get(), nullptr), E_POINTER);
  SUnitRecord bare;
  EXPECT_EQ(setup->ApplyStoredUnit(dump.get(), &bare), E_ACCESSDENIED);
}

// A level the unit converts by another row's setting (a gain stage's) is written after the other
// rows, so that the setting the dump brings converts it; a dump that breaks off still writes those
// read before the break.
TEST_F(ApplyStored, RowsConvertedByAnotherRowFollowTheOthers) {
  struct Case {
    const wchar_t* serial;
    bool cut;  // the dump breaks off in its last row
    tKvResult result;
    std::vector<u32> written;  // the rows written, in order
  } cases[] = {{L"AB12", false, S_OK, {5, 8, 5, 6}}, {L"CD34", true, E_FAIL, {5, 8, 6}}};
  for (const Case& c : cases) {
    SUnitRecord* unit = AddStudioUnit(c.serial, 3, L"Booth");
    FakeUnit* fake = Unit(unit);
    fake->m_rows[6].flags = PF_CONVERTED_BY_ROW;                          // the level of the studio rows ...
    fake->m_rows.push_back({0x10048, 2, 0.0f, L"", true, VT_SWITCH, 2});  // ... converted by this setting
    auto dump = ListDump(
        {{0x10040, 2, -3.0f, ""}, {0x10038, 2, 1.0f, ""}, {0x10048, 2, 1.0f, ""}, {0x10038, 2, 0.0f, ""}});
    CKvStream cut(dump->GetCapacity() - 2);
    if (c.cut) {
      dump->CopyTo(&cut, cut.GetCapacity(), nullptr, nullptr);
      cut.Seek(0, 0, nullptr);
    }
    EXPECT_EQ(setup->ApplyStoredUnit(c.cut ? &cut : dump.get(), unit), c.result);
    std::vector<u32> written;
    for (const SSetCall& set : fake->sets) written.push_back(set.index);
    EXPECT_EQ(written, c.written) << (c.cut ? "broken off" : "whole");
    EXPECT_FLOAT_EQ(fake->m_rows[6].value, -3.0f);
    EXPECT_TRUE(fake->sets.back().sendAlways);
  }
}

TEST_F(ApplyStored, RawBlockOfTheRightLengthIsSentOtherwiseNothing) {
  script->unitRows.push_back({{kFamilyRow, 0, 1.0f, L"", true, VT_LIST, 0}});
  SDevInfo* dev = Discover(L"R1");
  ASSERT_EQ(inventory->AddUnit(nullptr, dev), S_OK);
  SUnitRecord* unit = dev->sockCont->unitRecord;
  Unit(unit)->rawBlock = {0, 0, 0};
  Unit(unit)->resyncs.clear();  // connecting asks for one
  std::unique_ptr<CKvStream> good(FileBuilder().U32(7).U32(3).U8(4).U8(5).U8(6).Stream());
  EXPECT_EQ(setup->ApplyStoredUnit(good.get(), unit), S_OK);
  ASSERT_EQ(Unit(unit)->rawSent.size(), 1u);
  EXPECT_THAT(Unit(unit)->rawSent[0], ElementsAre(4, 5, 6));
  // The unit is asked to report what it took, which also ends the busy state the send began.
  EXPECT_THAT(Unit(unit)->resyncs, ElementsAre(true));
  std::unique_ptr<CKvStream> other(FileBuilder().U32(8).U32(4).U8(4).U8(5).U8(6).U8(7).Stream());
  EXPECT_EQ(setup->ApplyStoredUnit(other.get(), unit), E_FAIL);
  EXPECT_EQ(Unit(unit)->rawSent.size(), 1u);
  EXPECT_EQ(Unit(unit)->resyncs.size(), 1u);
}

TEST_F(ApplyStored, LiveDumpCarriesOverToAnotherUnit) {
  SUnitRecord* from = AddStudioUnit(L"AB12", 3, L"Booth");
  SUnitRecord* to = AddStudioUnit(L"CD34", 4, L"Hall");
  Unit(from)->m_rows[6].value = -20.0f;
  Unit(from)->m_rows[7].text = L"Kick";
  const unsigned size = setup->GetUnitParamsSize(from);
  CKvStream dump(size + 4);
  const u32 sizeWord = size;
  dump.Write(reinterpret_cast<const u8*>(&sizeWord), 4, nullptr);
  ASSERT_EQ(setup->WriteUnitParams(&dump, from), S_OK);
  dump.Seek(0, 0, nullptr);
  ASSERT_EQ(setup->ApplyStoredUnit(&dump, to), S_OK);
  EXPECT_FLOAT_EQ(Unit(to)->m_rows[6].value, -20.0f);
  EXPECT_EQ(Unit(to)->m_rows[7].text, L"Kick");
  EXPECT_EQ(Unit(to)->m_rows[3].text, L"Hall");  // the name stays
}

// ---- matching and polling ----

class StoredUnits : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    setup->SetClock([this] { return nowNs; });
  }
  // Reads a file with the given units in clone mode (no dialog) so the passes can be driven.
  void LoadUnits(const std::vector<std::pair<std::string, std::string>>& serialAndFamily,
                 const std::string& address = "") {
    FileBuilder file = FileBuilder().Header();
    u32 id = 3;
    for (auto& [serial, family] : serialAndFamily)
      file.Unit(serial, id++, "Booth", family, address, {{0x10038, 2, 1.0f, ""}, {0x10040, 2, -6.0f, ""}});
    ASSERT_EQ(Load(file.End()), S_OK);
  }
  u64 nowNs = 0;
};

TEST_F(StoredUnits, ExactFamilyAndSerialMatchAndReadyUnitsGetTheirSettings) {
  SUnitRecord* other = AddStudioUnit(L"AB12", 3, L"Booth", L"Varro2", L"X1");  // right serial, other family
  SUnitRecord* near = AddStudioUnit(L"AB1", 3, L"Booth");                      // shorter serial
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  LoadUnits({{"AB12", "Varro"}});
  std::wstring pending;
  EXPECT_EQ(setup->ConnectStoredUnits(pending, false), CKvSetup::kRetry);  // applied: one more poll
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(setup->GetStoredUnits()[0].applied);
  EXPECT_TRUE(Unit(other)->sets.empty());
  EXPECT_TRUE(Unit(near)->sets.empty());
  EXPECT_EQ(Unit(unit)->sets.size(), 2u);
  EXPECT_EQ(setup->ConnectStoredUnits(pending, false), S_OK);
}

TEST_F(StoredUnits, BusyUnitIsNotReadyAndShowsThePendingLine) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  unit->statusFlags = US_READY | US_BUSY;
  LoadUnits({{"AB12", "Varro"}});
  std::wstring pending;
  EXPECT_EQ(setup->ConnectStoredUnits(pending, false), CKvSetup::kRetry);
  EXPECT_EQ(pending, L"  AB12 (\"Booth\", ID: 3)\n");
  EXPECT_TRUE(Unit(unit)->sets.empty());
  EXPECT_TRUE(Unit(unit)->resyncs.empty());
  pending.clear();
  EXPECT_EQ(setup->ConnectStoredUnits(pending, true), CKvSetup::kRetry);
  EXPECT_THAT(Unit(unit)->resyncs, ElementsAre(true));
}

// A unit found again in its recovery firmware is waited for as a unit that is not there, whether its
// flags read recovery (as its link marks it) or ready: it gets no settings, and the rediscovery
// leaves its link as it is (no handshake asked).
TEST_F(StoredUnits, AUnitInItsRecoveryFirmwareGetsNoSettingsAndIsNotResynchronised) {
  struct SCase {
    const wchar_t* serial;
    u32 flags;
  };
  const SCase cases[] = {{L"AB12", US_RECOVERY}, {L"CD34", US_READY}};
  std::vector<SUnitRecord*> units;
  for (const SCase& c : cases) {
    AddStudioUnit(c.serial, 3, L"Booth");
    script->unitRows.push_back(StudioRows(c.serial, 3, L"Booth", L"Varro"));
    SDevInfo* dev = Discover(c.serial, L"198.51.100.20", 0);
    ASSERT_NE(dev, nullptr);
    ASSERT_TRUE(dev->connected);
    SUnitRecord* record = dev->sockCont->unitRecord;
    record->statusFlags = c.flags;
    Unit(record)->resyncs.clear();
    units.push_back(record);
  }
  LoadUnits({{"AB12", "Varro"}, {"CD34", "Varro"}});
  for (const bool rediscovered : {false, true}) {
    SCOPED_TRACE(rediscovered ? "rediscovered" : "polled");
    std::wstring pending;
    EXPECT_EQ(setup->ConnectStoredUnits(pending, rediscovered), CKvSetup::kRetry);
    EXPECT_EQ(pending, L"  AB12 (\"Booth\", ID: 3)\n  CD34 (\"Booth\", ID: 4)\n");
    for (SUnitRecord* unit : units) {
      EXPECT_TRUE(Unit(unit)->sets.empty());
      EXPECT_TRUE(Unit(unit)->resyncs.empty());
    }
  }
}

TEST_F(StoredUnits, TwoStoredUnitsOfOneIdentityBothApplyInOrder) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  LoadUnits({{"AB12", "Varro"}, {"AB12", "Varro"}});
  std::wstring pending;
  setup->ConnectStoredUnits(pending, false);
  EXPECT_EQ(Unit(unit)->sets.size(), 4u);
}

TEST_F(StoredUnits, StoredNetworkUnitIsConnectedWhenDiscovered) {
  LoadUnits({{"EF56", "Varro"}}, "198.51.100.30");
  Discover(L"EF56", L"198.51.100.30");
  EXPECT_EQ(inventory->GetUnitRecordCount(), 0u);
  std::wstring pending;
  EXPECT_EQ(setup->ConnectStoredUnits(pending, false), CKvSetup::kRetry);
  EXPECT_EQ(inventory->GetUnitRecordCount(), 1u);
}

TEST_F(StoredUnits, RediscoveryOnlyAfterMoreThanTenSeconds) {
  LoadUnits({{"AB12", "Varro"}});
  setup->SetClock([this] { return nowNs; });
  // The rediscovery time is set when a load creates the callback; clone loads do not, so start it.
  nowNs = 0;
  EXPECT_FALSE(setup->ReportLoadProgress(false).IsFinished());
  EXPECT_EQ(app.rescans, 0);
  nowNs = CKvSetup::kRediscoverNs;
  EXPECT_EQ(setup->ReportLoadProgress(false).Text(),
            L"Loading settings... Connecting to devices: \n  AB12 (\"Booth\", ID: 3)\n");
  EXPECT_EQ(app.rescans, 0);
  nowNs = CKvSetup::kRediscoverNs + 1;
  setup->ReportLoadProgress(false);
  EXPECT_EQ(app.rescans, 1);
  nowNs += CKvSetup::kRediscoverNs;
  setup->ReportLoadProgress(false);
  EXPECT_EQ(app.rescans, 1);
}

TEST_F(StoredUnits, EmptyListFinishesAndClearsTheModifiedMark) {
  LoadUnits({});
  EXPECT_TRUE(setup->ReportLoadProgress(false).IsFinished());
  EXPECT_THAT(app.modifiedCalls, ElementsAre(false));
}

TEST_F(StoredUnits, CancelClearsTheListAndLeavesTheMark) {
  LoadUnits({{"AB12", "Varro"}});
  EXPECT_TRUE(setup->ReportLoadProgress(true).IsFinished());
  EXPECT_EQ(setup->GetStoredUnitCount(), 0u);
  EXPECT_TRUE(app.modifiedCalls.empty());
}

TEST_F(StoredUnits, FailedUnitIsRetriedWhileOthersPendAndNamedAtTheEnd) {
  AddStudioUnit(L"AB12", 3, L"Booth");
  FileBuilder file = FileBuilder().Header();
  file.Unit("AB12", 3, "Booth", "Varro", "", {{0x10038, 2, 0, "x", true}});  // a text for a switch
  file.Unit("CD34", 4, "Hall", "Varro", "", {{0x10038, 2, 1.0f, ""}});
  ASSERT_EQ(Load(file.End()), S_OK);
  EXPECT_FALSE(setup->ReportLoadProgress(false).IsFinished());  // CD34 still to come
  EXPECT_FALSE(setup->ReportLoadProgress(false).IsFinished());
  SUnitRecord* late = AddStudioUnit(L"CD34", 4, L"Hall");
  EXPECT_FALSE(setup->ReportLoadProgress(false).IsFinished());  // applied now
  EXPECT_EQ(Unit(late)->sets.size(), 1u);
  EXPECT_TRUE(app.warnings.empty());
  EXPECT_TRUE(setup->ReportLoadProgress(false).IsFinished());
  ASSERT_EQ(app.warnings.size(), 1u);
  EXPECT_NE(app.warnings[0].find(L"  AB12 (\"Booth\", ID: 3)\n"), std::wstring::npos);
  EXPECT_EQ(app.warnings[0].find(L"CD34"), std::wstring::npos);
  EXPECT_THAT(app.modifiedCalls, ElementsAre(true));
}

TEST_F(StoredUnits, LoadRunsTheDialogUntilTheUnitIsApplied) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  unit->statusFlags = US_IDENTITY;
  FileBuilder file =
      FileBuilder().Header().Unit("AB12", 3, "Booth", "Varro", "", {{0x10038, 2, 1.0f, ""}}).End();
  int ticks = 0;
  loop.SetModalPump([&] {
    if (++ticks == 3) unit->statusFlags = US_READY;
    loop.Advance(1000);
  });
  EXPECT_EQ(Load(file, false), S_OK);
  EXPECT_EQ(Unit(unit)->sets.size(), 1u);
  EXPECT_EQ(setup->GetStoredUnitCount(), 0u);
  EXPECT_EQ(app.modifiedCalls.back(), false);
  EXPECT_GE(ticks, 4);
}

// A load whose dialog was cancelled while a unit was still to come tells its caller so: the set-up
// holds part of the file, which no file then holds. The next load that ends is a success again.
TEST_F(StoredUnits, ACancelledLoadIsGivenUp) {
  SUnitRecord* unit = AddStudioUnit(L"AB12", 3, L"Booth");
  unit->statusFlags = US_IDENTITY;
  const FileBuilder file =
      FileBuilder().Header().Unit("AB12", 3, "Booth", "Varro", "", {{0x10038, 2, 1.0f, ""}}).End();
  int ticks = 0;
  loop.SetModalPump([&] {
    if (++ticks == 2) LoadingStatusDialog::CancelRunning();
    loop.Advance(1000);
  });
  EXPECT_EQ(Load(file, false), E_ABORT);
  EXPECT_TRUE(Unit(unit)->sets.empty());
  EXPECT_EQ(setup->GetStoredUnitCount(), 0u);
  unit->statusFlags = US_READY;
  EXPECT_EQ(Load(file, false), S_OK);
  EXPECT_EQ(Unit(unit)->sets.size(), 1u);
}

TEST_F(StoredUnits, FileWithOnlyAHeaderClosesTheDialogAtItsFirstPoll) {
  bool pumped = false;
  loop.SetModalPump([&] { pumped = true; });
  EXPECT_EQ(Load(FileBuilder().Header(), false), S_OK);
  EXPECT_FALSE(pumped);
  EXPECT_THAT(app.modifiedCalls, ElementsAre(false));
}

}  // namespace
}  // namespace setup_test
