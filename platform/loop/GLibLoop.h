#pragma once

// The loop back end of the program: GLib's default main context, the one wxGTK runs, so posted
// work, messages, timers and fd watches run inside the GUI's own loop with no bridge. Whoever
// iterates the default context (wxApp, g_main_loop_run, a CModalLoop) drives it.
//
//   int main() { CGLibLoop loop; ... run the GUI or a GMainLoop on this thread ... }
//
// Install it once at start on the thread that will iterate the default context; destroying it
// uninstalls it (queued work is dropped, owned payloads freed). The clock is g_get_monotonic_time.

#include <memory>

#include "platform/loop/LoopBackend.h"

class CGLibLoop final : public CLoopBackend {
 public:
  CGLibLoop();
  ~CGLibLoop() override;
  CGLibLoop(const CGLibLoop&) = delete;
  CGLibLoop& operator=(const CGLibLoop&) = delete;

  // False when another back end was installed already (this one then does nothing).
  bool IsInstalled() const { return m_installed; }

  u64 NowMs() const override;
  void Wake() override;
  void WatchFd(u64 watchId, int fd, unsigned events) override;
  void UnwatchFd(u64 watchId) override;
  bool ModalStep() override;

 private:
  struct SImpl;
  std::unique_ptr<SImpl> m_impl;
  bool m_installed = false;
};
