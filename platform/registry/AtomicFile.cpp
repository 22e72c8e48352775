#include "platform/registry/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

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

}  // namespace

void KvSetAtomicWriteFault(std::function<int(EAtomicWriteStep)> fault) {
  std::lock_guard lock(g_faultMutex);
  g_fault = std::move(fault);
}

int KvWriteFileAtomic(const std::string& path, const void* data, std::size_t size) {
  if (path.empty() || (size && !data)) return EINVAL;
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int err = Fault(EAtomicWriteStep::Create);
  const int fd = err ? -1 : ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return err ? err : errno;
  temp.assign(name.data());
  auto fail = [&](int code, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return code;
  };
  // The new file gets the old one's permission bits, or those of a private settings file.
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600;
  if (::fchmod(fd, mode) != 0) return fail(errno, true);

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
