#include "platform/net/UDPEchoCheckSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/net/NetAdapters.h"

const char kEchoRequest[10] = {0x0A, 0x00, 'Q', 'V', 'N', ' ', 'E', 'c', 'h', 'o'};

std::unique_ptr<UDPEchoCheckSocket> UDPEchoCheckSocket::Create(std::string unitAddress, unsigned port) {
  return std::make_unique<UDPEchoCheckSocket>(unitAddress, port);
}

UDPEchoCheckSocket::UDPEchoCheckSocket(const std::string& unitAddress, unsigned port) {
  in_addr unit{};
  bool haveAddress = inet_pton(AF_INET, unitAddress.c_str(), &unit) == 1 && port <= 0xFFFF;
  for (const SNetAdapter& adapter : GetIpv4Adapters()) {
    if (adapter.addr == 0) continue;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) continue;
    m_sockets.insert(fd);
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = adapter.addr;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) continue;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) continue;
    if (!haveAddress) continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = unit;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    sendto(fd, kEchoRequest, sizeof kEchoRequest, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
}

UDPEchoCheckSocket::~UDPEchoCheckSocket() {
  for (int fd : m_sockets) close(fd);
}

bool UDPEchoCheckSocket::Poll() {
  for (int fd : m_sockets) {
    char buffer[sizeof kEchoRequest];
    // The peek reports the datagram's real length, so one that does not fit is recognised.
    ssize_t waiting = recv(fd, buffer, sizeof buffer, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (waiting < 0) continue;
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // An over-long datagram is no answer; it is consumed like any other non-echo, so it cannot
    // hide an echo that arrives behind it.
    if (waiting > static_cast<ssize_t>(sizeof buffer)) continue;
    if (n == static_cast<ssize_t>(sizeof buffer) && std::memcmp(buffer, kEchoRequest, sizeof buffer) == 0)
      return true;
  }
  return false;
}

bool UDPEchoCheckSocket::Wait(unsigned ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::vector<pollfd> fds;
  for (int fd : m_sockets) fds.push_back({fd, POLLIN, 0});
  for (;;) {
    if (Poll()) return true;
    if (fds.empty()) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Whatever arrives wakes the wait; a datagram that is not the echo is consumed by the next Poll.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
  }
}
