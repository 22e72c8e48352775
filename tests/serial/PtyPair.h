#pragma once

// A pseudo-terminal pair for the serial tests: the code under test opens the slave by its name,
// the test plays the unit on the master. Waits give up after the hang guard's time, read on the
// clock, so a fault fails the test, naming what was waited for and what was seen, instead of
// hanging it; no result depends on timing.

#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "KvTypes.h"

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return m_slavePath; }
  int Master() const { return m_master; }

  // The slave's terminal settings (terminal requests on the master act on the slave).
  termios SlaveSettings() const;

  // Writes all bytes to the master (towards the code under test).
  void Send(const std::vector<u8>& bytes);
  // Reads exactly n bytes that the code under test wrote; fewer when the limit ran out.
  std::vector<u8> Receive(std::size_t n);
  // Waits until the slave holds n unread bytes, using a slave descriptor of the test's own (kept
  // open until the pair is destroyed). For feeding bytes before the code under test opens. Fails
  // when more than n arrive, or fewer within the hang guard.
  ::testing::AssertionResult WaitSlaveQueued(int n);
  // Waits until the slave holds at most n unread bytes (its reader took the rest), on the same
  // slave descriptor as WaitSlaveQueued.
  ::testing::AssertionResult WaitSlaveQueuedAtMost(int n);
  // Writes from the test's own slave descriptor (see WaitSlaveQueued) until the master's buffer
  // is full; returns the bytes written.
  std::size_t FillTowardsMaster();
  // Hangs up: closes the master.
  void CloseMaster();

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;

  ::testing::AssertionResult OpenSlave();
};

// Calls step() (the loop's pending work, say) and looks again, about every millisecond, until
// done() holds or the hang guard's time has passed on the clock; whether done() holds. The guard
// is read on the clock because a count of short sleeps lasts many times its sum on a loaded
// machine, past the test runner's own limit, which ends the test without naming the fault.
bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step = {});

// Flags as the tests write them: 0x10007.
std::string Hex(u32 value);

// The threads of this process.
int ThreadCount();
// Waits until the process has `n` threads. A thread that has been joined leaves the process's list
// of threads a moment after the join returned (the kernel wakes the joining thread before the
// exiting one is gone), so a count read right after a close can still include it. Fails, naming the
// count, when it is still another after the hang guard.
::testing::AssertionResult WaitThreadCount(int n);
