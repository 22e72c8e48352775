#include "app/shell/core/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/shell/core/ShellText.h"
#include "platform/loop/KvLoop.h"

namespace shell {

namespace {

using Clock = std::chrono::steady_clock;

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

int Connect(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

// Milliseconds left until deadline, at least 1 (a zero time-out would mean "wait for ever").
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<decltype(left)>(left, 1));
}

// Bounds the blocking connect (a listener whose queue is full) and sends on fd.
void SetSendTimeout(int fd, int ms) {
  timeval t{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

std::string Seconds(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

}  // namespace

std::string InstanceSocketPath() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/tmp/korvan-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    // Only a folder of our own that nobody else can write is used.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
      return {};
  }
  const std::string path = folder + "/" + kMainWindowClass;
  return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

bool FindRunningInstance(const std::string& path) {
  const int fd = Connect(path);
  if (fd < 0) return false;
  const bool ours = SameUser(fd);
  close(fd);
  return ours;
}

SHandOver ForwardCommandLine(const std::string& path, const std::vector<std::string>& args, int timeoutMs) {
  SHandOver result;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return result;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  SetSendTimeout(fd, MsLeft(deadline));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Only a listener that takes no connection in time is an instance that is there; anything
    // else (no socket, a stale one) leaves this start the first.
    const int err = errno;
    close(fd);
    if (err == EAGAIN || err == EINPROGRESS || err == ETIMEDOUT) {
      result.found = true;
      result.failure = "it took no connection within " + Seconds(timeoutMs);
    }
    return result;
  }
  if (!SameUser(fd)) {
    close(fd);
    return result;
  }
  result.found = true;
  const std::vector<u8> message = EncodeHandOver(args);
  if (message.size() > kMaxHandOverBytes + 8) {
    close(fd);
    result.failure = "the command line is longer than " + std::to_string(kMaxHandOverBytes) + " bytes";
    return result;
  }
  std::size_t sent = 0;
  while (sent < message.size()) {
    SetSendTimeout(fd, MsLeft(deadline));
    const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.failure = errno == EAGAIN ? "it took nothing within " + Seconds(timeoutMs)
                                       : std::string("sending failed: ") + std::strerror(errno);
      close(fd);
      return result;
    }
    sent += static_cast<std::size_t>(n);
  }
  u8 answer[4];
  std::size_t got = 0;
  while (got < sizeof answer) {
    pollfd p{fd, POLLIN, 0};
    const int ready = Clock::now() < deadline ? poll(&p, 1, MsLeft(deadline)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.failure = "it did not answer within " + Seconds(timeoutMs);
      break;
    }
    const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.failure = "it closed the connection without an answer";
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  if (got == sizeof answer) {
    const auto value = static_cast<std::int32_t>(answer[0] | answer[1] << 8 | answer[2] << 16 |
                                                 static_cast<u32>(answer[3]) << 24);
    result.taken = value == 0;
    if (!result.taken) result.failure = "it refused the command line (answer " + std::to_string(value) + ")";
  }
  return result;
}

struct CInstanceServer::SPeer {
  int fd = -1;
  u64 watch = 0;
  UINT_PTR deadline = 0;
  std::vector<u8> data;
};

CInstanceServer::~CInstanceServer() {
  Close();
}

bool CInstanceServer::Listen(const std::string& path, Handler handler) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A socket nobody answers on is left over from an instance that ended without cleaning up.
    struct stat st {};
    if (errno != EADDRINUSE || FindRunningInstance(path) || lstat(path.c_str(), &st) != 0 ||
        !S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return false;
    }
  }
  chmod(path.c_str(), 0600);
  // Room for many starts at once (a file manager opening a selection of files).
  if (listen(fd, static_cast<int>(kMaxPendingPeers)) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  m_fd = fd;
  m_path = path;
  m_handler = std::make_shared<Handler>(std::move(handler));
  m_watch = KvWatchFd(fd, KV_FD_READ, [this](int, unsigned) { OnAccept(); });
  return true;
}

void CInstanceServer::Close() {
  while (!m_peers.empty()) DropPeer(m_peers.back());
  if (m_watch) KvUnwatchFd(m_watch);
  m_watch = 0;
  if (m_fd >= 0) {
    close(m_fd);
    unlink(m_path.c_str());
  }
  m_fd = -1;
  m_handler.reset();
}

void CInstanceServer::OnAccept() {
  for (;;) {
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!SameUser(fd)) {
      close(fd);
      continue;
    }
    // Peers that connect and send nothing must not shut later starts out: each has a deadline
    // for its whole message, and past the cap the one waiting longest goes.
    if (m_peers.size() >= kMaxPendingPeers) DropPeer(m_peers.front());
    auto* peer = new SPeer;
    peer->fd = fd;
    m_peers.push_back(peer);
    peer->watch = KvWatchFd(fd, KV_FD_READ, [this, peer](int, unsigned) { OnPeer(peer); });
    // A loop kept busy past the deadline (a file's load) may run the deadline before the read:
    // what the peer sent meanwhile is taken first, and only a peer still short of its message goes.
    peer->deadline = KvSetTimer(0, kPeerTimeoutMs, [this, peer] {
      if (OnPeer(peer)) DropPeer(peer);
    });
  }
}

bool CInstanceServer::OnPeer(SPeer* peer) {
  u8 buffer[4096];
  u32 count = 0;
  for (;;) {
    const ssize_t n = recv(peer->fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      DropPeer(peer);
      return false;
    }
    peer->data.insert(peer->data.end(), buffer, buffer + n);
    if (peer->data.size() > kMaxHandOverBytes + 8) {
      DropPeer(peer);  // oversized: ignored
      return false;
    }
    if (peer->data.size() < 8) continue;
    count = peer->data[4] | peer->data[5] << 8 | peer->data[6] << 16 | static_cast<u32>(peer->data[7]) << 24;
    if (count > kMaxHandOverBytes) {
      DropPeer(peer);
      return false;
    }
    if (peer->data.size() >= 8 + static_cast<std::size_t>(count)) break;
  }
  const int fd = peer->fd;
  // The message is the frame: bytes the peer sent after it, in the same read or not, are no part
  // of it.
  std::vector<u8> message = std::move(peer->data);
  message.resize(8 + static_cast<std::size_t>(count));
  peer->fd = -1;
  DropPeer(peer);
  auto args = DecodeHandOver(message.data(), message.size());
  const u8 answer[4] = {static_cast<u8>(args ? 0 : 1), 0, 0, 0};
  // Answered before anything is opened: a message box about the file must not hold the sender.
  // A sender that has given up by now (the answer does not reach it) was told it failed, so its
  // arguments are dropped rather than opened behind its back.
  const bool answered = send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof answer;
  close(fd);
  if (!args || !answered) return false;
  KvPostToLoop([handler = std::weak_ptr<Handler>(m_handler), args = std::move(*args)] {
    if (auto h = handler.lock(); h && *h) (*h)(args);
  });
  return false;
}

void CInstanceServer::DropPeer(SPeer* peer) {
  KvUnwatchFd(peer->watch);
  KillTimer(nullptr, peer->deadline);
  if (peer->fd >= 0) close(peer->fd);
  m_peers.erase(std::find(m_peers.begin(), m_peers.end(), peer));
  delete peer;
}

}  // namespace shell
