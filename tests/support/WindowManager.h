#pragma once

// A window manager (openbox) on the test's own display, for the window tests that close a window
// as a user does under one: Alt+F4 makes the manager take the keyboard from the window (a grab of
// its own, the field that had the keyboard hears nothing of another control) and ask the window to
// close (WM_DELETE_WINDOW). Kept apart from the tests, whose other headers do not get along with
// the X headers' macros.

#include <sys/types.h>

namespace kvtest {

class CWindowManager {
 public:
  // Starts openbox on the display and waits until it manages windows (within the hang bound).
  CWindowManager();
  // Ends it; the windows it framed go back to the display.
  ~CWindowManager();
  CWindowManager(const CWindowManager&) = delete;
  CWindowManager& operator=(const CWindowManager&) = delete;

  // Whether it runs (false without a display or without openbox: scripts/deps installs it).
  bool Runs() const { return m_runs; }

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
};

}  // namespace kvtest
