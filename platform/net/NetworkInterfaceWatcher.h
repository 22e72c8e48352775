#pragma once

// Watches the IPv4 interfaces and calls back on the UI thread once they have been quiet for a
// while after a change, so that units come back by themselves after a cable, a switch or an
// adapter changed. Every change restarts the delay; the callback runs once per quiet period.
//
// Changes come from a netlink socket (addresses and links coming, going or changing state),
// watched on the UI loop; each batch posts WM_APP + 1 to the watcher's message window.

#include <functional>
#include <memory>

#include "platform/loop/KvLoop.h"

class NetworkInterfaceWatcher {
 public:
  // Create and destroy on the UI thread. Without netlink (no permission) the watcher still exists
  // and reacts to changes posted to its window.
  NetworkInterfaceWatcher(std::function<void()> callback, int seconds);
  ~NetworkInterfaceWatcher();
  NetworkInterfaceWatcher(const NetworkInterfaceWatcher&) = delete;
  NetworkInterfaceWatcher& operator=(const NetworkInterfaceWatcher&) = delete;

  // The window that a change is posted to (WM_APP + 1, 0, 0).
  HWND GetWindow() const;
  // Whether the system's change notifications are being received.
  bool IsWatching() const;

 private:
  struct Pimpl;
  std::unique_ptr<Pimpl> m_impl;
};
