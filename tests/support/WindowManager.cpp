// The window tests' window manager: openbox started on the test's display and ended with the test.

#include "tests/support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/HangGuard.h"
#include "tests/support/XKeys.h"

namespace kvtest {

namespace {

// Whether a manager runs on the display: the window its root names as the manager's check window
// exists.
bool ManagerRuns(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  unsigned long named = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                         &items, &left, &data) == Success &&
      data) {
    // Xlib hands back format 32 items as longs, 8 bytes each on a 64-bit system, so the value is
    // read as an unsigned long and not as a 32-bit integer.
    if (type == XA_WINDOW && format == 32 && items == 1) named = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  if (!named) return false;
  XWindowAttributes attributes;
  // The property can outlive the manager that set it, so the window it names is asked for as well.
  // For a window that is gone this gives 0 and raises an X error, which the constructor's handler
  // swallows.
  return XGetWindowAttributes(display, named, &attributes) != 0;
}

// Carries the two atoms into LookForClose and its finding back out, through the one pointer
// argument that XCheckIfEvent passes on.
struct SCloseLook {
  Atom protocols = None, deleteWindow = None;
  bool seen = false;
};

// Notes a close request among the events that came in, and takes none of them out.
Bool LookForClose(Display*, XEvent* event, XPointer arg) {
  auto* look = reinterpret_cast<SCloseLook*>(arg);
  if (event->type == ClientMessage && event->xclient.message_type == look->protocols &&
      static_cast<Atom>(event->xclient.data.l[0]) == look->deleteWindow)
    look->seen = true;
  // False for each event makes XCheckIfEvent go through the whole queue and remove nothing; the
  // answer travels in `seen` instead.
  return False;
}

// A check window that is gone between the two requests is an error the default handler would end
// the process on.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Works on a connection of its own, closed before it returns. Each way out that leaves m_runs
// false has set m_failure.
CWindowManager::CWindowManager() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    m_failure = "no display";
    return;
  }
  // The error handler belongs to the whole process, so the previous one is put back once the last
  // ManagerRuns call is done.
  auto* previous = XSetErrorHandler(IgnoreError);
  if (ManagerRuns(display)) {
    m_failure = "the display has a window manager already";
  } else {
    char output[] = "/tmp/kv-openbox-XXXXXX";
    const int out = ::mkstemp(output);
    m_pid = ::fork();
    if (m_pid == 0) {
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (out >= 0) ::close(out);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    // A failed fork leaves m_pid at -1 and skips the loop. The manager is asked before the clock,
    // and m_runs keeps the last answer.
    while (m_pid > 0 && !(m_runs = ManagerRuns(display)) && std::chrono::steady_clock::now() < end) {
      int status = 0;
      // An openbox that ended early, or could not be executed (status 127), is collected here. Its
      // pid is then forgotten, as the system may give the number to another process.
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a timeout m_pid stays set, so the destructor still ends the process. The output is
    // read before its file is unlinked.
    if (!m_runs) m_failure = "openbox does not run (scripts/deps installs it):\n" + ReadAll(output);
    ::unlink(output);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
}

bool CWindowManager::GrowFrame(unsigned long window, int pixels) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  long values[4] = {0, 0, 0, 0};  // left, right, top, bottom
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &left,
                         &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && items == 4)
      for (int i = 0; i < 4; ++i) values[i] = reinterpret_cast<long*>(data)[i];
    XFree(data);
  }
  // Only the top extent grows: 1, 1, 20, 1 with `pixels` 10 becomes 1, 1, 30, 1. A window without
  // the property starts from four zeros.
  values[2] += pixels;
  XChangeProperty(display, window, extents, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values), 4);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

CWindowManager::~CWindowManager() {
  // Without a child there is nothing to end, and kill with -1 would signal every process the user
  // may signal.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

bool CWindowManager::WaitForCloseRequest(void* connection) {
  auto* display = static_cast<Display*>(connection);
  if (!display) return false;
  SCloseLook look;
  look.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  look.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
  for (;;) {
    // Reads what has arrived into Xlib's queue without blocking, so that the time limit below is
    // reached even when nothing comes.
    XEventsQueued(display, QueuedAfterReading);
    XEvent unused;
    XCheckIfEvent(display, &unused, LookForClose, reinterpret_cast<XPointer>(&look));
    if (look.seen) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool CWindowManager::HoldAltF4() {
  // Alt goes down first, and F4 is not pressed when that failed.
  return xkeys::Down("Alt_L") && xkeys::Down("F4");
}

bool CWindowManager::ReleaseAltF4() {
  // F4's result is kept in a variable so that Alt is let up even when releasing F4 failed; a plain
  // && would leave Alt held.
  const bool f4 = xkeys::Up("F4");
  return xkeys::Up("Alt_L") && f4;
}

}  // namespace kvtest
