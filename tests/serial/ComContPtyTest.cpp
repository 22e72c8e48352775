#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "PtyPair.h"
#include "SerialTestDoubles.h"
#include "platform/loop/ManualLoop.h"
#include "platform/serial/Win32Error.h"
#include "unit/model/ComCont.h"

using namespace serial_test;

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

class ComContPty : public ::testing::Test {
 protected:
  void SetUp() override {
    record.portName = Wide(pty.SlavePath());
    window.link = &link;
  }
  // Runs the loop until the owner has n bytes (the reader thread posts from its own thread).
  ::testing::AssertionResult PumpUntilReceived(std::size_t n) {
    if (PollUntil([&] { return owner.received.size() >= n; }, [&] { loop.RunPending(); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited for the owner to receive " << n << " bytes; it has " << owner.received.size()
           << " after the hang guard, receive errors " << window.Count(WM_SERIAL_RX_ERROR);
  }

  PtyPair pty;
  CManualLoop loop;
  HostWindow window;
  FakeOwner owner;
  CComCont link{&owner};
  SComPortRecord record;
};

}  // namespace

TEST_F(ComContPty, BytesFromTheUnitReachTheOwnerThroughTheWindow) {
  ASSERT_EQ(link.Open(&record, window.GetHandle()), S_OK);
  EXPECT_EQ(link.Open(&record, window.GetHandle()), HRESULT_FROM_WIN32(win32::ERROR_ALREADY_INITIALIZED));
  const std::vector<u8> identity = {0xF0, 0x7D, 0x01, 1, 2, 3, 4, 5, 0xF7};
  pty.Send(identity);
  ASSERT_TRUE(PumpUntilReceived(identity.size()));
  EXPECT_EQ(owner.received, identity);
  EXPECT_GE(window.Count(WM_SERIAL_DATA), 1u);
  EXPECT_EQ(window.Count(WM_SERIAL_RX_ERROR), 0u);
  EXPECT_EQ(link.Close(), S_OK);
  EXPECT_EQ(link.Close(), S_OK);
}

// A unit may answer with more than the receive queue holds before the host's UI thread comes to
// take it: the answers to two handshakes under way at once (the one asked for when the unit is
// added and the one its first identity starts) come to 654 bytes in one burst. The reader takes
// from the port only what the queue has room for and leaves the rest in the terminal's buffer
// until the host has taken what is queued, so every byte reaches the owner, in order, without a
// gap and without a receive error.
TEST_F(ComContPty, ABurstLargerThanTheReceiveQueueWaitsInThePortUntilTheHostTakesIt) {
  ASSERT_TRUE(pty.WaitSlaveQueued(0));  // the test's own slave descriptor, before the link's
  ASSERT_EQ(link.Open(&record, window.GetHandle()), S_OK);
  const std::int32_t queue = CDataQueue::kUnitCapacity;
  struct SCase {
    const char* what;
    std::size_t size;
  };
  const SCase cases[] = {
      {"more than two queues' worth", 1300},
      {"nearly all the terminal's buffer holds", 4000},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> burst(c.size);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<u8>((i * 7 + c.size) % 251);
    const std::size_t before = owner.received.size();
    pty.Send(burst);
    // The host is busy elsewhere until the reader has filled the receive queue.
    ASSERT_TRUE(pty.WaitSlaveQueuedAtMost(static_cast<int>(c.size) - queue));
    ASSERT_TRUE(PollUntil(
        [&] { return owner.received.size() >= before + c.size || window.Count(WM_SERIAL_RX_ERROR) > 0; },
        [&] { loop.RunPending(); }))
        << "waited for the whole burst of " << c.size << " bytes or a receive error; the owner has "
        << owner.received.size() - before << " of them after the hang guard, no receive error";
    EXPECT_EQ(window.Count(WM_SERIAL_RX_ERROR), 0u);
    EXPECT_EQ(owner.gaps, std::vector<std::size_t>{});
    ASSERT_EQ(owner.received.size(), before + c.size);
    EXPECT_TRUE(
        std::equal(burst.begin(), burst.end(), owner.received.begin() + static_cast<std::ptrdiff_t>(before)));
  }
  EXPECT_EQ(link.Close(), S_OK);
}

TEST_F(ComContPty, QueuedFramesAreWrittenInOrder) {
  ASSERT_EQ(link.Open(&record, window.GetHandle()), S_OK);
  const std::vector<u8> ack = {0xF0, 0x7D, 0x06, 0xF7};
  const std::vector<u8> request = {0xF0, 0x7D, 0x02, 0x00, 0xF7};
  EXPECT_EQ(link.QueueSend(4, ack.data()), S_OK);
  EXPECT_EQ(link.QueueSend(5, request.data()), S_OK);
  std::vector<u8> want = ack;
  want.insert(want.end(), request.begin(), request.end());
  EXPECT_EQ(pty.Receive(want.size()), want);
}

TEST_F(ComContPty, BytesWaitWhileThePortIsAway) {
  record.available = false;
  ASSERT_EQ(link.Open(&record, window.GetHandle()), S_OK);
  const std::vector<u8> first = {0xB0, 0x04, 0x10};
  const std::vector<u8> second = {0xB1, 0x05, 0x11};
  EXPECT_EQ(link.QueueSend(3, first.data()), S_OK);
  record.available = true;
  EXPECT_EQ(link.QueueSend(3, second.data()), S_OK) << "the next send signal takes both";
  EXPECT_EQ(pty.Receive(6), (std::vector<u8>{0xB0, 0x04, 0x10, 0xB1, 0x05, 0x11}));
}

TEST_F(ComContPty, CloseStopsAWriterThatCannotWrite) {
  // Fill the far side's buffer from a slave descriptor of the test's own, so the link's
  // writer finds the port full.
  ASSERT_TRUE(pty.WaitSlaveQueued(0));
  ASSERT_GT(pty.FillTowardsMaster(), 0u);
  ASSERT_EQ(link.Open(&record, window.GetHandle()), S_OK);
  const std::vector<u8> frame(200, 0x11);
  EXPECT_EQ(link.QueueSend(200, frame.data()), S_OK);
  EXPECT_EQ(link.Close(), S_OK);
  EXPECT_EQ(link.ProcessReceived(), E_ACCESSDENIED) << "closed: no queues";
}

TEST_F(ComContPty, DestroyingAnOpenLinkStopsItsThreads) {
  auto other = std::make_unique<CComCont>(&owner);
  ASSERT_EQ(other->Open(&record, window.GetHandle()), S_OK);
  pty.Send({1, 2, 3});
  other.reset();
  loop.RunPending();  // messages posted before the end still name a live window
  ASSERT_EQ(link.Open(&record, window.GetHandle()), S_OK) << "the port was released";
}
