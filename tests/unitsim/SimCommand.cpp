/*
 * Runs the simulator binary with standard output and standard error on two pipes and collects each
 * as text. The constructor starts the child; Read moves what has arrived into the strings, and
 * ReadUntil and Wait both call it in slices of 50 ms. A descriptor of -1 marks a pipe that has
 * ended, a pid of 0 a child that never started or is already reaped.
 */
#include "tests/unitsim/SimCommand.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

CSimCommand::CSimCommand(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0) return;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> all = {KV_UNITSIM_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&m_pid, KV_UNITSIM_BIN, &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  // The child must hold the only write ends, or the reads would never see end of file and Wait
  // would run into its guard.
  close(out[1]);
  close(err[1]);
  m_outFd = out[0];
  m_errFd = err[0];
}

CSimCommand::~CSimCommand() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_outFd >= 0) close(m_outFd);
  if (m_errFd >= 0) close(m_errFd);
}

bool CSimCommand::Read(int waitMs) {
  pollfd p[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  if (m_outFd < 0 && m_errFd < 0) return false;
  // A timeout still counts as open; poll ignores an entry whose descriptor is -1.
  if (poll(p, 2, waitMs) <= 0) return true;
  int* fds[2] = {&m_outFd, &m_errFd};
  std::string* texts[2] = {&m_out, &m_err};
  for (int k = 0; k < 2; ++k) {
    if (*fds[k] < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t n = read(*fds[k], buf, sizeof buf);
    if (n > 0) {
      texts[k]->append(buf, static_cast<std::size_t>(n));
    } else {
      close(*fds[k]);
      *fds[k] = -1;
    }
  }
  return m_outFd >= 0 || m_errFd >= 0;
}

const std::string& CSimCommand::ReadUntil(const std::string& text, int guardMs) {
  for (int waited = 0; m_out.find(text) == std::string::npos && waited < guardMs; waited += 50)
    if (!Read(50)) break;
  return m_out;
}

int CSimCommand::Wait(bool stop) {
  if (m_pid <= 0) return -1;
  if (stop) kill(m_pid, SIGTERM);
  bool open = true;
  // Draining comes before waitpid, as a child blocked on a full pipe would never exit.
  for (int waited = 0; open && waited < kvtest::kHangGuardMs; waited += 50) open = Read(50);
  if (open) kill(m_pid, SIGKILL);  // a hang: it ends as a failure
  int status = 0;
  const bool reaped = waitpid(m_pid, &status, 0) == m_pid;
  // Keeps the destructor from signalling a pid the system may have reused.
  m_pid = 0;
  return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
