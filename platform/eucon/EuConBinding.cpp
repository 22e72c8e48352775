// Binding of the EuCon client library: trusted-place loading and lazy, cached entry lookup.

#include "platform/eucon/EuConBinding.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef KV_EUCON_CLIENT_DIR
#define KV_EUCON_CLIENT_DIR "/usr/local/lib/eucon"
#endif
#ifndef KV_EUCON_CLIENT_FILE
#define KV_EUCON_CLIENT_FILE "libEuCon2.so"
#endif

namespace eusdk {
namespace {

enum Slot : unsigned {
#define EU_STATUS(name, params, args) kSlot_##name,
#define EU_VALUE(name, type, params, args) kSlot_##name,
  EU_ENTRIES
#undef EU_STATUS
#undef EU_VALUE
      kSlotCount
};

const char* const kEntryNames[kSlotCount] = {
#define EU_STATUS(name, params, args) #name,
#define EU_VALUE(name, type, params, args) #name,
    EU_ENTRIES
#undef EU_STATUS
#undef EU_VALUE
};

std::mutex g_loadMutex;  // guards the place, the handle and the load problem
SClientPlace g_place{KV_EUCON_CLIENT_DIR, KV_EUCON_CLIENT_FILE};
void* g_library = nullptr;
std::string g_problem;
std::atomic<void*> g_loaded{nullptr};
std::atomic<void*> g_slots[kSlotCount];

std::string ReadWhole(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What this process knows of its user namespace, read once per load, to tell which owners are
// outside it (OwnerOutsideNamespace).
struct SNamespaceView {
  std::string uidMap;
  uid_t overflowUid = 0;
  bool overflowKnown = false;
};

SNamespaceView ReadNamespaceView() {
  SNamespaceView view;
  view.uidMap = ReadWhole("/proc/self/uid_map");
  const std::string overflow = ReadWhole("/proc/sys/kernel/overflowuid");
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(overflow.c_str(), &end, 10);
  // Without the map (no /proc) no owner counts as outside: root's files stay the only trusted ones.
  view.overflowKnown =
      !view.uidMap.empty() && errno == 0 && end != overflow.c_str() && value <= UINT32_MAX;
  view.overflowUid = static_cast<uid_t>(value);
  return view;
}

// Owned by root, or by a user outside this user namespace whom nobody inside can act as.
bool RootLikeOwner(const struct stat& st, const SNamespaceView& ns) {
  return st.st_uid == 0 || (ns.overflowKnown && OwnerOutsideNamespace(st.st_uid, ns.uidMap, ns.overflowUid));
}

// Owned by root, by a user outside this user namespace or by the user running the program, and
// writable by nobody else.
bool TrustedOwnerAndMode(const struct stat& st, const SNamespaceView& ns) {
  return (RootLikeOwner(st, ns) || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder above the library's folder may also be a shared one such as /tmp: writable by all but
// owned by root (or, in a user namespace, by a user outside it) and sticky, so that nobody can
// rename or remove what another user owns in it.
bool TrustedParent(const struct stat& st, const SNamespaceView& ns) {
  return TrustedOwnerAndMode(st, ns) || (RootLikeOwner(st, ns) && (st.st_mode & S_ISVTX) != 0);
}

// Loads the library from the place; sets g_problem on failure. Called under g_loadMutex.
void* LoadFromPlace() {
  const std::string& folder = g_place.folder;
  if (folder.empty() || folder[0] != '/' || g_place.file.empty() ||
      g_place.file.find('/') != std::string::npos) {
    g_problem = "the client library's place is not an absolute folder and a plain file name";
    return nullptr;
  }
  const SNamespaceView ns = ReadNamespaceView();
  struct stat st {};
  char* real = realpath(folder.c_str(), nullptr);
  const std::string resolved = real ? real : "";
  free(real);
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    g_problem = "no folder " + folder;
    return nullptr;
  }
  // The folder and every folder above it up to the root: one that another user may write to
  // could have the folder below it replaced.
  for (std::string at = resolved;;) {
    if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !(at == resolved ? TrustedOwnerAndMode(st, ns) : TrustedParent(st, ns))) {
      g_problem = "the folder " + at + " is writable by others or owned by another user";
      return nullptr;
    }
    if (at == "/") break;
    const std::size_t slash = at.rfind('/');
    at = slash == 0 ? std::string("/") : at.substr(0, slash);
  }
  const std::string path = resolved + "/" + g_place.file;
  // The file itself: no symbolic link, a regular file, not writable by others.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    g_problem = "no file " + path;
    return nullptr;
  }
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TrustedOwnerAndMode(st, ns);
  close(fd);
  if (!ok) {
    g_problem = "the file " + path + " is not a regular file of a trusted owner, or writable by others";
    return nullptr;
  }
  // An absolute path: the loader searches nothing.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    g_problem = why ? why : "the library could not be loaded";
    return nullptr;
  }
  g_problem.clear();
  return handle;
}

template <class Fn>
Fn Resolve(Slot slot, int* status) {
  if (void* p = g_slots[slot].load(std::memory_order_acquire)) {
    *status = EU_OK;
    return reinterpret_cast<Fn>(p);
  }
  if (EnsureLoaded() != EU_OK) {
    *status = EU_LIBRARY_MISSING;
    return nullptr;
  }
  void* p = dlsym(g_loaded.load(std::memory_order_acquire), kEntryNames[slot]);
  if (!p) {
    *status = EU_ENTRY_MISSING;
    return nullptr;
  }
  g_slots[slot].store(p, std::memory_order_release);
  *status = EU_OK;
  return reinterpret_cast<Fn>(p);
}

}  // namespace

bool OwnerOutsideNamespace(uid_t owner, const std::string& uidMap, uid_t overflowUid) {
  if (owner != overflowUid) return false;
  // Each line maps a range: its first id inside, its first id in the parent namespace, its length.
  std::istringstream lines(uidMap);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    unsigned long long inside = 0, outside = 0, count = 0;
    if (!(fields >> inside >> outside >> count)) continue;
    if (owner >= inside && owner - inside < count) return false;
  }
  return true;
}

int EnsureLoaded() {
  if (g_loaded.load(std::memory_order_acquire)) return EU_OK;
  std::lock_guard<std::mutex> lock(g_loadMutex);
  if (!g_library) g_library = LoadFromPlace();
  g_loaded.store(g_library, std::memory_order_release);
  return g_library ? EU_OK : EU_LIBRARY_MISSING;
}

std::string LastLoadProblem() {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  return g_problem;
}

SClientPlace BuiltInPlace() {
  return {KV_EUCON_CLIENT_DIR, KV_EUCON_CLIENT_FILE};
}

SClientPlace CurrentPlace() {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  return g_place;
}

void UsePlaceForTests(const SClientPlace& place) {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  for (auto& slot : g_slots) slot.store(nullptr, std::memory_order_release);
  g_loaded.store(nullptr, std::memory_order_release);
  if (g_library) dlclose(g_library);
  g_library = nullptr;
  g_problem.clear();
  g_place = place;
}

#define EU_STATUS(name, params, args)                        \
  int name params {                                          \
    int status = EU_OK;                                      \
    auto fn = Resolve<int(*) params>(kSlot_##name, &status); \
    return fn ? fn args : status;                            \
  }
#define EU_VALUE(name, type, params, args)                    \
  type name params {                                          \
    int status = EU_OK;                                       \
    auto fn = Resolve<type(*) params>(kSlot_##name, &status); \
    return fn ? fn args : type{};                             \
  }
EU_ENTRIES
#undef EU_STATUS
#undef EU_VALUE

}  // namespace eusdk
