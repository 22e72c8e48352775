#include "platform/registry/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace {

std::mutex g_faultMutex;
std::function<int(EAtomicWriteStep)> g_fault;

int Fault(EAtomicWriteStep step) {
  std::lock_guard lock(g_faultMutex);
  return g_fault ? g_fault(step) : 0;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Six characters from the file-name-safe alphabet, different on every call.
std::string TempSuffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  std::uint64_t x = seed + 0x9E3779B97F4A7C15ull * ++counter;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  std::string suffix;
  for (int i = 0; i < 6; ++i, x /= 62) suffix += kAlphabet[x % 62];
  return suffix;
}

}  // namespace

void KvSetAtomicWriteFault(std::function<int(EAtomicWriteStep)> fault) {
  std::lock_guard lock(g_faultMutex);
  g_fault = std::move(fault);
}

int KvWriteFileAtomic(const std::string& path, const void* data, std::size_t size, EFileAccess access) {
  if (path.empty() || (size && !data)) return EINVAL;
  std::string temp;
  int err = Fault(EAtomicWriteStep::Create);
  if (err) return err;
  // Created with open() rather than mkstemp(), whose files are always private: the kernel applies
  // the umask (and a folder's default ACL) to a new document as it does for any other program.
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = path + "." + TempSuffix();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                access == EFileAccess::Private ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  auto fail = [&](int code, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return code;
  };
  // A file that is replaced keeps its permission bits.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno, true);

  if ((err = Fault(EAtomicWriteStep::Write))) return fail(err, true);
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, true);
    }
    done += static_cast<std::size_t>(n);
  }
  if ((err = Fault(EAtomicWriteStep::Sync))) return fail(err, true);
  if (::fsync(fd) != 0) return fail(errno, true);
  if ((err = Fault(EAtomicWriteStep::Close))) return fail(err, true);
  if (::close(fd) != 0) return fail(errno, false);
  if ((err = Fault(EAtomicWriteStep::Rename))) return fail(err, false);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno, false);

  // The new file is in place; a failing folder sync is still reported, since the rename may not
  // survive a crash.
  if ((err = Fault(EAtomicWriteStep::SyncFolder))) return err;
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  err = ::fsync(dir) == 0 ? 0 : errno;
  ::close(dir);
  return err;
}
