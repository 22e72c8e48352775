/*
 * Drives a serial link that has no device behind it. Bytes are fed in as the reader thread would
 * deliver them, the loop is run by hand so that posted messages land in the window's list, and
 * ProcessReceived is then called to pass the queued bytes to the owner. The fixture leaves the
 * window's link unset, so the tests decide when the queue is taken. Sent bytes stay queued because
 * no port drains them, which makes the capacity sums exact.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SerialTestDoubles.h"
#include "platform/loop/ManualLoop.h"
#include "platform/serial/Win32Error.h"
#include "unit/model/ComCont.h"

using namespace serial_test;

namespace {

// A link whose port could not be opened: it keeps its queues, so the receive and send paths
// can be driven without a device (the test plays the reader thread).
class ComContFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    record.portName = L"/dev/korvan-no-such-port";
    ASSERT_EQ(link.Open(&record, window.GetHandle()), HRESULT_FROM_WIN32(win32::ERROR_FILE_NOT_FOUND));
    // Running the loop here would bring out a stray message, so an index such as posted[0] in a
    // test counts from that test's own traffic.
    loop.RunPending();
    ASSERT_TRUE(window.posted.empty()) << "a failed open posts nothing";
  }

  // The values count up and wrap at 256, so 300 bytes from 0 end with 43. Neighbours always
  // differ, which exposes a lost or swapped byte.
  std::vector<u8> Bytes(std::size_t n, u8 first = 0) {
    std::vector<u8> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(first + i);
    return v;
  }
  HRESULT Feed(const std::vector<u8>& v) {
    return link.OnSerialBytes(static_cast<std::int32_t>(v.size()), v.data());
  }

  CManualLoop loop;
  HostWindow window;
  FakeOwner owner;
  // Declared after the owner it points to, so it is destroyed first.
  CComCont link{&owner};
  SComPortRecord record;
};

}  // namespace

TEST(ComCont, OpenChecksItsArguments) {
  CManualLoop loop;
  HostWindow window;
  FakeOwner owner;
  CComCont link(&owner);
  SComPortRecord record;
  record.portName = L"/dev/korvan-no-such-port";
  EXPECT_EQ(link.Open(nullptr, window.GetHandle()), E_POINTER);
  EXPECT_EQ(link.Open(&record, nullptr), E_POINTER);
  EXPECT_EQ(link.ProcessReceived(), E_ACCESSDENIED) << "no queues before an open got that far";
  const u8 b = 1;
  EXPECT_EQ(link.QueueSend(1, &b), E_ACCESSDENIED);

  // A name that would reach the system as a different path is refused.
  record.portName = std::wstring(L"/dev/tty") + L'\0' + L"S0";
  // The name has 11 characters, but a call that stops at the first null would see only the 8 of
  // /dev/tty.
  EXPECT_EQ(link.Open(&record, window.GetHandle()), HRESULT_FROM_WIN32(win32::ERROR_INVALID_NAME));
  EXPECT_EQ(link.Close(), S_OK);
  EXPECT_EQ(link.Close(), S_OK) << "a second close";
  EXPECT_EQ(link.ProcessReceived(), E_ACCESSDENIED);
}

TEST_F(ComContFixture, ReceivedBytesArePostedAndParsedOnTheLoop) {
  EXPECT_EQ(Feed(Bytes(3, 0xF0)), S_OK);
  EXPECT_EQ(Feed(Bytes(2, 0x10)), S_OK);
  // An empty chunk succeeds but posts nothing, hence two messages below and not three.
  EXPECT_EQ(link.OnSerialBytes(0, Bytes(1).data()), S_OK) << "an empty chunk";
  EXPECT_EQ(link.OnSerialBytes(4, nullptr), E_POINTER);
  loop.RunPending();
  ASSERT_EQ(window.Count(WM_SERIAL_DATA), 2u) << "one message per chunk with bytes";
  EXPECT_EQ(window.posted[0].wParam, 0u);
  EXPECT_EQ(window.posted[0].lParam, reinterpret_cast<LPARAM>(&link));

  // One call takes both chunks, 3 + 2 bytes, in a single parse, so the second message has nothing
  // left to do.
  EXPECT_EQ(link.ProcessReceived(), S_OK);
  EXPECT_EQ(owner.received, (std::vector<u8>{0xF0, 0xF1, 0xF2, 0x10, 0x11}));
  EXPECT_EQ(owner.parses, 1);
  EXPECT_EQ(link.ProcessReceived(), S_OK) << "a later message finds the queue empty";
  EXPECT_EQ(owner.parses, 1) << "the parser is not called for nothing";

  owner.parseResult = E_KV_INVALID;
  Feed(Bytes(1));
  EXPECT_EQ(link.ProcessReceived(), E_KV_INVALID) << "the parser's result";
}

TEST_F(ComContFixture, OverflowEmptiesTheQueueAndPostsOneError) {
  EXPECT_EQ(Feed(Bytes(300)), S_OK);
  // 300 + 300 is 600, over 512. The 300 bytes already queued are dropped along with the new chunk.
  EXPECT_EQ(Feed(Bytes(300)), E_FAIL) << "the chunk would pass 512 bytes";
  loop.RunPending();
  ASSERT_EQ(window.posted.size(), 2u);
  EXPECT_EQ(window.posted[1].msg, WM_SERIAL_RX_ERROR);
  // The cast through intptr_t widens the negative HRESULT with its sign before it becomes a
  // WPARAM.
  EXPECT_EQ(window.posted[1].wParam, static_cast<WPARAM>(static_cast<std::intptr_t>(E_FAIL)));
  EXPECT_EQ(window.Count(WM_SERIAL_RX_ERROR), 1u);

  EXPECT_EQ(link.ProcessReceived(), S_OK);
  EXPECT_EQ(owner.parses, 0) << "the overflow emptied the queue";
  EXPECT_EQ(owner.gaps, (std::vector<std::size_t>{0})) << "the owner learns of the gap once";

  EXPECT_EQ(Feed(Bytes(4, 0x40)), S_OK);
  loop.RunPending();
  EXPECT_EQ(window.posted.back().msg, WM_SERIAL_DATA) << "data again after the overflow";
  EXPECT_EQ(window.Count(WM_SERIAL_RX_ERROR), 1u);
  EXPECT_EQ(link.ProcessReceived(), S_OK);
  EXPECT_EQ(owner.received, (std::vector<u8>{0x40, 0x41, 0x42, 0x43}));
  EXPECT_EQ(owner.gaps.size(), 1u);

  // The queue was emptied just above, so 0 + 512 fits to the last byte.
  EXPECT_EQ(Feed(Bytes(512)), S_OK) << "exactly full is no overflow";
}

TEST_F(ComContFixture, TheGapIsReportedBeforeTheBytesThatFollowIt) {
  Feed(Bytes(2, 0x01));
  EXPECT_EQ(link.ProcessReceived(), S_OK);
  Feed(Bytes(300));
  EXPECT_EQ(Feed(Bytes(300)), E_FAIL);
  Feed(Bytes(3, 0x50));
  // A single call reports the gap first, when the owner has 2 bytes, and then delivers the 3
  // queued after the overflow.
  EXPECT_EQ(link.ProcessReceived(), S_OK);
  EXPECT_EQ(owner.received, (std::vector<u8>{0x01, 0x02, 0x50, 0x51, 0x52}));
  EXPECT_EQ(owner.gaps, (std::vector<std::size_t>{2})) << "between the bytes before and after it";
  Feed(Bytes(1, 0x60));
  EXPECT_EQ(link.ProcessReceived(), S_OK);
  EXPECT_EQ(owner.gaps.size(), 1u) << "no gap without an overflow";
}

TEST_F(ComContFixture, QueueSendIsAllOrNothing) {
  const auto frame = Bytes(500);
  EXPECT_EQ(link.QueueSend(500, frame.data()), S_OK);
  EXPECT_EQ(link.QueueSend(13, frame.data()), E_FAIL) << "13 bytes do not fit in the 12 left";
  EXPECT_EQ(link.QueueSend(12, frame.data()), S_OK) << "the refused frame left no bytes behind";
  EXPECT_EQ(link.QueueSend(1, frame.data()), E_FAIL);
  EXPECT_EQ(link.QueueSend(0, frame.data()), S_OK);
  EXPECT_EQ(link.QueueSend(4, nullptr), E_POINTER);
  // This length has no positive 32-bit signed value, so it must be refused before it is used as a
  // count.
  EXPECT_EQ(link.QueueSend(0x80000000u, frame.data()), E_FAIL);
}

TEST_F(ComContFixture, TicksSetNotRespondingAtSixAndThirtyThenStop) {
  using S = FakeOwner::SState;
  for (u32 tick = 1; tick <= 5; ++tick) link.Tick();
  EXPECT_TRUE(owner.states.empty());
  link.Tick();
  EXPECT_EQ(owner.states, (std::vector<S>{{4, 0}})) << "the sixth tick";
  for (u32 tick = 7; tick <= 29; ++tick) link.Tick();
  EXPECT_EQ(owner.states.size(), 1u);
  link.Tick();
  EXPECT_EQ(owner.states, (std::vector<S>{{4, 0}, {3, 0}})) << "the thirtieth tick";
  // These bring the calls to 80. The counter rests at 31, past both thresholds, so neither state
  // is set again.
  for (int i = 0; i < 50; ++i) link.Tick();
  EXPECT_EQ(owner.ticks, 31u) << "the counter stops at 31";
  EXPECT_EQ(owner.states.size(), 2u);

  // The count lives in the owner, so setting it to zero there arms both thresholds again.
  owner.ticks = 0;  // an identity message arrived
  for (int i = 0; i < 6; ++i) link.Tick();
  EXPECT_EQ(owner.states.size(), 3u);
}
