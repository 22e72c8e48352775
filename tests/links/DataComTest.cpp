// The serial unit's link on the manual loop: opening and closing the transport, the data window's
// messages and its one-second tick, status and parameter reports.
#include "app/inventory/DataCom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialInfo.h"
#include "UnitMaster.h"
#include "UnitRecord.h"
#include "links/LinkTestSupport.h"
#include "platform/loop/ManualLoop.h"

namespace {

using links_test::FakeComControl;
using links_test::SerialStandIn;

class DataComTest : public ::testing::Test {
 protected:
  DataComTest() {
    port.devicePath = L"/dev/pts/7";
    port.portName = L"pts/7";
    port.available = true;
    record.master = &unit;
    record.dataComIf = unit.dataCom;
    record.params = unit.params;
    record.guiParams = unit.guiParams;
    // Not zero, so that the connect test can tell that Connect clears the flags.
    record.statusFlags = 0x55;
  }

  // The loop comes first and the link last: members are destroyed in reverse order, so the link
  // goes while the loop, unit, port and record it uses still exist.
  CManualLoop loop;
  SerialStandIn unit;
  SSerialInfo port;
  SUnitRecord record;
  int modified = 0;
  CDataCom link{nullptr, [this](bool m) { modified += m ? 1 : 0; }};
};

TEST_F(DataComTest, ConnectOpensTheTransportOnThePortsPathWithItsWindow) {
  ASSERT_EQ(link.Connect(&port, &record), 0);
  ASSERT_TRUE(link.IsOpen());
  EXPECT_EQ(unit.transport.opens, (std::vector<std::wstring>{L"/dev/pts/7"}));
  EXPECT_EQ(unit.transport.availableAtOpen, (std::vector<bool>{true}));
  EXPECT_EQ(unit.transport.window, link.window->GetHandle());
  EXPECT_TRUE(IsWindow(unit.transport.window));
  EXPECT_EQ(unit.transport.record, link.openRequest.get());
  EXPECT_EQ(unit.statusSink, &link);
  EXPECT_EQ(record.statusFlags, 0u);
  EXPECT_EQ(link.window->portName, L"pts/7");
}

TEST_F(DataComTest, APortThatCannotBeOpenedLeavesNoWindowAndGivesTheTransportsCode) {
  const HRESULT sharing = HRESULT_FROM_WIN32(32);
  unit.transport.openResult = sharing;
  EXPECT_EQ(link.Connect(&port, &record), sharing);
  EXPECT_FALSE(link.IsOpen());
  // Asked of the handle the transport holds, as the link has no open window left to ask.
  EXPECT_FALSE(IsWindow(unit.transport.window));
  EXPECT_EQ(link.openRequest, nullptr);
  // The transport is closed once even though its open failed.
  EXPECT_EQ(unit.transport.closes, 1);
}

TEST_F(DataComTest, MissingPiecesAreRefused) {
  EXPECT_EQ(link.Connect(nullptr, &record), E_POINTER);
  EXPECT_EQ(link.Connect(&port, nullptr), E_POINTER);
  // Each copy lacks one pointer, so a refusal can only come from that one, and the fixture's
  // record stays whole.
  SUnitRecord noTransport = record;
  noTransport.dataComIf = nullptr;
  EXPECT_EQ(link.Connect(&port, &noTransport), E_POINTER);
  SUnitRecord noModel = record;
  noModel.master = nullptr;
  EXPECT_EQ(link.Connect(&port, &noModel), E_POINTER);
  EXPECT_TRUE(unit.transport.opens.empty());
}

TEST_F(DataComTest, ThePortTicksEverySecondFromOpeningUntilClosing) {
  ASSERT_EQ(link.Connect(&port, &record), 0);
  loop.Advance(999);
  EXPECT_EQ(unit.transport.ticks, 0);
  loop.Advance(1);
  EXPECT_EQ(unit.transport.ticks, 1);
  // Three more seconds on top of the first tick make 4.
  loop.Advance(3000);
  EXPECT_EQ(unit.transport.ticks, 4);
  // Read before Close, to check afterwards that this very window is gone.
  const HWND window = link.window->GetHandle();
  EXPECT_EQ(link.Close(), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(unit.transport.closes, 1);
  loop.Advance(5000);
  EXPECT_EQ(unit.transport.ticks, 4);
}

// A handshake whose flags stay put for 30 ticks while the unit answers (a reply lost on the line,
// no overflow) is started over, as the network link does; one that moves on, one not yet begun,
// a silent unit and a port that went away are left alone.
TEST_F(DataComTest, AStalledHandshakeIsStartedOver) {
  struct SCase {
    const char* name;
    std::vector<u32> flags;  // reported one after the other, 20 s apart
    bool available;
    std::size_t resyncs;  // after the last report and 31 s more
  };
  // "Moving on" spends 20 s at 0x1 and 20 s at 0x3, too short for a stall each time, and then
  // stays at 0x7 for 31 s, which does not count as one. The silent and busy cases hold 0x1 as
  // well, but the further bit keeps them from being started over.
  const SCase cases[] = {
      {"stalled at the identity", {0x1}, true, 1},
      {"stalled at the configuration", {0x3}, true, 1},
      {"moving on", {0x1, 0x3, 0x7}, true, 0},
      {"no identity yet", {0x0}, true, 0},
      {"silent", {0x10001}, true, 0},
      {"busy", {0x1001}, true, 0},
      {"port gone", {0x1}, false, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDataCom serial{nullptr, nullptr};
    port.available = c.available;
    ASSERT_EQ(serial.Connect(&port, &record), 0);
    unit.resyncs.clear();
    for (std::size_t i = 0; i + 1 < c.flags.size(); ++i) {
      unit.ReportStatus(c.flags[i]);
      loop.Advance(20000);
    }
    unit.ReportStatus(c.flags.back());
    // Reported right after opening, 0x1 is still left alone at the 30th tick; the 31st starts the
    // handshake over.
    loop.Advance(30000);
    EXPECT_TRUE(unit.resyncs.empty()) << "not within 30 s";
    loop.Advance(1000);
    EXPECT_EQ(unit.resyncs.size(), c.resyncs);
    // Ends this link's tick, so that the next case's time drives only its own link.
    serial.Close();
  }
}

TEST_F(DataComTest, DataMessagesAreParsedOnTheLoopAndTheOthersSwallowed) {
  ASSERT_EQ(link.Connect(&port, &record), 0);
  const HWND window = link.window->GetHandle();
  struct {
    UINT msg;
    int processed;
    const char* logged;
  } cases[] = {
      {WM_SERIAL_DATA, 1, ""},
      {WM_APP + 2, 0, ""},
      {WM_SERIAL_RX_ERROR, 0, "Input data buffer error on port: pts/7\n"},
      {WM_SERIAL_TX_ERROR, 0, "Output data buffer error on port: pts/7\n"},
  };
  for (const auto& c : cases) {
    const int before = unit.transport.processed;
    // A posted message waits for RunPending, so the capture holds just what its handling logs.
    ASSERT_TRUE(PostMessage(window, c.msg, 0, reinterpret_cast<LPARAM>(&unit.transport)));
    testing::internal::CaptureStderr();
    loop.RunPending();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged) << c.msg;
    EXPECT_EQ(unit.transport.processed - before, c.processed) << c.msg;
    // Sent rather than posted, the message is handled at once, outside the capture. It can raise
    // the transport's count again, which is why each case reads the count anew.
    EXPECT_EQ(SendMessage(window, c.msg, 0, 0), 0) << c.msg;
  }
}

TEST_F(DataComTest, AFailedParseIsLoggedOnce) {
  ASSERT_EQ(link.Connect(&port, &record), 0);
  unit.transport.processResult = E_FAIL;
  ASSERT_TRUE(PostMessage(link.window->GetHandle(), WM_SERIAL_DATA, 0, 0));
  testing::internal::CaptureStderr();
  loop.RunPending();
  // The comparison is exact, so a second line for the same message would fail it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input data processing error on port: pts/7\n");
}

TEST_F(DataComTest, StatusFlagsAreStoredAndEveryReportMarksTheSetup) {
  EXPECT_EQ(link.OnStatus(7), E_FAIL);  // no record yet
  ASSERT_EQ(link.Connect(&port, &record), 0);
  EXPECT_EQ(unit.ReportStatus(0x7), 0);
  EXPECT_EQ(record.statusFlags, 0x7u);
  // Without an inventory a report goes nowhere and marks nothing.
  EXPECT_EQ(link.OnParChanged(0, 3, 1.0f, nullptr), KV_BAD_ARG);
  // Counted from the start of the test: neither Connect nor the status report called the callback
  // with true either.
  EXPECT_EQ(modified, 0);
}

TEST_F(DataComTest, ReopenUsesThePortsCurrentPathAndClosePortItsAvailability) {
  EXPECT_EQ(link.Reopen(), E_ACCESSDENIED);
  EXPECT_EQ(link.ClosePort(), E_ACCESSDENIED);
  ASSERT_EQ(link.Connect(&port, &record), 0);
  // Changed after Connect: the link has to read the port again at Reopen, not keep the path it
  // first opened. An unavailable port does not stop Reopen; the flag is just handed on.
  port.devicePath = L"/dev/pts/9";
  port.available = false;
  EXPECT_EQ(link.Reopen(), 0);
  EXPECT_EQ(unit.transport.opens, (std::vector<std::wstring>{L"/dev/pts/7", L"/dev/pts/9"}));
  EXPECT_EQ(unit.transport.availableAtOpen, (std::vector<bool>{true, false}));
  port.available = true;
  EXPECT_EQ(link.ClosePort(), 0);
  // The reopening handed on false, so true can only have come from ClosePort reading the port
  // again.
  EXPECT_TRUE(link.openRequest->available);
  unit.transport.openResult = HRESULT_FROM_WIN32(2);
  // Reopen turns the transport's error into E_FAIL, where Connect returns the transport's own
  // code.
  EXPECT_EQ(link.Reopen(), E_FAIL);
}

}  // namespace
