#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PtyPair.h"
#include "SerialTestDoubles.h"
#include "SessionTestDoubles.h"
#include "platform/loop/ManualLoop.h"
#include "unit/model/UnitCom.h"

using namespace serial_test;

namespace {

using Bytes = std::vector<u8>;

Bytes SysEx(u8 command, Bytes data) {
  // Reserved up front: GCC 12 warns falsely (-Warray-bounds) on inserting into a 3-byte vector.
  Bytes frame;
  frame.reserve(data.size() + 4);
  frame.assign({0xF0, 0x7D, command});
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(0xF7);
  return frame;
}
Bytes Req(u8 what) {
  return {0xF0, 0x7D, 0x02, what, 0xF7};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A converter played by the test on the far side of a pseudo-terminal, talking to a session
// whose link runs its real reader and writer threads; the loop runs on the test thread.
class UnitComPty : public ::testing::Test {
 protected:
  void SetUp() override {
    record.portName = std::wstring(pty.SlavePath().begin(), pty.SlavePath().end());
    window.link = session.Link();
    session.SetStatusCallback(&status);
  }
  bool PumpUntil(const std::function<bool()>& done) {
    return PollUntil(done, [&] { loop.RunPending(); });
  }
  ::testing::AssertionResult PumpUntilFlags(u32 flags) {
    if (PumpUntil([&] { return session.GetFlags() == flags; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited for the session's flags to be " << Hex(flags) << "; they are "
           << Hex(session.GetFlags()) << " after the hang guard";
  }

  PtyPair pty;
  CManualLoop loop;
  HostWindow window;
  StatusLog status;
  std::shared_ptr<SAdapterLog> log = std::make_shared<SAdapterLog>();
  CUnitCom session{FakeFactory(log)};
  SComPortRecord record;
};

}  // namespace

TEST_F(UnitComPty, ScriptedConverterThroughIdentityConfigurationAndData) {
  const int threadsBefore = ThreadCount();
  ASSERT_EQ(session.Link()->Open(&record, window.GetHandle()), S_OK);

  const Bytes identity = SysEx(0x01, {1, 2, 3, 4, 5});
  pty.Send(identity);
  ASSERT_TRUE(PumpUntilFlags(0x1));
  EXPECT_EQ(pty.Receive(9), Cat({{0xF0, 0x7D, 0x06, 0xF7}, Req(0)}));

  // The configuration arrives in two pieces, as a slow line delivers it.
  const Bytes config = SysEx(0x03, {1, 0, 2, 0, 0, 0x10, 1, 2, 3, 4, 0x20, 5, 6, 7, 8});
  pty.Send(Bytes(config.begin(), config.begin() + 6));
  pty.Send(Bytes(config.begin() + 6, config.end()));
  ASSERT_TRUE(PumpUntilFlags(0x3));
  EXPECT_EQ(pty.Receive(20), Cat({Req(5), Req(1), Req(2), Req(3)}));
  EXPECT_EQ(log->cards.size(), 2u);

  Bytes block(195);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<u8>(i & 0x7F);
  pty.Send(SysEx(0x04, block));
  ASSERT_TRUE(PumpUntilFlags(0x7));
  ASSERT_FALSE(log->messages.empty());
  EXPECT_EQ(log->messages.back(), (std::pair<int, Bytes>{2, block}));
  EXPECT_EQ(log->propPage, 2.0f);

  // Supervision: six silent ticks, then the unit speaks again and is set up anew.
  for (int i = 0; i < 6; ++i) session.Link()->Tick();
  EXPECT_EQ(session.GetFlags(), 0x10007u);
  pty.Send(identity);
  ASSERT_TRUE(PumpUntilFlags(0x1));
  EXPECT_EQ(pty.Receive(9), Cat({{0xF0, 0x7D, 0x06, 0xF7}, Req(0)}));
  EXPECT_EQ(status.reports, (std::vector<u32>{0x1, 0x3, 0x7, 0x10007, 0x1}));

  EXPECT_EQ(session.Link()->Close(), S_OK);
  EXPECT_TRUE(WaitThreadCount(threadsBefore)) << "no reader or writer thread is left";
}

// The host asks for the handshake when it adds the unit, and the unit's first identity starts one
// too. When the host takes both configurations in one pass (it was busy meanwhile), the unit
// answers the eight data requests in one burst of 654 bytes, more than the receive queue holds:
// the session still gets all of it and becomes ready, with no receive error and no new start.
TEST_F(UnitComPty, TheAnswersToTwoHandshakesAtOnceReachTheSessionWhole) {
  ASSERT_TRUE(pty.WaitSlaveQueued(0));  // the test's own slave descriptor, before the link's
  ASSERT_EQ(session.Link()->Open(&record, window.GetHandle()), S_OK);
  ASSERT_EQ(session.Resync(), S_OK);
  EXPECT_EQ(pty.Receive(5), Req(0));
  pty.Send(SysEx(0x01, {1, 2, 3, 4, 5}));
  ASSERT_TRUE(PumpUntilFlags(0x1));
  EXPECT_EQ(pty.Receive(9), Cat({{0xF0, 0x7D, 0x06, 0xF7}, Req(0)}));

  const Bytes config = SysEx(0x03, {1, 0, 2, 0, 0, 0x10, 1, 2, 3, 4});
  pty.Send(Cat({config, config}));
  ASSERT_TRUE(PumpUntilFlags(0x3));
  const Bytes requests = Cat({Req(5), Req(1), Req(2), Req(3)});
  EXPECT_EQ(pty.Receive(40), Cat({requests, requests}));

  Bytes block(195), name(12, 0x41), changes;
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<u8>(i & 0x7F);
  for (u8 c = 64; c < 100; ++c) changes.insert(changes.end(), {0xB1, c, static_cast<u8>(c & 0x0F)});
  const Bytes answers = Cat({SysEx(0x09, {}), SysEx(0x04, block), SysEx(0x07, name), changes});
  const Bytes both = Cat({answers, answers});
  ASSERT_EQ(both.size(), 654u);
  pty.Send(both);
  // The host is busy elsewhere until the reader has filled the receive queue.
  ASSERT_TRUE(pty.WaitSlaveQueuedAtMost(static_cast<int>(both.size()) - CDataQueue::kUnitCapacity));
  auto blocks = [&] {
    int n = 0;
    for (const auto& m : log->messages) n += m.first == CUnitCom::MSG_RAW_BLOCK && m.second == block;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return blocks() == 2 || window.Count(WM_SERIAL_RX_ERROR) > 0; }))
      << "waited for both data blocks or a receive error; " << blocks()
      << " blocks came after the hang guard";
  EXPECT_EQ(window.Count(WM_SERIAL_RX_ERROR), 0u);
  EXPECT_EQ(session.GetFlags(), 0x7u);
  EXPECT_EQ(status.reports, (std::vector<u32>{0x1, 0x3, 0x7})) << "the handshake started over";
  EXPECT_EQ(session.Link()->Close(), S_OK);
}

TEST_F(UnitComPty, SessionDestroyedWhileTheUnitTalks) {
  const int threadsBefore = ThreadCount();
  {
    auto talking = std::make_unique<CUnitCom>(FakeFactory(log));
    talking->SetStatusCallback(&status);
    ASSERT_EQ(talking->Link()->Open(&record, window.GetHandle()), S_OK);
    std::vector<u8> burst;
    for (int i = 0; i < 50; ++i) {
      const Bytes id = SysEx(0x01, {1, 2, 3, 4, 5});
      burst.insert(burst.end(), id.begin(), id.end());
    }
    pty.Send(burst);
  }
  EXPECT_TRUE(WaitThreadCount(threadsBefore)) << "no reader or writer thread is left";
  loop.RunPending();  // messages of the ended link address a window whose link is another
}
