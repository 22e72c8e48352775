#pragma once

// A folder of one test's own for the files it writes, made by mkdtemp in the temporary folder
// ($TMPDIR, else /tmp) and removed with everything in it at the end. A fixed name there would meet
// another user's file left by an earlier run, or another test's at the same time.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kvtest {

class COwnFolder {
 public:
  explicit COwnFolder(const std::string& prefix = "kv-test") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~COwnFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  COwnFolder(const COwnFolder&) = delete;
  COwnFolder& operator=(const COwnFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& Path() const { return m_path; }
  // A path for a file in it.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace kvtest
