#pragma once

// The loop back end for unit tests: nothing runs until the test says so, and time is virtual.
//
//   CManualLoop loop;            // installs itself; the constructing thread is the loop thread
//   loop.RunPending();           // dispatch everything queued (and queued meanwhile) and ready fds
//   loop.Advance(250);           // move virtual time on, firing each due timer at its own due time
//
// GetTickCount/GetTickCount64 read the virtual time. Fd watches are polled (without waiting) by
// RunPending. A nested CModalLoop dispatches what is pending and, when idle, calls the modal pump,
// which drives it on (posts, Advance, End); without a pump, or when a pump call neither runs nor
// queues anything nor moves time on towards a timer, the modal loop ends with -1 instead of hanging.
// Destroying the object uninstalls it (queued work is dropped, owned payloads freed).

#include <atomic>
#include <cstddef>
#include <functional>

#include "platform/loop/LoopBackend.h"

class CManualLoop final : public CLoopBackend {
 public:
  explicit CManualLoop(u64 startMs = 0);
  ~CManualLoop() override;
  CManualLoop(const CManualLoop&) = delete;
  CManualLoop& operator=(const CManualLoop&) = delete;

  // False when another back end was installed already (this one then does nothing).
  bool IsInstalled() const { return m_installed; }
  // The manual loop installed for the process, or null (none, or another back end).
  static CManualLoop* Installed();

  // Dispatches until idle: queued work and messages (including what they queue), ready fd watches
  // and timers due now. Returns the number of dispatches. A loop that never gets idle (work that
  // re-posts itself forever) is stopped after a large bound, with a report.
  std::size_t RunPending();
  // Moves virtual time forward by ms: runs pending work, then fires every timer that falls due on
  // the way in time order, with the virtual clock at that timer's due time and pending work run
  // after each; ends with the clock at start + ms.
  void Advance(u64 ms);
  u64 Now() const { return m_now; }

  void SetModalPump(std::function<void()> pump) { m_pump = std::move(pump); }

  u64 NowMs() const override { return m_now; }
  void Wake() override {}
  void WatchFd(u64, int, unsigned) override {}
  void UnwatchFd(u64) override {}
  bool ModalStep() override;

 private:
  // Dispatches one thing (work, ready fds or a due timer); false when idle.
  bool RunOne();
  std::size_t PollFds();

  bool m_installed = false;
  std::atomic<u64> m_now;
  std::function<void()> m_pump;
};
