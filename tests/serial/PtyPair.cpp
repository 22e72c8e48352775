#include "PtyPair.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/HangGuard.h"

namespace {
constexpr int kGuardMs = kvtest::kHangGuardMs;  // only to turn a hang into a failure
}

PtyPair::PtyPair() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) throw std::runtime_error("no pty");
  char name[128];
  if (ptsname_r(m_master, name, sizeof name) != 0) throw std::runtime_error("no pty name");
  m_slavePath = name;
  // Raw from the start, so bytes sent before the code under test opens are neither echoed nor
  // held for a line.
  termios tio{};
  tcgetattr(m_master, &tio);
  cfmakeraw(&tio);
  tcsetattr(m_master, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
  if (m_slave >= 0) close(m_slave);
  CloseMaster();
}

void PtyPair::CloseMaster() {
  if (m_master >= 0) close(m_master);
  m_master = -1;
}

termios PtyPair::SlaveSettings() const {
  termios tio{};
  tcgetattr(m_master, &tio);
  return tio;
}

void PtyPair::Send(const std::vector<u8>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("pty write failed");
    pollfd p{m_master, POLLOUT, 0};
    if (poll(&p, 1, kGuardMs) == 0) throw std::runtime_error("pty write stuck");
  }
}

std::vector<u8> PtyPair::Receive(std::size_t n) {
  std::vector<u8> out;
  u8 buf[4096];
  while (out.size() < n) {
    pollfd p{m_master, POLLIN, 0};
    if (poll(&p, 1, kGuardMs) <= 0) break;
    ssize_t got = read(m_master, buf, std::min(sizeof buf, n - out.size()));
    if (got > 0) out.insert(out.end(), buf, buf + got);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  return out;
}

bool PtyPair::WaitSlaveQueued(int n) {
  if (m_slave < 0) m_slave = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_slave < 0) return false;
  for (int waited = 0; waited < kGuardMs; ++waited) {
    int queued = 0;
    if (ioctl(m_slave, FIONREAD, &queued) == 0 && queued >= n) return queued == n;
    usleep(1000);  // the kernel moves the bytes over on its own worker
  }
  return false;
}

bool PtyPair::WaitSlaveQueuedAtMost(int n) {
  if (m_slave < 0) m_slave = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_slave < 0) return false;
  for (int waited = 0; waited < kGuardMs; ++waited) {
    int queued = 0;
    if (ioctl(m_slave, FIONREAD, &queued) == 0 && queued <= n) return true;
    usleep(1000);
  }
  return false;
}

std::size_t PtyPair::FillTowardsMaster() {
  if (m_slave < 0) return 0;
  std::vector<u8> block(4096, 0x55);
  std::size_t total = 0;
  for (;;) {
    ssize_t n = write(m_slave, block.data(), block.size());
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return total;
  }
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

bool WaitThreadCount(int n) {
  for (int waited = 0; waited < kGuardMs; ++waited) {
    if (ThreadCount() == n) return true;
    usleep(1000);
  }
  return ThreadCount() == n;
}
