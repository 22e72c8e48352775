#pragma once

// A window manager (openbox) on the test's own display, for the window tests that must see what a
// user sees under one: wx shows a top-level window only once the manager has framed it, and the
// manager, not the program, gives the window its size. Kept apart from the tests, whose other
// headers do not get along with the X headers' macros.

#include <sys/types.h>

#include <string>

namespace kvtest {

class CWindowManager {
 public:
  // Starts openbox on $DISPLAY, with its output in a file of its own, and waits (within the hang
  // bound) until it has taken the display. A display that has a manager already gets none.
  CWindowManager();
  // Ends the manager.
  ~CWindowManager();
  CWindowManager(const CWindowManager&) = delete;
  CWindowManager& operator=(const CWindowManager&) = delete;

  // Whether the manager runs on the display.
  bool Runs() const { return m_runs; }
  // Why it does not: the display's state or the manager's own output.
  const std::string& Failure() const { return m_failure; }

  // What the manager tells a window whose frame has changed after the window came up (a title bar
  // grown by `pixels`, as with a theme of a larger font): the frame's extents around the top-level
  // X window `window`. False without a display.
  static bool GrowFrame(unsigned long window, int pixels);

 private:
  pid_t m_pid = -1;
  bool m_runs = false;
  std::string m_failure;
};

}  // namespace kvtest
