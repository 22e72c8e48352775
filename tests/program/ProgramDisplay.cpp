#include "tests/program/ProgramDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>

#include <algorithm>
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

CProgramDisplay::CProgramDisplay() : m_display(XOpenDisplay(nullptr)) {
  XSetErrorHandler(IgnoreVanishedWindows);
  if (!m_display) return;
  // Every top-level window made from now on draws into a picture of its own, which the server
  // puts on the screen as before: a window's pixels can be read even where another window lies
  // over it (naming that picture needs version 0.2).
  int event = 0, error = 0, major = 0, minor = 2;
  if (XCompositeQueryExtension(m_display, &event, &error) &&
      XCompositeQueryVersion(m_display, &major, &minor) && (major > 0 || minor >= 2)) {
    XCompositeRedirectSubwindows(m_display, DefaultRootWindow(m_display), CompositeRedirectAutomatic);
    XSync(m_display, False);
    m_ownPixels = true;
  }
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

XImage* CProgramDisplay::Image(unsigned long window, int top) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.height <= top) return nullptr;
  // The window's own picture where there is one (its border around it), else what the screen
  // shows of the window.
  if (m_ownPixels && attributes.map_state == IsViewable) {
    const Pixmap own = XCompositeNameWindowPixmap(m_display, window);
    XImage* image = XGetImage(m_display, own, attributes.border_width, attributes.border_width + top,
                              attributes.width, attributes.height - top, AllPlanes, ZPixmap);
    XFreePixmap(m_display, own);
    if (image) return image;
  }
  return XGetImage(m_display, window, 0, top, attributes.width, attributes.height - top, AllPlanes, ZPixmap);
}

bool CProgramDisplay::ClientDrawn(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.height < 10) return false;
  XImage* image = Image(window, attributes.height / 5);
  if (!image) return false;
  const unsigned long plain = XGetPixel(image, 0, 0);
  int samples = 0, other = 0;
  for (int y = 0; y < image->height; y += 8)
    for (int x = 0; x < image->width; x += 8, ++samples) other += XGetPixel(image, x, y) != plain;
  XDestroyImage(image);
  return other * 5 > samples;
}

bool CProgramDisplay::Grab(unsigned long window, std::vector<std::uint32_t>* pixels, int* width,
                           int* height) {
  XImage* image = Image(window, 0);
  if (!image) return false;
  *width = image->width;
  *height = image->height;
  pixels->assign(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height), 0);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}

bool CProgramDisplay::WritePng(const std::vector<std::uint32_t>& pixels, int width, int height,
                               const fs::path& path) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    std::memcpy(data + y * stride, &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                static_cast<std::size_t>(width) * 4);
  cairo_surface_mark_dirty(surface);
  fs::create_directories(path.parent_path());
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

bool CProgramDisplay::Picture(unsigned long window, const fs::path& path) {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!Grab(window, &pixels, &width, &height)) return false;
  // One flat colour is a window that drew nothing.
  if (std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == pixels.front(); })) {
    std::fprintf(stderr, "the picture for %s is one flat colour (%06x)\n", path.filename().c_str(),
                 pixels.empty() ? 0u : pixels.front());
    return false;
  }
  return WritePng(pixels, width, height, path);
}
