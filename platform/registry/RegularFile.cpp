#include "platform/registry/RegularFile.h"

#include "platform/registry/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// 0 when the file may be read, else why not.
int Refusal(const struct stat& st, std::uint64_t maxBytes) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return KV_ENOT_REGULAR;
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return EFBIG;
  return 0;
}

int Fail(int fd, int err) {
  if (fd >= 0) ::close(fd);
  errno = err;
  return -1;
}

}  // namespace

int KvOpenRegularFile(const std::string& path, std::uint64_t maxBytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (const int err = Refusal(st, maxBytes)) return Fail(-1, err);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) return Fail(fd, errno);
  if (const int err = Refusal(st, maxBytes)) return Fail(fd, err);
  // A regular file never blocks; the flag only kept the open itself from waiting.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(fd, errno);
  return fd;
}

int KvReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* bytes) {
  bytes->clear();
  const int fd = KvOpenRegularFile(path, maxBytes);
  if (fd < 0) return errno ? errno : EIO;
  const int err = KvReadOpenFile(fd, maxBytes, bytes);
  ::close(fd);
  return err;
}

int KvReadOpenFile(int fd, std::uint64_t maxBytes, std::string* bytes) {
  bytes->clear();
  // The size is only a hint: the file may have grown since it was checked, to any size.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    bytes->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, maxBytes)));
  int err = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    // The file may grow while it is read; the bound holds for what is read.
    if (bytes->size() + static_cast<std::size_t>(n) > maxBytes) {
      err = EFBIG;
      break;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  if (err) bytes->clear();
  return err;
}

std::string KvFileErrorText(int err) {
  if (err == KV_ENOT_REGULAR) return "Not a regular file";
  if (err == KV_EREADONLY) return "Read-only file";
  return std::strerror(err);
}

int KvFileErrorCode(int err) {
  if (err == KV_EREADONLY) return EACCES;
  return err == KV_ENOT_REGULAR ? EINVAL : err;
}
