/*
 * Drives the loop core by hand on a virtual clock. RunOne tries one source after another,
 * RunPending repeats it until idle, and Advance steps the clock from one due time to the next,
 * running pending work in between. Wakes and watch changes need no action here, because each pass
 * asks the core afresh.
 */
#include "platform/loop/ManualLoop.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/loop/LoopCore.h"

namespace {
// Far beyond any real test; reached only by work that keeps re-posting itself.
constexpr std::size_t kMaxDispatchesPerRun = 100000;
std::atomic<CManualLoop*> g_installed{nullptr};
}  // namespace

CManualLoop::CManualLoop(u64 startMs) : m_now(startMs) {
  m_installed = CLoopCore::Instance().Attach(this);
  if (m_installed) g_installed.store(this);
}

CManualLoop::~CManualLoop() {
  // A loop that was refused must leave the installed one's pointer and attachment alone.
  if (!m_installed) return;
  // Cleared before Detach, which runs payload deleters: code called from there already gets null
  // from Installed().
  g_installed.store(nullptr);
  CLoopCore::Instance().Detach(this);
}

CManualLoop* CManualLoop::Installed() {
  return g_installed.load();
}

std::size_t CManualLoop::PollFds() {
  CLoopCore& core = CLoopCore::Instance();
  // A snapshot, so callbacks may add or end watches during the pass. Entry i here matches fds[i]
  // below.
  std::vector<CLoopCore::SFdWatch> watches = core.FdWatches();
  if (watches.empty()) return 0;
  std::vector<pollfd> fds;
  fds.reserve(watches.size());
  for (const auto& w : watches) {
    short ev = 0;
    if (w.events & KV_FD_READ) ev |= POLLIN;
    if (w.events & KV_FD_WRITE) ev |= POLLOUT;
    fds.push_back(pollfd{w.fd, ev, 0});
  }
  if (::poll(fds.data(), fds.size(), 0) <= 0) return 0;
  std::size_t dispatched = 0;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    short re = fds[i].revents;
    if (!re) continue;
    unsigned events = 0;
    if (re & POLLIN) events |= KV_FD_READ;
    if (re & POLLOUT) events |= KV_FD_WRITE;
    // poll reports these three without being asked, so a watch for reading alone can still get a
    // hangup.
    if (re & (POLLHUP | POLLERR | POLLNVAL)) events |= KV_FD_HANGUP;
    core.DispatchFd(watches[i].id, events);  // skipped when an earlier callback ended the watch
    ++dispatched;
  }
  return dispatched;
}

bool CManualLoop::RunOne() {
  if (!m_installed) return false;
  CLoopCore& core = CLoopCore::Instance();
  // Short-circuit order: a due timer fires only when the queue is empty and no fd is ready.
  return core.DispatchOnePosted() || PollFds() > 0 || core.FireOneDueTimer(m_now);
}

std::size_t CManualLoop::RunPending() {
  std::size_t count = 0;
  while (RunOne()) {
    if (++count >= kMaxDispatchesPerRun) {
      std::fprintf(stderr, "KvLoop: RunPending still busy after %zu dispatches; stopping\n", count);
      break;
    }
  }
  return count;
}

void CManualLoop::Advance(u64 ms) {
  if (!m_installed) return;
  CLoopCore& core = CLoopCore::Instance();
  // With the clock at 100 and a 100 ms timer armed then, Advance(250) aims at 350: the timer fires
  // at 200 and 300, its next due time of 400 is past the target, and the clock ends at 350.
  const u64 target = m_now + ms;
  RunPending();
  for (;;) {
    std::optional<u64> next = core.NextDue();
    if (!next || *next > target) break;
    // A nested Advance (from a modal pump) may have moved the clock on already; it never goes back.
    m_now = std::max<u64>(m_now, *next);
    core.FireOneDueTimer(m_now);
    RunPending();
  }
  m_now = std::max<u64>(m_now, target);
  RunPending();
}

bool CManualLoop::ModalStep() {
  if (RunOne()) return true;
  if (!m_pump) return false;
  CLoopCore& core = CLoopCore::Instance();
  // Noted before the pump runs, to compare afterwards. A pump that only calls Advance(10) with a
  // timer 50 ms away dispatches nothing but still counts as progress.
  const u64 dispatched = core.DispatchCount();
  const u64 now = m_now;
  m_pump();
  // Progress: something ran or was queued, or time moved on towards a timer.
  return core.DispatchCount() != dispatched || core.HasPosted() || (m_now != now && core.NextDue());
}
