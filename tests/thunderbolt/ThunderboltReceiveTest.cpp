// What a Thunderbolt device takes from the unit: checksums before anything else, acknowledgements
// only inside the window, stream bytes only in order, the read count bounded, and who receives
// each payload on the UI thread.
#include <gtest/gtest.h>

#include "ThunderboltTestSupport.h"

namespace {

using namespace tbtest;

// Receive tests start with both callbacks set and the channel open, so the receive position is 0
// and nothing is acknowledged (0xFFFF). Read hands over the packages of one read directly;
// payloads reach the members below once the loop runs.
class ThunderboltReceive : public CThunderboltFixture {
 protected:
  void SetUp() override {
    CThunderboltFixture::SetUp();
    device->SetStreamCallback(std::make_shared<TThunderboltCallback>(
        [this](const std::vector<char>& b) { stream.append(b.begin(), b.end()); }));
    device->SetMeterCallback(std::make_shared<TThunderboltCallback>(
        [this](const std::vector<char>& b) { meters.emplace_back(b.begin(), b.end()); }));
    ASSERT_TRUE(device->OpenChannel());
  }
  // Takes the package by value, so the caller's bytes stay intact. Adding 1 changes the byte
  // whatever it was, since 255 becomes 0.
  std::vector<u8> Corrupt(std::vector<u8> package) {
    package[12] += 1;  // checksum off by one
    return package;
  }
  // Collects the packages that carry nothing but an acknowledgement. It takes them from Written,
  // which empties the record, so a second call sees only what was written since. An
  // acknowledgement names the last byte taken: three bytes from position 0 give 2.
  std::vector<u16> Acks() {
    std::vector<u16> out;
    for (const auto& p : Written())
      if (p.payload.empty()) out.push_back(p.ack);
    return out;
  }

  // Payloads are joined here because the stream has no message borders, whereas the meter list
  // keeps one entry per payload.
  std::string stream;
  std::vector<std::string> meters;
};

// The damaged package holds both new bytes and an acknowledgement of all 100 bytes sent, so using
// either part would show: the stream would hold "abc" or ackIndex would be 100.
TEST_F(ThunderboltReceive, CorruptedPackageIsNeitherDeliveredNorUsed) {
  const std::string data = Counting(100);
  ASSERT_NE(device->Send(data.data(), 100), 0u);
  Written();

  const auto d = Read({Corrupt(FromUnit(0, 99, "abc"))});
  loop.RunPending();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FALSE(d[0].valid);
  EXPECT_EQ(stream, "");
  const auto s = device->GetStreamState();
  EXPECT_EQ(s.ackIndex, 0u) << "its acknowledgement is not applied";
  EXPECT_EQ(s.peerAck, 0xFFFF);
  EXPECT_EQ(s.receivePosition, 0);
  EXPECT_TRUE(Acks().empty()) << "bytes dropped are not acknowledged";

  // The unit sends it again, intact.
  Read({FromUnit(0, 99, "abc")});
  loop.RunPending();
  EXPECT_EQ(stream, "abc");
  EXPECT_EQ(Acks(), std::vector<u16>{2});
  EXPECT_EQ(device->GetStreamState().ackIndex, 100u);
}

TEST_F(ThunderboltReceive, CorruptedResetIsIgnored) {
  // Gives the reset something to destroy: if it were applied, writeIndex would fall from 3 to 0
  // and the receive position would become 500.
  ASSERT_NE(device->Send("abc", 3), 0u);
  Read({Corrupt(FromUnit(500, 0xFFFF, std::string(), 2))});
  const auto s = device->GetStreamState();
  EXPECT_EQ(s.writeIndex, 3u);
  EXPECT_EQ(s.receivePosition, 0);
}

// A reset that carries bytes starts the stream with them: they reach the stream, in order before
// what follows, and are acknowledged.
TEST_F(ThunderboltReceive, TheBytesOfAResetStartTheStream) {
  // The reset sets the position to 500, its 6 bytes move it to 506, and the next 5 to 511. Both
  // packages are in one read, so one acknowledgement of 510 answers them.
  Read({FromUnit(500, 0xFFFF, "hello\r", 2), FromUnit(506, 0xFFFF, "next\r")});
  loop.RunPending();
  EXPECT_EQ(stream, "hello\rnext\r");
  EXPECT_EQ(device->GetStreamState().receivePosition, 511);
  EXPECT_EQ(Acks(), std::vector<u16>{510});
  // Sent again, they are not delivered twice.
  Read({FromUnit(500, 0xFFFF, "hello\r")});
  loop.RunPending();
  EXPECT_EQ(stream, "hello\rnext\r");
}

// One read and its outcome. As positions start at 0, the length of the delivered text is also the
// expected receive position, and ack is that length minus 1, which for empty text wraps to 0xFFFF.
struct SOrderCase {
  const char* name;
  std::vector<std::pair<u16, std::string>> packages;  // one read, in slot order
  std::string delivered;
  u16 ack;
};

class ThunderboltOrder : public ThunderboltReceive, public ::testing::WithParamInterface<SOrderCase> {};

// The acknowledgement goes out even when nothing was taken, so the unit learns where the stream
// stands: a lone package at position 10 is answered with 0xFFFF.
TEST_P(ThunderboltOrder, OnlyBytesInOrderComeOut) {
  const SOrderCase& c = GetParam();
  std::vector<std::vector<u8>> read;
  for (const auto& [position, payload] : c.packages) read.push_back(FromUnit(position, 0xFFFF, payload));
  Read(read);
  loop.RunPending();
  EXPECT_EQ(stream, c.delivered);
  EXPECT_EQ(device->GetStreamState().receivePosition, static_cast<u16>(c.delivered.size()));
  EXPECT_EQ(Acks(), std::vector<u16>{c.ack}) << "one acknowledgement, of the bytes taken in order";
}

// In the overlap case "abcd" moves the position to 4, so "cdef" at 2 loses its first two bytes and
// adds "ef", giving acknowledgement 5. In the reordered case "def" is dropped, not kept for later,
// so after "abc" the position is 3 and "gh" at 6 is dropped as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThunderboltOrder,
    ::testing::Values(SOrderCase{"InOrder", {{0, "abc"}, {3, "def"}, {6, "g"}}, "abcdefg", 6},
                      SOrderCase{"Duplicate", {{0, "abc"}, {0, "abc"}, {3, "de"}}, "abcde", 4},
                      SOrderCase{"RetransmissionOverlapIsTrimmed", {{0, "abcd"}, {2, "cdef"}}, "abcdef", 5},
                      SOrderCase{"Reordered", {{3, "def"}, {0, "abc"}, {6, "gh"}}, "abc", 2},
                      SOrderCase{"FutureIsDropped", {{10, "xyz"}}, "", 0xFFFF},
                      SOrderCase{"GapStopsTheRest", {{0, "ab"}, {5, "fg"}, {7, "h"}}, "ab", 1},
                      SOrderCase{"OldDuplicateOnly", {{0, "ab"}, {0, "a"}}, "ab", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThunderboltReceive, DuplicateInALaterReadIsNotDeliveredAgain) {
  Read({FromUnit(0, 0xFFFF, "line one\r")});
  Read({FromUnit(0, 0xFFFF, "line one\r")});
  Read({FromUnit(9, 0xFFFF, "line two\r")});
  loop.RunPending();
  EXPECT_EQ(stream, "line one\rline two\r");
  // Each line is 9 bytes long, so the first ends at position 8 and the second at 17. Repeating 8
  // tells a unit that missed the first answer that its bytes have arrived.
  EXPECT_EQ(Acks(), (std::vector<u16>{8, 8, 17})) << "a duplicate is acknowledged again";
}

TEST_F(ThunderboltReceive, PositionsWrapAt65536) {
  // The empty reset only moves the position close to the end of the 16-bit range. Six bytes from
  // 65530 reach 65536, which is 0 again, and three more end at 3.
  Read({FromUnit(65530, 0xFFFF, std::string(), 2)});
  Read({FromUnit(65530, 0xFFFF, "123456"), FromUnit(0, 0xFFFF, "789")});
  loop.RunPending();
  EXPECT_EQ(stream, "123456789");
  EXPECT_EQ(device->GetStreamState().receivePosition, 3);
}

struct SAckCase {
  const char* name;
  u16 ack;
  u32 ackIndex;  // after 100 bytes sent, 40 acknowledged before
};

class ThunderboltAckWindow : public ThunderboltReceive, public ::testing::WithParamInterface<SAckCase> {};

// The first read acknowledges position 39, so ackIndex is 40 and bytes 40 to 99 are outstanding.
// An acknowledgement of 69 moves it to 70; 100 names a byte not yet sent, 20 one already settled,
// and both leave it at 40.
TEST_P(ThunderboltAckWindow, AcknowledgementCountsOnlyInsideTheWindow) {
  const std::string data = Counting(100);
  ASSERT_NE(device->Send(data.data(), 100), 0u);
  Read({FromUnit(0, 39)});
  Read({FromUnit(0, GetParam().ack)});
  EXPECT_EQ(device->GetStreamState().ackIndex, GetParam().ackIndex);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThunderboltAckWindow,
                         ::testing::Values(SAckCase{"Advances", 69, 70}, SAckCase{"All", 99, 100},
                                           SAckCase{"Repeated", 39, 40},
                                           SAckCase{"BeyondWhatWasSent", 100, 40},
                                           SAckCase{"FarBeyond", 5000, 40}, SAckCase{"Older", 20, 40},
                                           SAckCase{"NothingYet", 0xFFFF, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThunderboltReceive, StaleAcknowledgementKeepsTheResendPosition) {
  const std::string data = Counting(100);
  ASSERT_NE(device->Send(data.data(), 100), 0u);
  Read({FromUnit(0, 49)});
  // Position 30000 was never sent. The resend below must still start at 50, as set by the valid
  // acknowledgement before it.
  Read({FromUnit(0, 30000)});
  Written();
  // The resend has no timer of its own in this test: it happens inside the next Send once 500 ms
  // have passed, which is why "!" follows the 50 old bytes.
  loop.Advance(600);
  ASSERT_NE(device->Send("!", 1), 0u);
  const auto w = Written();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].sendPosition, 50);
  EXPECT_EQ(w[0].payload, data.substr(50));
  EXPECT_EQ(w[1].sendPosition, 100);
}

// A read is a 4-byte count followed by slots of 2052 bytes. The slots used are the smaller of the
// claimed count and the whole slots that fit in the returned bytes, so neither number is believed
// alone.
TEST_F(ThunderboltReceive, ReadCountIsBoundedByWhatTheReadHolds) {
  const std::vector<std::vector<u8>> three = {FromUnit(0, 0xFFFF, "a"), FromUnit(1, 0xFFFF, "b"),
                                              FromUnit(2, 0xFFFF, "c")};
  auto buffer = FakeReadBuffer(three);
  struct SCountCase {
    u32 count;
    u32 returned;
    u32 slots;
  };
  // With 7 claimed, 4 + 2 * 2052 bytes hold 2 slots; one byte short of three slots also gives 2.
  // Three bytes cannot even hold the count and give 0. A returned size beyond the buffer is
  // harmless here because the count of 3 limits it.
  for (const SCountCase& c :
       {SCountCase{7, 4 + 2 * 2052, 2}, SCountCase{0xFFFFFFFF, 10264, 5}, SCountCase{3, 4 + 3 * 2052 - 1, 2},
        SCountCase{3, 3, 0}, SCountCase{3, 0, 0}, SCountCase{2, 10264, 2}, SCountCase{3, 100000, 3}}) {
    // The count is stored low byte first.
    buffer[0] = static_cast<u8>(c.count);
    buffer[1] = static_cast<u8>(c.count >> 8);
    buffer[2] = static_cast<u8>(c.count >> 16);
    buffer[3] = static_cast<u8>(c.count >> 24);
    EXPECT_EQ(ReadBuffer(buffer, c.returned).size(), c.slots)
        << c.count << " claimed, " << c.returned << " read";
  }
}

// The class decides first: class 1 goes to the stream whatever its port. For class 0 the port
// decides, and other classes reach nobody even with a known port number.
struct SRouteCase {
  const char* name;
  u32 packageClass;
  u16 port;
  int receiver;  // 0 none, 1 stream, 2 meter, 3 discovery
};

class ThunderboltRoute : public ThunderboltReceive, public ::testing::WithParamInterface<SRouteCase> {};

TEST_P(ThunderboltRoute, PayloadGoesToItsReceiver) {
  std::vector<std::string> discovery;
  ThunderboltManager::Instance().SetDiscoveryCallback(std::make_shared<TThunderboltCallback>(
      [&](const std::vector<char>& b) { discovery.emplace_back(b.begin(), b.end()); }));
  const SRouteCase& c = GetParam();
  // Calls the delivery step directly, without a read, checksum or queue, so the routing is tested
  // alone.
  CThunderboltIF::DeliverPackage(device, {'d', 'a', 't', 'a'}, c.packageClass, c.port);
  EXPECT_EQ(stream == "data", c.receiver == 1);
  EXPECT_EQ(meters.size(), c.receiver == 2 ? 1u : 0u);
  EXPECT_EQ(discovery.size(), c.receiver == 3 ? 1u : 0u);
}

// In class 0, port 10004 goes to discovery, port 0 is dropped, and the remaining ports tried, 5
// and 48879, go to the meters.
INSTANTIATE_TEST_SUITE_P(Cases, ThunderboltRoute,
                         ::testing::Values(SRouteCase{"Stream", 1, 0, 1},
                                           SRouteCase{"Discovery", 0, 10004, 3},
                                           SRouteCase{"Meters", 0, 48879, 2},
                                           SRouteCase{"OtherPort", 0, 5, 2}, SRouteCase{"PortZero", 0, 0, 0},
                                           SRouteCase{"Class2", 2, 10004, 0},
                                           SRouteCase{"Class5", 5, 48879, 0}, SRouteCase{"Class7", 7, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThunderboltReceive, GoneDeviceDropsThePayload) {
  std::weak_ptr<CThunderboltIF> weak = device;
  Read({FromUnit(0, 0xFFFF, "late")});
  // Drops the last strong reference while the payload is still queued. The queued work must
  // therefore hold the device weakly, or it would keep it alive and deliver.
  device.reset();
  loop.RunPending();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(stream, "");
}

TEST_F(ThunderboltReceive, CallbackMayReplaceItself) {
  int calls = 0;
  device->SetStreamCallback(std::make_shared<TThunderboltCallback>([&](const std::vector<char>&) {
    ++calls;
    // Replaces the callback while it is running, so the caller must hold its own reference during
    // the call. The second payload then finds no callback, and the count stays at 1.
    device->SetStreamCallback(nullptr);
  }));
  Read({FromUnit(0, 0xFFFF, "a"), FromUnit(1, 0xFFFF, "b")});
  loop.RunPending();
  EXPECT_EQ(calls, 1);
}

TEST_F(ThunderboltReceive, ReadThreadHandsPayloadsToTheUiThread) {
  unit->SendDatagram(48879, "meter block");
  unit->QueueRaw(FromUnit(0, 0xFFFF, "hello "));
  // Sits at the same position as the intact package after it. If its bytes were counted despite
  // the checksum, "world" would be dropped as a duplicate.
  unit->QueueRaw(Corrupt(FromUnit(6, 0xFFFF, "XXXXX")));
  unit->QueueRaw(FromUnit(6, 0xFFFF, "world"));
  // Waits until the thread has handed everything over; the strings checked below change only when
  // the loop runs.
  ASSERT_TRUE(unit->WaitReaderIdle());
  EXPECT_EQ(stream, "") << "nothing runs before the UI thread does";
  loop.RunPending();
  EXPECT_EQ(stream, "hello world");
  EXPECT_EQ(meters, std::vector<std::string>{"meter block"});
  EXPECT_GE(unit->RequestCount(IOCTL_TB_READ_NEXT), 1u)
      << "a read that brought bytes is followed by the other read";
}

TEST_F(ThunderboltReceive, FailingReadEndsTheReadThread) {
  // The first package still arrives through the waiting read; it is the follow-up read that fails.
  unit->FailRequest(IOCTL_TB_READ_NEXT);
  unit->QueueRaw(FromUnit(0, 0xFFFF, "one"));
  // The thread ends at the failing read; close still joins it.
  ASSERT_TRUE(unit->WaitRequests(IOCTL_TB_READ_NEXT, 1));
  device->Close();
  // The payload was queued before Close and is still delivered, because the device object exists
  // even though its handle is closed.
  loop.RunPending();
  EXPECT_EQ(stream, "one");
  EXPECT_EQ(unit->OpenFiles(), 0u);
}

}  // namespace
