#pragma once

// The process-wide state of the UI loop: the queue of posted work and messages, the window registry,
// the timers and the fd watches, with the installed back end. It lives in libKvPlatform.so, so
// every library shares one. One mutex guards it; no callback runs while it is held.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/loop/KvLoop.h"

class CLoopBackend;
class CMessageWindow;

class CLoopCore {
 public:
  static CLoopCore& Instance();

  // Installs the back end for the process; the caller's thread becomes the loop thread. False
  // when another back end is installed.
  bool Attach(CLoopBackend* backend);
  // Uninstalls it: queued functions are destroyed unrun, queued messages dropped with their
  // payloads freed, timers and fd watches stopped. Windows stay registered.
  void Detach(CLoopBackend* backend);
  bool IsLoopThread() const;
  u64 NowMs() const;
  void Wake();

  // Window registry.
  HWND AddWindow(CMessageWindow* window);
  void RemoveWindow(HWND hwnd);
  bool IsWindow(HWND hwnd) const;

  bool PostFunction(std::function<void()> fn);
  bool PostMsg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, KvPayloadDeleter deleter);
  LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc, std::function<void()> fn);
  bool KillTimer(HWND hwnd, UINT_PTR id);

  u64 WatchFd(int fd, unsigned events, KvFdCallback callback);
  bool UnwatchFd(u64 watchId);

  // ---- for the back ends (loop thread) ----
  // Runs the oldest queued function or message; false when the queue was empty.
  bool DispatchOnePosted();
  // Fires the earliest timer due at `now` (ties in arming order) and re-arms it for now + period;
  // false when none is due.
  bool FireOneDueTimer(u64 now);
  // Calls the watch's callback, unless it was ended meanwhile.
  void DispatchFd(u64 watchId, unsigned events);
  bool HasPosted() const;
  std::size_t PostedCount() const;
  std::optional<u64> NextDue() const;
  struct SFdWatch {
    u64 id;
    int fd;
    unsigned events;
  };
  std::vector<SFdWatch> FdWatches() const;
  // Counts everything dispatched, so a driver can tell whether a step made progress.
  u64 DispatchCount() const { return m_dispatched.load(); }
  // One step of a modal loop on the installed back end; false when it must end.
  bool ModalStep();

 private:
  CLoopCore() = default;

  struct SItem {
    std::function<void()> fn;  // a posted function, or empty for a message
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    KvPayloadDeleter deleter = nullptr;
  };
  struct STimer {
    u64 due = 0;
    u64 period = 0;
    u64 seq = 0;  // arming order, to break ties between equal due times
    TIMERPROC proc = nullptr;
    std::shared_ptr<std::function<void()>> fn;  // shared so a kill inside the call is safe
  };
  struct SWatch {
    int fd;
    unsigned events;
    std::shared_ptr<KvFdCallback> callback;
  };
  using TimerKey = std::pair<std::uintptr_t, UINT_PTR>;  // (window id or 0, timer id)

  static void DropItem(SItem& item);

  mutable std::mutex m_mutex;
  CLoopBackend* m_backend = nullptr;
  std::thread::id m_loopThread;
  std::deque<SItem> m_queue;
  std::unordered_map<std::uintptr_t, CMessageWindow*> m_windows;
  std::uintptr_t m_nextWindow = 1;
  std::map<TimerKey, STimer> m_timers;
  UINT_PTR m_nextThreadTimer = 1;
  u64 m_timerSeq = 0;
  std::map<u64, SWatch> m_watches;
  u64 m_nextWatch = 1;
  std::atomic<u64> m_dispatched{0};
};
