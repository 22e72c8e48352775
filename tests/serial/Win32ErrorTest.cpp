/*
 * Checks the Win32 code given for each errno value; several errno values may share one code, as
 * ENOENT and ENXIO both give 2, and 0 stays 0.
 */
#include "platform/serial/Win32Error.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Win32Error, MapsOpenFailuresToWin32Codes) {
  struct {
    int err;
    u32 code;
  } cases[] = {
      {0, 0},      {ENOENT, 2},  {ENXIO, 2},  {ENODEV, 2},       {ENOTDIR, 3},        {EMFILE, 4},
      {EACCES, 5}, {EPERM, 5},   {EBADF, 6},  {ENOMEM, 8},       {EBUSY, 32},         {EWOULDBLOCK, 32},
      {ENOTTY, 1}, {EINVAL, 87}, {EIO, 1117}, {ETIMEDOUT, 1460}, {ENAMETOOLONG, 206}, {EPROTO, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::ErrorFromErrno(c.err), c.code) << c.err;
}
