// The MIDI ports on the in-memory back end: what the input queues and posts, overflow, SysEx in
// pieces, opening and closing, and what the output sends, with blocks held by the back end.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "midi/MidiPorts.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/midi/memory/MemoryMidi.h"

namespace {

using Bytes = std::vector<u8>;

struct SPosted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Records the messages the input posts. Posting only queues them, so a test runs loop.RunPending()
// before it looks at the record.
class SinkWindow : public CMessageWindow {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    posted.push_back({msg, wParam, lParam});
    return 0;
  }
  std::size_t Count(UINT msg) const {
    std::size_t n = 0;
    // The comparison counts as 1 or 0, so the sum is the number of matches.
    for (const auto& p : posted) n += p.msg == msg;
    return n;
  }
  std::vector<SPosted> posted;
};

// Makes n counting bytes that wrap within 0 to 0x7F, so none looks like a MIDI status byte. Seq(4,
// 0x10) gives 10 11 12 13 in hex; a different first byte marks a block so that its place in the
// order can be checked.
Bytes Seq(std::size_t n, u8 first = 0) {
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>((first + i) & 0x7F);
  return v;
}

// Both ports work on the in-memory back end set in SetUp. The input takes the window's handle when
// it is built, so the window has to be declared before it.
class MidiPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    midi->SetPorts({"Surface In", "Keys In"}, {"Surface Out", "Keys Out"});
    SetMidiBackend(midi);
  }
  void TearDown() override {
    // The ports go first, while the back end and the window they use are still there.
    input.reset();
    output.reset();
    SetMidiBackend(nullptr);
  }

  CManualLoop loop;
  SinkWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  // An arbitrary number that the input hands back unchanged as lParam of its posts.
  const LPARAM owner = 0x1234;
  std::unique_ptr<CMidiInput> input = std::make_unique<CMidiInput>(window.GetHandle(), owner);
  std::unique_ptr<CMidiOutput> output = std::make_unique<CMidiOutput>();
};

}  // namespace

TEST_F(MidiPorts, OpeningAndClosing) {
  bool option = true;
  EXPECT_EQ(input->GetDevice(&option), -1);
  EXPECT_FALSE(option);
  EXPECT_EQ(input->Open(1, false), S_OK);
  EXPECT_EQ(input->GetDevice(nullptr), 1);
  EXPECT_TRUE(midi->InputOpen(1));
  EXPECT_EQ(input->Open(0, false), S_OK) << "a reopen closes first";
  EXPECT_FALSE(midi->InputOpen(1));
  EXPECT_TRUE(midi->InputOpen(0));
  EXPECT_EQ(input->Open(-1, false), S_OK) << "-1 closes";
  EXPECT_EQ(input->GetDevice(nullptr), -1);
  EXPECT_FALSE(midi->InputOpen(0));

  // Three ways to fail: 2 is one past the last port, -2 lies below the -1 that means close, and 0
  // is a valid port that the back end is told to refuse.
  struct {
    int id;
    bool failing;
  } refused[] = {{2, false}, {-2, false}, {0, true}};
  for (const auto& r : refused) {
    // Set only for the last row, so the first two rows fail by their id alone.
    if (r.failing) {
      midi->FailInput(0);
      midi->FailOutput(0);
    }
    // Port 1 is opened first to show that a failed open does not fall back to it: the old port is
    // closed and the id reads -1.
    ASSERT_EQ(input->Open(1, false), S_OK);
    EXPECT_EQ(input->Open(r.id, false), E_FAIL) << r.id;
    EXPECT_EQ(input->GetDevice(nullptr), -1);
    EXPECT_FALSE(midi->InputOpen(1)) << "the old port was closed first";
    ASSERT_EQ(output->Open(1, false), S_OK);
    EXPECT_EQ(output->Open(r.id, false), E_FAIL) << r.id;
    EXPECT_EQ(output->GetDevice(nullptr), -1);
  }
  loop.RunPending();
  EXPECT_TRUE(window.posted.empty()) << "opening posts nothing";

  EXPECT_EQ(output->Open(0 + 1, false), S_OK);
  EXPECT_TRUE(midi->OutputOpen(1));
  EXPECT_EQ(output->Close(), S_OK);
  EXPECT_FALSE(midi->OutputOpen(1));
  // Closing a closed output succeeds as well.
  EXPECT_EQ(output->Close(), S_OK);
}

TEST_F(MidiPorts, WhatTheInputQueuesAndPosts) {
  ASSERT_EQ(input->Open(1, false), S_OK);
  // A short event carries its status in the lowest byte, so 0x401BB0 queues as B0 1B 40. Short
  // messages always take three bytes in the queue: the two-byte program change 0x07C5 becomes C5
  // 07 00. SysEx bytes are queued as they come.
  struct {
    const char* name;
    SMidiInEvent event;
    Bytes queued;
  } cases[] = {
      {"program change", {SMidiInEvent::SHORT, 0x07C5, {}}, {0xC5, 0x07, 0x00}},
      {"control change", {SMidiInEvent::SHORT, 0x401BB0, {}}, {0xB0, 0x1B, 0x40}},
      {"lone active sensing", {SMidiInEvent::SHORT, 0xFE, {}}, {}},
      {"SysEx piece", {SMidiInEvent::SYSEX, 0, {0xF0, 0x00, 0x66, 0xF7}}, {0xF0, 0x00, 0x66, 0xF7}},
      {"empty SysEx piece", {SMidiInEvent::SYSEX, 0, {}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.posted.clear();
    ASSERT_TRUE(midi->Inject(1, c.event));
    loop.RunPending();
    EXPECT_EQ(input->TakeQueued(), c.queued);
    // What queues nothing must post nothing either, or the owner would be woken for an empty
    // queue.
    ASSERT_EQ(window.posted.size(), c.queued.empty() ? 0u : 1u);
    if (c.queued.empty()) continue;
    EXPECT_EQ(window.posted[0].msg, WM_SINK_EVENT);
    EXPECT_EQ(window.posted[0].wParam, 1u) << "the device id";
    EXPECT_EQ(window.posted[0].lParam, owner);
  }
  EXPECT_TRUE(input->TakeQueued().empty()) << "taking empties the queue";
  // Null is an error only when bytes are announced; a count of 0 succeeds and adds nothing.
  EXPECT_EQ(input->QueueBytes(2, nullptr), E_POINTER);
  EXPECT_EQ(input->QueueBytes(0, Bytes{1}.data()), S_OK);
}

TEST_F(MidiPorts, ALongSysExArrivesInPiecesInOrder) {
  ASSERT_EQ(input->Open(0, false), S_OK);
  // 300 bytes between F0 and F7, delivered as pieces of 256 and 44.
  Bytes sysex = Seq(300);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  ASSERT_TRUE(midi->InjectSysEx(0, Bytes(sysex.begin(), sysex.begin() + 256)));
  ASSERT_TRUE(midi->InjectSysEx(0, Bytes(sysex.begin() + 256, sysex.end())));
  loop.RunPending();
  EXPECT_EQ(window.Count(WM_SINK_EVENT), 2u) << "one post per piece";
  // One take returns both pieces joined, although each had its own post.
  EXPECT_EQ(input->TakeQueued(), sysex);
}

TEST_F(MidiPorts, AFullQueueIsEmptiedAndReportedAsOverflow) {
  ASSERT_EQ(input->Open(0, false), S_OK);
  // The queue holds 2048 bytes. 2040 leave room for 8, so the 10 that follow do not fit.
  const Bytes waiting = Seq(2040);
  EXPECT_EQ(input->QueueBytes(static_cast<u32>(waiting.size()), waiting.data()), S_OK);
  // On overflow the waiting bytes are thrown away together with the new piece, so the reader never
  // gets a SysEx with a hole in it.
  EXPECT_EQ(input->OnLongData(Seq(10, 0x40)), E_FAIL);
  loop.RunPending();
  // The first post belongs to the 2040 bytes that were accepted, the second reports the overflow.
  ASSERT_EQ(window.posted.size(), 2u);
  EXPECT_EQ(window.posted[1].msg, WM_SINK_OVERFLOW);
  EXPECT_EQ(window.posted[1].wParam, 0u);
  EXPECT_TRUE(input->TakeQueued().empty()) << "emptied, and the piece dropped";
  EXPECT_EQ(input->OnLongData(Seq(10, 0x40)), S_OK) << "room again";
  EXPECT_EQ(input->TakeQueued(), Seq(10, 0x40));
  const Bytes full = Seq(2048);
  EXPECT_EQ(input->QueueBytes(2048, full.data()), S_OK) << "exactly full is no overflow";
}

TEST_F(MidiPorts, ClosingWhileTheBackEndDeliversIsSafe) {
  ASSERT_EQ(input->Open(0, false), S_OK);
  // Written by the test's thread and read by the driver's, hence atomic.
  std::atomic<bool> stop{false};
  std::thread driver([&] {
    while (!stop) midi->InjectShort(0, 0x4010B0);
  });
  // Even rounds close the port and odd rounds open it again. Round 199 leaves it open, so the
  // reset after the loop destroys an input that is still receiving.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(input->Open(i % 2 == 0 ? -1 : 0, false), S_OK);
    input->TakeQueued();
  }
  input.reset();  // the port's object goes while the driver keeps injecting
  stop = true;
  // The driver uses stop and midi by reference, so it must have ended before the test returns.
  driver.join();
  EXPECT_FALSE(midi->InputOpen(0));
}

TEST_F(MidiPorts, WhatTheOutputSends) {
  // Three bytes are packed with the first in the lowest place: B0 20 7F is recorded as 0x7F20B0.
  const Bytes shortMessage = {0xB0, 0x20, 0x7F};
  EXPECT_EQ(output->Send(3, shortMessage.data()), E_FAIL) << "closed: a short message fails";
  EXPECT_EQ(output->Send(4, Seq(4).data()), E_ACCESSDENIED) << "closed: a SysEx is refused";
  ASSERT_EQ(output->Open(0, false), S_OK);
  EXPECT_EQ(output->Send(3, shortMessage.data()), S_OK);
  const Bytes sysexLike = {0xF0, 0x01, 0xF7};
  EXPECT_EQ(output->Send(3, sysexLike.data()), S_OK) << "3 bytes always take the short path";
  // 256 bytes is the largest block; one more fails and leaves no entry in the sent list.
  EXPECT_EQ(output->Send(257, Seq(257).data()), E_FAIL);
  EXPECT_EQ(output->Send(256, Seq(256).data()), S_OK);
  // Unless told to hold, the back end reports a block done at once, so the output is free again.
  EXPECT_FALSE(output->Busy()) << "the block was reported done";
  const std::vector<CMemoryMidi::SSent> want = {
      {false, 0x7F20B0, {}}, {false, 0xF701F0, {}}, {true, 0, Seq(256)}};
  EXPECT_EQ(midi->Sent(), want);

  midi->RefuseSends(true);
  EXPECT_EQ(output->Send(3, shortMessage.data()), E_FAIL);
  // A refused block does not count as under way, or the output would stay busy waiting for a
  // report that never comes.
  EXPECT_EQ(output->Send(5, Seq(5).data()), E_FAIL);
  EXPECT_FALSE(output->Busy());
}

TEST_F(MidiPorts, BlocksSentWhileOneIsHeldGoOutInOrder) {
  ASSERT_EQ(output->Open(1, false), S_OK);
  // From here the back end keeps its "done" reports until ReleaseDone, as a driver does that is
  // still reading the block.
  midi->HoldDone(true);
  ASSERT_EQ(output->Send(4, Seq(4, 0x10).data()), S_OK);
  EXPECT_TRUE(output->Busy());
  // The first block is with the back end, so kMaxPendingBlocks more can wait behind it. Their
  // first bytes count up from 0x11.
  for (u8 i = 1; i <= CMidiOutput::kMaxPendingBlocks; ++i)
    ASSERT_EQ(output->Send(4, Seq(4, static_cast<u8>(0x10 + i)).data()), S_OK);
  EXPECT_EQ(output->Send(4, Seq(4).data()), E_FAIL) << "too many waiting";
  EXPECT_EQ(midi->Sent().size(), 1u) << "the held block is not written over";
  // Each release finishes one block and sends the next one waiting. The n-th block sent starts
  // with 0x10 + n - 1, so the second starts with 0x11.
  for (std::size_t n = 2; n <= CMidiOutput::kMaxPendingBlocks + 1; ++n) {
    midi->ReleaseDone();
    ASSERT_EQ(midi->Sent().size(), n);
    EXPECT_EQ(midi->Sent().back().bytes, Seq(4, static_cast<u8>(0x10 + n - 1)));
  }
  midi->ReleaseDone();
  EXPECT_FALSE(output->Busy());

  // Closing drops what waits; a report after the close reaches nobody.
  ASSERT_EQ(output->Send(4, Seq(4).data()), S_OK);
  // This one waits behind the block above, which the back end still holds.
  ASSERT_EQ(output->Send(4, Seq(4).data()), S_OK);
  EXPECT_EQ(output->Close(), S_OK);
  midi->ReleaseDone();
  // The loop above sent kMaxPendingBlocks + 1 blocks, and only the first of the last two is added.
  // The waiting one was dropped by Close, and the late report does not bring it back.
  EXPECT_EQ(midi->Sent().size(), CMidiOutput::kMaxPendingBlocks + 2);
  EXPECT_FALSE(output->Busy());
}
