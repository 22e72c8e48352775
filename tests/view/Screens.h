#pragma once

// Pictures of what GUI tests draw, for a person to look at: WriteScreen(name) writes
// <build folder>/screens/<name>.png.
//
//   WriteScreen("meters");              // the back buffer of the host opened last
//   WriteScreen(host, "meters-small");  // that host's back buffer
//   WriteScreen(bitmap, "cap");         // a bitmap
//
// Each renders what waits for a paint first (a host) and returns the file's path, or an empty
// string (with a test failure) when nothing could be written. A picture of one flat colour shows
// nothing drawn: it is a test failure too, and leaves no file.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/ScreensDir.h"
#include "platform/view/Bitmap.h"
#include "platform/view/OffscreenHost.h"

namespace viewtest {

inline std::string ScreenPath(const std::string& name) {
  std::filesystem::path dir = kvtest::ScreensDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string file = name;
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0) file += ".png";
  return (dir / file).string();
}

// Whether every pixel of the PNG at path has the colour of the first.
inline bool OneFlatColour(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  bool flat = false;
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
      (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    flat = width > 0 && height > 0;
    for (int y = 0; y < height && flat; ++y)
      for (int x = 0; x < width && flat; ++x)
        flat = std::memcmp(data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, data, 4) == 0;
  }
  cairo_surface_destroy(image);
  return flat;
}

// The written picture at path, or an empty string (and a test failure) when it could not be
// written or is one flat colour.
inline std::string Written(bool written, const std::string& path) {
  if (!written) {
    ADD_FAILURE() << "could not write " << path;
    return {};
  }
  if (OneFlatColour(path)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    ADD_FAILURE() << path << " is one flat colour: nothing was drawn";
    return {};
  }
  return path;
}

inline std::string WriteScreen(CBitmap* bitmap, const std::string& name) {
  const std::string path = ScreenPath(name);
  return Written(bitmap && bitmap->writePNG(path), path);
}

inline std::string WriteScreen(COffscreenHost& host, const std::string& name) {
  const std::string path = ScreenPath(name);
  host.render();
  return Written(host.writePNG(path), path);
}

inline std::string WriteScreen(const std::string& name) {
  COffscreenHost* host = COffscreenHost::latest();
  if (!host) {
    ADD_FAILURE() << "no off-screen host to write " << name << " from";
    return {};
  }
  return WriteScreen(*host, name);
}

}  // namespace viewtest
