/*
 * Plays the far side of a serial line with a pseudo-terminal: the test writes and reads the master
 * while the code under test opens the slave by its path. The master does not block, so sending and
 * receiving wait in poll with a time limit. A second slave descriptor, opened on first need and
 * kept until destruction, lets a test see how many bytes are unread or fill the line. The free
 * helpers count threads and poll a condition until the hang guard runs out.
 */
#include "PtyPair.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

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
  // On Linux, terminal settings made through the master apply to the slave, so the slave need not
  // be opened for this.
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
  // Marks the descriptor as closed, so the destructor can call this again after a test has.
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
    // A write may take only part of the bytes, so each round goes on from what is done.
    ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("pty write failed");
    pollfd p{m_master, POLLOUT, 0};
    // Only a timeout throws here; an interrupted poll goes round and tries the write again. The
    // guard limits each wait, not the whole send.
    if (poll(&p, 1, kGuardMs) == 0) throw std::runtime_error("pty write stuck");
  }
}

std::vector<u8> PtyPair::Receive(std::size_t n) {
  std::vector<u8> out;
  u8 buf[4096];
  while (out.size() < n) {
    pollfd p{m_master, POLLIN, 0};
    if (poll(&p, 1, kGuardMs) <= 0) break;
    // Reads no more than is still wanted, so later bytes stay for the next call. On a timeout or
    // error the result is shorter than n, which the caller's comparison shows.
    ssize_t got = read(m_master, buf, std::min(sizeof buf, n - out.size()));
    if (got > 0) out.insert(out.end(), buf, buf + got);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  return out;
}

::testing::AssertionResult PtyPair::OpenSlave() {
  if (m_slave < 0) m_slave = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_slave >= 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the test's own descriptor of " << m_slavePath << " did not open: " << std::strerror(errno);
}

namespace {

// The bytes the slave holds unread, or -1 when the terminal does not say.
int Queued(int slave) {
  int queued = 0;
  return ioctl(slave, FIONREAD, &queued) == 0 ? queued : -1;
}

}  // namespace

::testing::AssertionResult PtyPair::WaitSlaveQueued(int n) {
  if (auto opened = OpenSlave(); !opened) return opened;
  // The kernel moves the bytes over on its own worker.
  if (!PollUntil([&] { return Queued(m_slave) >= n; }))
    return ::testing::AssertionFailure()
           << "waited for the slave to hold " << n << " unread bytes; it holds " << Queued(m_slave)
           << " after the hang guard's " << kGuardMs << " ms";
  // The wait ends at n or more, so a surplus is caught here at once and does not run into the
  // guard.
  const int queued = Queued(m_slave);
  if (queued != n)
    return ::testing::AssertionFailure()
           << "waited for the slave to hold " << n << " unread bytes; it holds " << queued;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PtyPair::WaitSlaveQueuedAtMost(int n) {
  if (auto opened = OpenSlave(); !opened) return opened;
  if (!PollUntil([&] {
        const int queued = Queued(m_slave);
        // Queued gives -1 on failure, which would otherwise pass as "at most n".
        return queued >= 0 && queued <= n;
      }))
    return ::testing::AssertionFailure()
           << "waited for the slave's reader to leave at most " << n << " unread bytes; the slave holds "
           << Queued(m_slave) << " after the hang guard's " << kGuardMs << " ms";
  return ::testing::AssertionSuccess();
}

std::size_t PtyPair::FillTowardsMaster() {
  // Needs the test's own slave descriptor, so one of the slave waits must have run before.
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
    // The descriptor does not block, so a full line ends the loop with an error from write and not
    // a hang.
    return total;
  }
}

int ThreadCount() {
  int n = 0;
  // Linux lists one entry per thread here; the dot entries are not counted.
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

std::string Hex(u32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

::testing::AssertionResult WaitThreadCount(int n) {
  // A thread that has ended can stay listed for a moment, so the count is polled.
  if (PollUntil([n] { return ThreadCount() == n; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited for the process to have " << n << " threads; it has "
                                       << ThreadCount() << " after the hang guard's " << kGuardMs << " ms";
}

bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  for (;;) {
    // The step runs before the check, and the check before the clock, so a condition met by the
    // last step still counts as success.
    if (step) step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
