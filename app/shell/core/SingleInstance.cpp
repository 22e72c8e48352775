#include "app/shell/core/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/shell/core/ShellText.h"
#include "platform/loop/KvLoop.h"

namespace shell {

namespace {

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

// Waits up to ms for fd to become readable; false on time-out or error.
bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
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

LRESULT ForwardCommandLine(const std::string& path, const std::vector<std::string>& args) {
  const int fd = Connect(path);
  if (fd < 0) return 0;
  LRESULT result = 0;
  if (SameUser(fd)) {
    const std::vector<u8> message = EncodeHandOver(args);
    std::size_t sent = 0;
    while (sent < message.size()) {
      const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    u8 answer[4];
    std::size_t got = 0;
    // The running instance answers once it has handled the files (a load can take a while).
    while (sent == message.size() && got < sizeof answer && WaitReadable(fd, 120000)) {
      const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == sizeof answer) {
      result = static_cast<LRESULT>(static_cast<std::int32_t>(answer[0] | answer[1] << 8 | answer[2] << 16 |
                                                              static_cast<u32>(answer[3]) << 24));
    }
  }
  close(fd);
  return result;
}

struct CInstanceServer::SPeer {
  int fd = -1;
  u64 watch = 0;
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
  if (listen(fd, 4) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  m_fd = fd;
  m_path = path;
  m_handler = std::move(handler);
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
}

void CInstanceServer::OnAccept() {
  const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (!SameUser(fd) || m_peers.size() >= 8) {
    close(fd);
    return;
  }
  auto* peer = new SPeer;
  peer->fd = fd;
  m_peers.push_back(peer);
  peer->watch = KvWatchFd(fd, KV_FD_READ, [this, peer](int, unsigned) { OnPeer(peer); });
}

void CInstanceServer::OnPeer(SPeer* peer) {
  u8 buffer[4096];
  const ssize_t n = recv(peer->fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    DropPeer(peer);
    return;
  }
  peer->data.insert(peer->data.end(), buffer, buffer + n);
  if (peer->data.size() > kMaxHandOverBytes + 8) {
    DropPeer(peer);  // oversized: ignored
    return;
  }
  if (peer->data.size() < 8) return;
  const u32 count =
      peer->data[4] | peer->data[5] << 8 | peer->data[6] << 16 | static_cast<u32>(peer->data[7]) << 24;
  if (count > kMaxHandOverBytes) {
    DropPeer(peer);
    return;
  }
  if (peer->data.size() < 8 + static_cast<std::size_t>(count)) return;
  const int fd = peer->fd;
  // The message is the frame: bytes the peer sent after it, in the same read or not, are no part
  // of it.
  std::vector<u8> message = std::move(peer->data);
  message.resize(8 + static_cast<std::size_t>(count));
  // The peer is dropped from the loop before the handler runs (it may run a modal loop).
  KvUnwatchFd(peer->watch);
  m_peers.erase(std::find(m_peers.begin(), m_peers.end(), peer));
  delete peer;
  LRESULT result = 1;
  if (auto args = DecodeHandOver(message.data(), message.size()); args && m_handler)
    result = m_handler(*args);
  const std::int32_t r = static_cast<std::int32_t>(result);
  const u8 answer[4] = {static_cast<u8>(r), static_cast<u8>(r >> 8), static_cast<u8>(r >> 16),
                        static_cast<u8>(r >> 24)};
  (void)!send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(fd);
}

void CInstanceServer::DropPeer(SPeer* peer) {
  KvUnwatchFd(peer->watch);
  close(peer->fd);
  m_peers.erase(std::find(m_peers.begin(), m_peers.end(), peer));
  delete peer;
}

}  // namespace shell
