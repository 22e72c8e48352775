// The receive path of a network unit's adapter: how it takes bytes from the host's buffer, answers
// the unit's alive requests, drops error lines, supervises the unit with the host's ticks, sends
// records, and stores reported values into rows.
#include "IFlProgCallback.h"
#include "IGuiParams.h"
#include "VarroTestUnit.h"

#include <gtest/gtest.h>

#include <cmath>

using varro_test::TestUnit;

namespace {

constexpr u32 kSystemDelay = 0x800d8;
constexpr u32 kAdMute = 0x10038;
constexpr u32 kUnitName = 0x1000038;

// ---- Taking bytes from the host's buffer ----

struct SReceiveCase {
  const char* name;
  std::string bytes;
  int consumed;
  bool stored;  // System Delay took the value 5
};

class ReceiveBuffer : public ::testing::TestWithParam<SReceiveCase> {};

TEST_P(ReceiveBuffer, ConsumesWhatOneCallMay) {
  const SReceiveCase& c = GetParam();
  TestUnit u(L"Varro");
  u.Activate(kSystemDelay);
  EXPECT_EQ(u.adapter->OnReceive(c.bytes.data(), static_cast<int>(c.bytes.size()), false), c.consumed);
  EXPECT_EQ(u.Value(kSystemDelay) == 5.0f, c.stored);
}

const std::string kLongPartial = ":gsystemdelay,0," + std::string(5000, '1');

INSTANTIATE_TEST_SUITE_P(
    VarroReceive, ReceiveBuffer,
    ::testing::Values(SReceiveCase{"GarbageThenLine", "xx:gsystemdelay,0,5\r", 20, true},
                      SReceiveCase{"OneLinePerCall", ":gsystemdelay,0,5\r:gsystemdelay,0,6\r", 18, true},
                      SReceiveCase{"NoPrefixIsDropped", "no line start here\r\n", 20, false},
                      SReceiveCase{"GarbageBeforePartialLine", "ab:gsystemdelay,0,5", 2, false},
                      SReceiveCase{"PartialLineWaits", ":gsystemdelay,0,5", 0, false},
                      SReceiveCase{"PartialLineAtTheLimitWaits", ":" + std::string(4095, 'x'), 0, false},
                      SReceiveCase{"OverlongPartialLineDroppedAltogether", ":" + std::string(4096, 'x'), 4097,
                                   false},
                      SReceiveCase{"OverlongPartialLineDroppedToNextPrefix",
                                   std::string(":") + std::string(4100, 'x') + "?ab", 4101, false},
                      SReceiveCase{"CarriageReturnBeforePrefixSkipped", "\r\r:gsystemdelay,0,5\r", 20, true},
                      SReceiveCase{"ErrorStatusDropped", ":gsystemdelay,3,5\r", 18, false},
                      SReceiveCase{"NotificationWithoutStatus", "%gsystemdelay,5\r", 16, true},
                      SReceiveCase{"LineWithoutName", ":,,,\r", 5, false},
                      SReceiveCase{"MeterDatagramIgnored", "", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VarroReceive, MeterDatagramConsumesNothing) {
  TestUnit u(L"Varro");
  const char datagram[] = ":gsystemdelay,0,5\r";
  EXPECT_EQ(u.adapter->OnReceive(datagram, sizeof datagram - 1, true), 0);
  EXPECT_EQ(u.SentLines().size(), 0u);
}

TEST(VarroReceive, HostBufferStaysBoundedWithoutLineEnds) {
  TestUnit u(L"Varro");
  u.Activate(kSystemDelay);
  // Bytes without any line start, then a line start that never ends, arriving in small pieces.
  for (int i = 0; i < 100; ++i) {
    u.Feed(std::string(100, 'z'));
    EXPECT_EQ(u.host.buffer.size(), 0u);
  }
  u.Feed(":");
  size_t largest = 0;
  for (int i = 0; i < 200; ++i) {
    u.Feed(std::string(100, 'y'));
    largest = std::max(largest, u.host.buffer.size());
  }
  EXPECT_LE(largest, static_cast<size_t>(CVarroAdapt::kMaxPartialLine));
  // The stream recovers at the next line.
  u.Feed("\r:gsystemdelay,0,5\r");
  EXPECT_EQ(u.Value(kSystemDelay), 5.0f);
  EXPECT_EQ(u.host.buffer.size(), 0u);
}

TEST(VarroReceive, LinesSplitAcrossArrivals) {
  TestUnit u(L"Varro");
  u.Activate(kSystemDelay);
  u.Feed(":gsystem");
  u.Feed("delay,0,");
  EXPECT_EQ(u.Value(kSystemDelay), 0.0f);
  u.Feed("5\r:gsystemdelay,0,");
  EXPECT_EQ(u.Value(kSystemDelay), 5.0f);
  u.Feed("6\r");
  EXPECT_EQ(u.Value(kSystemDelay), 6.0f);
}

// The host's bytes are not written to: the parser works on a copy.
TEST(VarroReceive, LeavesTheHostBytesAlone) {
  TestUnit u(L"Varro");
  const std::string line = ":gadmute,0,1,2,1\r";
  std::string bytes = line;
  u.adapter->OnReceive(bytes.data(), static_cast<int>(bytes.size()), false);
  EXPECT_EQ(bytes, line);
}

// ---- Alive exchange and supervision ----

TEST(VarroAlive, AnswersTheUnitsAliveRequest) {
  TestUnit u(L"Varro");
  u.Feed("?aliverequest\r&aliverequest,*7\r");
  EXPECT_EQ(u.SentLines(), (std::vector<std::string>{":aliverequest,0\r", ":aliverequest,0,*7\r"}));
}

// Tick by tick after an accepted line: what is sent and which flags the host is told.
TEST(VarroAlive, SupervisionAfterAnAcceptedLine) {
  TestUnit u(L"Varro");
  u.Feed(":gsystemdelay,0,5\r");
  const char* expectSent[] = {"", "?aliverequest\r", "?aliverequest\r", "?aliverequest\r", ""};
  for (int tick = 1; tick <= 5; ++tick) {
    u.ClearSent();
    u.host.Tick();
    EXPECT_EQ(u.Sent(), expectSent[tick - 1]) << "tick " << tick;
    EXPECT_EQ(u.host.statusWords.size(), tick < 5 ? 0u : 1u) << "tick " << tick;
  }
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{US_IDENTITY | US_NOT_RESPONDING}));
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY | US_NOT_RESPONDING);
  // Ticks beyond keep the flag and stay quiet.
  u.ClearSent();
  u.adapter->Tick();
  u.adapter->Tick();
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(u.host.statusWords.size(), 1u);
}

TEST(VarroAlive, LineAfterTheFlagClearsItAtTheNextTick) {
  TestUnit u(L"Varro");
  for (int i = 0; i < 5; ++i) u.adapter->Tick();
  ASSERT_EQ(u.adapter->StatusFlags() & US_NOT_RESPONDING, US_NOT_RESPONDING);
  u.Feed(":galivetime,0,20\r");
  EXPECT_EQ(u.adapter->SilentTicks(), 0u);
  u.ClearSent();
  u.adapter->Tick();
  EXPECT_EQ(u.adapter->StatusFlags(), US_IDENTITY);
  EXPECT_EQ(u.host.statusWords, (std::vector<u32>{US_IDENTITY | US_NOT_RESPONDING, US_IDENTITY}));
  EXPECT_EQ(u.Sent(), "");  // the line was seen
}

// Lines that are no sign of life: an error status, and the unit's own alive request.
TEST(VarroAlive, ErrorLinesAndAliveRequestsDoNotCount) {
  for (const char* line : {":gsystemdelay,3,5\r", "?aliverequest\r"}) {
    TestUnit u(L"Varro");
    u.Feed(":gsystemdelay,0,5\r");
    for (int tick = 1; tick <= 5; ++tick) {
      u.Feed(line);
      u.host.Tick();
    }
    EXPECT_EQ(u.adapter->StatusFlags() & US_NOT_RESPONDING, US_NOT_RESPONDING) << line;
  }
}

// The unit's answer to the host's alive request resets the count.
TEST(VarroAlive, AliveAnswerKeepsTheUnitResponding) {
  TestUnit u(L"Varro");
  for (int tick = 1; tick <= 20; ++tick) {
    u.host.Tick();
    u.Feed(":aliverequest,0\r");
  }
  EXPECT_EQ(u.adapter->StatusFlags() & US_NOT_RESPONDING, 0u);
  EXPECT_TRUE(u.host.statusWords.empty());
}

TEST(VarroAlive, ResyncResetsTheCount) {
  TestUnit u(L"Varro");
  for (int i = 0; i < 4; ++i) u.adapter->Tick();
  EXPECT_EQ(u.adapter->SilentTicks(), 4u);
  u.master->guiParams->Resync(true);
  EXPECT_EQ(u.adapter->SilentTicks(), 0u);
}

// ---- Sending records ----

TEST(VarroSend, SendInstructionCompletesTheRecord) {
  TestUnit u(L"Varro");
  SInstruction r;
  r.Reset(CommandCode("sadmute"), KIND_REPLY);
  r.tag = 12;
  r.payloadSize = 12;
  r.SetInt(1, 2);
  r.SetInt(2, 3);
  r.SetInt(3, 1);
  EXPECT_EQ(u.adapter->SendInstruction(&r, true), S_OK);
  EXPECT_EQ(r.kind, KIND_NOTIFY);
  EXPECT_EQ(r.tag, 0);
  EXPECT_EQ(r.totalLength, 18);
  EXPECT_EQ(u.adapter->SendInstruction(&r, false), S_OK);
  EXPECT_EQ(r.kind, KIND_REQUEST);
  EXPECT_EQ(u.SentLines(), (std::vector<std::string>{"%sadmute,2,3,1\r", "&sadmute,2,3,1\r"}));
}

TEST(VarroSend, SendResultsAreReturned) {
  TestUnit u(L"Varro");
  SInstruction r;
  r.Reset(CommandCode("gdevid"), KIND_REQUEST);
  u.host.failSends = true;
  EXPECT_EQ(u.adapter->EncodeAndSend(&r), E_FAIL);
  r.Reset(kNoCommand, KIND_REQUEST);  // encodes to nothing: nothing to send
  EXPECT_EQ(u.adapter->EncodeAndSend(&r), S_OK);
  EXPECT_EQ(u.host.writes.size(), 1u);
}

// ---- Rows by name code and the reply store ----

TEST(VarroStore, FindRowByNameCode) {
  TestUnit u(L"Varro");
  u32 row = 0;
  EXPECT_TRUE(u.adapter->FindRowByNameCode(107, 10, &row));  // AD Mute
  EXPECT_EQ(row, u.Row(kAdMute, 10));
  EXPECT_FALSE(u.adapter->FindRowByNameCode(107, 64, &row));  // no such key
  EXPECT_FALSE(u.adapter->FindRowByNameCode(1, 0, &row));     // a code no parameter carries
  EXPECT_FALSE(u.adapter->FindRowByNameCode(999, 0, &row));
}

TEST(VarroStore, InactiveRowsTakeOnlyForcedValues) {
  TestUnit u(L"Varro");
  EXPECT_FALSE(u.adapter->StoreValueByNameCode(107, 10, 1.0f, nullptr, false, false));
  EXPECT_EQ(u.Value(kAdMute, 10), 0.0f);
  EXPECT_TRUE(u.adapter->StoreValueByNameCode(107, 10, 1.0f, nullptr, true, false));
  EXPECT_EQ(u.Value(kAdMute, 10), 1.0f);
}

TEST(VarroStore, AnnouncesChangesOnly) {
  TestUnit u(L"Varro");
  u.Activate(kAdMute, 10);
  const u32 row = u.Row(kAdMute, 10);
  EXPECT_TRUE(u.adapter->StoreValueByNameCode(107, 10, 1.0f, nullptr, false, false));
  EXPECT_FALSE(u.adapter->StoreValueByNameCode(107, 10, 1.0f, nullptr, false, false));
  EXPECT_EQ(u.Announced(row), 1);
  EXPECT_TRUE(u.adapter->StoreValueByNameCode(107, 10, 1.0f, nullptr, false, true));  // always
  EXPECT_EQ(u.Announced(row), 2);
  // NaN never equals what is stored.
  EXPECT_TRUE(u.adapter->StoreValueByNameCode(107, 10, NAN, nullptr, false, false));
  EXPECT_TRUE(u.adapter->StoreValueByNameCode(107, 10, NAN, nullptr, false, false));
}

TEST(VarroStore, TextRowsCompareTheWholeText) {
  TestUnit u(L"Varro");
  const u32 row = u.Row(kUnitName);
  EXPECT_TRUE(u.adapter->StoreValueById(kUnitName, 0, 0.0f, nullptr, true, false) ==
              false);  // no text, value 0
  const std::string_view name = "Desk";
  EXPECT_TRUE(u.adapter->StoreValueById(kUnitName, 0, 0.0f, &name, true, false));
  EXPECT_FALSE(u.adapter->StoreValueById(kUnitName, 0, 0.0f, &name, true, false));
  const std::string_view longer = "Desk 2";
  EXPECT_TRUE(u.adapter->StoreValueById(kUnitName, 0, 0.0f, &longer, true, false));
  EXPECT_EQ(u.Text(kUnitName), L"Desk 2");
  ASSERT_EQ(u.Announced(row), 2);
  EXPECT_TRUE(u.observer.events.back().hasText);
  EXPECT_EQ(u.observer.events.back().text, L"Desk 2");
  // Bytes above 127 become the characters of the same number.
  const std::string_view high = "\xe9t\xe9";
  u.adapter->StoreValueById(kUnitName, 0, 0.0f, &high, true, false);
  EXPECT_EQ(u.Text(kUnitName), L"\u00e9t\u00e9");
}

// Parameters without a name code take nothing from the unit.
TEST(VarroStore, OnlyParametersWithANameCode) {
  TestUnit u(L"Varro");
  u.ActivateAll();
  EXPECT_FALSE(u.adapter->StoreValueById(0x10000, 0, 1.0f, nullptr, true, false));  // the first AD Input
  EXPECT_FALSE(u.adapter->StoreValueById(0x12345, 0, 1.0f, nullptr, true, false));
}

// ---- Unit commands ----

TEST(VarroCommands, RestartRefusedOnlyForAnOldRecoveryWithoutCpuFirmware) {
  struct {
    const wchar_t* text;
    bool refused;
  } cases[] = {
      {L"recovery: 1.1.0.0", true},
      {L"recovery: 1.1.0.1", false},
      {L"cpufw: 2.0.0.0, recovery: 1.0.0.0", false},
      {L"fpga: 1.0.0.0", true},
      {L"", true},
  };
  for (const auto& c : cases) {
    const std::wstring text = c.text;
    EXPECT_EQ(CVarroAdapt::RecoveryTooOldForRestart(&text), c.refused)
        << std::string(text.begin(), text.end());
  }
}

TEST(VarroCommands, EngineWithoutAdapterRefusesEverything) {
  CVarroReq engine(nullptr);
  EXPECT_EQ(engine.Resync(true), E_ACCESSDENIED);
  EXPECT_EQ(engine.RequestDeviceId(), E_ACCESSDENIED);
  EXPECT_EQ(engine.RequestIp(), E_ACCESSDENIED);
  EXPECT_EQ(engine.RequestHardwareConfig(-1), E_ACCESSDENIED);
  EXPECT_EQ(engine.RequestVersions(2), E_ACCESSDENIED);
  EXPECT_EQ(engine.RequestAllParams(), E_ACCESSDENIED);
  EXPECT_EQ(engine.Restart(false), E_ACCESSDENIED);
  EXPECT_EQ(engine.RestoreDefaults(), E_ACCESSDENIED);
  EXPECT_FALSE(engine.SendParam(false, 0));
  EXPECT_EQ(engine.SendParamRange(false, 0, 10), 0u);
  engine.CheckPending();
  engine.OnResponse(nullptr);
}

// A write through the store passes the send hook without an error, whatever the engine sends.
TEST(VarroCommands, WritesThroughTheStoreSucceed) {
  TestUnit u(L"Varro");
  u.Activate(kAdMute, 3);
  EXPECT_EQ(u.master->params->SetValue(u.Row(kAdMute, 3), 1.0f, nullptr, 0, false, 0, 0, false, false),
            KV_OK);
  EXPECT_EQ(u.Value(kAdMute, 3), 1.0f);
}

}  // namespace
