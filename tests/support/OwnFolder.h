#pragma once

// A folder of one test's own for the files it writes, made by mkdtemp in the temporary folder
// ($TMPDIR, else /tmp) and removed with everything in it at the end. A fixed name there would meet
// another user's file left by an earlier run, or another test's at the same time.

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kvtest {

class COwnFolder {
 public:
  // Throws std::system_error (the pattern and mkdtemp's errno) when the folder cannot be made: the
  // test then fails with the reason, where an empty path would have put its files at the root.
  explicit COwnFolder(const std::string& prefix = "kv-test") {
    const char* tmp = std::getenv("TMPDIR");
    const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::string made = pattern;
    if (!::mkdtemp(made.data()))
      throw std::system_error(errno, std::generic_category(), "no folder of the test's own from " + pattern);
    m_path = made;
  }
  ~COwnFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  COwnFolder(const COwnFolder&) = delete;
  COwnFolder& operator=(const COwnFolder&) = delete;

  // The folder, never empty.
  const std::string& Path() const { return m_path; }
  // A path for a file in it.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace kvtest
