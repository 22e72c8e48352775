#pragma once

// The command `unitsim` (KV_UNITSIM_BIN) as a child process of a test, its output read through
// pipes. Stopped and reaped however the test ends.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/HangGuard.h"

class CSimCommand {
 public:
  explicit CSimCommand(const std::vector<std::string>& args);
  ~CSimCommand();
  CSimCommand(const CSimCommand&) = delete;
  CSimCommand& operator=(const CSimCommand&) = delete;

  bool Started() const { return m_pid > 0; }
  // Reads its output until `text` appeared, it ended or the guard ran out (the guard only turns
  // a hang into a failure); what it printed on standard output so far.
  const std::string& ReadUntil(const std::string& text, int guardMs = kvtest::kHangGuardMs);
  // Sends SIGTERM when `stop` is set, then reads its output to the end and reaps it: its exit
  // status, or -1 when it did not exit (it is killed after the hang guard).
  int Wait(bool stop);
  const std::string& Out() const { return m_out; }
  const std::string& Err() const { return m_err; }

 private:
  // Reads what is there within `waitMs`; false once both pipes are closed.
  bool Read(int waitMs);

  pid_t m_pid = 0;
  int m_outFd = -1;
  int m_errFd = -1;
  std::string m_out;
  std::string m_err;
};
