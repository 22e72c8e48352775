// The UDP listener and the echo check on real sockets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/loop/LoopCore.h"
#include "platform/net/NetAdapters.h"
#include "platform/net/UDPEchoCheckSocket.h"
#include "platform/net/UDPListenerSocket.h"
#include "support/NetNamespace.h"
#include "tests/support/HangGuard.h"

namespace {

using net_test::CUdp;
using net_test::WaitUntil;
using testing::UnorderedElementsAre;

struct SGot {
  std::string data;
  std::string source;
};

class UdpListenerTest : public testing::Test {
 protected:
  void SetUp() override { CreateMainThreadWindow(); }
  void TearDown() override { DestroyMainThreadWindow(); }

  std::unique_ptr<UDPListenerSocket> Listen(std::size_t buffer = 16) {
    return UDPListenerSocket::Create({buffer, false, 0},
                                     [this](const std::vector<char>& d, const std::string& s) {
                                       got.push_back({std::string(d.begin(), d.end()), s});
                                     });
  }

  CManualLoop loop;
  std::vector<SGot> got;
};

TEST_F(UdpListenerTest, DeliversDatagramsWithTheirSourceOnTheLoop) {
  auto listener = Listen();
  ASSERT_NE(listener, nullptr);
  unsigned short port = listener->GetLocalPort();
  ASSERT_NE(port, 0);
  CUdp sender("127.0.0.1", 0);
  ASSERT_TRUE(sender.SendTo("hello", "127.0.0.1", port));
  ASSERT_TRUE(sender.SendTo("", "127.0.0.1", port));
  ASSERT_TRUE(sender.SendTo(std::string(16, 'x'), "127.0.0.1", port)) << "exactly the buffer size";
  ASSERT_TRUE(sender.SendTo(std::string(17, 'y'), "127.0.0.1", port)) << "longer than the buffer";
  ASSERT_TRUE(sender.SendTo("last", "127.0.0.1", port));
  ASSERT_TRUE(WaitUntil(loop, [&] { return !got.empty() && got.back().data == "last"; }));
  ASSERT_EQ(got.size(), 4u) << "the over-long datagram is dropped";
  EXPECT_EQ(got[0].data, "hello");
  EXPECT_EQ(got[0].source, "127.0.0.1");
  EXPECT_EQ(got[1].data, "");
  EXPECT_EQ(got[2].data, std::string(16, 'x'));
}

TEST_F(UdpListenerTest, DestroyedListenerDropsWhatIsStillQueued) {
  auto listener = Listen();
  ASSERT_NE(listener, nullptr);
  CUdp sender("127.0.0.1", 0);
  for (int i = 0; i < 5; ++i) sender.SendTo("d" + std::to_string(i), "127.0.0.1", listener->GetLocalPort());
  // The read thread posts them (a message each), and the loop does not dispatch meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  while (CLoopCore::Instance().PostedCount() < 5 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(CLoopCore::Instance().PostedCount(), 5u) << "the read thread did not post them";
  listener.reset();
  loop.RunPending();
  EXPECT_TRUE(got.empty());
}

TEST_F(UdpListenerTest, DestroyingAnIdleListenerWakesItsReader) {
  for (int i = 0; i < 20; ++i) {
    auto listener = Listen();
    ASSERT_NE(listener, nullptr);
  }
}

TEST_F(UdpListenerTest, BindingAPortInUseFailsWithoutAddressReuse) {
  auto first = Listen();
  ASSERT_NE(first, nullptr);
  auto second = UDPListenerSocket::Create({16, false, first->GetLocalPort()}, nullptr);
  EXPECT_EQ(second, nullptr);
  try {
    UDPListenerSocket direct({16, false, first->GetLocalPort()}, nullptr);
    ADD_FAILURE() << "no error thrown";
  } catch (int err) {
    EXPECT_EQ(err, EADDRINUSE);
  }
}

// Two adapters in a namespace of the test's own; the unit answers on the second one.
class EchoCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    if (ns.Refused()) GTEST_SKIP() << ns.Error();
    ASSERT_TRUE(ns.Ok()) << ns.Error();
    ASSERT_TRUE(ns.AddVethPair("kvea", "198.51.100.1", "kveb", "198.51.100.2")) << ns.Error();
  }

  // The unit's side: every request that arrives, with its sender.
  std::vector<std::pair<std::string, sockaddr_in>> Requests(CUdp& unit) {
    std::vector<std::pair<std::string, sockaddr_in>> out;
    WaitUntil(loop, [&] {
      std::string d;
      sockaddr_in from{};
      while (unit.Receive(&d, &from)) out.push_back({d, from});
      return out.size() >= 2;
    });
    return out;
  }

  CNetNamespace ns;
  CManualLoop loop;
};

TEST_F(EchoCheckTest, ExactEchoFromEitherAdapterIsFound) {
  CUdp unit("198.51.100.2", 10002);
  ASSERT_TRUE(unit.bound);
  auto check = UDPEchoCheckSocket::Create("198.51.100.2", 10002);
  EXPECT_EQ(check->SocketCount(), 2u) << "one socket per adapter";
  EXPECT_FALSE(check->Poll()) << "nothing answered yet";
  auto requests = Requests(unit);
  ASSERT_EQ(requests.size(), 2u);
  for (auto& [data, from] : requests) EXPECT_EQ(data, std::string(kEchoRequest, 10));

  // Answer only the later request (the second socket), so the first socket's peek finds nothing.
  sockaddr_in to = requests.back().second;
  sendto(unit.fd, kEchoRequest, 10, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  EXPECT_TRUE(WaitUntil(loop, [&] { return check->Poll(); }));
  EXPECT_FALSE(check->Poll()) << "the echo was consumed";
}

// Each wrong answer is followed by the real echo on the same way: the check finds the echo behind
// it, and nothing is left after that. An answer taken for the echo would end the wait and leave the
// real echo, which arrives behind it, to the next poll.
TEST_F(EchoCheckTest, ShortLongOrAlteredAnswersAreConsumedAndRefused) {
  CUdp unit("198.51.100.2", 10002);
  auto check = UDPEchoCheckSocket::Create("198.51.100.2", 10002);
  auto requests = Requests(unit);
  ASSERT_EQ(requests.size(), 2u);
  sockaddr_in to = requests.front().second;
  std::string altered(kEchoRequest, 10);
  altered[9] = 'O';
  const std::string echo(kEchoRequest, 10);
  for (const std::string& answer : {std::string(kEchoRequest, 9), altered, echo + "!"}) {
    SCOPED_TRACE(testing::PrintToString(answer));
    for (const std::string& datagram : {answer, echo})
      sendto(unit.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_TRUE(check->Wait(kvtest::kHangGuardMs));
    EXPECT_FALSE(check->Poll()) << "the answer was taken for the echo";
  }
}

// The unit answers only while the check waits: first a datagram that is not the echo (it wakes the
// wait, which goes on), then the echo, which ends the wait at once, long before its time is up.
TEST_F(EchoCheckTest, WaitReturnsWhenTheEchoArrivesNotWhenItsTimeIsUp) {
  CUdp unit("198.51.100.2", 10002);
  ASSERT_TRUE(unit.bound);
  auto check = UDPEchoCheckSocket::Create("198.51.100.2", 10002);
  std::thread answering([&] {
    std::vector<sockaddr_in> senders;
    for (int i = 0; i < 500 && senders.size() < 2; ++i) {
      pollfd p{unit.fd, POLLIN, 0};
      ::poll(&p, 1, 10);
      std::string d;
      sockaddr_in from{};
      while (unit.Receive(&d, &from)) senders.push_back(from);
    }
    if (senders.empty()) return;
    // Let the check be inside its wait before anything comes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sendto(unit.fd, "not an echo", 11, 0, reinterpret_cast<sockaddr*>(&senders.back()), sizeof(sockaddr_in));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sendto(unit.fd, kEchoRequest, 10, 0, reinterpret_cast<sockaddr*>(&senders.back()), sizeof(sockaddr_in));
  });
  const auto start = std::chrono::steady_clock::now();
  const bool answered = check->Wait(kvtest::kHangGuardMs);
  const auto waited = std::chrono::steady_clock::now() - start;
  answering.join();
  EXPECT_TRUE(answered);
  EXPECT_LT(waited, std::chrono::milliseconds(kvtest::kHangGuardMs)) << "the wait ended with the echo";
  EXPECT_FALSE(check->Poll()) << "the echo was consumed";
}

TEST_F(EchoCheckTest, WaitWithoutAnswerEndsWhenItsTimeIsUp) {
  CUdp unit("198.51.100.2", 10002);
  auto check = UDPEchoCheckSocket::Create("198.51.100.2", 10002);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(check->Wait(40));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  // The requests arrived all the same; an echo now is found.
  auto requests = Requests(unit);
  ASSERT_EQ(requests.size(), 2u);
  sendto(unit.fd, kEchoRequest, 10, 0, reinterpret_cast<sockaddr*>(&requests.front().second),
         sizeof(sockaddr_in));
  EXPECT_TRUE(check->Wait(kvtest::kHangGuardMs));
}

TEST_F(EchoCheckTest, AdaptersAreTheInterfacesThatAreUpWithoutLoopback) {
  std::vector<std::string> addresses;
  for (const SNetAdapter& a : GetIpv4Adapters()) addresses.push_back(a.address);
  EXPECT_THAT(addresses, UnorderedElementsAre("198.51.100.1", "198.51.100.2"));
  EXPECT_EQ(IPv4ToString(htonl(0xC6336402)), "198.51.100.2");
}

TEST(EchoCheckWithoutAdapters, NeverAnswers) {
  CNetNamespace ns;
  if (ns.Refused()) GTEST_SKIP() << ns.Error();
  ASSERT_TRUE(ns.Ok()) << ns.Error();
  auto check = UDPEchoCheckSocket::Create("127.0.0.1", 10002);
  EXPECT_EQ(check->SocketCount(), 0u);
  EXPECT_FALSE(check->Poll());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(check->Wait(30000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "nothing to wait on";
  EXPECT_FALSE(UDPEchoCheckSocket::Create("not an address", 10002)->Poll());
}

}  // namespace
