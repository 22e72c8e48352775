#pragma once

// A nested loop that keeps dispatching posted work, messages, timers and fd watches (and, on the
// GLib back end, every other source of the default context) until End is called. Loop thread only.
//
//   CModalLoop modal;                      // e.g. a dialog's
//   int code = modal.Run();                // returns the code given to End
//
// Under CManualLoop the test drives the nested loop: Run dispatches what is pending and, when
// idle, calls the loop's modal pump (CManualLoop::SetModalPump).

#include <atomic>

class CModalLoop {
 public:
  // Runs until End; returns its code. An End that came before Run makes Run return at once.
  // Returns -1 (and reports why) when called off the loop thread, with no loop installed, while
  // this modal loop already runs, or when nothing could ever end it (manual back end, no progress).
  int Run();
  // Ends the loop with `code`; the first End wins. Any thread.
  void End(int code);
  bool IsRunning() const { return m_running; }

 private:
  bool m_running = false;
  std::atomic<bool> m_claimed{false};  // an End took its code
  std::atomic<bool> m_ended{false};
  std::atomic<int> m_code{0};
};
