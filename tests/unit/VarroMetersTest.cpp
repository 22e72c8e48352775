// Meter streams of network units: subscription into streams and slots, the stream setup on the
// unit, the channel commands of both banks, both datagram encodings, receivers, the release of
// channels no receiver keeps, and the setup again after the unit stopped answering.
#include "IKvParams.h"
#include "IPpmCntl.h"
#include "VarroTestUnit.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <set>

using varro_test::TestUnit;

namespace {

// A datagram: stream id, slot indexes, level words from the next 4-byte boundary after them.
std::string Datagram(u32 id, const std::vector<u8>& indexes, const std::vector<u32>& words, size_t cut = 0) {
  std::string d(4 * ((4 + indexes.size()) / 4 + 1), '\0');
  for (int k = 0; k < 4; ++k) d[k] = static_cast<char>((id >> (24 - 8 * k)) & 0xFF);
  d[4] = static_cast<char>(indexes.size());
  for (size_t k = 0; k < indexes.size(); ++k) d[5 + k] = static_cast<char>(indexes[k]);
  for (u32 w : words) {
    for (int s = 0; s < 32; s += 8) d.push_back(static_cast<char>((w >> s) & 0xFF));
  }
  d.erase(d.size() - std::min(cut, d.size()));
  return d;
}

u32 WordB(int first, int second) {
  return (static_cast<u32>(second) & 0xFFF) << 12 | (static_cast<u32>(first) & 0xFFF);
}
u32 WordA(int level, int peak) {
  return (static_cast<u32>(peak) & 0xFFFF) << 16 | (static_cast<u32>(level) & 0xFFFF);
}

// Records every delivery; keeps (consumes) the channels it is told to.
class Receiver : public IPpmCallback {
 public:
  tKvResult OnPpmData(u32 count, SPpmValue* values) override {
    calls.emplace_back(values, values + count);
    for (u32 i = 0; i < count; ++i) {
      if (keepAll || (values[i].bank == 0 && keep.count(values[i].channel))) values[i].consumed = 1;
    }
    return 0;
  }
  std::vector<std::vector<SPpmValue>> calls;
  std::set<int> keep;
  bool keepAll = false;
};

class VarroMeters : public ::testing::Test {
 protected:
  IPpmCntl* Cntl() { return u.master->params->GetPpmCntl(); }
  void Deliver(const std::string& d) { u.link->OnReceive(d.data(), static_cast<int>(d.size()), true); }
  // A stream 0 with its id, carrying the given first-bank channels in slots 0, 1, ...
  void SetUpStream(u32 id, std::initializer_list<u32> channels) {
    Cntl()->SetMeterTarget(L"127.0.0.1", 5000);
    for (u32 c : channels) ASSERT_EQ(Cntl()->SubscribeMeter(false, c), S_OK);
    u.Feed(":gppmid,0," + std::to_string(id) + "\r");
    ASSERT_EQ(u.adapter->MeterStream(0).streamId, id);
    u.ClearSent();
  }

  TestUnit u{L"Varro"};
  Receiver receiver;
};

TEST_F(VarroMeters, SubscriptionAndStreamSetup) {
  ASSERT_NE(Cntl(), nullptr);
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 0), E_KV_INVALID);
  EXPECT_EQ(Cntl()->SubscribeMeter(true, 2049), E_KV_INVALID);
  EXPECT_EQ(u.Sent(), "");
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 3), S_OK);
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 3), S_OK);  // the same channel: one slot
  EXPECT_EQ(Cntl()->SubscribeMeter(true, 1), S_OK);
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 2048), S_OK);
  EXPECT_EQ(u.Sent(), "?gppmid\r");  // stream 0, asked once
  const SMeterStream& s = u.adapter->MeterStream(0);
  EXPECT_TRUE(s.requested && s.inUse);
  EXPECT_EQ(s.channels[0], 3u);
  EXPECT_EQ(s.channels[1], 2049u);
  EXPECT_EQ(s.channels[2], 2048u);
  EXPECT_EQ(s.channels[3], 0u);

  // An id before the target is known is refused; so is id 0.
  u.ClearSent();
  u.Feed(":gppmid,0,77\r");
  EXPECT_EQ(s.streamId, 0u);
  EXPECT_EQ(u.adapter->OnMeterStreamId(0), E_ACCESSDENIED);
  EXPECT_EQ(Cntl()->SetMeterTarget(L"127.0.0.1", 5000), S_OK);
  EXPECT_EQ(u.Sent(), "");
  u.Feed(":gppmid,0,77\r");
  EXPECT_EQ(s.streamId, 77u);
  EXPECT_EQ(u.SentLines(),
            (std::vector<std::string>{"&sppmcreate,'127.0.0.1',5000,77,64,33,0\r", "%sppmchn,77,1,3\r",
                                      "%sppmchn,77,2,1025\r", "%sppmchn,77,3,1024\r", "&sppmenable,77,1\r"}));
  // The same id again changes nothing; a channel added now goes out at once.
  u.ClearSent();
  EXPECT_EQ(u.adapter->OnMeterStreamId(77), S_OK);
  EXPECT_EQ(Cntl()->SubscribeMeter(true, 2048), S_OK);
  EXPECT_EQ(u.Sent(), "%sppmchn,77,4,4096\r");
}

// With 64 slots per stream the 65th channel opens stream 1; when all eight are full, nothing more
// fits.
TEST_F(VarroMeters, NewStreamAtCapacity) {
  for (u32 c = 1; c <= 64; ++c) ASSERT_EQ(Cntl()->SubscribeMeter(false, c), S_OK);
  EXPECT_EQ(u.Sent(), "?gppmid\r");
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 65), S_OK);
  EXPECT_EQ(u.Sent(), "?gppmid\r?gppmid\r");
  EXPECT_EQ(u.adapter->MeterStream(1).channels[0], 65u);
  EXPECT_TRUE(u.adapter->MeterStream(1).requested);
  for (u32 c = 66; c <= 8 * 64; ++c) ASSERT_EQ(Cntl()->SubscribeMeter(c > 2048, (c - 1) % 2048 + 1), S_OK);
  EXPECT_EQ(Cntl()->SubscribeMeter(true, 2000), E_ACCESSDENIED);
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 5), S_OK);  // already in stream 0
  // Ids go to the streams in order.
  Cntl()->SetMeterTarget(L"10.0.0.9", 6000);
  u.ClearSent();
  u.Feed(":gppmid,0,5\r:gppmid,0,6\r");
  EXPECT_EQ(u.adapter->MeterStream(0).streamId, 5u);
  EXPECT_EQ(u.adapter->MeterStream(1).streamId, 6u);
  EXPECT_EQ(u.SentLines().size(), 2u * (1 + 64 + 1));
}

TEST_F(VarroMeters, ChannelCommandsOfBothBanks) {
  struct {
    const wchar_t* model;
    u32 firmware;
    u32 channel;
    const char* line;
  } cases[] = {
      {L"Varro", 0, 2049, "%sppmchn,9,1,1025\r"},   {L"Varro", 0, 1024, "%sppmchn,9,1,1024\r"},
      {L"Varro", 0, 3072, "%sppmchn,9,1,2048\r"},   {L"Varro", 0, 3073, "%sppmchn,9,1,3073\r"},
      {L"Varro", 0, 0, "%sppmchn,9,1,0\r"},         {L"Varro", 1050212, 2049, "%sppmextchn,9,1,1,1\r"},
      {L"Vesko", 0, 2049, "%sppmextchn,9,1,1,1\r"}, {L"Selva", 0, 4096, "%sppmextchn,9,1,2,0\r"},
      {L"Selva", 0, 17, "%sppmextchn,9,1,0,17\r"},
  };
  for (const auto& c : cases) {
    TestUnit t(c.model);
    t.adapter->SetFirmwareVersion(c.firmware);
    IPpmCntl* cntl = t.master->params->GetPpmCntl();
    cntl->SetMeterTarget(L"127.0.0.1", 5000);
    EXPECT_EQ(t.adapter->SetMeterStreamChannel(0, 1, c.channel), E_ACCESSDENIED);  // no id yet
    ASSERT_EQ(t.adapter->OnMeterStreamId(9), S_OK);
    t.ClearSent();
    t.adapter->SetMeterStreamChannel(0, 1, c.channel);
    EXPECT_EQ(t.Sent(), c.line);
  }
  EXPECT_EQ(u.adapter->SetMeterStreamChannel(8, 1, 1), E_ACCESSDENIED);
  EXPECT_EQ(u.adapter->RequestMeterStream(8), E_ACCESSDENIED);
}

TEST_F(VarroMeters, EncodingBTwoRecordsPerEntry) {
  SetUpStream(300, {10, 11, 12, 13, 14, 15, 16, 17});
  Cntl()->RegisterPpmCallback(&receiver);
  receiver.keepAll = true;
  Deliver(Datagram(300, {0, 3}, {WordB(-16, 40), WordB(0x7FF, -0x800)}));
  ASSERT_EQ(receiver.calls.size(), 1u);
  const std::vector<SPpmValue>& r = receiver.calls[0];
  ASSERT_EQ(r.size(), 4u);
  const int channels[4] = {10, 11, 16, 17};
  const float levels[4] = {-1.0f, 2.5f, 127.9375f, -128.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].bank, 0);
    EXPECT_EQ(r[i].channel, channels[i]);
    EXPECT_FLOAT_EQ(r[i].level, levels[i]);
    EXPECT_FLOAT_EQ(r[i].peak, -128.0f);
  }
  EXPECT_EQ(u.Sent(), "");  // everything kept
}

TEST_F(VarroMeters, EncodingALevelAndPeak) {
  u.adapter->SetEncodingA(true);
  Cntl()->SetMeterTarget(L"127.0.0.1", 5000);
  Cntl()->SubscribeMeter(true, 7);   // slot 0: second bank
  Cntl()->SubscribeMeter(false, 9);  // slot 1
  u.Feed(":gppmid,0,4294967294\r");
  EXPECT_EQ(u.SentLines().at(1), "&sppmcreate,'127.0.0.1',5000,4294967294,64,33,2\r");
  Cntl()->RegisterPpmCallback(&receiver);
  receiver.keepAll = true;
  Deliver(Datagram(0xFFFFFFFE, {1, 0}, {WordA(0x0180, 0xFF00), WordA(-0x8000, 0x7FFF)}));
  ASSERT_EQ(receiver.calls.size(), 1u);
  const std::vector<SPpmValue>& r = receiver.calls[0];
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].bank, 0);
  EXPECT_EQ(r[0].channel, 9);
  EXPECT_FLOAT_EQ(r[0].level, 1.5f);
  EXPECT_FLOAT_EQ(r[0].peak, -1.0f);
  EXPECT_EQ(r[1].bank, 1);
  EXPECT_EQ(r[1].channel, 7);
  EXPECT_FLOAT_EQ(r[1].level, -128.0f);
  EXPECT_FLOAT_EQ(r[1].peak, 32767.0f / 256.0f);
}

// Channels no receiver keeps go back to the unit; the stream goes with its last channel, and a
// new subscription takes the first free slot.
TEST_F(VarroMeters, ReleaseOfUnconsumedChannels) {
  SetUpStream(12, {20, 21, 22});
  Cntl()->RegisterPpmCallback(&receiver);
  receiver.keep = {20, 22};
  Deliver(Datagram(12, {0}, {WordB(0, 0), WordB(0, 0)}));  // slots 0 and 1
  EXPECT_EQ(u.Sent(), "%sppmchn,12,2,0\r");
  const SMeterStream& s = u.adapter->MeterStream(0);
  EXPECT_EQ(s.channels[1], 0u);
  EXPECT_EQ(s.streamId, 12u);

  // Slot reuse: the freed slot takes the next channel.
  u.ClearSent();
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 30), S_OK);
  EXPECT_EQ(s.channels[1], 30u);
  EXPECT_EQ(u.Sent(), "%sppmchn,12,2,30\r");

  // Nobody keeps anything: every channel goes, then the stream.
  u.ClearSent();
  receiver.keep.clear();
  Deliver(Datagram(12, {0, 1}, {WordB(0, 0), WordB(0, 0)}));
  EXPECT_EQ(u.SentLines(), (std::vector<std::string>{"%sppmchn,12,1,0\r", "%sppmchn,12,2,0\r",
                                                     "%sppmchn,12,3,0\r", "&sppmdelete,12\r"}));
  EXPECT_EQ(s.streamId, 0u);
  EXPECT_FALSE(s.inUse);
  EXPECT_FALSE(s.requested);
  // Datagrams of the deleted stream are ignored.
  const size_t calls = receiver.calls.size();
  Deliver(Datagram(12, {0}, {0}));
  EXPECT_EQ(receiver.calls.size(), calls);
}

// What a datagram does not really hold is never passed on: entries whose slot lies outside the
// stream, and entries the datagram ends before.
TEST_F(VarroMeters, OnlyDecodedRecordsArePassedOn) {
  SetUpStream(40, {1, 2, 3, 4});
  Cntl()->RegisterPpmCallback(&receiver);
  receiver.keepAll = true;
  // Encoding B: index 31 gives slots 62 and 63 (inside 64), index 32 would be 64 and 65.
  Deliver(Datagram(40, {0, 31, 32}, {WordB(16, 16), WordB(32, 32), WordB(48, 48)}));
  ASSERT_EQ(receiver.calls.size(), 1u);
  EXPECT_EQ(receiver.calls[0].size(), 4u);
  EXPECT_EQ(receiver.calls[0][2].channel, 0);  // slot 62 carries no channel
  // A datagram cut short: three entries announced, two level words present.
  Deliver(Datagram(40, {0, 1, 0}, {WordB(16, 16), WordB(32, 32), WordB(48, 48)}, 4));
  ASSERT_EQ(receiver.calls.size(), 2u);
  ASSERT_EQ(receiver.calls[1].size(), 4u);
  EXPECT_FLOAT_EQ(receiver.calls[1][3].level, 2.0f);
  // Ignored whole: unknown id, too many entries, shorter than three words, no data.
  Deliver(Datagram(41, {0}, {0}));
  Deliver(Datagram(40, std::vector<u8>(33, 0), std::vector<u32>(33, 0)));
  Deliver(Datagram(40, {0}, {0}, 5));
  u.adapter->OnMeterData(nullptr, 64);
  EXPECT_EQ(receiver.calls.size(), 2u);
  EXPECT_EQ(u.Sent(), "");
}

TEST_F(VarroMeters, Receivers) {
  Receiver r[17];
  EXPECT_EQ(Cntl()->RegisterPpmCallback(nullptr), 0u);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(Cntl()->RegisterPpmCallback(&r[i]), i + 1);
  EXPECT_EQ(Cntl()->RegisterPpmCallback(&r[16]), 0u);
  EXPECT_FALSE(Cntl()->UnregisterPpmCallback(0));
  EXPECT_FALSE(Cntl()->UnregisterPpmCallback(17));
  EXPECT_TRUE(Cntl()->UnregisterPpmCallback(3));
  EXPECT_EQ(Cntl()->RegisterPpmCallback(&r[16]), 3u);
  // Every registered receiver gets the datagram; one keeping a channel keeps it for all.
  SetUpStream(8, {5});
  r[7].keepAll = true;
  Deliver(Datagram(8, {0}, {0}));
  for (int i = 0; i < 17; ++i) EXPECT_EQ(r[i].calls.size(), i == 2 ? 0u : 1u) << i;
  EXPECT_EQ(u.Sent(), "");
}

// A unit that stops answering loses its stream ids but not the channels; once it answers again the
// streams in use are asked for and set up anew with their channels.
TEST_F(VarroMeters, SetUpAgainAfterTheUnitStoppedAnswering) {
  SetUpStream(50, {3, 4});
  for (int i = 0; i < 5; ++i) u.adapter->Tick();
  EXPECT_EQ(u.adapter->StatusFlags() & US_NOT_RESPONDING, US_NOT_RESPONDING);
  const SMeterStream& s = u.adapter->MeterStream(0);
  EXPECT_EQ(s.streamId, 0u);
  EXPECT_FALSE(s.requested);
  EXPECT_TRUE(s.inUse);
  EXPECT_EQ(s.channels[1], 4u);
  u.Feed(":gdevid,0,7,'x'\r");
  u.ClearSent();
  u.adapter->Tick();
  EXPECT_EQ(u.Sent(), "?gppmid\r");
  u.ClearSent();
  u.adapter->Tick();  // requested already: not again
  EXPECT_EQ(u.Sent(), "?aliverequest\r");
  u.ClearSent();
  u.Feed(":gppmid,0,51\r");
  EXPECT_EQ(u.SentLines(),
            (std::vector<std::string>{"&sppmcreate,'127.0.0.1',5000,51,64,33,0\r", "%sppmchn,51,1,3\r",
                                      "%sppmchn,51,2,4\r", "&sppmenable,51,1\r"}));
}

// A request the link refused is made again at the next tick.
TEST_F(VarroMeters, RefusedStreamRequestIsRepeated) {
  u.host.failSends = true;
  EXPECT_EQ(Cntl()->SubscribeMeter(false, 1), S_OK);
  EXPECT_FALSE(u.adapter->MeterStream(0).requested);
  u.host.failSends = false;
  u.ClearSent();
  u.Feed(":gdevid,0,7,'x'\r");
  u.adapter->Tick();
  EXPECT_EQ(u.Sent(), "?gppmid\r");
  EXPECT_TRUE(u.adapter->MeterStream(0).requested);
}

}  // namespace
