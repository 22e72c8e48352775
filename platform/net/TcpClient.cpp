// The TCP client: a deadline-bounded connect, reads through the loop's fd watch, bounded sends.
#include "platform/net/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/loop/KvLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Callers pass errno by value, so the close here cannot overwrite the reported error. A zero
// becomes EIO because 0 would read as success.
int Fail(int fd, int err) {
  if (fd >= 0) ::close(fd);
  return err ? err : EIO;
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
timeval ToTimeval(unsigned ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

}  // namespace

int KvTcpConnect(const std::string& address, u16 port, unsigned timeoutMs, int* fd) {
  if (!fd) return EINVAL;
  *fd = -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return EINVAL;

  // Non-blocking from the start, so connect returns at once with EINPROGRESS and the wait can be
  // bounded by poll.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return errno;
  const int one = 1;
  if (::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) return Fail(s, errno);
  if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return Fail(s, errno);

  if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) return Fail(s, errno);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Recomputed on each pass, so interrupted polls do not extend the deadline. The cast rounds
      // down: with 0.6 ms left it yields 0 and counts as timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Fail(s, ETIMEDOUT);
      pollfd p{s, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Fail(s, errno);
      if (r == 0) return Fail(s, ETIMEDOUT);
      break;
    }
    // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded or,
    // for example, was refused.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail(s, errno);
    if (err != 0) return Fail(s, err);
  }
  // Sends block (with the client's time limit); reads never wait, they follow readiness.
  const int flags = ::fcntl(s, F_GETFL);
  if (flags < 0 || ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(s, errno);
  *fd = s;
  return 0;
}

CTcpClient::~CTcpClient() {
  Close();
}

void CTcpClient::SetCallbacks(DataCallback onData, CloseCallback onClosed) {
  m_onData = std::move(onData);
  m_onClosed = std::move(onClosed);
}

// The descriptor belongs to this client from the call on, even on failure, so the caller must not
// close it. An earlier connection is closed even when the new descriptor is invalid.
int CTcpClient::Attach(int fd, unsigned sendTimeoutMs) {
  Close();
  if (fd < 0) return EBADF;
  m_sendTimeoutMs = sendTimeoutMs;
  const timeval tv = ToTimeval(sendTimeoutMs);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return Fail(fd, errno);

  m_localAddress.clear();
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  // A failure here is not an error; the connection works and the local address stays empty.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.ss_family == AF_INET) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(&local);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) m_localAddress = text;
  }

  // Set before the watch is registered, because OnReady ignores events while there is no
  // descriptor.
  m_fd = fd;
  m_watch = KvWatchFd(fd, KV_FD_READ, [this](int, unsigned events) { OnReady(events); });
  if (m_watch == 0) {
    m_fd = -1;
    m_localAddress.clear();
    return Fail(fd, EBADF);
  }
  m_lastError = 0;
  return 0;
}

// On failure part of the data may already have gone out, and the connection stays open; the caller
// decides whether to close it. A length of 0 on an open connection returns 0.
int CTcpClient::Send(const void* data, size_t length) {
  if (m_fd < 0) {
    m_lastError = ENOTCONN;
    return -1;
  }
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_sendTimeoutMs);
  while (done < length) {
    const ssize_t n = ::send(m_fd, p + done, length - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // SO_SNDTIMEO bounds each wait; the deadline bounds a peer that takes a trickle.
    const bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (!timedOut || Clock::now() >= deadline) {
      m_lastError = timedOut ? ETIMEDOUT : (n < 0 ? errno : EIO);
      return -1;
    }
  }
  return static_cast<int>(length);
}

// The watch goes before the descriptor, whose number the system may reuse at once. The callbacks
// and the last error are kept, so the client can be attached again and the reason for an ending
// can still be read.
void CTcpClient::Close() {
  if (m_watch) {
    KvUnwatchFd(m_watch);
    m_watch = 0;
  }
  if (m_fd >= 0) {
    ::shutdown(m_fd, SHUT_WR);
    ::close(m_fd);
    m_fd = -1;
  }
  m_localAddress.clear();
}

// Reads once per call, so 2500 waiting bytes take at least three calls, for example 1024, 1024 and
// 452.
void CTcpClient::OnReady(unsigned) {
  if (m_fd < 0) return;
  char buffer[kReadChunk];
  const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    // The callback may close or delete this client: it runs as a copy, and nothing of the
    // client is touched afterwards.
    if (m_onData) {
      DataCallback onData = m_onData;
      onData(buffer, static_cast<size_t>(n));
    }
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // End of stream, or a failed socket (which would report readiness for ever): the connection is over.
  m_lastError = n < 0 ? errno : 0;
  Closed();
}

// Closing comes first so that the callback may attach a new connection; in the reverse order,
// Close would tear that one down.
void CTcpClient::Closed() {
  Close();
  if (m_onClosed) {
    // Run a copy: the callback may replace the callbacks or delete this client.
    CloseCallback onClosed = m_onClosed;
    onClosed();
  }
}
