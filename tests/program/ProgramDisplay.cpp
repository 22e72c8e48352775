#include "tests/program/ProgramDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// A window of the program can go away between listing the windows and reading one of them (a
// dialog that closes): the request then fails with BadWindow (BadDrawable or BadMatch for a
// picture), which every call here already answers as "not found". Xlib's own handler would end
// the test process instead; any other error still does.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)
    return 0;
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  std::exit(1);
}

}  // namespace

CProgramDisplay::CProgramDisplay() : m_display(XOpenDisplay(nullptr)), m_pixels(m_display) {
  XSetErrorHandler(IgnoreVanishedWindows);
}

CProgramDisplay::~CProgramDisplay() {
  if (m_display) XCloseDisplay(m_display);
}

unsigned long CProgramDisplay::TopWindow(pid_t pid, const char* title, bool exact) {
  const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
      continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1 && format == 32 &&
        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      char* name = nullptr;
      if (XFetchName(m_display, children[i], &name) && name) {
        if (exact ? std::strcmp(name, title) == 0 : std::strncmp(name, title, std::strlen(title)) == 0)
          found = children[i];
        XFree(name);
      }
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

void CProgramDisplay::Close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XFlush(m_display);
}

std::string CProgramDisplay::Title(unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(m_display, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

bool CProgramDisplay::ControlKey(unsigned long window, const char* key) {
  int event = 0, error = 0, major = 0, minor = 0;
  const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(key));
  if (!XTestQueryExtension(m_display, &event, &error, &major, &minor) || !control || !code) return false;
  XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  const bool typed = XTestFakeKeyEvent(m_display, control, True, CurrentTime) &&
                     XTestFakeKeyEvent(m_display, code, True, CurrentTime) &&
                     XTestFakeKeyEvent(m_display, code, False, CurrentTime) &&
                     XTestFakeKeyEvent(m_display, control, False, CurrentTime);
  XSync(m_display, False);
  return typed;
}

bool CProgramDisplay::ClientDrawn(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.height < 10) return false;
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!m_pixels.Grab(window, &pixels, &width, &height, attributes.height / 5)) return false;
  int samples = 0, other = 0;
  for (int y = 0; y < height; y += 8)
    for (int x = 0; x < width; x += 8, ++samples)
      other += pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] != pixels.front();
  return other * 5 > samples;
}

bool CProgramDisplay::Grab(unsigned long window, std::vector<std::uint32_t>* pixels, int* width,
                           int* height) {
  return m_pixels.Grab(window, pixels, width, height);
}

bool CProgramDisplay::WritePng(const std::vector<std::uint32_t>& pixels, int width, int height,
                               const fs::path& path) {
  return kvtest::WritePng(pixels, width, height, path);
}

bool CProgramDisplay::Picture(unsigned long window, const fs::path& path) {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!Grab(window, &pixels, &width, &height)) return false;
  if (kvtest::OneFlatColour(pixels)) {
    std::fprintf(stderr, "the picture for %s is one flat colour (%06x)\n", path.filename().c_str(),
                 pixels.empty() ? 0u : pixels.front());
    return false;
  }
  return WritePng(pixels, width, height, path);
}
