#pragma once

// Paths a user may name for reading that are no file to read whole: a named pipe, a socket, a link
// to /dev/zero, a folder and a sparse file one byte larger than the reader's bound; and a regular
// file. Each reader's test runs the same table against its own reader.
//
// A reader that opens the pipe as a blocking open waits for a writer, for ever; one that reads
// /dev/zero never ends. So that such a fault fails the test instead of hanging it, a guard thread
// keeps opening the pipe for writing (the reader's open then returns and reads an empty file), and
// an alarm far beyond any correct run ends a process caught in an endless read.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/registry/RegularFile.h"
#include "tests/support/HangGuard.h"

namespace hostile {

enum class EKind { Pipe, Socket, DevZeroLink, Folder, TooLarge, Regular };

struct SCase {
  EKind kind;
  const char* name;
  int err;             // what the reader gives: 0 (read) or its errno
  const char* reason;  // the text shown for err
  unsigned code;       // the error code shown for err
};

inline constexpr SCase kCases[] = {
    {EKind::Pipe, "named pipe", KV_ENOT_REGULAR, "Not a regular file", EINVAL},
    {EKind::Socket, "socket", KV_ENOT_REGULAR, "Not a regular file", EINVAL},
    {EKind::DevZeroLink, "link to /dev/zero", KV_ENOT_REGULAR, "Not a regular file", EINVAL},
    {EKind::Folder, "folder", EISDIR, "Is a directory", EISDIR},
    {EKind::TooLarge, "one byte over the bound", EFBIG, "File too large", EFBIG},
    {EKind::Regular, "regular file", 0, "", 0},
};

class CFiles {
 public:
  static constexpr unsigned kGuardSeconds = kvtest::kHangGuardMs / 1000;

  CFiles() {
    char pattern[] = "/tmp/kv-hostile-XXXXXX";
    if (::mkdtemp(pattern)) m_folder = pattern;
    ::alarm(kGuardSeconds);
  }
  ~CFiles() {
    ::alarm(0);
    m_stop = true;
    if (m_guard.joinable()) m_guard.join();
    if (m_socket >= 0) ::close(m_socket);
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  CFiles(const CFiles&) = delete;
  CFiles& operator=(const CFiles&) = delete;

  // Makes the case's path, named "<kind number>.<extension>"; regular is the regular file's
  // content, bound the reader's largest size. Empty when it could not be made.
  std::string Make(EKind kind, const std::string& extension, std::uint64_t bound,
                   const std::string& regular) {
    const std::string path = m_folder + "/" + std::to_string(static_cast<int>(kind)) + "." + extension;
    switch (kind) {
      case EKind::Pipe:
        if (::mkfifo(path.c_str(), 0600) != 0) return {};
        GuardPipe(path);
        return path;
      case EKind::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return {};
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (m_socket >= 0) ::close(m_socket);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 1) != 0)
          return {};
        return path;
      }
      case EKind::DevZeroLink:
        return ::symlink("/dev/zero", path.c_str()) == 0 ? path : std::string();
      case EKind::Folder:
        return ::mkdir(path.c_str(), 0700) == 0 ? path : std::string();
      case EKind::TooLarge: {
        // Sparse: no block is written.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return {};
        const bool sized = ::ftruncate(fd, static_cast<off_t>(bound + 1)) == 0;
        ::close(fd);
        return sized ? path : std::string();
      }
      case EKind::Regular:
        std::ofstream(path, std::ios::binary) << regular;
        return path;
    }
    return {};
  }

 private:
  void GuardPipe(const std::string& path) {
    if (m_guard.joinable()) return;
    m_guard = std::thread([this, path] {
      while (!m_stop) {
        // Succeeds only while a reader has the pipe open or waits in its open.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }

  std::string m_folder;
  int m_socket = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_guard;
};

}  // namespace hostile
