#include "IpCom.h"

#include "KvParams.h"
#include "UnitTestDoubles.h"
#include "VarroAdapt.h"

#include <gtest/gtest.h>

using namespace unit_test;

class IpComTest : public ::testing::Test {
 protected:
  // Bytes 0, 1, 2, ... so that order and completeness can be checked across chunks.
  std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(next++);
    return s;
  }
  HRESULT Send(const std::string& s) { return link.Send(s.data(), static_cast<int>(s.size())); }
  std::string AllWritten() const {
    std::string all;
    for (const std::string& w : host.writes) all += w;
    return all;
  }
  using Sizes = std::vector<size_t>;

  SmallCatalogue catalogue;
  CIpCom link{L"Varro", catalogue.source};
  FakeHost host{&link};
  unsigned char next = 0;
};

TEST_F(IpComTest, UnbufferedSendsAtOnce) {
  const std::string data = Bytes(5000);
  EXPECT_EQ(Send(data), S_OK);
  EXPECT_EQ(host.WriteSizes(), Sizes{5000});
  EXPECT_EQ(AllWritten(), data);
  host.failSends = true;
  EXPECT_EQ(Send(Bytes(10)), E_FAIL);  // the host's result comes back
}

TEST_F(IpComTest, BufferedSendsLeaveInChunks) {
  std::string sent;
  link.BeginBuffering();
  sent += Bytes(1000);
  EXPECT_EQ(Send(sent), S_OK);
  EXPECT_TRUE(host.writes.empty());
  const std::string second = Bytes(1000);
  sent += second;
  EXPECT_EQ(Send(second), S_OK);
  EXPECT_EQ(host.WriteSizes(), Sizes{1458});
  EXPECT_EQ(link.PendingBytes(), 542u);
  link.EndBuffering();
  EXPECT_EQ(host.WriteSizes(), (Sizes{1458, 542}));
  EXPECT_EQ(AllWritten(), sent);
  EXPECT_EQ(link.PendingBytes(), 0u);
}

TEST_F(IpComTest, ExactlyOneChunkStaysBehind) {
  link.BeginBuffering();
  Send(Bytes(1458));
  EXPECT_TRUE(host.writes.empty());
  Send(Bytes(1));
  EXPECT_EQ(host.WriteSizes(), Sizes{1458});
  link.EndBuffering();
  EXPECT_EQ(host.WriteSizes(), (Sizes{1458, 1}));
}

TEST_F(IpComTest, LargeSendWhileBuffering) {
  link.BeginBuffering();
  const std::string data = Bytes(3000);
  Send(data);
  EXPECT_EQ(host.WriteSizes(), (Sizes{1458, 1458}));
  link.EndBuffering();
  EXPECT_EQ(host.WriteSizes(), (Sizes{1458, 1458, 84}));
  EXPECT_EQ(AllWritten(), data);
}

// Failed chunks are not reported while buffering: bytes handed over are gone.
TEST_F(IpComTest, BufferedFailuresAreNotReported) {
  host.failSends = true;
  link.BeginBuffering();
  EXPECT_EQ(Send(Bytes(2000)), S_OK);
  link.EndBuffering();
  EXPECT_EQ(host.WriteSizes(), (Sizes{1458, 542}));
}

TEST_F(IpComTest, NestedBufferingFlushesAtTheOutermostEnd) {
  link.BeginBuffering();
  link.BeginBuffering();
  Send(Bytes(100));
  link.EndBuffering();
  EXPECT_TRUE(host.writes.empty());
  EXPECT_EQ(link.BufferingDepth(), 1);
  link.EndBuffering();
  EXPECT_EQ(host.WriteSizes(), Sizes{100});
  // An unpaired end is ignored, so later sends are not held back.
  link.EndBuffering();
  EXPECT_EQ(link.BufferingDepth(), 0);
  Send(Bytes(7));
  EXPECT_EQ(host.WriteSizes(), (Sizes{100, 7}));
}

TEST_F(IpComTest, ScopedEnablerCopies) {
  std::shared_ptr<IIpCom::ScopedBufferingEnabler> first = link.MakeScopedBufferingEnabler();
  EXPECT_EQ(link.BufferingDepth(), 1);
  std::shared_ptr<IIpCom::ScopedBufferingEnabler> copy = first;
  Send(Bytes(10));
  first.reset();
  EXPECT_TRUE(host.writes.empty());
  copy.reset();
  EXPECT_EQ(host.WriteSizes(), Sizes{10});
  EXPECT_EQ(link.BufferingDepth(), 0);
}

TEST(IpComNoHost, SendWithoutFunctionFails) {
  SmallCatalogue catalogue;
  CIpCom link(L"Varro", catalogue.source);
  const char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(link.Send(bytes, 4), E_POINTER);
  link.BeginBuffering();
  EXPECT_EQ(link.Send(bytes, 4), E_POINTER);
  EXPECT_EQ(link.PendingBytes(), 0u);  // nothing kept for later
  link.EndBuffering();
}

TEST_F(IpComTest, BadArguments) {
  EXPECT_EQ(link.Send(nullptr, 3), E_POINTER);
  EXPECT_EQ(link.Send("x", -1), E_KV_INVALID);
  EXPECT_TRUE(host.writes.empty());
}

// A send function that sends again from inside is served in order by the flush already running.
TEST_F(IpComTest, SendFromInsideTheSendFunction) {
  bool again = true;
  std::vector<std::string> writes;
  link.SetSendFunction([&](char* data, int length) {
    writes.emplace_back(data, data + length);
    if (again) {
      again = false;
      const std::string more(1000, 'z');
      link.Send(more.data(), static_cast<int>(more.size()));
    }
    return 0;
  });
  link.BeginBuffering();
  const std::string data(2000, 'a');
  link.Send(data.data(), static_cast<int>(data.size()));
  link.EndBuffering();
  std::string all;
  for (const std::string& w : writes) all += w;
  EXPECT_EQ(all, std::string(2000, 'a') + std::string(1000, 'z'));
  for (const std::string& w : writes) EXPECT_LE(w.size(), 1458u);
}

// Status reports of the adapter reach the host's sink; without one they are refused.
TEST_F(IpComTest, StatusRelay) {
  IDataCallback* relay = link.Adapter()->StatusSink();
  ASSERT_EQ(relay, static_cast<IDataCallback*>(&link));
  EXPECT_EQ(relay->OnStatus(US_IDENTITY), E_ACCESSDENIED);
  EXPECT_EQ(link.SetStatusCallback(&host), S_OK);
  EXPECT_EQ(relay->OnStatus(US_READY), S_OK);
  EXPECT_EQ(link.SetStatusCallback(nullptr), E_POINTER);
  EXPECT_EQ(relay->OnStatus(US_READY | US_NOT_RESPONDING), S_OK);  // the earlier sink stays
  EXPECT_EQ(host.statusWords, (std::vector<u32>{US_READY, US_READY | US_NOT_RESPONDING}));
}

// Received lines reach the adapter, which takes them one per call (here it answers the unit's
// alive request); meter datagrams and missing bytes are taken as nothing; ticks reach it too.
TEST_F(IpComTest, ReceiveAndTickReachTheAdapter) {
  host.Feed("?aliverequest\r");
  EXPECT_EQ(host.buffer, "");
  EXPECT_EQ(AllWritten(), ":aliverequest,0\r");
  EXPECT_EQ(link.OnReceive("\x01\x02\x03\x04", 4, true), 0);
  EXPECT_EQ(link.OnReceive(nullptr, 4, false), 0);
  host.writes.clear();
  host.Tick();
  EXPECT_EQ(AllWritten(), "?aliverequest\r");
}

// The store's unit commands go through the link to the adapter and its request engine.
TEST_F(IpComTest, UnitCommandsThroughTheStore) {
  IGuiParams* gui = link.Params();
  EXPECT_EQ(gui->Resync(false), S_OK);
  EXPECT_EQ(AllWritten(), "?gip\r?ghwconf,2\r?gswver,2\r");
  for (HRESULT hr : {gui->RestoreDefaults(), gui->Restart(false), gui->SetBootMode(true), gui->Identify(5),
                     gui->SetNetworkSettings(1, 0, L"10.0.0.2", L"255.0.0.0", L"", L""),
                     gui->ProgramFirmware(1, "S3")})
    EXPECT_NE(hr, E_ACCESSDENIED);  // an adapter with an engine answers
  int count = 5;
  EXPECT_TRUE(gui->GetCardList(&count, nullptr));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(gui->GetRawBlock(&count, nullptr), S_OK);
  EXPECT_EQ(link.Params()->GetPpmCntl(), static_cast<IPpmCntl*>(link.Adapter()));
  EXPECT_EQ(link.Params()->GetParamCount(), SmallCatalogue::kRows);
}

// Bytes still pending when the unit goes away are dropped, not sent.
TEST(IpComLifetime, PendingBytesDroppedOnDelete) {
  SmallCatalogue catalogue;
  int calls = 0;
  {
    CIpCom link(L"Varro", catalogue.source);
    link.SetSendFunction([&](char*, int) { return ++calls, 0; });
    link.BeginBuffering();
    link.Send("abc", 3);
  }
  EXPECT_EQ(calls, 0);
}
