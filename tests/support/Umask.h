#pragma once

// The process's umask set for one scope of a test and put back at its end on every path, also when
// an ASSERT leaves the test early: a mask left behind would change the modes of the files that the
// later tests of the same process make.

#include <sys/stat.h>

namespace kvtest {

class CUmask {
 public:
  explicit CUmask(mode_t mask) : m_old(::umask(mask)) {}
  ~CUmask() { ::umask(m_old); }
  CUmask(const CUmask&) = delete;
  CUmask& operator=(const CUmask&) = delete;

  // Another mask for the rest of the scope; the one before the scope still comes back at its end.
  void Set(mode_t mask) const { ::umask(mask); }

 private:
  mode_t m_old;
};

}  // namespace kvtest
