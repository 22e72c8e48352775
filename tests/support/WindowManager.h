#pragma once

// A window manager (openbox) on the test's own display, for the window tests that must see what a
// user sees under one: wx shows a top-level window only once the manager has framed it, and the
// manager, not the program, gives the window its size; Alt+F4 makes the manager take the keyboard
// from the window (a grab of its own, the field that had the keyboard hears nothing of another
// control) and ask the window to close (WM_DELETE_WINDOW). Kept apart from the tests, whose other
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

  // Alt+F4 held down on the display's keyboard, through its test extension, and let up again: the
  // manager closes the window that has the keyboard while it holds the keys (a key that went up at
  // once would give the window the keyboard back before the close came). False without the
  // extension.
  static bool HoldAltF4();
  static bool ReleaseAltF4();

  // Waits until the manager's request to close a window (WM_DELETE_WINDOW) has come in on the
  // connection `display` (the toolkit's own), taking in what comes without handing it on: the
  // toolkit then handles the request right after what came before it (the keyboard taken from
  // the window), with nothing of its own in between, as on a busy machine. False when no request
  // came within the hang bound.
  static bool WaitForCloseRequest(void* display);

 private:
  pid_t m_pid = -1;
  bool m_runs = false;
  std::string m_failure;
};

}  // namespace kvtest
