/*
 * Turns bursts of kernel network notifications into one delayed callback. The netlink descriptor's
 * watch drains the waiting notifications and posts a message to the window, whose handler restarts
 * a timer; when the timer expires, the callback runs. A change posted to the window by hand takes
 * the same path from there.
 */
#include "platform/net/NetworkInterfaceWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dispatch/MessageOnlyWindow.h"

namespace {
constexpr UINT kChangeMessage = WM_APP + 1;
constexpr UINT_PTR kDelayTimer = 1;
}  // namespace

struct NetworkInterfaceWatcher::Pimpl {
  std::unique_ptr<MessageOnlyWindow> window;
  std::function<void()> callback;
  UINT delayMs = 0;
  UINT_PTR timerId = 0;
  int netlinkFd = -1;
  u64 watchId = 0;

  LRESULT OnChange() {
    // Re-arming the running timer starts the delay again from now.
    timerId = SetTimer(window->hwnd(), timerId ? timerId : kDelayTimer, delayMs, nullptr);
    return 0;
  }

  // The timer would repeat, so it is stopped first. Clearing the id before the callback means a
  // later change starts a new delay.
  LRESULT OnTimer(WPARAM id) {
    KillTimer(window->hwnd(), id);
    timerId = 0;
    if (callback) callback();
    return 0;
  }

  void OpenNetlink() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return;
    }
    netlinkFd = fd;
    // The handler captures the descriptor and window handle by value, so it needs nothing from
    // this object, but it must be unwatched before either goes away.
    HWND target = window->hwnd();
    watchId = KvWatchFd(fd, KV_FD_READ, [fd, target](int, unsigned) {
      // Drain the batch; its content does not matter, only that something changed.
      char buffer[8192];
      bool any = false;
      for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          any = true;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // ENOBUFS: notifications were lost, which still means something changed.
        if (n < 0 && errno == ENOBUFS) any = true;
        break;
      }
      if (any) PostMessage(target, kChangeMessage, 0, 0);
    });
    // Without a watch the socket is useless, and resetting the descriptor makes IsWatching report
    // false.
    if (!watchId) {
      close(fd);
      netlinkFd = -1;
    }
  }
};

NetworkInterfaceWatcher::NetworkInterfaceWatcher(std::function<void()> callback, int seconds)
    : m_impl(new Pimpl) {
  Pimpl* p = m_impl.get();
  p->window = std::make_unique<MessageOnlyWindow>(std::map<UINT, MessageOnlyWindow::Handler>{
      {kChangeMessage, [p](WPARAM, LPARAM) { return p->OnChange(); }},
      {WM_TIMER, [p](WPARAM id, LPARAM) { return p->OnTimer(id); }},
  });
  p->callback = std::move(callback);
  constexpr int kMaxSeconds = static_cast<int>(USER_TIMER_MAXIMUM / 1000);
  // The clamp keeps the product within the timer's range: -5 seconds becomes 0 ms, and 3 becomes
  // 3000 ms.
  p->delayMs = static_cast<UINT>(std::clamp(seconds, 0, kMaxSeconds)) * 1000u;
  p->OpenNetlink();
}

// The watch ends before its descriptor is closed, so it cannot act on a reused number. The timer
// is stopped while its window still exists.
NetworkInterfaceWatcher::~NetworkInterfaceWatcher() {
  if (m_impl->watchId) KvUnwatchFd(m_impl->watchId);
  if (m_impl->netlinkFd >= 0) close(m_impl->netlinkFd);
  if (m_impl->timerId) KillTimer(m_impl->window->hwnd(), m_impl->timerId);
  m_impl->callback = nullptr;
  m_impl->window.reset();
}

HWND NetworkInterfaceWatcher::GetWindow() const {
  return m_impl->window->hwnd();
}

bool NetworkInterfaceWatcher::IsWatching() const {
  return m_impl->netlinkFd >= 0;
}
