// The reliable stream of a Thunderbolt device: the 16 KB window, positions, resends, channel
// reset and acknowledgements, driven through the fake driver on virtual time.
#include <gtest/gtest.h>

#include "ThunderboltTestSupport.h"

namespace {

using namespace tbtest;

// Tests open the channel themselves, as some need it closed. Two kinds of number are checked:
// ackIndex and writeIndex are places in the 16384-byte ring, while sendPosition and
// acknowledgements are 16-bit stream positions that run on past the ring's end.
class ThunderboltStream : public CThunderboltFixture {
 protected:
  // Sends `n` bytes of the counting pattern in packages of at most `chunk`.
  void SendCounting(std::size_t n, std::size_t chunk = 2032, std::size_t from = 0) {
    const std::string data = Counting(n, from);
    // With chunks up to 2032 bytes each Send makes one package, hence a single 16-byte header in
    // the expected result. A failed ASSERT leaves only this helper, and the calling test goes on.
    for (std::size_t at = 0; at < n; at += chunk) {
      const std::string part = data.substr(at, chunk);
      ASSERT_EQ(device->Send(part.data(), static_cast<unsigned>(part.size())), 16 + part.size());
    }
  }
  // An acknowledgement from the unit up to and including position `ack`.
  void Acknowledge(u16 ack) { Read({FromUnit(0, ack)}); }
};

TEST_F(ThunderboltStream, SendIntoEmptyWindow) {
  ASSERT_TRUE(device->OpenChannel());
  // Moves the clock off zero, so the send time can be told from its initial value.
  loop.Advance(1234);
  const std::string data = Counting(100);
  EXPECT_EQ(device->Send(data.data(), 100), 116u);

  auto s = device->GetStreamState();
  EXPECT_EQ(s.sendTime, 1234u);
  EXPECT_EQ(s.ackIndex, 0u);
  EXPECT_EQ(s.writeIndex, 100u);
  EXPECT_EQ(s.sendPosition, 100);
  for (u32 i = 0; i < 100; ++i) ASSERT_EQ(device->RingByte(i), static_cast<u8>(data[i]));

  const auto w = Written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].Class(), 1u);
  EXPECT_EQ(w[0].Type(), 7u);
  EXPECT_EQ(w[0].sendPosition, 0);
  EXPECT_EQ(w[0].ack, 0xFFFF) << "nothing received yet";
  EXPECT_EQ(w[0].payload, data);

  Acknowledge(99);
  s = device->GetStreamState();
  // Acknowledging position 99 frees bytes 0 to 99, so both indices meet at 100 and the window is
  // empty.
  EXPECT_EQ(s.ackIndex, 100u);
  EXPECT_EQ(s.writeIndex, 100u);
  EXPECT_FALSE(s.windowFull);
  EXPECT_EQ(s.peerAck, 99);
}

TEST_F(ThunderboltStream, PayloadWrapsAtTheEndOfTheRing) {
  ASSERT_TRUE(device->OpenChannel());
  SendCounting(16300);
  // Empties the window without moving writeIndex, which leaves the next write 84 bytes before the
  // end of the ring.
  Acknowledge(16299);
  ASSERT_EQ(device->GetStreamState().writeIndex, 16300u);

  const std::string data = Counting(200, 999);
  ASSERT_NE(device->Send(data.data(), 200), 0u);
  // 16384 - 16300 = 84 bytes fit before the end and the other 116 continue at index 0, so
  // writeIndex ends at 116. The package still carries position 16300.
  for (u32 i = 0; i < 84; ++i) ASSERT_EQ(device->RingByte(16300 + i), static_cast<u8>(data[i]));
  for (u32 i = 84; i < 200; ++i) ASSERT_EQ(device->RingByte(i - 84), static_cast<u8>(data[i]));
  EXPECT_EQ(device->GetStreamState().writeIndex, 116u);
  EXPECT_EQ(Written().back().sendPosition, 16300);
}

TEST_F(ThunderboltStream, FullWindowRefusesUntilEverythingIsAcknowledged) {
  ASSERT_TRUE(device->OpenChannel());
  SendCounting(16384);
  auto s = device->GetStreamState();
  EXPECT_TRUE(s.windowFull);
  // Equal indices describe a full ring as well as an empty one; windowFull is what tells them
  // apart.
  EXPECT_EQ(s.writeIndex, s.ackIndex);
  Written();

  Acknowledge(8191);
  s = device->GetStreamState();
  // Once full, the window stays closed until all of it is acknowledged, although 8192 bytes are
  // already free here.
  EXPECT_TRUE(s.windowFull) << "half acknowledged";
  EXPECT_EQ(s.ackIndex, 8192u);
  EXPECT_EQ(device->Send("x", 1), 0u);
  EXPECT_EQ(sleeps.calls, std::vector<unsigned>(10, 10)) << "ten tries, 10 ms apart";
  EXPECT_TRUE(Written().empty()) << "nothing is written when the window has no room";

  Acknowledge(16383);
  EXPECT_FALSE(device->GetStreamState().windowFull);
  EXPECT_EQ(device->Send("x", 1), 17u);
  // The position goes on to 16384 while the ring index starts again at 0, since positions wrap at
  // 65536 and not at the ring size.
  EXPECT_EQ(Written().back().sendPosition, 16384);
}

TEST_F(ThunderboltStream, ResendsFromTheUnacknowledgedPositionAfter500ms) {
  ASSERT_TRUE(device->OpenChannel());
  // Packages of 1458 bytes go out first, yet the resend uses 2032, so it is cut afresh from the
  // ring instead of repeating the old packages.
  SendCounting(5000, 1458);
  Acknowledge(999);
  Written();
  const std::string sent = Counting(5000);

  loop.Advance(499);
  ASSERT_NE(device->Send("a", 1), 0u);
  EXPECT_EQ(Written().size(), 1u) << "no resend before 500 ms";

  // The clock is now at 600 ms. Sending "a" at 499 did not restart the wait, or this send would
  // come only 101 ms after it and resend nothing.
  loop.Advance(101);
  ASSERT_NE(device->Send("b", 1), 0u);
  const auto w = Written();
  // 4001 unacknowledged bytes ("a" included) go again from position 1000, then "b".
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].sendPosition, 1000);
  EXPECT_EQ(w[0].payload, sent.substr(1000, 2032));
  EXPECT_EQ(w[1].sendPosition, 3032);
  // The second resent package holds bytes 3032 to 5000: 1968 of the first data plus "a", which
  // makes 4001 with the 2032 before it.
  EXPECT_EQ(w[1].payload, sent.substr(3032) + "a");
  EXPECT_EQ(w[2].sendPosition, 5001) << "then the new data";
  EXPECT_EQ(w[2].payload, "b");

  // The send time stays, so the next send resends again until an acknowledgement advances.
  ASSERT_NE(device->Send("c", 1), 0u);
  EXPECT_GT(Written().size(), 1u);
  // "b" is at 5001 and "c" at 5002, so this acknowledges everything and leaves nothing to resend.
  Acknowledge(5002);
  loop.Advance(100);
  ASSERT_NE(device->Send("d", 1), 0u);
  EXPECT_EQ(Written().size(), 1u);
}

TEST_F(ThunderboltStream, ResendOfAWrappedRingCarriesTheRightBytes) {
  ASSERT_TRUE(device->OpenChannel());
  SendCounting(16000);
  Acknowledge(15999);
  // From index 16000 only 384 bytes fit before the end of the ring; the other 2616 continue at
  // index 0, so the resend has to read across the end.
  SendCounting(3000, 1000, 16000);
  Written();
  loop.Advance(600);
  ASSERT_NE(device->Send("z", 1), 0u);
  const auto w = Written();
  ASSERT_GE(w.size(), 2u);
  std::string again;
  // Goes through all packages but the last, which is the new "z". How the resend is cut is left
  // open; the pieces must be within the limit, follow each other without a gap, and join to the
  // original 3000 bytes.
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    EXPECT_LE(w[i].payload.size(), 2032u);
    EXPECT_EQ(w[i].sendPosition, static_cast<u16>(16000 + again.size()));
    again += w[i].payload;
  }
  EXPECT_EQ(again, Counting(3000, 16000));
}

TEST_F(ThunderboltStream, ChannelResetTakesTheUnitsPositions) {
  ASSERT_TRUE(device->OpenChannel());
  // Leaves 300 unacknowledged bytes. The reset discards them: both indices return to 0 and the
  // next send starts at position 0 with nothing resent.
  SendCounting(300);
  Read({FromUnit(0, 0xFFFF, "abc")});
  Written();

  Read({FromUnit(500, 0xFFFF, std::string(), 2)});
  auto s = device->GetStreamState();
  EXPECT_EQ(s.receivePosition, 500);
  EXPECT_EQ(s.ackIndex, 0u);
  EXPECT_EQ(s.writeIndex, 0u);
  EXPECT_FALSE(s.windowFull);
  EXPECT_EQ(s.peerAck, 0xFFFF);
  EXPECT_TRUE(Written().empty()) << "a reset alone is not acknowledged";

  ASSERT_NE(device->Send("hi", 2), 0u);
  const auto w = Written();
  ASSERT_EQ(w.size(), 1u);
  // The unit's next byte is expected at 500, so the last one counted as received is 499.
  EXPECT_EQ(w[0].ack, 499);
  EXPECT_EQ(w[0].sendPosition, 0);
}

TEST_F(ThunderboltStream, ResetTakesTheChannelNumber) {
  ASSERT_TRUE(device->OpenChannel());
  auto reset = SFakePackage::Stream(7, 0, 0xFFFF, std::string(), 2).Encode();
  Read({reset});
  ASSERT_NE(device->Send("x", 1), 0u);
  EXPECT_EQ(Written().back().channel, 7);
  // Opening again must clear the channel number learned from the reset, along with the rest of the
  // state.
  ASSERT_TRUE(device->OpenChannel());
  EXPECT_EQ(device->GetStreamState().channel, 0) << "opening resets the state";
}

// The answer is sent after the whole read has been handled: three packages of 10 bytes give a
// single acknowledgement of position 29.
TEST_F(ThunderboltStream, OneAcknowledgementPerRead) {
  ASSERT_TRUE(device->OpenChannel());
  Read({FromUnit(0, 0xFFFF, Counting(10)), FromUnit(10, 0xFFFF, Counting(10, 10)),
        FromUnit(20, 0xFFFF, Counting(10, 20))});
  const auto w = Written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].payload.empty());
  EXPECT_EQ(w[0].Class(), 1u);
  EXPECT_EQ(w[0].Type(), 7u);
  EXPECT_EQ(w[0].ack, 29);
  EXPECT_EQ(device->GetStreamState().receivePosition, 30);
}

// The first package is a bare acknowledgement and the second a datagram, so no stream bytes came
// in. Answering bare acknowledgements could make both ends answer each other endlessly.
TEST_F(ThunderboltStream, ReadWithoutStreamDataIsNotAcknowledged) {
  ASSERT_TRUE(device->OpenChannel());
  Read({FromUnit(0, 0xFFFF), SFakePackage::Datagram(10004, "!edev").Encode()});
  EXPECT_TRUE(Written().empty());
}

TEST_F(ThunderboltStream, OpenAndCloseIssueTheirRequests) {
  EXPECT_TRUE(device->OpenChannel());
  EXPECT_TRUE(unit->ChannelOpen());
  device->CloseChannel();
  EXPECT_FALSE(unit->ChannelOpen());
  EXPECT_EQ(unit->RequestCount(IOCTL_TB_OPEN_CHANNEL), 1u);
  EXPECT_EQ(unit->RequestCount(IOCTL_TB_CLOSE_CHANNEL), 1u);

  // The channel was opened before, so the false result comes from the failing request.
  unit->FailRequest(IOCTL_TB_OPEN_CHANNEL);
  EXPECT_FALSE(device->OpenChannel());
}

// With no handle open the calls report failure through their results, false or 0, and write
// nothing.
TEST_F(ThunderboltStream, ClosedDeviceSendsNothing) {
  device->Close();
  EXPECT_FALSE(device->OpenChannel());
  EXPECT_FALSE(device->CloseChannel());
  EXPECT_EQ(device->Send("x", 1), 0u);
  EXPECT_EQ(device->SendDatagram("?edev\r", 10002), 0u);
  EXPECT_TRUE(Written().empty());
}

TEST_F(ThunderboltStream, FailedWriteKeepsTheBytesForTheResend) {
  ASSERT_TRUE(device->OpenChannel());
  unit->FailRequest(IOCTL_TB_WRITE);
  // The result 0 does not mean the bytes were discarded: they stay in the ring at positions 0 to
  // 3. A caller that sent "lost" again would put it into the stream twice.
  EXPECT_EQ(device->Send("lost", 4), 0u);
  unit->FailRequest(IOCTL_TB_WRITE, false);
  Written();
  // Exactly 500 ms is enough for a resend, while 499 ms is not.
  loop.Advance(500);
  ASSERT_NE(device->Send("!", 1), 0u);
  const auto w = Written();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].payload, "lost");
  EXPECT_EQ(w[0].sendPosition, 0);
  EXPECT_EQ(w[1].payload, "!");
  EXPECT_EQ(w[1].sendPosition, 4);
}

TEST_F(ThunderboltStream, FailedResendLeavesLaterDataAtItsOwnPosition) {
  ASSERT_TRUE(device->OpenChannel());
  SendCounting(3000);
  loop.Advance(600);
  // The first resend write fails: the new data still carries the position of its bytes.
  unit->FailRequest(IOCTL_TB_WRITE);
  // This send starts with the overdue resend and fails there, but "x" has already taken position
  // 3000 in the ring.
  EXPECT_EQ(device->Send("x", 1), 0u);
  unit->FailRequest(IOCTL_TB_WRITE, false);
  Written();
  // The clock has not moved, yet the resend is tried again because the failure left the send time
  // as it was. It brings 2032 bytes, then the remaining 968 with "x", and "y" follows at 3001.
  ASSERT_NE(device->Send("y", 1), 0u);
  const auto w = Written();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].sendPosition, 0);
  EXPECT_EQ(w[1].payload, Counting(3000).substr(2032) + "x");
  EXPECT_EQ(w[2].sendPosition, 3001);
  EXPECT_EQ(w[2].payload, "y");
}

TEST_F(ThunderboltStream, LongSendGoesOutInPackagesOfTheLimit) {
  ASSERT_TRUE(device->OpenChannel());
  const std::string data = Counting(5000);
  // 5000 bytes are cut into 2032, 2032 and 936, each with a 16-byte header, so 5048 is returned
  // and the last package starts at 4064.
  EXPECT_EQ(device->Send(data.data(), 5000), 5000u + 3 * 16);
  const auto w = Written();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].payload.size() + w[1].payload.size() + w[2].payload.size(), 5000u);
  EXPECT_EQ(w[2].sendPosition, 4064);
}

}  // namespace
