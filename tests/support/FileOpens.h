#pragma once

// Counts the opens of one file in a folder, from the kernel's notes (inotify): a program that opens
// a file each time it looks at something (a start looking at the running instance's place opens
// the lock file there) shows how far it has come without a hook of its own.

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace kvtest {

class CFileOpens {
 public:
  CFileOpens(const std::string& folder, const std::string& name) : m_name(name) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) < 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~CFileOpens() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFileOpens(const CFileOpens&) = delete;
  CFileOpens& operator=(const CFileOpens&) = delete;

  // Whether the folder is watched.
  bool Ok() const { return m_fd >= 0; }
  // The opens of the file since this was made.
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        m_count += e->len && e->name == m_name;
        p += sizeof(inotify_event) + e->len;
      }
    return m_count;
  }

 private:
  std::string m_name;
  int m_fd = -1;
  int m_count = 0;
};

}  // namespace kvtest
