// The running instance's socket: a hand-over is taken when its frame is whole, however the peer's
// bytes are cut into writes, and bytes after the frame change nothing.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/core/ShellText.h"
#include "app/shell/core/SingleInstance.h"
#include "platform/loop/ManualLoop.h"

namespace {

class InstanceServer : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv_instance_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    ASSERT_TRUE(server.Listen(folder + "/korvan", [this](const std::vector<std::string>& args) -> LRESULT {
      handled.push_back(args);
      return 7;
    }));
  }
  void TearDown() override {
    server.Close();
    std::filesystem::remove_all(folder);
  }
  int Connect() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder + "/korvan").c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  CManualLoop loop;
  shell::CInstanceServer server;
  std::string folder;
  std::vector<std::vector<std::string>> handled;
};

TEST_F(InstanceServer, TakesTheFrameHoweverTheBytesArrive) {
  const std::vector<std::string> args = {"korvan", "/home/studio/Booth.kvs"};
  const std::vector<u8> message = shell::EncodeHandOver(args);
  const std::vector<u8> after = {0, 0, 'x', 1};
  struct SCase {
    const char* name;
    std::vector<std::size_t> writes;  // sizes of the writes, the rest in one last write
    bool trailing;
  } cases[] = {
      {"whole", {}, false},
      {"in pieces", {3, 9}, false},
      {"with bytes after it in the same write", {}, true},
      {"with bytes after it in a later write", {message.size()}, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    handled.clear();
    std::vector<u8> bytes = message;
    if (c.trailing) bytes.insert(bytes.end(), after.begin(), after.end());
    const int fd = Connect();
    loop.RunPending();
    std::size_t at = 0;
    for (std::size_t n : c.writes) {
      ASSERT_EQ(::send(fd, bytes.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
      at += n;
      loop.RunPending();
    }
    // Bytes after a frame already answered meet a closed connection.
    (void)!::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    loop.RunPending();
    u8 answer[4] = {};
    EXPECT_EQ(::recv(fd, answer, sizeof answer, MSG_DONTWAIT), 4);
    ::close(fd);
    loop.RunPending();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], args);
    EXPECT_EQ(answer[0], 7);
  }
}

}  // namespace
