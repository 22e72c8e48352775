/*
 * Reads the pixels of X windows into plain 0xRRGGBB vectors, and checks or saves such vectors. The
 * constructor asks the server to redirect the root's children, and Image then prefers a window's
 * redirected picture and falls back to reading the window itself. Grab turns the resulting XImage
 * into a vector, which OneFlatColour and WritePng take without needing a display.
 */
#include "tests/support/WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace kvtest {

CWindowPixels::CWindowPixels(Display* display) : m_display(display) {
  if (!m_display) return;
  // Naming a window's picture needs version 0.2.
  int event = 0, error = 0, major = 0, minor = 2;
  // The server's version comes back in major and minor: 0.4 and 1.0 pass, 0.1 does not.
  if (XCompositeQueryExtension(m_display, &event, &error) &&
      XCompositeQueryVersion(m_display, &major, &minor) && (major > 0 || minor >= 2)) {
    XCompositeRedirectSubwindows(m_display, DefaultRootWindow(m_display), CompositeRedirectAutomatic);
    // Waits until the server has handled the redirection, so that it also holds for windows made
    // afterwards over another connection.
    XSync(m_display, False);
    m_ownPixels = true;
  }
}

// The caller owns the image and frees it with XDestroyImage. A `top` at or beyond the window's
// height gives null, as no row would be left.
XImage* CWindowPixels::Image(unsigned long window, int top) {
  XWindowAttributes attributes{};
  if (!m_display || !XGetWindowAttributes(m_display, window, &attributes) || attributes.height <= top)
    return nullptr;
  // The window's own picture where there is one (its border around it), else what the screen
  // shows of the window. A window manager puts a top-level window into a frame of its own, a
  // window of the root that has the picture: the window's pixels are read at its place in it.
  if (m_ownPixels && attributes.map_state == IsViewable) {
    Window framed = window, root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Climbs until the parent is the root, so `framed` ends as the root's child that holds the
    // window, or as the window itself when it has no frame.
    while (XQueryTree(m_display, framed, &root, &parent, &children, &count)) {
      if (children) XFree(children);
      if (!parent || parent == root) break;
      framed = parent;
    }
    XWindowAttributes frame = attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (framed != window && (!XGetWindowAttributes(m_display, framed, &frame) ||
                             !XTranslateCoordinates(m_display, window, framed, 0, 0, &x, &y, &child)))
      framed = 0;
    if (framed) {
      // The picture includes the border, while the translated position counts from inside it: a
      // window at 5, 20 in a frame with a border of 1 is read from 6, 21.
      x += frame.border_width;
      y += frame.border_width;
      const Pixmap own = XCompositeNameWindowPixmap(m_display, framed);
      XImage* image = XGetImage(m_display, own, x, y + top, attributes.width, attributes.height - top,
                                AllPlanes, ZPixmap);
      // The image is a copy on the client's side, so the pixmap can go at once.
      XFreePixmap(m_display, own);
      if (image) return image;
    }
  }
  return XGetImage(m_display, window, 0, top, attributes.width, attributes.height - top, AllPlanes, ZPixmap);
}

bool CWindowPixels::Grab(unsigned long window, std::vector<std::uint32_t>* pixels, int* width, int* height,
                         int top) {
  XImage* image = Image(window, top);
  if (!image) return false;
  *width = image->width;
  *height = image->height;
  // Pixel x, y lands at y * width + x: in an image 3 wide, x 1 and y 2 give index 7. The mask
  // drops what lies above the 24 colour bits.
  pixels->assign(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height), 0);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return true;
}

bool OneFlatColour(const std::vector<std::uint32_t>& pixels) {
  // An empty vector counts as flat; front() is not reached then, because the lambda never runs.
  return std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == pixels.front(); });
}

bool WritePng(const std::vector<std::uint32_t>& pixels, int width, int height,
              const std::filesystem::path& path) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copied row by row, because cairo's stride may be larger than width * 4. RGB24 keeps each pixel
  // in 32 bits with the top byte unused, which matches the vector's values.
  for (int y = 0; y < height; ++y)
    std::memcpy(data + y * stride, &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                static_cast<std::size_t>(width) * 4);
  // Cairo must be told that its pixels were changed directly and not through its own drawing
  // calls.
  cairo_surface_mark_dirty(surface);
  std::error_code ec;
  // An error here is not looked at; a folder that is still missing makes the PNG write fail, and
  // that gives false.
  std::filesystem::create_directories(path.parent_path(), ec);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace kvtest
