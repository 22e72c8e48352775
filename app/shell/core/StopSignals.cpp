#include "app/shell/core/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_before[kCount];
// Which of them this catch took: a hang-up ignored when it began is left alone.
bool g_caught[kCount];
// The pipe's end the handler writes to; one CStopSignals at a time.
std::atomic<int> g_write{-1};

void OnSignal(int signal) {
  const int saved = errno;
  const int fd = g_write.load();
  const unsigned char which = static_cast<unsigned char>(signal);
  if (fd >= 0) (void)!write(fd, &which, 1);
  errno = saved;
}

}  // namespace

CStopSignals::CStopSignals() {
  int ends[2];
  if (g_write.load() >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_read = ends[0];
  m_write = ends[1];
  g_write = m_write;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Other threads' calls go on; the wait sees the descriptor, whichever thread took the signal.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    // A program started to outlast the terminal it was started from (`nohup`) inherits the
    // hang-up ignored, and keeps it so.
    g_caught[i] = !(kSignals[i] == SIGHUP && sigaction(SIGHUP, nullptr, &g_before[i]) == 0 &&
                    g_before[i].sa_handler == SIG_IGN);
    if (g_caught[i]) sigaction(kSignals[i], &action, &g_before[i]);
  }
}

CStopSignals::~CStopSignals() {
  if (m_read < 0) return;
  for (int i = 0; i < kCount; ++i)
    if (g_caught[i]) sigaction(kSignals[i], &g_before[i], nullptr);
  const int came = Came();
  g_write = -1;
  close(m_write);
  close(m_read);
  if (came && !m_taken) raise(came);
}

int CStopSignals::Take() {
  m_taken = true;
  return Came();
}

int CStopSignals::Came() {
  unsigned char which = 0;
  while (m_read >= 0 && !m_came && read(m_read, &which, 1) == 1) m_came = which;
  return m_came;
}
