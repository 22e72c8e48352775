// The connection handshake of network units per unit family against canned reply scripts: what is
// sent and in which order, what completes it, short versus full resynchronisation, reconfiguration
// after a board change, and which rows the reads of all values request and expect. The reads of
// all values are answered by a simulated unit (VarroUnitSim.h).
#include "IGuiParams.h"
#include "VarroScripts.h"
#include "VarroTestUnit.h"
#include "VarroUnitSim.h"
#include "shared/ParseInstalledVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using varro_test::TestUnit;
using varro_test::Wide;
namespace script = varro_script;
using script::CUnitSim;

namespace {

// A full handshake of `setup` up to the request of all values; the simulated unit then knows what
// the host expects.
std::unique_ptr<CUnitSim> Configure(TestUnit& u, const script::SUnitSetup& setup) {
  u.master->guiParams->Resync(true);
  u.Feed(script::BoardReplies(setup));
  return std::make_unique<CUnitSim>(*u.adapter);
}

// The same, with the reads that were sent answered: the unit knows every one of them, and they
// ask for every value the host expects. `reads` receives them.
std::unique_ptr<CUnitSim> HandshakeToReady(TestUnit& u, const script::SUnitSetup& setup,
                                           std::vector<std::string>* reads = nullptr) {
  u.ClearSent();
  auto sim = Configure(u, setup);
  const std::vector<std::string> sent = u.SentLines();
  const std::vector<std::string> asked(
      sent.begin() + static_cast<long>(script::ResyncLines(setup.model).size()), sent.end());
  u.ClearSent();
  u.Feed(sim->Answer(asked));
  EXPECT_EQ(sim->Unanswered(), std::vector<std::string>{});
  EXPECT_EQ(sim->Refused(), std::vector<std::string>{});
  EXPECT_EQ(sim->Volunteered(), std::vector<std::string>{});
  if (reads) *reads = asked;
  return sim;
}

// The lines sent left together: in full chunks of the link but the last.
void ExpectOneFlush(const TestUnit& u) {
  ASSERT_FALSE(u.host.writes.empty());
  for (size_t i = 0; i + 1 < u.host.writes.size(); ++i)
    EXPECT_EQ(u.host.writes[i].size(), static_cast<size_t>(CIpCom::kChunkSize)) << i;
  EXPECT_LE(u.host.writes.back().size(), static_cast<size_t>(CIpCom::kChunkSize));
}

struct SFamily {
  const wchar_t* model;
  u32 pendingLength;
  bool sendsAliveTime;  // once ready
  size_t rows;          // rows the host reads after the handshake, at least
};

class Handshake : public ::testing::TestWithParam<SFamily> {};

TEST_P(Handshake, FullHandshakeToReady) {
  const SFamily& f = GetParam();
  TestUnit u(f.model);
  EXPECT_EQ(u.engine->PendingLength(), f.pendingLength);
  const script::SUnitSetup setup = script::UnitSetup(f.model);

  EXPECT_EQ(u.master->guiParams->Resync(true), S_OK);
  EXPECT_EQ(u.SentLines(), script::ResyncLines(f.model));
  EXPECT_EQ(u.host.writes.size(), 1u);  // one flush
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  EXPECT_TRUE(u.host.statusWords.empty());

  // Every reply but the last leaves the handshake open.
  u.ClearSent();
  const std::vector<std::string> boards = script::BoardReplies(setup);
  for (size_t i = 0; i + 1 < boards.size(); ++i) u.Feed(boards[i]);
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  EXPECT_EQ(u.Sent(), "");
  u.Feed(boards.back());
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{0x3}));
  ExpectOneFlush(u);

  // The reads of all values: those the model's rows call for.
  CUnitSim sim(*u.adapter);
  EXPECT_EQ(sim.Unreadable(), std::vector<std::string>{});
  EXPECT_GE(sim.Expected().size(), f.rows);
  const std::vector<std::string> reads = u.SentLines();

  // The unit answers each of them and refuses none, and they asked for every value the host
  // expects: the unit is ready, and every row the host expected holds the unit's value.
  u.ClearSent();
  u.Feed(sim.Answer(reads));
  EXPECT_EQ(sim.Unanswered(), std::vector<std::string>{});
  EXPECT_EQ(sim.Refused(), std::vector<std::string>{});
  EXPECT_EQ(sim.Volunteered(), std::vector<std::string>{});
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{0x3, 0x7}));
  EXPECT_EQ(u.Sent(), f.sendsAliveTime ? "&salivetime,20\r" : "");
  EXPECT_FALSE(u.engine->HasRowsPending());
  EXPECT_EQ(sim.Mismatches(), std::vector<std::string>{});

  // The handshake's own replies are in the rows, and the rows derived from them follow.
  EXPECT_EQ(u.Value(0x1000028), setup.unitId);
  EXPECT_EQ(u.Text(0x1000038), Wide(setup.unitName.c_str()));
  for (int key = 0; key < static_cast<int>(u.engine->SlotCount()); ++key) {
    const script::SBoard* b = setup.At(key);
    EXPECT_EQ(u.Value(0x1000048, key), b ? 1.0f : 0.0f) << key;
    EXPECT_EQ(u.Text(0x1000058, key), b ? Wide(b->type.c_str()) : L"") << key;
  }
  EXPECT_EQ(u.Text(0x1000060, 0), L"SN00100");
  EXPECT_EQ(u.Text(0x1000050, 0), L"Main Board");
  const std::wstring sw = u.Text(0x1000068, 0);
  EXPECT_EQ(sw.rfind(L"cpufw: ", 0), 0u) << sw;
  EXPECT_EQ(u.adapter->FirmwareVersion(), ParseInstalledVersion(&sw, L"cpufw"));
  EXPECT_GT(u.adapter->FirmwareVersion(), 0u);
  if (const script::SBoard* ad = setup.At(script::SlotKey(0)); ad && ad->type.rfind("900400A", 0) == 0) {
    // The description of an AD card follows the board type the unit reported.
    const bool line = sim.Value(u.Row(0x10070, 0)) == 0.0f;
    EXPECT_EQ(u.Text(0x1000050, script::SlotKey(0)), line ? L"AD Line Card" : L"AD Mic Card");
  }
}

// The board replies may come in any order; completion needs both halves of every slot.
TEST_P(Handshake, CompletesOnlyWhenEverySlotAnswered) {
  const SFamily& f = GetParam();
  TestUnit u(f.model);
  u.master->guiParams->Resync(true);
  std::vector<std::string> replies = script::BoardReplies(script::UnitSetup(f.model));
  std::reverse(replies.begin(), replies.end());
  const std::string withheld = replies[replies.size() / 2];
  ASSERT_NE(withheld.rfind(":gdevid", 0), 0u);
  for (const std::string& r : replies) {
    if (r != withheld) u.Feed(r);
  }
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  u.Feed(withheld);
  EXPECT_EQ(u.adapter->StatusFlags(), 0x3u);
}

TEST_P(Handshake, ShortResyncNeverConfigures) {
  const SFamily& f = GetParam();
  TestUnit u(f.model);
  EXPECT_EQ(u.master->guiParams->Resync(false), S_OK);
  EXPECT_EQ(u.Sent(), "?gip\r?ghwconf,2\r?gswver,2\r");
  EXPECT_FALSE(u.engine->FullHandshake());
  u.Feed(std::vector<std::string>{":gip,0,1,'10.0.0.9','255.0.0.0','10.0.0.1','001D2C3B4A59'\r",
                                  script::BoardReply(0, script::TypeText(tCardKind::MainBoard)),
                                  ":gswver,0,2,'recovery','1.1.0.1'\r"});
  // Every slot answers, and still nothing is configured.
  for (int n = 3; n <= static_cast<int>(u.engine->SlotCount()) + 1; ++n) {
    u.Feed(script::Line(":ghwconf,0,%d,0,'',''", n));
    u.Feed(script::Line(":gswver,0,%d", n));
  }
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  EXPECT_TRUE(u.host.statusWords.empty());
  EXPECT_EQ(u.Text(0x800b0), L"10.0.0.9");
  EXPECT_EQ(u.Text(0x1000068, 0), L"recovery: 1.1.0.1");
}

INSTANTIATE_TEST_SUITE_P(
    VarroHandshake, Handshake,
    ::testing::Values(SFamily{L"Ralda", 2, true, 80}, SFamily{L"Raldyn", 2, true, 80},
                      SFamily{L"Varro", 38, false, 10000}, SFamily{L"Brana", 38, false, 3000},
                      SFamily{L"Selva", 38, true, 4000}, SFamily{L"Vesko", 44, false, 50000},
                      SFamily{L"Lumet", 44, false, 40000}, SFamily{L"Nonesuch", 44, false, 3000}),
    [](const auto& info) { return script::Narrow(info.param.model); });

// A unit that was ready is set back to identity only by a resynchronisation; a short one keeps it
// there.
TEST(VarroHandshake, ResyncSetsTheFlagsBack) {
  TestUnit u(L"Ralda");
  const script::SUnitSetup setup = script::UnitSetup(L"Ralda");
  HandshakeToReady(u, setup);
  ASSERT_EQ(u.adapter->StatusFlags(), US_READY);
  u.master->guiParams->Resync(false);
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  u.Feed(script::BoardReplies(setup));
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  // A full one completes again.
  const auto sim = HandshakeToReady(u, setup);
  EXPECT_EQ(u.adapter->StatusFlags(), US_READY);
  EXPECT_EQ(sim->Mismatches(), std::vector<std::string>{});
}

// Values still expected when a new handshake starts do not make the unit ready early.
TEST(VarroHandshake, ResyncForgetsValuesStillExpected) {
  TestUnit u(L"Ralda");
  auto sim = Configure(u, script::UnitSetup(L"Ralda"));
  ASSERT_TRUE(u.engine->HasRowsPending());
  const std::vector<std::string> answers = sim->AnswerAll();
  u.master->guiParams->Resync(true);
  EXPECT_FALSE(u.engine->HasRowsPending());
  u.Feed(answers);
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
}

TEST(VarroHandshake, FailedFirstSendEndsTheResync) {
  TestUnit u(L"Varro");
  u.link->SetSendFunction(nullptr);
  EXPECT_EQ(u.master->guiParams->Resync(true), E_POINTER);
  EXPECT_EQ(u.link->PendingBytes(), 0u);
  EXPECT_EQ(u.master->guiParams->Resync(false), E_POINTER);
  EXPECT_EQ(u.link->PendingBytes(), 0u);
}

// Board replies for positions before the main board, or beyond the unit's slots.
TEST(VarroHandshake, BoardRepliesOutsideTheSlots) {
  TestUnit u(L"Ralda");
  u.master->guiParams->Resync(true);
  u.Feed(":ghwconf,0,1,1,'1234567 X','S'\r:ghwconf,0,0,1,'1234567 X','S'\r");
  EXPECT_FALSE(u.engine->PendingEntry(0));
  u.Feed(":ghwconf,0,3,1,'7654321 Y','S3'\r:gswver,0,3,'cpufw','1.0.0.0'\r");
  EXPECT_FALSE(u.engine->PendingEntry(0));
  EXPECT_FALSE(u.engine->PendingEntry(1));
  EXPECT_EQ(u.Text(0x1000058, 1), L"7654321 Y");  // stored all the same
  EXPECT_EQ(u.Text(0x1000068, 1), L"cpufw: 1.0.0.0");
  u.Feed(":ghwconf,0,2,1,'1234567 X','S'\r");
  EXPECT_TRUE(u.engine->PendingEntry(0));
  EXPECT_FALSE(u.engine->PendingEntry(1));
  u.Feed(":gswver,0,2,'cpufw','1.0.0.0'\r");
  EXPECT_EQ(u.adapter->StatusFlags(), 0x3u);
}

TEST(VarroHandshake, PendingEntriesOfBothHalves) {
  TestUnit u(L"Varro");
  u.master->guiParams->Resync(true);
  u.Feed(":gswver,0,2,'cpufw','1.0.0.0'\r:ghwconf,0,20,0,'',''\r");
  EXPECT_TRUE(u.engine->PendingEntry(19));  // the version half starts at 19
  EXPECT_TRUE(u.engine->PendingEntry(18));
  EXPECT_FALSE(u.engine->PendingEntry(0));
  u.engine->MarkConfigReply(0);
  u.engine->MarkVersionReply(18);
  u.engine->MarkVersionReply(19);  // beyond the slots: nothing
  EXPECT_TRUE(u.engine->PendingEntry(0));
  EXPECT_TRUE(u.engine->PendingEntry(37));
}

// A board that changes on a configured unit configures it again and reads every value again.
TEST(VarroHandshake, ChangedBoardReconfigures) {
  TestUnit u(L"Brana");
  const script::SUnitSetup setup = script::UnitSetup(L"Brana");
  HandshakeToReady(u, setup);
  ASSERT_EQ(u.host.statusWords, (std::vector<u32>{0x3, 0x7}));
  const u32 adMute = u.Row(0x10038, 8 * 3);  // first channel of the fourth card
  EXPECT_FALSE(u.adapter->IsActive(adMute));

  // The same board again changes nothing.
  u.ClearSent();
  u.Feed(script::BoardReply(script::SlotKey(0), setup.At(script::SlotKey(0))->type));
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(u.host.statusWords.size(), 2u);

  // An AD card fitted in the fourth slot (wire position 12).
  u.Feed(script::BoardReply(script::SlotKey(3), script::TypeText(tCardKind::AdMicCard)));
  EXPECT_TRUE(u.adapter->IsActive(adMute));
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{0x3, 0x7, 0x7}));
  EXPECT_TRUE(u.engine->HasRowsPending());
  CUnitSim sim(*u.adapter);
  EXPECT_TRUE(u.engine->IsRowPending(adMute));
  const std::vector<std::string> sent = u.SentLines();
  ASSERT_GT(sent.size(), 1u);
  EXPECT_EQ(sent[0], "?gswver,12\r");

  u.ClearSent();
  u.Feed(sim.Answer(std::vector<std::string>(sent.begin() + 1, sent.end())));
  EXPECT_EQ(sim.Unanswered(), std::vector<std::string>{});
  EXPECT_EQ(sim.Refused(), std::vector<std::string>{});
  EXPECT_EQ(sim.Volunteered(), std::vector<std::string>{});
  EXPECT_FALSE(u.engine->HasRowsPending());
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{0x3, 0x7, 0x7, 0x7}));
  // Every value was read again: all of them differ from the first reading.
  EXPECT_EQ(sim.Mismatches(), std::vector<std::string>{});
  EXPECT_EQ(u.Text(0x1000050, script::SlotKey(3)),
            sim.Value(u.Row(0x10070, 3)) == 0.0f ? L"AD Line Card" : L"AD Mic Card");
}

// What a copy of a unit's state covers, read through the rows (every fifth row and every row with
// a text or labels): value, active flag, text, the first list values, range and own labels, and
// whether its id is found; then the flags and the handshake state.
std::vector<std::wstring> Observed(TestUnit& u) {
  std::vector<std::wstring> out;
  CVarroAdapt& a = *u.adapter;
  for (u32 r = 0; r < a.RowCount(); ++r) {
    const std::wstring* text = a.StoredText(r);
    u32 count = 0;
    const std::wstring* labels = a.RowLabels(r, &count);
    if (r % 5 != 0 && !text && !labels) continue;
    const CIpUnitAdapt::SRowRange range = a.RowRange(r);
    u32 found = 0;
    std::wstring s(1, a.IsActive(r) ? L'+' : L'-');
    for (u32 v = 0; v < 4; ++v) s += a.IsAvailable(r, v) ? L'1' : L'0';
    s += a.FindParam(a.RowParamId(r), a.RowKey(r), &found) == KV_OK && found == r ? L'f' : L'h';
    for (float f : {a.StoredValue(r), range.min, range.max}) s += std::to_wstring(f) + L',';
    if (text) s += *text;
    for (u32 i = 0; i < count; ++i) s += L'|' + labels[i];
    out.push_back(std::move(s));
  }
  out.push_back(std::to_wstring(a.StatusFlags()) + L" " + std::to_wstring(a.FirmwareVersion()) + L" " +
                std::to_wstring(a.StreamCapacity()) + L" " + std::to_wstring(u.engine->RowsPendingCount()) +
                (u.engine->HasRowsPending() ? L" pending" : L" done"));
  for (u32 i = 0; i < u.engine->PendingLength(); ++i) out.back() += u.engine->PendingEntry(i) ? L"1" : L"0";
  return out;
}

// A copy of a ready unit brings it back after a changed board configured its model again and
// values were stored; the build count says that the model was built.
TEST(VarroHandshake, StateCopyUndoesAReconfiguration) {
  TestUnit u(L"Brana");
  const script::SUnitSetup setup = script::UnitSetup(L"Brana");
  HandshakeToReady(u, setup);
  CVarroAdapt::SStateCopy copy;
  u.adapter->CopyState(&copy);
  const std::vector<std::wstring> before = Observed(u);
  const u32 builds = u.adapter->ModelBuilds();

  u.Feed(script::BoardReply(script::SlotKey(0), setup.At(script::SlotKey(0))->type));
  EXPECT_EQ(u.adapter->ModelBuilds(), builds);  // the same board: no build
  u.Feed(script::BoardReply(script::SlotKey(3), script::TypeText(tCardKind::AdMicCard)));
  u.Feed(":gdevid,0,9,'Other'\r");
  EXPECT_EQ(u.adapter->ModelBuilds(), builds + 1);
  ASSERT_NE(Observed(u), before);
  EXPECT_TRUE(u.engine->HasRowsPending());

  ASSERT_TRUE(u.adapter->RestoreState(copy));
  EXPECT_EQ(Observed(u), before);
  // The restored unit takes the same change the same way.
  u.Feed(script::BoardReply(script::SlotKey(3), script::TypeText(tCardKind::AdMicCard)));
  EXPECT_TRUE(u.engine->HasRowsPending());
  EXPECT_TRUE(u.adapter->IsActive(u.Row(0x10038, 8 * 3)));
}

// Restoring only named texts leaves the others as they are; restoring all brings them back.
TEST(VarroHandshake, StateCopyTextsOfNamedRows) {
  TestUnit u(L"Varro");
  CVarroAdapt::SStateCopy copy;
  u.adapter->CopyState(&copy);
  const u32 name = u.Row(0x1000038);
  const u32 other = u.Row(0x1000020);
  const std::wstring nameBefore = u.Text(0x1000038);
  const std::wstring otherBefore = u.Text(0x1000020);
  *u.adapter->StoredText(name) = L"changed";
  *u.adapter->StoredText(other) = L"changed too";
  const std::vector<u32> rows{name};
  ASSERT_TRUE(u.adapter->RestoreState(copy, &rows));
  EXPECT_EQ(u.Text(0x1000038), nameBefore);
  EXPECT_EQ(u.Text(0x1000020), L"changed too");
  ASSERT_TRUE(u.adapter->RestoreState(copy));
  EXPECT_EQ(u.Text(0x1000020), otherBefore);
}

// With nothing expected, the first value stored afterwards makes the unit ready.
TEST(VarroHandshake, NothingExpectedReadyAtTheNextValue) {
  TestUnit u(L"Varro");
  u.adapter->SetStatusFlags(0x3);
  EXPECT_EQ(u.engine->RequestAllParams(), S_OK);
  EXPECT_EQ(u.Sent(), "");
  EXPECT_TRUE(u.engine->HasRowsPending());
  EXPECT_EQ(u.engine->RowsPendingCount(), 0u);
  EXPECT_EQ(u.adapter->StatusFlags(), 0x3u);
  u.Feed(":gdevid,0,1,'X'\r");
  EXPECT_EQ(u.adapter->StatusFlags(), US_READY);
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{0x7}));
}

// Runs of delays and filter sums stay within one block: a delay list carries at most 128 values
// (one card's delays, or those of the unit's own processing), a card has 256 filter sums.
TEST(VarroHandshake, DelayAndFilterSumRunsStayWithinOneBlock) {
  struct {
    const wchar_t* model;
    tCardKind main;
    tBoardFamily family;
    std::vector<int> zorpaSlots;
    std::vector<std::string> reads;
  } cases[] = {
      {L"Varro",
       tCardKind::MainBoard,
       tBoardFamily::FirstGen,
       {5, 6},
       {"?lcdelay,6,1,128\r", "?lcdelay,7,1,128\r", "?lcsumcross,6,1,256\r", "?lcsumcross,7,1,256\r"}},
      {L"Vesko",
       tCardKind::MainBoard,
       tBoardFamily::SecondGen,
       {7},
       {"?lcdelay,8,1,128\r", "?ldelay,1,128\r", "?lcsumcross,8,1,256\r"}},
  };
  for (const auto& c : cases) {
    TestUnit u(c.model);
    script::SUnitSetup setup;
    setup.model = c.model;
    setup.boards = {{script::kMainKey, script::TypeText(c.main, c.family), script::MainVersions("2.5.0.1")}};
    for (int s : c.zorpaSlots)
      setup.boards.push_back({script::SlotKey(s), script::TypeText(tCardKind::ZorpaCard), "'fw','1.0.0.0'"});
    std::vector<std::string> reads;
    const auto sim = HandshakeToReady(u, setup, &reads);
    std::vector<std::string> runs;
    for (const std::string& l : reads)
      if (l.rfind("?lcdelay", 0) == 0 || l.rfind("?ldelay", 0) == 0 || l.rfind("?lcsumcross", 0) == 0)
        runs.push_back(l);
    EXPECT_EQ(runs, c.reads) << script::Narrow(c.model);
    EXPECT_EQ(u.adapter->StatusFlags(), US_READY) << script::Narrow(c.model);
    EXPECT_EQ(sim->Mismatches(), std::vector<std::string>{}) << script::Narrow(c.model);
  }
}

// ---- The reads of all values, row by row ----

struct SReadCase {
  const char* name;
  const wchar_t* model;
  u32 id;
  u32 key;
  const char* sent;  // the request, or "" when none
  bool expected;     // the row is pending afterwards
  const wchar_t* swVersion = nullptr;
};

class ReadAll : public ::testing::TestWithParam<SReadCase> {};

TEST_P(ReadAll, RequestsAndExpectations) {
  const SReadCase& c = GetParam();
  TestUnit u(c.model);
  if (c.swVersion) *u.adapter->StoredText(u.Row(0x1000068, 0)) = c.swVersion;
  u.Activate(c.id, c.key);
  EXPECT_EQ(u.engine->RequestAllParams(), S_OK);
  EXPECT_EQ(u.Sent(), c.sent);
  EXPECT_EQ(u.engine->IsRowPending(u.Row(c.id, c.key)), c.expected);
  EXPECT_EQ(u.engine->RowsPendingCount(), c.expected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    VarroReadAll, ReadAll,
    ::testing::Values(
        SReadCase{"SampleRate", L"Varro", 0x80000, 0, "?ggenrate\r", true},
        SReadCase{"DhcpOfTheMainInterface", L"Varro", 0x800a8, 0, "?gip\r", true},
        SReadCase{"DhcpOfTheDantePrimary", L"Varro", 0x800a8, 1, "?gbkip\r", true},
        SReadCase{"DhcpOfTheDanteSecondary", L"Varro", 0x800a8, 2, "?gbksecip\r", true},
        SReadCase{"DhcpOfCard2Primary", L"Varro", 0x800a8, 5, "?gcdntip,2\r", true},
        SReadCase{"DhcpOfCard2Secondary", L"Varro", 0x800a8, 6, "?gcdntsecip,2\r", true},
        SReadCase{"IpAddressArrivesWithDhcp", L"Varro", 0x800b0, 0, "", true},
        SReadCase{"DnsArrivesWithDhcp", L"Varro", 0x800c8, 3, "", true},
        SReadCase{"ModelNumberArrivesWithDeviceType", L"Varro", 0x1000008, 0, "", true},
        SReadCase{"DeviceType", L"Varro", 0x1000000, 0, "?gdevinfo\r", true},
        SReadCase{"SystemDelay", L"Varro", 0x800d8, 0, "?gsystemdelay\r", true},
        SReadCase{"UnitNameFilledByTheHandshake", L"Varro", 0x1000038, 0, "", false},
        SReadCase{"BoardTypeFilledByTheHandshake", L"Varro", 0x1000058, 7, "", false},
        SReadCase{"FilterRowsReportedWithEqStat", L"Varro", 0x190060, 5, "", false},
        SReadCase{"SdiAudioStatusGroupStart", L"Varro", 0x30038, 4, "?gsdirxaudstat,1,1,2\r", true},
        SReadCase{"SdiAudioStatusWithinGroup", L"Varro", 0x30038, 5, "", true},
        SReadCase{"AdInputOnVarro", L"Varro", 0x10008, 2, "?gadinpmode,1,3\r", true},
        SReadCase{"AdInputOfTheFirstTwoOnSelva", L"Selva", 0x10008, 1, "?gltadinpmode,2\r", true},
        SReadCase{"AdInputBeyondTwoOnSelva", L"Selva", 0x10008, 2, "", false},
        SReadCase{"InstGainOnVarro", L"Varro", 0x10011, 0, "", false},
        SReadCase{"InstGainOnSecondGen", L"Vesko", 0x10011, 0, "?gadinstlevel,1,1\r", true},
        SReadCase{"InstGainOnSelvaFirmware110", L"Selva", 0x10011, 0, "", false, L"cpufw: 0.0.1.10"},
        SReadCase{"InstGainOnSelvaFirmware111", L"Selva", 0x10011, 0, "?gltadinstlevel,1\r", true,
                  L"cpufw: 0.0.1.11"},
        SReadCase{"EqCrossPointOnVarro", L"Varro", 0x190058, 2049, "?lccross,2,2,1\r", true},
        SReadCase{"EqCrossPointNotOnSelva", L"Selva", 0x190058, 0, "", false},
        SReadCase{"EqDelayOfACard", L"Varro", 0x19008a, 130, "?lcdelay,2,3,1\r", true},
        SReadCase{"EqDelayOfTheOwnDspOnSecondGen", L"Vesko", 0x19008a, 1025, "?ldelay,2,1\r", true},
        SReadCase{"EqDelayOnSelva", L"Selva", 0x19008a, 3, "?ldelay,4,1\r", true},
        SReadCase{"EqStatOnSelva", L"Selva", 0x190089, 3, "?lbiquad,6,4,1\r", true},
        SReadCase{"EqStatOfTheOwnDspOnSecondGen", L"Vesko", 0x190089, 8195, "?lbiquad,8,4,1\r", true},
        SReadCase{"EqStatOfACard", L"Vesko", 0x190089, 1027, "?lcbiquad,2,8,4,1\r", true},
        SReadCase{"CrossPoint", L"Varro", 0x180010, 9, "?lcross,10,1\r", true},
        SReadCase{"OutputGain", L"Varro", 0x190018, 4, "?lgain,1,5,1\r", true},
        SReadCase{"SumInput", L"Varro", 0x190030, 0, "?lsumcross,1,1\r", true},
        SReadCase{"EqSumInput", L"Varro", 0x190090, 257, "?lcsumcross,2,2,1\r", true},
        SReadCase{"PresetOutChan", L"Varro", 0x210010, 258, "?lrtpreoutch,2,3,1\r", true},
        SReadCase{"PresetInName", L"Varro", 0x210018, 6, "?lrtpreinname,2,3,1\r", true},
        SReadCase{"PresetInChan", L"Varro", 0x210020, 1282, "?lrtpreinch,2,2,3,1\r", true},
        SReadCase{"PresetInPriority", L"Varro", 0x210030, 6, "?lrtpretrgprio,2,3,1\r", true},
        SReadCase{"PresetTrgModeIn", L"Varro", 0x210038, 22, "?lrtprintrg,2,2,3,1\r", true},
        SReadCase{"PresetTrgInState", L"Varro", 0x210050, 22, "?lrtprintrgst,2,2,3,1\r", true},
        SReadCase{"PresetName", L"Varro", 0x210008, 1, "?lrtprename,2,1\r", true},
        SReadCase{"PresetSort", L"Varro", 0x210001, 1, "?lrtpresort,2,1\r", true},
        SReadCase{"PresetActInSt", L"Varro", 0x210058, 1, "?lrtpreactinst,2,1\r", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs of rows: at most the parameter's limit per command, and a gap in the keys ends a run.
TEST(VarroReadAll, RunsOfRows) {
  TestUnit u(L"Varro");
  for (u32 k = 0; k < 40; ++k) u.Activate(0x180028, k);  // Input Label, at most 32 per command
  for (u32 k : {0u, 1u, 2u, 3u, 4u, 6u, 7u}) u.Activate(0x180030, k);
  EXPECT_EQ(u.engine->RequestAllParams(), S_OK);
  EXPECT_EQ(u.SentLines(), (std::vector<std::string>{"?llabel,0,1,32\r", "?llabel,0,33,8\r",
                                                     "?llabel,1,1,5\r", "?llabel,1,7,2\r"}));
  EXPECT_EQ(u.engine->RowsPendingCount(), 47u);

  // The list replies fill them.
  std::string labels = ":llabel,0,0,1,32";
  for (int i = 1; i <= 32; ++i) labels += ",'In " + std::to_string(i) + "'";
  u.Feed(labels + "\r:llabel,0,0,33,8,'a','b','c','d','e','f','g','h'\r");
  EXPECT_EQ(u.Text(0x180028, 31), L"In 32");
  EXPECT_EQ(u.Text(0x180028, 39), L"h");
  EXPECT_EQ(u.engine->RowsPendingCount(), 7u);
  u.Feed(":llabel,0,1,1,5,'1','2','3','4','5'\r:llabel,0,1,7,2,'7','8'\r");
  EXPECT_FALSE(u.engine->HasRowsPending());
  EXPECT_EQ(u.adapter->StatusFlags() & US_DATA, US_DATA);
}

TEST(VarroReadAll, RangeLimitsPerParameter) {
  struct {
    u32 id;
    u32 limit;
  } cases[] = {{0x180010, 128}, {0x190000, 1024}, {0x180030, 32},
               {0x210010, 128}, {0x19008a, 128},  {0x190090, 256}};
  for (const auto& c : cases) {
    TestUnit u(L"Varro");
    for (u32 k = 0; k < c.limit + 1; ++k) u.Activate(c.id, k);
    u.engine->RequestAllParams();
    EXPECT_EQ(u.SentLines().size(), 2u) << std::hex << c.id;
    EXPECT_EQ(u.engine->RowsPendingCount(), c.limit + 1) << std::hex << c.id;
    EXPECT_EQ(u.engine->SendParamRange(false, u.Row(c.id, 0), c.limit + 5), c.limit + 1) << std::hex << c.id;
  }
}

TEST(VarroReadAll, SingleAndRangeReadsOfOneRow) {
  TestUnit u(L"Varro");
  u.Activate(0x210038, 0);
  u.Activate(0x210038, 1);
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x210038, 0), 1), 1u);  // a single read: no rule
  EXPECT_FALSE(u.engine->SendParam(false, u.Row(0x210038, 0)));
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x210038, 1), 5), 1u);
  EXPECT_EQ(u.Sent(), "?lrtprintrg,1,1,2,1\r");
  EXPECT_EQ(u.engine->SendParamRange(false, u.adapter->RowCount(), 5), 0u);
  EXPECT_EQ(u.engine->SendParamRange(false, u.Row(0x210038, 1), 0), 0u);
  EXPECT_FALSE(u.engine->SendParam(false, u.adapter->RowCount()));
}

}  // namespace

// The simulated unit answers whatever runs the host chooses, as long as one reply carries them,
// they stay within the block their address names, and it holds their rows.
TEST(VarroUnitSim, AnswersAnyRunOfRowsItHolds) {
  TestUnit u(L"Varro");
  for (u32 k = 0; k < 40; ++k) u.Activate(0x180028, k);       // Input Label
  for (u32 k = 2040; k < 2056; ++k) u.Activate(0x190058, k);  // Eq cross point, across cards 1 and 2
  EXPECT_EQ(u.engine->RequestAllParams(), S_OK);
  CUnitSim sim(*u.adapter);
  ASSERT_EQ(sim.Expected().size(), 56u);

  const std::vector<std::string> refused{"?llabel,0,1,33\r", "?llabel,0,30,20\r", "?lccross,1,2041,16\r"};
  std::vector<std::string> asked = refused;
  asked.push_back("?llabel,0,0,1\r");  // channels count from 1: no read the unit knows
  const std::vector<std::string> answers = sim.Answer(asked);
  EXPECT_EQ(sim.Refused(), refused);
  EXPECT_EQ(sim.Unanswered(), std::vector<std::string>{"?llabel,0,0,1\r"});
  ASSERT_GE(answers.size(), 1u);
  EXPECT_EQ(answers[0], ":llabel,1,0,1,33\r");
  // Nothing was answered: the unit told every value on its own.
  EXPECT_EQ(sim.Volunteered().size(), 56u);

  CUnitSim other(*u.adapter);
  u.Feed(other.Answer({"?llabel,0,1,20\r", "?llabel,0,21,20\r", "?lccross,1,2041,8\r", "?lccross,2,1,8\r"}));
  EXPECT_EQ(other.Refused(), std::vector<std::string>{});
  EXPECT_EQ(other.Unanswered(), std::vector<std::string>{});
  EXPECT_EQ(other.Volunteered(), std::vector<std::string>{});
  EXPECT_FALSE(u.engine->HasRowsPending());
  EXPECT_EQ(other.Mismatches(), std::vector<std::string>{});
}
