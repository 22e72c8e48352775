// The one save of every file the program writes: through links to the file meant, never over a
// read-only one, replaced by rename where that keeps what others see of it, else written in place.
#include "platform/registry/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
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

// The kernel follows at most 40 links in one lookup; a longer chain is taken as a loop, as there.
constexpr int kMaxLinks = 40;

bool InGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

// The superuser passes the kernel's check for every file: for it the mode alone counts. Another
// user is judged by the kernel (the mode, and an access list that may let a named user or group
// write), for the effective ids; only where the kernel cannot say (a read-only file system, whose
// save then fails with its own error) by the mode bits.
bool ReadOnlyFor(const std::string& path, const struct stat& st) {
  const uid_t uid = ::geteuid();
  if (uid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  if (errno == EACCES) return true;
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) == 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) == 0;
  return (st.st_mode & S_IWOTH) == 0;
}

constexpr const char* kAccessList = "system.posix_acl_access";

// The file's access list beyond its mode, empty when it has none (or the file system keeps none).
std::string AccessListOf(const std::string& path) {
  const ssize_t n = ::lgetxattr(path.c_str(), kAccessList, nullptr, 0);
  if (n <= 0) return {};
  std::string list(static_cast<std::size_t>(n), '\0');
  const ssize_t got = ::lgetxattr(path.c_str(), kAccessList, list.data(), list.size());
  if (got <= 0) return {};
  list.resize(static_cast<std::size_t>(got));
  return list;
}

// Gives the new file what the old one had that others see: owner and group, access list, mode.
// False when it cannot be given all of it (not the superuser, and another user's file). The new
// file is its owner's alone (0600) until it has the owner and group; the access list comes next,
// with the rights it gives (the mode's group bits become the list's mask), and the mode last, for
// the bits a list does not hold (set-id, sticky; a change of owner would clear them). Given the old
// mode before the list, the owning group would have the mask's rights for a moment, also where the
// list gives it none, and could keep the file open to read the new contents. The mode's group bits
// are the old list's mask, so setting it leaves the list as the old file's.
bool TakeOver(int fd, const std::string& target, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  const std::string list = AccessListOf(target);
  if (Fault(EAtomicWriteStep::AccessList) != 0) return false;
  if (!list.empty() && ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0) return false;
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Takes the space for `size` bytes of the open file `st` describes before any of it is written.
// A file system that takes no reservation (EOPNOTSUPP) must have free what the new contents need
// beyond the blocks the file holds already; the superuser may use the blocks kept for it. A signal
// may interrupt a large reservation (EINTR): it is asked again, as a write is.
int ReserveSpace(int fd, const struct stat& st, std::size_t size) {
  if (size == 0) return 0;
  int err = 0;
  do {
    err = Fault(EAtomicWriteStep::Reserve);
    if (!err && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) err = errno;
  } while (err == EINTR);
  if (err != EOPNOTSUPP && err != ENOSYS) return err;
  struct statvfs fsStat {};
  if (::fstatvfs(fd, &fsStat) != 0) return errno;
  const unsigned long long held = static_cast<unsigned long long>(st.st_blocks) * 512u;
  const unsigned long long needed = size > held ? size - held : 0;
  const unsigned long long blocks = ::geteuid() == 0 ? fsStat.f_bfree : fsStat.f_bavail;
  return needed <= static_cast<unsigned long long>(blocks) * fsStat.f_frsize ? 0 : ENOSPC;
}

// Writes over the file itself, which keeps its inode, its links, owner and access list. The space
// for the new contents is taken first, so that a full disk fails before the old contents are
// touched; a failure after the first byte (or a crash) leaves part of the new contents over part
// of the old.
int WriteInPlace(const std::string& target, const void* data, std::size_t size) {
  int err = 0;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  auto fail = [fd](int code) {
    ::close(fd);
    return code;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if ((err = ReserveSpace(fd, st, size))) return fail(err);
  if ((err = Fault(EAtomicWriteStep::Write))) return fail(err);
  if ((err = WriteAll(fd, data, size))) return fail(err);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(errno);
  if ((err = Fault(EAtomicWriteStep::Sync))) return fail(err);
  if (::fsync(fd) != 0) return fail(errno);
  if ((err = Fault(EAtomicWriteStep::Close))) return fail(err);
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace

int KvSaveTarget(const std::string& path, std::string* target) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    // A name that cannot be looked at is written as it is; the save then says why it failed.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) return ELOOP;
    std::vector<char> buffer(4096);
    for (;;) {
      const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(n));
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    std::string to(buffer.begin(), buffer.end());
    if (to.empty()) return ENOENT;
    at = to[0] == '/' ? to : FolderOf(at) + "/" + to;
  }
  *target = at;
  return 0;
}

bool KvFileIsReadOnly(const std::string& path) {
  std::string target;
  struct stat st {};
  return KvSaveTarget(path, &target) == 0 && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ReadOnlyFor(target, st);
}

void KvSetAtomicWriteFault(std::function<int(EAtomicWriteStep)> fault) {
  std::lock_guard lock(g_faultMutex);
  g_fault = std::move(fault);
}

int KvWriteFileAtomic(const std::string& name, const void* data, std::size_t size, EFileAccess access) {
  if (name.empty() || (size && !data)) return EINVAL;
  std::string path;
  if (int err = KvSaveTarget(name, &path)) return err;
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  const bool regular = exists && S_ISREG(old.st_mode);
  if (regular && ReadOnlyFor(path, old)) return KV_EREADONLY;
  int err = Fault(EAtomicWriteStep::Create);
  if (err) return err;
  // The other names of the file would keep the old contents.
  if (regular && old.st_nlink > 1) return WriteInPlace(path, data, size);
  std::string temp;
  // The temporary file of a file that exists is its owner's alone until it has the old file's mode:
  // made with the umask's mode, a private file's new contents could be opened by others in between
  // and read through that descriptor once written. A new document is made with open() rather than
  // mkstemp(), whose files are always private: the kernel applies the umask (and a folder's default
  // ACL) to it as it does for any other program, and it shows no more than the new file will.
  const mode_t createMode = access == EFileAccess::Private || exists ? 0600 : 0666;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = path + "." + TempSuffix();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd >= 0 || errno == EEXIST) continue;
    // A folder that refuses new names to this user (another user's folder, an immutable one) does
    // not refuse the file in it that the user may write: it is written over in place. A read-only
    // file system (EROFS) refuses the file too.
    if (regular && (errno == EACCES || errno == EPERM)) return WriteInPlace(path, data, size);
    return errno;
  }
  if (fd < 0) return EEXIST;
  auto fail = [&](int code, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return code;
  };
  if ((err = Fault(EAtomicWriteStep::Attributes))) return fail(err, true);
  // A file that is replaced keeps its owner, group, permission bits and access list; one whose
  // new file cannot have them all is written in place instead.
  if (regular && !TakeOver(fd, path, old)) {
    fail(0, true);
    return WriteInPlace(path, data, size);
  }
  if (exists && !regular && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno, true);

  if ((err = Fault(EAtomicWriteStep::Write))) return fail(err, true);
  if ((err = WriteAll(fd, data, size))) return fail(err, true);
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
