// The whole-file read of a checked file: a file that grows after its open was checked (another
// program writes it, or makes it a sparse terabyte) is read within the reader's bound, or refused
// as too large; it never asks for the memory of its new size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/RegularFile.h"

namespace {

TEST(RegularFile, AFileThatGrowsAfterItsOpenIsReadWithinTheBound) {
  constexpr std::uint64_t kBound = 1 << 20;
  const std::string small = "[Settings]\n";
  struct SCase {
    const char* name;
    std::uint64_t grownTo;  // its size once grown, sparse beyond what was written
    int err;
  } cases[] = {
      {"to a terabyte", std::uint64_t{1} << 40, EFBIG},
      {"to one byte over the bound", kBound + 1, EFBIG},
      {"to the bound", kBound, 0},
  };
  char pattern[] = "/tmp/kv_regular_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/grows.kvs";
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << small;
    const int fd = KvOpenRegularFile(path, kBound);
    ASSERT_GE(fd, 0) << KvFileErrorText(errno);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.grownTo)), 0);
    std::string bytes = "left over";
    EXPECT_EQ(KvReadOpenFile(fd, kBound, &bytes), c.err);
    ::close(fd);
    if (c.err) {
      EXPECT_TRUE(bytes.empty());
    } else {
      ASSERT_EQ(bytes.size(), c.grownTo);
      EXPECT_EQ(bytes.substr(0, small.size()), small);
      EXPECT_EQ(bytes.find_first_not_of('\0', small.size()), std::string::npos);
    }
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
