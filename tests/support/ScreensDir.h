#pragma once

// Where GUI tests and benchmarks put the pictures of what they draw: screens/ of the build folder.
// The folder is found from the running program (every program lands in bin/ of the build folder),
// so no object file carries the build folder's path and clones share the compiler cache.
// KV_SCREENS_DIR in the environment names another folder.

#include <cstdlib>
#include <filesystem>

namespace kvtest {

inline std::filesystem::path ScreensDir() {
  if (const char* dir = std::getenv("KV_SCREENS_DIR"); dir && *dir) return dir;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec) / "screens";
  return exe.parent_path().parent_path() / "screens";
}

}  // namespace kvtest
