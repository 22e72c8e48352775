#pragma once

// Small helpers for tests on real sockets: a UDP socket bound where the test says, and a bounded
// wait that keeps the manual loop dispatching while the kernel delivers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/loop/ManualLoop.h"
#include "tests/support/HangGuard.h"

namespace net_test {

inline sockaddr_in Addr(const std::string& ip, unsigned short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}

// A UDP socket bound to ip:port (non-blocking), closed with the object.
class CUdp {
 public:
  CUdp(const std::string& ip, unsigned short port, bool reuse = false) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = Addr(ip, port);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~CUdp() { close(fd); }
  CUdp(const CUdp&) = delete;
  CUdp& operator=(const CUdp&) = delete;

  bool SendTo(const std::string& data, const std::string& ip, unsigned short port) {
    sockaddr_in to = Addr(ip, port);
    return sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(data.size());
  }
  // One waiting datagram and its sender; false when none waits.
  bool Receive(std::string* data, sockaddr_in* from) {
    char buf[4096];
    socklen_t len = sizeof *from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &len);
    if (n < 0) return false;
    data->assign(buf, static_cast<std::size_t>(n));
    return true;
  }
  unsigned short Port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }

  int fd = -1;
  bool bound = false;
};

// Dispatches the loop and runs `step` until `done` holds or the hang guard ran out
// (tests/support/HangGuard.h); whether it held.
inline bool WaitUntil(CManualLoop& loop, const std::function<bool()>& done,
                      const std::function<void()>& step = {}) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  while (std::chrono::steady_clock::now() < until) {
    if (step) step();
    loop.RunPending();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace net_test
