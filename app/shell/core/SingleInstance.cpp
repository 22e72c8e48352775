#include "app/shell/core/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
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
#include <deque>
#include <mutex>

#include "app/shell/core/ShellText.h"
#include "platform/loop/KvLoop.h"

namespace shell {

namespace {

using Clock = std::chrono::steady_clock;

// How often a later start looks again at an instance that holds the place without listening.
constexpr int kPlaceRetryMs = 10;
// The longest step of a blocking connect or send of a later start: between steps it looks whether
// it was told to stop.
constexpr int kStopLookMs = 50;

// A socket address for bind and connect: the path itself when it fits the address, else the path
// through the descriptor of its folder, which stays open as long as the address is used.
class CAddress {
 public:
  explicit CAddress(const std::string& path) {
    std::memset(&m_address, 0, sizeof m_address);
    m_address.sun_family = AF_UNIX;
    std::string name = path;
    const std::size_t slash = path.rfind('/');
    if (path.size() >= sizeof m_address.sun_path && slash != std::string::npos && slash > 0) {
      m_folder = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (m_folder < 0) return;
      name = "/proc/self/fd/" + std::to_string(m_folder) + path.substr(slash);
    }
    if (name.empty() || name.size() >= sizeof m_address.sun_path) return;
    std::memcpy(m_address.sun_path, name.c_str(), name.size());
    m_ok = true;
  }
  ~CAddress() {
    if (m_folder >= 0) close(m_folder);
  }
  CAddress(const CAddress&) = delete;
  CAddress& operator=(const CAddress&) = delete;

  bool Ok() const { return m_ok; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
  socklen_t Size() const { return sizeof m_address; }

 private:
  sockaddr_un m_address;
  int m_folder = -1;
  bool m_ok = false;
};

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

// Waits up to ms for stopFd to become readable (no wait at 0); true when it is.
bool WaitForStop(int stopFd, int ms) {
  if (stopFd < 0) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
  }
  pollfd p{stopFd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

SHandOver Stopped() {
  SHandOver result;
  result.found = true;
  result.stopped = true;
  result.failure = "told to stop while waiting for it";
  return result;
}

std::string Seconds(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// One hand-over over one connection. *cut: the connection was closed before an answer came (an
// instance that stopped listening while this start waited in its queue). Every wait ends once
// stopFd is readable.
SHandOver HandOverOnce(const std::string& path, const std::vector<std::string>& args, int timeoutMs,
                       int stopFd, bool* cut) {
  SHandOver result;
  *cut = false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const CAddress address(path);
  if (!address.Ok()) return result;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  // A full queue keeps the connect waiting for room.
  int err = 0;
  for (;;) {
    SetSendTimeout(fd, std::min(MsLeft(deadline), kStopLookMs));
    err = connect(fd, address.Get(), address.Size()) == 0 ? 0 : errno;
    if ((err != EAGAIN && err != EINTR) || Clock::now() >= deadline) break;
    if (WaitForStop(stopFd, 0)) {
      close(fd);
      return Stopped();
    }
  }
  if (err != 0) {
    // Only a listener that takes no connection in time is an instance that is there; anything
    // else (no socket, a stale one) leaves no instance to hand over to.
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
    SetSendTimeout(fd, std::min(MsLeft(deadline), kStopLookMs));
    const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && Clock::now() < deadline))) {
      if (!WaitForStop(stopFd, 0)) continue;
      close(fd);
      return Stopped();
    }
    if (n <= 0) {
      *cut = errno == EPIPE || errno == ECONNRESET;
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
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = Clock::now() < deadline ? poll(p, 2, MsLeft(deadline)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && p[1].revents) {
      close(fd);
      return Stopped();
    }
    if (ready <= 0) {
      result.failure = "it did not answer within " + Seconds(timeoutMs);
      break;
    }
    const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *cut = true;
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

// A connected peer of the running instance.
struct SPeer {
  int fd = -1;
  Clock::time_point deadline;
  std::vector<u8> data;
};

enum class ERead { Short, Whole, Gone };

// Reads what the peer has sent. At a whole message, *message holds its frame: bytes the peer
// sent after it, in the same read or not, are no part of it.
ERead ReadPeer(SPeer& peer, std::vector<u8>* message) {
  u8 buffer[4096];
  for (;;) {
    const ssize_t n = recv(peer.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return ERead::Short;
    if (n <= 0) return ERead::Gone;
    peer.data.insert(peer.data.end(), buffer, buffer + n);
    if (peer.data.size() > kMaxHandOverBytes + 8) return ERead::Gone;  // oversized: ignored
    if (peer.data.size() < 8) continue;
    const u32 count =
        peer.data[4] | peer.data[5] << 8 | peer.data[6] << 16 | static_cast<u32>(peer.data[7]) << 24;
    if (count > kMaxHandOverBytes) return ERead::Gone;
    if (peer.data.size() >= 8 + static_cast<std::size_t>(count)) {
      *message = std::move(peer.data);
      message->resize(8 + static_cast<std::size_t>(count));
      return ERead::Whole;
    }
  }
}

}  // namespace

// What the server's thread and the UI loop share: the argument lists answered and not yet
// handed to the handler, oldest first.
struct CInstanceServer::SShared {
  std::mutex mutex;
  std::deque<std::vector<std::string>> answered;
  bool open = true;
  // Set before the thread starts, never changed: the loop may be inside it when the server closes.
  Handler handler;

  // On the loop: hands the waiting lists to the handler, one at a time, until the server closes.
  static void Deliver(const std::shared_ptr<SShared>& shared) {
    for (;;) {
      std::vector<std::string> args;
      {
        const std::lock_guard<std::mutex> hold(shared->mutex);
        if (!shared->open || shared->answered.empty()) return;
        args = std::move(shared->answered.front());
        shared->answered.pop_front();
      }
      if (shared->handler) shared->handler(args);
    }
  }

  // On the thread: answers a whole message and, when the answer reached its sender, queues the
  // list for the loop. A sender that has given up by now (the answer does not reach it) was told
  // it failed, so its arguments are dropped rather than opened behind its back.
  static void Answer(int fd, const std::vector<u8>& message, const std::shared_ptr<SShared>& shared) {
    auto args = DecodeHandOver(message.data(), message.size());
    const u8 answer[4] = {static_cast<u8>(args ? 0 : 1), 0, 0, 0};
    const bool answered = send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof answer;
    if (!args || !answered) return;
    {
      const std::lock_guard<std::mutex> hold(shared->mutex);
      shared->answered.push_back(std::move(*args));
    }
    KvPostToLoop([weak = std::weak_ptr<SShared>(shared)] {
      if (auto s = weak.lock()) Deliver(s);
    });
  }
};

std::string InstanceSocketPath() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/tmp/korvan-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
  }
  return folder + "/" + kMainWindowClass;
}

bool FindRunningInstance(const std::string& path) {
  const CAddress address(path);
  if (!address.Ok()) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ours = connect(fd, address.Get(), address.Size()) == 0 && SameUser(fd);
  close(fd);
  return ours;
}

SHandOver ForwardCommandLine(const std::string& path, const std::vector<std::string>& args, int timeoutMs) {
  bool cut = false;
  return HandOverOnce(path, args, timeoutMs, -1, &cut);
}

int AcceptPeer(int listener) {
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

CInstanceServer::~CInstanceServer() {
  Close();
  ReleasePlace();
}

SHandOver CInstanceServer::Start(const std::string& path, const std::vector<std::string>& args,
                                 Handler handler, int timeoutMs, int endingWaitMs, int stopFd) {
  const Clock::time_point waitEnd = Clock::now() + std::chrono::milliseconds(endingWaitMs);
  for (;;) {
    if (WaitForStop(stopFd, 0)) return Stopped();
    SHandOver result;
    const EPlace place = TakePlace(path, handler, &result.failure);
    if (place != EPlace::Held) return result;
    result.failure.clear();
    bool cut = false;
    result = HandOverOnce(path, args, timeoutMs, stopFd, &cut);
    if (result.stopped || (result.found && !cut)) return result;
    // The holder is not listening (yet, or any more), or it stopped while this start waited.
    if (Clock::now() >= waitEnd) {
      result.found = true;
      result.taken = false;
      result.failure = "it is ending and did not end within " + Seconds(endingWaitMs);
      return result;
    }
    if (WaitForStop(stopFd, kPlaceRetryMs)) return Stopped();
  }
}

bool CInstanceServer::Listen(const std::string& path, Handler handler, std::string* why) {
  std::string failure;
  const EPlace place = TakePlace(path, std::move(handler), &failure);
  if (place == EPlace::Held) failure = "another instance holds " + path;
  if (why) *why = failure;
  return place == EPlace::Listening;
}

CInstanceServer::EPlace CInstanceServer::TakePlace(const std::string& path, Handler handler,
                                                   std::string* why) {
  Close();
  ReleasePlace();
  auto fail = [&](const std::string& text) {
    *why = text;
    ReleasePlace();
    return EPlace::Failed;
  };
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return fail("no folder for the socket " + path);
  // Only a folder nobody else may enter: no one else can take or hold the place.
  const std::string folder = path.substr(0, slash);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return fail(folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return fail("the folder " + folder + " is not this user's own with mode 0700");
  const std::string lockPath = path + ".lock";
  m_lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_lock < 0) return fail(lockPath + ": " + std::strerror(errno));
  if (flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err != EWOULDBLOCK) return fail(lockPath + ": " + std::strerror(err));
    ReleasePlace();
    return EPlace::Held;
  }
  const CAddress address(path);
  if (!address.Ok()) return fail("no socket address can name " + path);
  // A socket that answers is never replaced, even with the lock free (a program that does not take
  // it); one nobody answers on was left by an instance that ended without cleaning up.
  {
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return fail(std::string("no socket: ") + std::strerror(errno));
    const bool answers = connect(probe, address.Get(), address.Size()) == 0;
    const int err = errno;
    const bool ours = answers && SameUser(probe);
    close(probe);
    if (answers || err == EAGAIN) {
      if (answers && !ours) return fail("a program of another user listens at " + path);
      ReleasePlace();
      return EPlace::Held;
    }
    if (err == ECONNREFUSED && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(std::string("no socket: ") + std::strerror(errno));
  if (bind(fd, address.Get(), address.Size()) != 0) {
    const int err = errno;
    close(fd);
    return fail("cannot listen at " + path + ": " + std::strerror(err));
  }
  chmod(path.c_str(), 0600);
  m_inode = lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  m_stop = eventfd(0, EFD_CLOEXEC);
  // Room for many starts at once (a file manager opening a selection of files).
  if (m_stop < 0 || listen(fd, static_cast<int>(kMaxPendingPeers)) != 0) {
    const int err = errno;
    if (m_stop >= 0) close(m_stop);
    m_stop = -1;
    close(fd);
    unlink(path.c_str());
    return fail("cannot listen at " + path + ": " + std::strerror(err));
  }
  m_fd = fd;
  m_path = path;
  m_shared = std::make_shared<SShared>();
  m_shared->handler = std::move(handler);
  m_thread = std::thread(Serve, m_fd, m_stop, m_shared, m_options);
  return EPlace::Listening;
}

std::vector<std::vector<std::string>> CInstanceServer::Close() {
  if (m_thread.joinable()) {
    const std::uint64_t one = 1;
    (void)!write(m_stop, &one, sizeof one);
    m_thread.join();
  }
  if (m_stop >= 0) close(m_stop);
  m_stop = -1;
  if (m_fd >= 0) {
    // Only the socket this server bound: the holder of the place is the only one that binds.
    struct stat st {};
    if (lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode)
      unlink(m_path.c_str());
    close(m_fd);
  }
  m_fd = -1;
  std::vector<std::vector<std::string>> left;
  if (m_shared) {
    const std::lock_guard<std::mutex> hold(m_shared->mutex);
    m_shared->open = false;
    left.assign(std::make_move_iterator(m_shared->answered.begin()),
                std::make_move_iterator(m_shared->answered.end()));
    m_shared->answered.clear();
  }
  m_shared.reset();
  return left;
}

void CInstanceServer::ReleasePlace() {
  if (m_lock >= 0) close(m_lock);
  m_lock = -1;
}

void CInstanceServer::Serve(int listener, int stop, std::shared_ptr<SShared> shared, SServeOptions options) {
  if (!options.accept) options.accept = AcceptPeer;
  // Peers that connect and send nothing must not shut later starts out: each has a deadline for
  // its whole message, and past the cap the one waiting longest goes.
  std::deque<SPeer> peers;
  std::vector<pollfd> fds;
  // While a connection cannot be taken (no descriptor is free), the socket stays readable: it is
  // left alone until then, and the shortage is told once.
  Clock::time_point acceptAgain{};
  bool toldShort = false;
  for (;;) {
    const bool resting = Clock::now() < acceptAgain;
    fds.assign({{stop, POLLIN, 0}, {resting ? -1 : listener, POLLIN, 0}});
    int timeout = resting ? MsLeft(acceptAgain) : -1;
    for (const SPeer& p : peers) {
      fds.push_back({p.fd, POLLIN, 0});
      const int left = MsLeft(p.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && fds[0].revents) break;
    const Clock::time_point now = Clock::now();
    std::deque<SPeer> waiting;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      SPeer& peer = peers[i];
      const bool late = now >= peer.deadline;
      if (!late && (ready <= 0 || fds[i + 2].revents == 0)) {
        waiting.push_back(std::move(peer));
        continue;
      }
      // At the deadline what the peer sent meanwhile is taken first; only a peer still short of
      // its message goes.
      std::vector<u8> message;
      const ERead read = ReadPeer(peer, &message);
      if (read == ERead::Whole) {
        SShared::Answer(peer.fd, message, shared);
      } else if (read == ERead::Short && !late) {
        waiting.push_back(std::move(peer));
        continue;
      }
      close(peer.fd);
    }
    peers.swap(waiting);
    if (ready <= 0 || fds[1].revents == 0) continue;
    for (;;) {
      const int fd = options.accept(listener);
      if (fd < 0) {
        const int err = errno;
        if (err == EINTR || err == ECONNABORTED) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
          if (!toldShort)
            std::fprintf(stderr, "korvan: later starts wait until a connection can be taken: %s\n",
                         std::strerror(err));
          toldShort = true;
          acceptAgain = Clock::now() + std::chrono::milliseconds(options.acceptBackOffMs);
        }
        break;
      }
      toldShort = false;
      if (!SameUser(fd)) {
        close(fd);
        continue;
      }
      if (peers.size() >= kMaxPendingPeers) {
        close(peers.front().fd);
        peers.pop_front();
      }
      peers.push_back({fd, Clock::now() + std::chrono::milliseconds(options.peerTimeoutMs), {}});
    }
  }
  for (const SPeer& p : peers) close(p.fd);
}

}  // namespace shell
