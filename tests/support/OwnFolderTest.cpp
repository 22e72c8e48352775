// A test's own folder (OwnFolder.h): made private in the temporary folder and removed with what is
// in it; where it cannot be made the test is told why instead of being given no folder.

#include "tests/support/OwnFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Sets TMPDIR for the scope, and puts back what it was.
class CTmpDir {
 public:
  explicit CTmpDir(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) m_old = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~CTmpDir() {
    if (m_old)
      ::setenv("TMPDIR", m_old->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  CTmpDir(const CTmpDir&) = delete;
  CTmpDir& operator=(const CTmpDir&) = delete;

 private:
  std::optional<std::string> m_old;
};

TEST(OwnFolder, IsMadePrivateInTheTemporaryFolderAndRemovedWithItsFiles) {
  const kvtest::COwnFolder outer("kv-own-folder");
  const CTmpDir tmp(outer.Path());
  std::string made;
  {
    const kvtest::COwnFolder folder("kv-inner");
    made = folder.Path();
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(outer.Path()));
    EXPECT_EQ(fs::path(made).filename().string().rfind("kv-inner-", 0), 0u) << made;
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.File("a.kvs"), made + "/a.kvs");
    fs::create_directories(made + "/sub");
    std::ofstream(folder.File("sub/a.kvs")) << "x";
  }
  EXPECT_FALSE(fs::exists(made)) << made << " was left";
}

TEST(OwnFolder, ThatCannotBeMadeThrowsWithThePatternAndTheReason) {
  const kvtest::COwnFolder outer("kv-own-folder");
  const std::string missing = outer.File("missing");
  const CTmpDir tmp(missing);
  try {
    const kvtest::COwnFolder folder("kv-inner");
    ADD_FAILURE() << "a folder was handed out: \"" << folder.Path() << "\"";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find(missing + "/kv-inner-XXXXXX"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
