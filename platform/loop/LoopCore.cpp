#include "platform/loop/LoopCore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/loop/LoopBackend.h"
#include "platform/loop/MessageWindow.h"

namespace {

std::uintptr_t IdOf(HWND hwnd) {
  return reinterpret_cast<std::uintptr_t>(hwnd);
}
HWND HandleOf(std::uintptr_t id) {
  return reinterpret_cast<HWND>(id);
}

// Runs a callback so that no exception leaves the loop: it is reported and the loop goes on.
template <class F>
void Guarded(const char* what, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KvLoop: %s threw: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "KvLoop: %s threw a non-standard exception\n", what);
  }
}

u64 SystemSteadyMs() {
  using namespace std::chrono;
  return static_cast<u64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

CLoopCore& CLoopCore::Instance() {
  // Never destroyed: other threads may still post while the process exits.
  static CLoopCore* core = new CLoopCore;
  return *core;
}

bool CLoopCore::Attach(CLoopBackend* backend) {
  std::lock_guard lock(m_mutex);
  if (m_backend) {
    std::fprintf(stderr, "KvLoop: a loop back end is already installed; the new one is not used\n");
    return false;
  }
  m_backend = backend;
  m_loopThread = std::this_thread::get_id();
  return true;
}

void CLoopCore::Detach(CLoopBackend* backend) {
  std::deque<SItem> queue;
  std::map<TimerKey, STimer> timers;
  std::map<u64, SWatch> watches;
  {
    std::lock_guard lock(m_mutex);
    if (m_backend != backend) return;
    for (const auto& entry : m_watches) m_backend->UnwatchFd(entry.first);
    queue.swap(m_queue);
    timers.swap(m_timers);
    watches.swap(m_watches);
    m_backend = nullptr;
    m_loopThread = {};
  }
  // Outside the lock: a deleter or a destructor of captured state may post (and is refused).
  for (auto& item : queue) DropItem(item);
}

void CLoopCore::DropItem(SItem& item) {
  if (!item.fn && item.deleter) {
    Guarded("payload deleter", [&] { item.deleter(item.wParam, item.lParam); });
  }
  item.fn = nullptr;
}

bool CLoopCore::IsLoopThread() const {
  std::lock_guard lock(m_mutex);
  return m_backend && m_loopThread == std::this_thread::get_id();
}

u64 CLoopCore::NowMs() const {
  std::lock_guard lock(m_mutex);
  return m_backend ? m_backend->NowMs() : SystemSteadyMs();
}

void CLoopCore::Wake() {
  std::lock_guard lock(m_mutex);
  if (m_backend) m_backend->Wake();
}

HWND CLoopCore::AddWindow(CMessageWindow* window) {
  std::lock_guard lock(m_mutex);
  std::uintptr_t id = m_nextWindow++;
  m_windows[id] = window;
  return HandleOf(id);
}

void CLoopCore::RemoveWindow(HWND hwnd) {
  std::vector<STimer> killed;  // destroyed after the lock is released, as every callback is
  std::lock_guard lock(m_mutex);
  std::uintptr_t id = IdOf(hwnd);
  m_windows.erase(id);
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->first.first == id) {
      killed.push_back(std::move(it->second));
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
  // Messages still queued for it are dropped (payloads freed) when the loop reaches them.
}

bool CLoopCore::IsWindow(HWND hwnd) const {
  std::lock_guard lock(m_mutex);
  return hwnd && m_windows.count(IdOf(hwnd)) != 0;
}

bool CLoopCore::PostFunction(std::function<void()> fn) {
  if (!fn) return false;
  std::lock_guard lock(m_mutex);
  if (!m_backend) return false;  // fn is destroyed unrun by the caller's copy going away
  m_queue.push_back(SItem{std::move(fn)});
  m_backend->Wake();
  return true;
}

bool CLoopCore::PostMsg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, KvPayloadDeleter deleter) {
  {
    std::lock_guard lock(m_mutex);
    if (m_backend && hwnd && m_windows.count(IdOf(hwnd))) {
      m_queue.push_back(SItem{nullptr, hwnd, msg, wParam, lParam, deleter});
      m_backend->Wake();
      return true;
    }
  }
  SItem refused{nullptr, hwnd, msg, wParam, lParam, deleter};
  DropItem(refused);
  return false;
}

LRESULT CLoopCore::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CMessageWindow* window = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (m_backend && m_loopThread != std::this_thread::get_id()) {
      std::fprintf(stderr, "KvLoop: SendMessage off the loop thread is refused (message 0x%04x)\n", msg);
      return 0;
    }
    auto it = m_windows.find(IdOf(hwnd));
    if (it == m_windows.end()) return 0;
    window = it->second;
  }
  LRESULT result = 0;
  Guarded("OnMessage", [&] { result = window->OnMessage(msg, wParam, lParam); });
  return result;
}

UINT_PTR CLoopCore::SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc, std::function<void()> fn) {
  std::shared_ptr<std::function<void()>> replaced;  // declared before the lock: destroyed after it
  std::lock_guard lock(m_mutex);
  if (!m_backend) return 0;
  std::uintptr_t window = IdOf(hwnd);
  if (window) {
    if (id == 0 || !m_windows.count(window)) return 0;
  } else {
    if (!proc && !fn) return 0;
    if (id == 0 || !m_timers.count({0, id})) {
      do {
        id = m_nextThreadTimer++;
      } while (id == 0 || m_timers.count({0, id}));
    }
  }
  ms = std::clamp(ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  STimer& timer = m_timers[{window, id}];
  timer.due = m_backend->NowMs() + ms;
  timer.period = ms;
  timer.seq = ++m_timerSeq;
  timer.proc = proc;
  // The function replaced by a re-arm goes when `replaced` does, after the lock is released: its
  // captured state may use the loop as it is destroyed.
  replaced = std::exchange(timer.fn, fn ? std::make_shared<std::function<void()>>(std::move(fn)) : nullptr);
  m_backend->Wake();
  return id;
}

bool CLoopCore::KillTimer(HWND hwnd, UINT_PTR id) {
  std::optional<STimer> killed;  // destroyed after the lock is released
  std::lock_guard lock(m_mutex);
  auto it = m_timers.find({IdOf(hwnd), id});
  if (it == m_timers.end()) return false;
  killed = std::move(it->second);
  m_timers.erase(it);
  return true;
}

u64 CLoopCore::WatchFd(int fd, unsigned events, KvFdCallback callback) {
  events &= KV_FD_READ | KV_FD_WRITE;
  if (fd < 0 || events == 0 || !callback) return 0;
  std::lock_guard lock(m_mutex);
  if (!m_backend) return 0;
  u64 id = m_nextWatch++;
  m_watches[id] = SWatch{fd, events, std::make_shared<KvFdCallback>(std::move(callback))};
  m_backend->WatchFd(id, fd, events);
  return id;
}

bool CLoopCore::UnwatchFd(u64 watchId) {
  std::shared_ptr<KvFdCallback> callback;  // destroyed after the lock is released
  std::lock_guard lock(m_mutex);
  auto it = m_watches.find(watchId);
  if (it == m_watches.end()) return false;
  callback = std::move(it->second.callback);
  m_watches.erase(it);
  if (m_backend) m_backend->UnwatchFd(watchId);
  return true;
}

bool CLoopCore::DispatchOnePosted() {
  SItem item;
  CMessageWindow* window = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return false;
    item = std::move(m_queue.front());
    m_queue.pop_front();
    if (!item.fn) {
      auto it = m_windows.find(IdOf(item.hwnd));
      if (it != m_windows.end()) window = it->second;
    }
  }
  ++m_dispatched;
  if (item.fn) {
    Guarded("posted function", item.fn);
  } else if (window) {
    // Delivered: the payload, if any, now belongs to the window. The window object may be
    // destroyed inside this call; nothing touches it afterwards.
    Guarded("OnMessage", [&] { window->OnMessage(item.msg, item.wParam, item.lParam); });
  } else {
    DropItem(item);
  }
  return true;
}

bool CLoopCore::FireOneDueTimer(u64 now) {
  TimerKey key;
  TIMERPROC proc = nullptr;
  std::shared_ptr<std::function<void()>> fn;
  CMessageWindow* window = nullptr;
  {
    std::lock_guard lock(m_mutex);
    auto best = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
      if (it->second.due > now) continue;
      if (best == m_timers.end() || it->second.due < best->second.due ||
          (it->second.due == best->second.due && it->second.seq < best->second.seq)) {
        best = it;
      }
    }
    if (best == m_timers.end()) return false;
    // Re-armed from the firing time: a late loop does not fire a burst to catch up.
    best->second.due = now + best->second.period;
    best->second.seq = ++m_timerSeq;
    key = best->first;
    proc = best->second.proc;
    fn = best->second.fn;
    if (key.first && !proc) {
      auto it = m_windows.find(key.first);
      if (it != m_windows.end()) window = it->second;
    }
  }
  ++m_dispatched;
  HWND hwnd = HandleOf(key.first);
  if (proc) {
    Guarded("timer procedure", [&] { proc(hwnd, WM_TIMER, key.second, static_cast<DWORD>(now)); });
  } else if (fn) {
    Guarded("timer function", *fn);
  } else if (window) {
    Guarded("OnMessage", [&] { window->OnMessage(WM_TIMER, key.second, 0); });
  }
  return true;
}

void CLoopCore::DispatchFd(u64 watchId, unsigned events) {
  std::shared_ptr<KvFdCallback> callback;
  int fd = -1;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_watches.find(watchId);
    if (it == m_watches.end()) return;
    callback = it->second.callback;
    fd = it->second.fd;
  }
  ++m_dispatched;
  Guarded("fd callback", [&] { (*callback)(fd, events); });
}

bool CLoopCore::HasPosted() const {
  std::lock_guard lock(m_mutex);
  return !m_queue.empty();
}

std::size_t CLoopCore::PostedCount() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size();
}

std::optional<u64> CLoopCore::NextDue() const {
  std::lock_guard lock(m_mutex);
  std::optional<u64> next;
  for (const auto& entry : m_timers) {
    if (!next || entry.second.due < *next) next = entry.second.due;
  }
  return next;
}

std::vector<CLoopCore::SFdWatch> CLoopCore::FdWatches() const {
  std::lock_guard lock(m_mutex);
  std::vector<SFdWatch> out;
  out.reserve(m_watches.size());
  for (const auto& entry : m_watches) out.push_back({entry.first, entry.second.fd, entry.second.events});
  return out;
}

bool CLoopCore::ModalStep() {
  CLoopBackend* backend = nullptr;
  {
    std::lock_guard lock(m_mutex);
    backend = m_backend;
  }
  // The back end stays installed while a modal loop runs on its thread: only that thread uninstalls.
  return backend && backend->ModalStep();
}
