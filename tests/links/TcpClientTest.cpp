// The TCP client's read, close and send paths on a connected socket pair under the manual loop.
#include "platform/net/TcpClient.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/ManualLoop.h"

namespace {

// The client gets one end of a socket pair, the test plays the peer on the other. The test never
// closes the client's end; it closes only its own.
class TcpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    peer = sv[1];
    client = std::make_unique<CTcpClient>();
    // The callbacks are set before the socket is attached, so no byte can arrive without a
    // receiver.
    client->SetCallbacks(
        [this](const char* data, size_t n) {
          pieces.push_back(n);
          received.append(data, n);
        },
        [this] { ++closes; });
    ASSERT_EQ(client->Attach(sv[0], 200), 0);
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
  }
  void PeerWrite(const std::string& bytes) {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads what is waiting and stops at the first empty or closed read. Without MSG_DONTWAIT the
  // last recv would block the test.
  std::string PeerRead() {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  // Declared ahead of the client so that it is destroyed after it.
  CManualLoop loop;
  std::unique_ptr<CTcpClient> client;
  int peer = -1;
  std::vector<size_t> pieces;
  std::string received;
  int closes = 0;
};

// 3000 waiting bytes come as 1024, 1024 and 952, all within one RunPending.
TEST_F(TcpClientTest, WaitingBytesArriveInPiecesOfAtMostOneReadEach) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  PeerWrite(bytes);
  loop.RunPending();
  EXPECT_EQ(pieces, (std::vector<size_t>{1024, 1024, 952}));
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(closes, 0);
}

TEST_F(TcpClientTest, NothingIsReadUntilTheLoopDispatches) {
  PeerWrite("gdevid\r");
  EXPECT_TRUE(received.empty());
  loop.RunPending();
  EXPECT_EQ(received, "gdevid\r");
}

// Bytes written before the hang-up must be delivered ahead of the close, and a second loop run
// must not report the close again.
TEST_F(TcpClientTest, PeerHangUpClosesOnceAfterTheLastBytes) {
  PeerWrite("last\r");
  ::close(peer);
  // Keeps TearDown from closing the same descriptor number twice.
  peer = -1;
  loop.RunPending();
  EXPECT_EQ(received, "last\r");
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(client->IsOpen());
  loop.RunPending();
  EXPECT_EQ(closes, 1);
}

TEST_F(TcpClientTest, SendWritesEveryByte) {
  const std::string line(5000, 'x');
  EXPECT_EQ(client->Send(line.data(), line.size()), 5000);
  EXPECT_EQ(PeerRead(), line);
}

// A write to a broken pipe raises SIGPIPE by default, which would end the whole test program; the
// client has to turn it into EPIPE.
TEST_F(TcpClientTest, SendToAPeerThatHungUpFailsWithoutASignal) {
  ::close(peer);
  peer = -1;
  const std::string line = "sgain,1\r";
  int result = 0;
  // The first write may still be taken by the kernel; a later one sees the broken pipe.
  for (int i = 0; i < 3 && result >= 0; ++i) result = client->Send(line.data(), line.size());
  EXPECT_EQ(result, -1);
  EXPECT_EQ(client->LastError(), EPIPE);
}

TEST_F(TcpClientTest, SendToAPeerThatStopsReadingGivesUpWithATimeout) {
  // The peer never reads: the socket buffers fill and the send times out instead of hanging.
  const std::vector<char> block(8 << 20, 'z');
  EXPECT_EQ(client->Send(block.data(), block.size()), -1);
  EXPECT_EQ(client->LastError(), ETIMEDOUT);
}

TEST_F(TcpClientTest, SendAfterCloseFails) {
  client->Close();
  EXPECT_EQ(client->Send("x", 1), -1);
  EXPECT_EQ(client->LastError(), ENOTCONN);
}

// The remaining 1976 bytes are not delivered once the callback has closed the client. A close the
// owner asks for does not trigger the close callback.
TEST_F(TcpClientTest, CloseInsideTheDataCallbackEndsTheReads) {
  client->SetCallbacks(
      [this](const char*, size_t n) {
        pieces.push_back(n);
        client->Close();
      },
      [this] { ++closes; });
  PeerWrite(std::string(3000, 'q'));
  loop.RunPending();
  EXPECT_EQ(pieces, (std::vector<size_t>{1024}));
  EXPECT_EQ(closes, 0);
}

// The client is gone when its callback returns, so its read loop must not touch any member
// afterwards, not even to check whether it is still open.
TEST_F(TcpClientTest, DeletingTheClientInsideItsCallbackIsSafe) {
  client->SetCallbacks([this](const char*, size_t) { client.reset(); }, [] {});
  PeerWrite(std::string(3000, 'q'));
  loop.RunPending();
  EXPECT_EQ(client, nullptr);
}

// The socket pair is AF_UNIX and has no IP address to report.
TEST_F(TcpClientTest, TheLocalAddressIsEmptyOffIpv4) {
  EXPECT_EQ(client->LocalAddress(), "");
}

// Host names are not looked up. The descriptor starts at 7 to show that a failure overwrites it
// with -1, so a caller cannot go on with a stale number; a null result pointer is refused as well.
TEST(TcpConnect, RefusesAnAddressThatIsNotDottedDecimal) {
  int fd = 7;
  EXPECT_EQ(KvTcpConnect("unit.local", 10003, 100, &fd), EINVAL);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(KvTcpConnect("198.51.100.1", 10003, 100, nullptr), EINVAL);
}

}  // namespace
