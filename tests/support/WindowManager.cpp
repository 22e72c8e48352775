// openbox on the test's display (WindowManager.h).

#include "tests/support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/HangGuard.h"
#include "tests/support/XKeys.h"

namespace kvtest {
namespace {

// Whether a manager runs on the display: the root names a window of the manager's that exists.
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
    if (type == XA_WINDOW && format == 32 && items == 1) named = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  if (!named) return false;
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, named, &attributes) != 0;
}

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
  return False;
}

// The manager's window can be named before it exists, or after it went: a failed request then is
// no error of the test.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

CWindowManager::CWindowManager() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  m_pid = ::fork();
  if (m_pid == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
    }
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (m_pid > 0) {
    XErrorHandler before = XSetErrorHandler(IgnoreErrors);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (!(m_runs = ManagerRuns(display)) && std::chrono::steady_clock::now() < end) {
      // A manager that could not start has ended.
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XSetErrorHandler(before);
  }
  XCloseDisplay(display);
}

CWindowManager::~CWindowManager() {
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
    XEventsQueued(display, QueuedAfterReading);
    XEvent unused;
    XCheckIfEvent(display, &unused, LookForClose, reinterpret_cast<XPointer>(&look));
    if (look.seen) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool CWindowManager::HoldAltF4() {
  return xkeys::Down("Alt_L") && xkeys::Down("F4");
}

bool CWindowManager::ReleaseAltF4() {
  const bool f4 = xkeys::Up("F4");
  return xkeys::Up("Alt_L") && f4;
}

}  // namespace kvtest
