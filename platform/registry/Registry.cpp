#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/AtomicFile.h"

using namespace win32;

namespace {

// Holds the advisory lock of the settings file while a change is read, applied and saved.
class CFileLock {
 public:
  explicit CFileLock(const std::string& path) {
    m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~CFileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }

 private:
  int m_fd = -1;
};

struct SKey {
  std::string path;  // full path, root first
};

// Hashes key paths, looked up as strings or string views alike.
struct SPathHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

struct SState {
  std::mutex mutex;
  std::string path;
  std::set<SKey*> keys;
  bool damageReported = false;
  // The errno of the first read that found the file existing but unreadable, or 0. The program
  // then started without what the file holds, and whatever it writes would replace all of it: the
  // file is not written again until KvRegReset, also once it has become readable.
  int unreadable = 0;
  // Whether a change has been refused for that since, and a refusal the notice (set by
  // KvRegSetNotSavedNotice) has still to hear of once the store's lock is let go.
  bool refusalTold = false;
  bool refusalDue = false;
  // Whether a save was refused because the file is read-only, since it was last asked.
  bool readOnlyRefused = false;
  // The errno of the first save that failed otherwise since it was last asked, or 0.
  int saveFailure = 0;
  std::function<void(const std::string& path, const std::string& reason)> notSavedNotice;
  bool copiedAside = false;
  SKvRegMemoryFile* memory = nullptr;
  // The last file read and what of it parsed: every call reads the file again, and most find it
  // as the call before left it.
  bool parsed = false;
  std::string parsedRaw;
  int parsedBadLines = 0;
  std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> parsedFile{nullptr, g_key_file_free};
  // The groups of parsedFile sorted by name, each with its place in the file: the keys under a
  // key are one run of it.
  std::vector<std::pair<std::string, std::size_t>> parsedGroups;
  // The value names and the sub-key names of the keys enumerated (an enumeration by index asks
  // for them once per index, a walk of a tree again after each sub-key): kept until the parse
  // changes.
  std::unordered_map<std::string, std::vector<std::string>, SPathHash, std::equal_to<>> valueNames, subKeys;
  // A batch (CKvRegBatch) open: how many, the lock it holds, the error its changes fail with (the
  // file could not be read or its folder made), and whether a change waits for the save at its end.
  int batches = 0;
  std::unique_ptr<CFileLock> batchLock;
  u32 batchError = 0;
  int batchErrno = 0;            // the system's error number behind batchError
  bool batchUnreadable = false;  // batchError is that of the file that could not be read
  bool batchChanged = false;
};

SState& State() {
  static SState state;
  return state;
}

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

const char* RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  return nullptr;
}

bool ValidPart(std::string_view part) {
  if (part.empty()) return false;
  for (unsigned char c : part)
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']') return false;
  return g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr);
}

bool ValidValueName(const std::string& name) {
  if (!ValidPart(name) || name.find('=') != std::string::npos || name[0] == '#' || name.front() == ' ' ||
      name.back() == ' ')
    return false;
  return true;
}

// The full path of `under` joined with `path`; false for a handle or a part the store cannot hold.
bool Resolve(SState& s, HKEY under, const std::string& path, std::string* full) {
  const std::string* keyPath = nullptr;
  const char* root = RootName(under);
  if (!root) {
    auto* key = reinterpret_cast<SKey*>(under);
    if (!s.keys.count(key)) return false;
    keyPath = &key->path;
  }
  full->reserve((root ? std::strlen(root) : keyPath->size()) + 1 + path.size());
  if (root) {
    *full = root;
  } else {
    *full = *keyPath;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (!part.empty()) {
      if (!ValidPart(part)) return false;
      *full += '\\';
      *full += part;
    }
    start = end + 1;
  }
  return true;
}

bool IsRootPath(const std::string& full) {
  return full.find('\\') == std::string::npos;
}

std::string DefaultPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && home[0] ? home : "/tmp") + "/.config";
  }
  return folder + "/korvan/settings.ini";
}

const std::string& FilePath(SState& s) {
  if (s.path.empty()) s.path = DefaultPath();
  return s.path;
}

bool ParsesAlone(std::string_view text) {
  KeyFilePtr probe(g_key_file_new());
  return g_key_file_load_from_data(probe.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
}

// The whole file into raw: 0, also when there is no file (raw is then empty), else the errno of
// the open or read that failed (raw is then empty).
int ReadRaw(const std::string& path, std::string* raw) {
  raw->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return 0;
    // An open can fail before it looks at the path (no descriptor left): the file may not exist.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return 0;
    return err;
  }
  char buffer[64 * 1024];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      raw->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  ::close(fd);
  if (err) raw->clear();
  return err;
}

// Whether each of the probes [from, to) parses alone (ParsesAlone) into ok; probe i is
// text[at[i], at[i + 1]). A probe's success does not depend on the probes before it in one text (a
// group header sets the group, each other line comes with its own "[g]"), so they are tried
// together, and only a text that fails is split to find the probes that fail: a whole file costs
// one parse, not one per line.
void ProbeLines(const std::string& text, const std::vector<std::size_t>& at, std::size_t from, std::size_t to,
                std::vector<char>* ok) {
  if (from == to) return;
  if (ParsesAlone(std::string_view(text).substr(at[from], at[to] - at[from]))) {
    std::fill(ok->begin() + static_cast<std::ptrdiff_t>(from), ok->begin() + static_cast<std::ptrdiff_t>(to), 1);
    return;
  }
  if (to - from == 1) {
    (*ok)[from] = 0;
    return;
  }
  const std::size_t middle = from + (to - from) / 2;
  ProbeLines(text, at, from, middle, ok);
  ProbeLines(text, at, middle, to, ok);
}

// Whether each of the lines `which` parses alone: a group header as a file of its own, any other
// line in a group of its own.
std::vector<char> LinesParseAlone(const std::vector<std::string_view>& lines, const std::vector<std::size_t>& which,
                                  bool headers) {
  std::string text;
  std::vector<std::size_t> at;
  at.reserve(which.size() + 1);
  for (std::size_t i : which) {
    at.push_back(text.size());
    if (!headers) text += "[g]\n";
    text += lines[i];
    text += '\n';
  }
  at.push_back(text.size());
  std::vector<char> ok(which.size(), 0);
  ProbeLines(text, at, 0, which.size(), &ok);
  return ok;
}

// Whether a line that is not a group header fails to parse for certain, without parsing it: after
// its leading white space it is neither empty, a comment nor a header, and it holds no '=' (no
// entry). A line with a NUL byte is left to the parser.
bool PlainlyNoEntry(std::string_view line) {
  if (line.find('=') != std::string_view::npos || line.find('\0') != std::string_view::npos) return false;
  std::size_t at = 0;
  while (at < line.size() && g_ascii_isspace(line[at])) ++at;
  return at < line.size() && line[at] != '#' && line[at] != '[';
}

// Whether a group header parses for certain, without parsing it: "[name]" with a name of printable
// ASCII characters other than brackets. Any other header is left to the parser.
bool PlainlyGoodHeader(std::string_view line) {
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
  for (unsigned char c : line.substr(1, line.size() - 2))
    if (c < 0x20 || c > 0x7E || c == '[' || c == ']') return false;
  return true;
}

// Whether a group header fails to parse for certain, without parsing it: it has no closing
// bracket. A header with a NUL byte is left to the parser.
bool PlainlyBadHeader(std::string_view line) {
  return line.find(']') == std::string_view::npos && line.find('\0') == std::string_view::npos;
}

// Whether a line that is not a group header parses in a group of its own for certain, without
// parsing it: a key of ASCII letters, digits, '_', '-' and '.' from the line's start, spaces or
// tabs, '=', and a value of any bytes but NUL. A key "Encoding" (whose value the parser checks)
// and any other line are left to the parser.
bool PlainlyGoodEntry(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (g_ascii_isalnum(line[at]) || line[at] == '_' || line[at] == '-' || line[at] == '.'))
    ++at;
  if (at == 0 || line.substr(0, at) == "Encoding") return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() && line[at] == '=' && line.find('\0', at) == std::string_view::npos;
}

// The lines of raw that parse, alone and in their group, into clean; how many did not.
int CleanLines(const std::string& raw, std::string* clean) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    std::string_view line = std::string_view(raw).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  enum EKeep : char { kDrop, kKeep, kHeader, kEntry };
  std::vector<char> keep(lines.size(), kDrop);
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line[0] == '#') {
      keep[i] = kKeep;
    } else if (line[0] == '[') {
      keep[i] = kHeader;
      headers.push_back(i);
    } else {
      keep[i] = kEntry;
    }
  }
  // Only the headers and entries not plainly good or bad are given to the parser.
  std::vector<char> headerOk(headers.size(), 0);
  std::vector<std::size_t> doubtful, doubtfulAt;
  for (std::size_t h = 0; h < headers.size(); ++h) {
    const std::string_view line = lines[headers[h]];
    if (PlainlyGoodHeader(line)) {
      headerOk[h] = 1;
    } else if (!PlainlyBadHeader(line)) {
      doubtful.push_back(headers[h]);
      doubtfulAt.push_back(h);
    }
  }
  const std::vector<char> doubtfulOk = LinesParseAlone(lines, doubtful, true);
  for (std::size_t d = 0; d < doubtful.size(); ++d) headerOk[doubtfulAt[d]] = doubtfulOk[d];
  // The entries after a header that does not parse belong to no group read: they are left out up
  // to the next good header, never added to the group before.
  std::vector<std::size_t> entries;
  bool inGroup = false;
  for (std::size_t i = 0, h = 0; i < lines.size(); ++i) {
    if (keep[i] == kHeader) {
      inGroup = headerOk[h++] != 0;
      keep[i] = inGroup ? kKeep : kDrop;
    } else if (keep[i] == kEntry) {
      if (!inGroup || PlainlyNoEntry(lines[i])) {
        keep[i] = kDrop;
      } else if (PlainlyGoodEntry(lines[i])) {
        keep[i] = kKeep;
      } else {
        entries.push_back(i);
      }
    }
  }
  const std::vector<char> entryOk = LinesParseAlone(lines, entries, false);
  for (std::size_t e = 0; e < entries.size(); ++e) keep[entries[e]] = entryOk[e] ? kKeep : kDrop;
  int badLines = 0;
  clean->reserve(raw.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keep[i] == kKeep) {
      *clean += lines[i];
      *clean += '\n';
    } else {
      ++badLines;
    }
  }
  return badLines;
}

// Sorts the groups of the parsed file for ReadKeyExists and ReadSubKeys; forgets the names of
// the parse before.
void IndexKeys(SState& s) {
  s.valueNames.clear();
  s.subKeys.clear();
  s.parsedGroups.clear();
  gchar** groups = g_key_file_get_groups(s.parsedFile.get(), nullptr);
  for (gchar** g = groups; g && *g; ++g) s.parsedGroups.emplace_back(*g, s.parsedGroups.size());
  g_strfreev(groups);
  std::sort(s.parsedGroups.begin(), s.parsedGroups.end());
}

// Reads the file (or the memory file) and brings what was parsed of it up to date: its bytes
// (parsedRaw), how many lines did not parse, and the key file the others make. 0, or the
// errno when the file exists but could not be read (it then counts as empty). A failed read is
// kept in `unreadable`.
int Refresh(SState& s) {
  int err = 0;
  std::string read;
  const std::string* raw = &read;
  if (s.memory) {
    raw = &s.memory->contents;
  } else {
    err = ReadRaw(FilePath(s), &read);
  }
  if (err && !s.unreadable) {
    s.unreadable = err;
    std::fprintf(stderr, "korvan: %s could not be read (%s); settings are not saved to it\n",
                 FilePath(s).c_str(), std::strerror(err));
  }
  // A memory file changes only through the store, or before KvRegUseMemoryFile or KvRegReset
  // (which drop the parse): while parsed, it is as the store left it.
  if (!s.parsed || (!s.memory && *raw != s.parsedRaw)) {
    std::string clean;
    int bad = CleanLines(*raw, &clean);
    KeyFilePtr file(g_key_file_new());
    if (!clean.empty() &&
        !g_key_file_load_from_data(file.get(), clean.data(), clean.size(), G_KEY_FILE_NONE, nullptr)) {
      // Every line parsed alone; what still fails together is dropped as a whole.
      ++bad;
      clean.clear();
      file.reset(g_key_file_new());
    }
    s.parsedRaw = *raw;
    s.parsedBadLines = bad;
    s.parsedFile.reset(file.release());
    IndexKeys(s);
    s.parsed = true;
  }
  if (s.parsedBadLines && !s.damageReported) {
    s.damageReported = true;
    if (s.memory) {
      s.memory->reports += std::to_string(s.parsedBadLines) + " line(s) could not be read and were left out\n";
    } else {
      std::fprintf(stderr, "korvan: %d line(s) of %s could not be read and were left out\n", s.parsedBadLines,
                   FilePath(s).c_str());
    }
  }
  return err;
}

// The first sorted group of the parse not before `name`, or with `sub`: not before `name` + '\\'.
auto FirstGroupFrom(const SState& s, std::string_view name, bool sub = false) {
  return std::lower_bound(s.parsedGroups.begin(), s.parsedGroups.end(), name,
                          [sub](const std::pair<std::string, std::size_t>& group, std::string_view n) {
                            const int order = group.first.compare(0, n.size(), n);
                            if (order != 0 || !sub) return order < 0;
                            // The group starts with the name: before name + '\\' when it ends there
                            // or goes on with a smaller character.
                            return group.first.size() == n.size() ||
                                   static_cast<unsigned char>(group.first[n.size()]) < '\\';
                          });
}

// Whether a group lies under the key `full`: it starts with `full` and a backslash.
bool Under(const std::string& group, std::string_view full) {
  return group.size() > full.size() && group[full.size()] == '\\' && group.compare(0, full.size(), full) == 0;
}

// For a change that added no group.
const std::vector<std::string> kNoneAdded;

// Brings the index of the parse up to date after a change. valuesOf: the one key whose values
// alone the change set (its group existed before); added: the groups the change added, and it
// did nothing else to the keys; both null when the change may have added or removed keys.
void Reindex(SState& s, const std::string* valuesOf, const std::vector<std::string>* added) {
  if (valuesOf) {
    s.valueNames.erase(*valuesOf);
  } else if (added) {
    // A group added comes last in the file; the sub-keys known of every key above it may change.
    for (const std::string& group : *added) {
      s.parsedGroups.insert(FirstGroupFrom(s, group), {group, s.parsedGroups.size()});
      s.valueNames.erase(group);
      for (std::size_t at = group.find('\\'); at != std::string::npos; at = group.find('\\', at + 1)) {
        if (auto known = s.subKeys.find(std::string_view(group).substr(0, at)); known != s.subKeys.end())
          s.subKeys.erase(known);
      }
      s.subKeys.erase(group);
    }
  } else {
    IndexKeys(s);
  }
}

// What was just saved becomes what was parsed: the parse holds exactly the saved text's groups
// and entries, so the next call finds the file as it left it without reading every line again.
// valuesOf and added as for Reindex.
void Adopt(SState& s, std::string saved, const std::string* valuesOf, const std::vector<std::string>* added) {
  s.parsedRaw = std::move(saved);
  s.parsedBadLines = 0;
  Reindex(s, valuesOf, added);
}

// A save that failed for another cause than a read-only file, for KvRegTakeSaveFailure: the first
// one since it was last asked is kept, where the loss began.
void NoteSaveFailure(SState& s, int err) {
  if (!s.saveFailure) s.saveFailure = err;
}

// The folder of the settings file made and its lock taken: 0, or the Win32 error (its errno into
// *err).
u32 LockFile(SState& s, std::unique_ptr<CFileLock>* lock, int* err = nullptr) {
  const std::string& path = FilePath(s);
  gchar* folder = g_path_get_dirname(path.c_str());
  const int made = g_mkdir_with_parents(folder, 0700);
  const int madeErr = errno;
  g_free(folder);
  if (made != 0) {
    NoteSaveFailure(s, madeErr);
    if (err) *err = madeErr;
    return ErrorFromErrno(madeErr);
  }
  *lock = std::make_unique<CFileLock>(path);
  return ERROR_SUCCESS;
}

// The damaged file's copy goes beside the file it was read from: for a settings file kept as a
// link, beside the file the link ends at, where its user keeps and looks at it (the link stays).
int SaveDamagedCopy(const std::string& path, const std::string& raw) {
  std::string file;
  if (int err = KvSaveTarget(path, &file)) return err;
  return KvWriteFileAtomic(file + ".damaged", raw.data(), raw.size(), EFileAccess::Private);
}

// Saves the store's parse of the file (a damaged file copied aside first); ERROR_* of the save
// (its errno into *failure). When it fails, the parse is dropped and the next call reads the file
// afresh. valuesOf and added as for Reindex.
u32 Save(SState& s, const std::string* valuesOf, const std::vector<std::string>* added,
         int* failure = nullptr) {
  SKvRegMemoryFile* memory = s.memory;
  const std::string path = memory ? std::string() : FilePath(s);
  if (s.parsedBadLines && !s.copiedAside) {
    if (memory) {
      memory->damaged = s.parsedRaw;
    } else if (int err = SaveDamagedCopy(path, s.parsedRaw)) {
      s.parsed = false;
      // A copy refused for its own mode leaves the settings file unwritten all the same.
      NoteSaveFailure(s, err == KV_EREADONLY ? EACCES : err);
      if (failure) *failure = err;
      return ErrorFromErrno(err);
    }
    s.copiedAside = true;
  }
  gsize length = 0;
  gchar* data = g_key_file_to_data(s.parsedFile.get(), &length, nullptr);
  std::string saved(data, length);
  g_free(data);
  if (memory) {
    memory->contents = saved;
  } else if (int err = KvWriteFileAtomic(path, saved.data(), saved.size(), EFileAccess::Private)) {
    s.parsed = false;
    if (err == KV_EREADONLY)
      s.readOnlyRefused = true;
    else
      NoteSaveFailure(s, err);
    if (failure) *failure = err;
    return ErrorFromErrno(err);
  }
  Adopt(s, std::move(saved), valuesOf, added);
  return ERROR_SUCCESS;
}

// The store's lock for a call that changes the file. Let go, it tells the notice of the first
// change refused because the file could not be read, outside the lock, so that the notice may
// use the store.
class CChangeLock {
 public:
  explicit CChangeLock(SState& s) : m_s(s), m_lock(s.mutex) {}
  ~CChangeLock() {
    std::function<void(const std::string&, const std::string&)> notice;
    std::string path, reason;
    if (std::exchange(m_s.refusalDue, false) && m_s.notSavedNotice) {
      notice = m_s.notSavedNotice;
      path = FilePath(m_s);
      reason = std::strerror(m_s.unreadable);
    }
    m_lock.unlock();
    if (notice) notice(path, reason);
  }
  CChangeLock(const CChangeLock&) = delete;
  CChangeLock& operator=(const CChangeLock&) = delete;

 private:
  SState& m_s;
  std::unique_lock<std::mutex> m_lock;
};

// A change is refused because the file could not be read: its error, which the first time is
// also due to the notice.
u32 RefuseUnreadable(SState& s) {
  if (!std::exchange(s.refusalTold, true)) s.refusalDue = true;
  return ErrorFromErrno(s.unreadable);
}

// Runs `change` on the freshly read file and saves it; ERROR_* of the change or the save. The
// change is made on the store's parse of the file; when the change or the save fails, that parse
// is dropped and the next call reads the file afresh. valuesOf: the key a change sets values of
// and nothing else, or null; added: where a change that only adds groups lists them, or null. In
// a batch the file is neither read nor saved here: the change is made on the parse the batch
// read, and the batch's end saves it.
template <class F>
u32 Modify(SState& s, F change, const std::string* valuesOf = nullptr,
           const std::vector<std::string>* added = nullptr) {
  if (s.batches) {
    if (s.batchError) return s.batchUnreadable ? RefuseUnreadable(s) : s.batchError;
    if (valuesOf && !g_key_file_has_group(s.parsedFile.get(), valuesOf->c_str())) valuesOf = nullptr;
    // A change that fails leaves the parse as it was (each checks before it changes anything),
    // so the batch's earlier changes stay.
    if (const u32 result = change(s.parsedFile.get()); result != ERROR_SUCCESS) return result;
    s.batchChanged = true;
    Reindex(s, valuesOf, added);
    return ERROR_SUCCESS;
  }
  // A file that exists but could not be read is never replaced, also when it is readable again:
  // its settings would be lost, or overwritten by what was made without them. Once it was found
  // so, that refuses the change before the lock is taken (which may fail for the same reason).
  if (s.unreadable && !s.memory) return RefuseUnreadable(s);
  std::unique_ptr<CFileLock> lock;
  if (!s.memory) {
    if (const u32 r = LockFile(s, &lock); r != ERROR_SUCCESS) return r;
  }
  Refresh(s);
  if (s.unreadable && !s.memory) return RefuseUnreadable(s);
  // Values set in a key that had no group of its own make the group.
  if (valuesOf && !g_key_file_has_group(s.parsedFile.get(), valuesOf->c_str())) valuesOf = nullptr;
  const u32 result = change(s.parsedFile.get());
  if (result != ERROR_SUCCESS) {
    s.parsed = false;
    return result;
  }
  return Save(s, valuesOf, added);
}

// The file's groups and entries to read: the store's parse, valid until the next call.
GKeyFile* Read(SState& s) {
  // In a batch the file is as the batch read it (its lock keeps other instances from saving).
  if (!s.batches || !s.parsed) Refresh(s);
  return s.parsedFile.get();
}

// KeyExists and SubKeys of the file Read gave, found in its sorted groups.
bool ReadKeyExists(const SState& s, const std::string& full) {
  if (IsRootPath(full)) return true;
  const auto own = FirstGroupFrom(s, full);
  if (own != s.parsedGroups.end() && own->first == full) return true;
  const auto under = FirstGroupFrom(s, full, true);
  return under != s.parsedGroups.end() && Under(under->first, full);
}

// The names of the key's direct sub-keys in the file's order, for the file Read gave.
const std::vector<std::string>& ReadSubKeys(SState& s, const std::string& full) {
  if (auto known = s.subKeys.find(full); known != s.subKeys.end()) return known->second;
  const std::size_t from = full.size() + 1;
  std::map<std::string_view, std::size_t> first;  // name -> its first place in the file
  for (auto it = FirstGroupFrom(s, full, true); it != s.parsedGroups.end() && Under(it->first, full); ++it) {
    const std::string_view name = std::string_view(it->first).substr(from, it->first.find('\\', from) - from);
    if (name.empty()) continue;
    auto [place, added] = first.emplace(name, it->second);
    if (!added) place->second = std::min(place->second, it->second);
  }
  std::vector<std::pair<std::size_t, std::string_view>> ordered;
  ordered.reserve(first.size());
  for (auto& [name, place] : first) ordered.emplace_back(place, name);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string>& names = s.subKeys[full];
  names.reserve(ordered.size());
  for (auto& entry : ordered) names.emplace_back(entry.second);
  return names;
}

// A key exists with a group of its own or with a sub-key: a file written by hand or by a script
// may hold "...\Devices\Device0" without a group "...\Devices".
bool KeyExists(GKeyFile* file, const std::string& full) {
  if (IsRootPath(full) || g_key_file_has_group(file, full.c_str())) return true;
  const std::string prefix = full + "\\";
  gchar** groups = g_key_file_get_groups(file, nullptr);
  bool found = false;
  for (gchar** g = groups; g && *g && !found; ++g) found = std::strncmp(*g, prefix.c_str(), prefix.size()) == 0;
  g_strfreev(groups);
  return found;
}

// The names of the key's direct sub-keys, in the file's order.
std::vector<std::string> SubKeys(GKeyFile* file, const std::string& full) {
  std::vector<std::string> names;
  const std::string prefix = full + "\\";
  gchar** groups = g_key_file_get_groups(file, nullptr);
  for (gchar** g = groups; g && *g; ++g) {
    const std::string group(*g);
    if (group.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = group.substr(prefix.size());
    const std::string name = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (auto& n : names) seen = seen || n == name;
    if (!seen && !name.empty()) names.push_back(name);
  }
  g_strfreev(groups);
  return names;
}

// The names of the key's values in the file's order, for the file Read gave.
const std::vector<std::string>& ReadValueNames(SState& s, const std::string& full) {
  if (auto known = s.valueNames.find(full); known != s.valueNames.end()) return known->second;
  std::vector<std::string>& names = s.valueNames[full];
  gchar** keys = g_key_file_get_keys(s.parsedFile.get(), full.c_str(), nullptr, nullptr);
  for (gchar** k = keys; k && *k; ++k) names.emplace_back(*k);
  g_strfreev(keys);
  return names;
}

std::string Hex(const u8* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

bool FromHex(std::string_view text, std::vector<u8>* out) {
  if (text.size() % 2) return false;
  out->clear();
  out->reserve(text.size() / 2 + 1);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<u8>(hi << 4 | lo));
  }
  return true;
}

bool PlainText(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (unsigned char c : text)
    if (c == 0) return false;
  return true;
}

void StoreValue(GKeyFile* file, const std::string& group, const std::string& name, u32 type, const u8* data,
                std::size_t size) {
  if (type == REG_DWORD && size == 4) {
    const u32 v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<u32>(data[3]) << 24);
    g_key_file_set_value(file, group.c_str(), name.c_str(), ("dword:" + std::to_string(v)).c_str());
    return;
  }
  if (type == REG_SZ) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (PlainText(text)) {
      g_key_file_set_string(file, group.c_str(), name.c_str(), ("sz:" + text).c_str());
    } else {
      g_key_file_set_value(file, group.c_str(), name.c_str(), ("szhex:" + Hex(data, text.size())).c_str());
    }
    return;
  }
  g_key_file_set_value(file, group.c_str(), name.c_str(),
                       ("hex(" + std::to_string(type) + "):" + Hex(data, size)).c_str());
}

u32 ParseValue(GKeyFile* file, const std::string& group, const std::string& name, u32* type,
               std::vector<u8>* data) {
  std::unique_ptr<gchar, decltype(&g_free)> raw(g_key_file_get_value(file, group.c_str(), name.c_str(), nullptr),
                                                &g_free);
  if (!raw) return ERROR_FILE_NOT_FOUND;
  const std::string_view entry(raw.get());
  std::vector<u8> bytes;
  u32 kind = REG_NONE;
  // A number of up to `digits` decimal digits, nothing else.
  auto number = [](std::string_view text, std::size_t digits, unsigned long long* v) {
    if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    *v = 0;
    for (char c : text) *v = *v * 10 + static_cast<unsigned>(c - '0');
    return true;
  };
  if (entry.rfind("dword:", 0) == 0) {
    unsigned long long v = 0;
    if (!number(entry.substr(6), 10, &v) || v > 0xFFFFFFFFull) return ERROR_INVALID_DATA;
    kind = REG_DWORD;
    bytes = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
  } else if (entry.rfind("sz:", 0) == 0) {
    gchar* text = g_key_file_get_string(file, group.c_str(), name.c_str(), nullptr);
    if (!text) return ERROR_INVALID_DATA;
    const std::string_view value(text + 3);
    kind = REG_SZ;
    bytes.reserve(value.size() + 1);
    bytes.assign(value.begin(), value.end());
    g_free(text);
    bytes.push_back(0);
  } else if (entry.rfind("szhex:", 0) == 0) {
    if (!FromHex(entry.substr(6), &bytes)) return ERROR_INVALID_DATA;
    kind = REG_SZ;
    bytes.push_back(0);
  } else if (entry.rfind("hex(", 0) == 0) {
    const std::size_t close = entry.find("):");
    unsigned long long t = 0;
    if (close == std::string_view::npos || !number(entry.substr(4, close - 4), 10, &t) || t > 0xFFFFFFFFull ||
        !FromHex(entry.substr(close + 2), &bytes))
      return ERROR_INVALID_DATA;
    kind = static_cast<u32>(t);
  } else {
    return ERROR_INVALID_DATA;
  }
  if (type) *type = kind;
  if (data) *data = std::move(bytes);
  return ERROR_SUCCESS;
}

// GKeyFile makes groups only with an entry: one is set and taken away again. A group made is
// listed in *added.
void AddGroup(GKeyFile* file, const std::string& group, std::vector<std::string>* added = nullptr) {
  if (g_key_file_has_group(file, group.c_str())) return;
  g_key_file_set_value(file, group.c_str(), "k", "");
  g_key_file_remove_key(file, group.c_str(), "k", nullptr);
  if (added) added->push_back(group);
}

HKEY NewHandle(SState& s, std::string full) {
  auto* key = new SKey{std::move(full)};
  s.keys.insert(key);
  return reinterpret_cast<HKEY>(key);
}

}  // namespace

u32 KvRegOpenKey(HKEY under, const std::string& path, HKEY* key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  SState& s = State();
  std::lock_guard lock(s.mutex);
  std::string full;
  if (!Resolve(s, under, path, &full))
    return under == HKEY_CLASSES_ROOT ? ERROR_INVALID_HANDLE : ERROR_INVALID_NAME;
  Read(s);
  if (!ReadKeyExists(s, full)) return ERROR_FILE_NOT_FOUND;
  *key = NewHandle(s, std::move(full));
  return ERROR_SUCCESS;
}

u32 KvRegCreateKey(HKEY under, const std::string& path, HKEY* key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  SState& s = State();
  CChangeLock lock(s);
  std::string full;
  if (!Resolve(s, under, path, &full))
    return under == HKEY_CLASSES_ROOT ? ERROR_INVALID_HANDLE : ERROR_INVALID_NAME;
  bool exists = false;
  {
    Read(s);
    exists = ReadKeyExists(s, full);
  }
  if (!exists) {
    std::vector<std::string> added;
    const u32 r = Modify(
        s,
        [&](GKeyFile* file) {
          // Every missing parent becomes a group of its own, so it exists as a key.
          std::string parent;
          parent.reserve(full.size());
          for (std::size_t at = full.find('\\'); at != std::string::npos; at = full.find('\\', at + 1)) {
            parent.assign(full, 0, at);
            if (!IsRootPath(parent)) AddGroup(file, parent, &added);
          }
          AddGroup(file, full, &added);
          return ERROR_SUCCESS;
        },
        nullptr, &added);
    if (r != ERROR_SUCCESS) return r;
  }
  *key = NewHandle(s, std::move(full));
  return ERROR_SUCCESS;
}

u32 KvRegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  SState& s = State();
  std::lock_guard lock(s.mutex);
  auto* k = reinterpret_cast<SKey*>(key);
  if (!s.keys.erase(k)) return ERROR_INVALID_HANDLE;
  delete k;
  return ERROR_SUCCESS;
}

u32 KvRegQueryValue(HKEY key, const std::string& name, u32* type, std::vector<u8>* data) {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  std::string full;
  if (!Resolve(s, key, "", &full)) return ERROR_INVALID_HANDLE;
  if (!ValidValueName(name)) return ERROR_FILE_NOT_FOUND;
  GKeyFile* file = Read(s);
  if (!ReadKeyExists(s, full)) return ERROR_FILE_NOT_FOUND;
  return ParseValue(file, full, name, type, data);
}

u32 KvRegSetValue(HKEY key, const std::string& name, u32 type, const u8* data, std::size_t size) {
  SState& s = State();
  CChangeLock lock(s);
  std::string full;
  if (!Resolve(s, key, "", &full) || IsRootPath(full)) return ERROR_INVALID_HANDLE;
  if (!ValidValueName(name) || (size && !data)) return ERROR_INVALID_PARAMETER;
  return Modify(
      s,
      [&](GKeyFile* file) {
        // A key deleted meanwhile by another instance comes back with this value.
        StoreValue(file, full, name, type, data, size);
        return ERROR_SUCCESS;
      },
      &full);
}

u32 KvRegEnumValue(HKEY key, u32 index, std::string* name, u32* type, std::vector<u8>* data) {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  std::string full;
  if (!Resolve(s, key, "", &full)) return ERROR_INVALID_HANDLE;
  GKeyFile* file = Read(s);
  const auto& names = ReadValueNames(s, full);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  if (name) *name = names[index];
  return ParseValue(file, full, names[index], type, data);
}

u32 KvRegEnumKey(HKEY key, u32 index, std::string* name) {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  std::string full;
  if (!Resolve(s, key, "", &full)) return ERROR_INVALID_HANDLE;
  Read(s);
  const auto& names = ReadSubKeys(s, full);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  if (name) *name = names[index];
  return ERROR_SUCCESS;
}

u32 KvRegDeleteKey(HKEY under, const std::string& path) {
  SState& s = State();
  CChangeLock lock(s);
  std::string full;
  if (!Resolve(s, under, path, &full)) return ERROR_INVALID_HANDLE;
  if (IsRootPath(full)) return ERROR_ACCESS_DENIED;
  return Modify(s, [&](GKeyFile* file) -> u32 {
    if (!KeyExists(file, full)) return ERROR_FILE_NOT_FOUND;
    if (!SubKeys(file, full).empty()) return ERROR_ACCESS_DENIED;
    g_key_file_remove_group(file, full.c_str(), nullptr);
    // The parent stays a key when it existed only through this sub-key.
    const std::string parent = full.substr(0, full.rfind('\\'));
    if (!IsRootPath(parent) && !KeyExists(file, parent)) AddGroup(file, parent);
    return ERROR_SUCCESS;
  });
}

u32 KvRegQueryInfoKey(HKEY key, SRegKeyInfo* info) {
  if (!info) return ERROR_INVALID_PARAMETER;
  SState& s = State();
  std::lock_guard lock(s.mutex);
  std::string full;
  if (!Resolve(s, key, "", &full)) return ERROR_INVALID_HANDLE;
  GKeyFile* file = Read(s);
  if (!ReadKeyExists(s, full)) return ERROR_FILE_NOT_FOUND;
  *info = SRegKeyInfo{};
  for (auto& n : ReadSubKeys(s, full)) {
    ++info->subKeys;
    info->longestSubKey = std::max<u32>(info->longestSubKey, static_cast<u32>(n.size()));
  }
  for (auto& n : ReadValueNames(s, full)) {
    ++info->values;
    info->longestValueName = std::max<u32>(info->longestValueName, static_cast<u32>(n.size()));
    std::vector<u8> data;
    if (ParseValue(file, full, n, nullptr, &data) == ERROR_SUCCESS)
      info->longestValueData = std::max<u32>(info->longestValueData, static_cast<u32>(data.size()));
  }
  return ERROR_SUCCESS;
}

std::string KvRegFilePath() {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  return FilePath(s);
}

void KvRegUseMemoryFile(SKvRegMemoryFile* file) {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  s.memory = file;
  s.parsed = false;
}

CKvRegBatch::CKvRegBatch() {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.batches++) return;
  s.batchChanged = false;
  // Without its folder, or when it exists but could not be read (now or before), the file is not
  // saved: the batch's changes fail as each would alone.
  // A file found unreadable before is neither locked nor read again.
  s.batchError = ERROR_SUCCESS;
  s.batchErrno = 0;
  if (s.memory || !s.unreadable) {
    if (!s.memory) s.batchError = LockFile(s, &s.batchLock, &s.batchErrno);
    if (s.batchError == ERROR_SUCCESS) Refresh(s);
  }
  s.batchUnreadable = s.batchError == ERROR_SUCCESS && s.unreadable && !s.memory;
  if (s.batchUnreadable) {
    s.batchError = ErrorFromErrno(s.unreadable);
    s.batchErrno = s.unreadable;
  }
  m_errno = s.batchErrno;
}

CKvRegBatch::~CKvRegBatch() {
  Commit();
}

u32 CKvRegBatch::Commit() {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  if (m_done) return m_result;
  m_done = true;
  if (--s.batches) return ERROR_SUCCESS;
  // The index follows every change of the batch already.
  if (s.batchChanged) m_result = Save(s, nullptr, &kNoneAdded, &m_errno);
  s.batchChanged = false;
  s.batchLock.reset();
  return m_result;
}

void KvRegReset() {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  s.path.clear();
  s.parsed = false;
  s.damageReported = false;
  s.unreadable = 0;
  s.refusalTold = false;
  s.refusalDue = false;
  s.readOnlyRefused = false;
  s.saveFailure = 0;
  s.copiedAside = false;
}

bool KvRegTakeReadOnlyRefusal() {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.readOnlyRefused, false);
}

int KvRegTakeSaveFailure() {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  const int err = std::exchange(s.saveFailure, 0);
  // A file found unreadable refuses every change from then on, and its notice says so; a lock
  // taken before the read found it so may have failed for the same cause.
  return s.unreadable && !s.memory ? 0 : err;
}

void KvRegSetNotSavedNotice(std::function<void(const std::string& path, const std::string& reason)> notice) {
  SState& s = State();
  std::lock_guard lock(s.mutex);
  s.notSavedNotice = std::move(notice);
}
