#pragma once

// Pictures of what GUI tests draw, for a person to look at: WriteScreen(name) writes
// <build folder>/screens/<name>.png.
//
//   WriteScreen("meters");              // the back buffer of the host opened last
//   WriteScreen(host, "meters-small");  // that host's back buffer
//   WriteScreen(bitmap, "cap");         // a bitmap
//
// Each renders what waits for a paint first (a host) and returns the file's path, or an empty
// string (with a test failure) when nothing could be written.

#include <gtest/gtest.h>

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

inline std::string WriteScreen(CBitmap* bitmap, const std::string& name) {
  const std::string path = ScreenPath(name);
  if (!bitmap || !bitmap->writePNG(path)) {
    ADD_FAILURE() << "could not write " << path;
    return {};
  }
  return path;
}

inline std::string WriteScreen(COffscreenHost& host, const std::string& name) {
  const std::string path = ScreenPath(name);
  host.render();
  if (!host.writePNG(path)) {
    ADD_FAILURE() << "could not write " << path;
    return {};
  }
  return path;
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
