#pragma once

// Runs part of a test in a child process of its own (to become another user, or to change what the
// whole process sees: its mounts, its user namespace) and gives back the text the child said. The
// child's own EXPECTs are lost with it, so it says what it saw in that text. A child that ends in
// any other way than by giving its text back (killed by a signal, a sanitizer's non-zero exit, an
// exception, a call of exit before it answered) fails the calling test with how it ended, and the
// text given back then starts with kChildFailed, which no answer can: a test that compares the text
// with the answer it expects (an empty report, "ok") cannot pass on a child that never gave it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace kvtest {

// The start of the text given back for a child that did not answer. It begins with a NUL, and an
// answer that begins with it is taken as a failure too, so that it can never be a good answer.
inline const std::string kChildFailed = std::string("\0the child failed: ", 19);

// How a child ended, in words, from its wait status: its exit code, or the signal that killed it.
inline std::string ChildEnding(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* abbrev = ::sigabbrev_np(sig);
    return "signal " + std::to_string(sig) + " (SIG" + (abbrev ? abbrev : "?") + ": " + ::strsignal(sig) +
           ")";
  }
  return "wait status " + std::to_string(status);
}

namespace childrun {

// The first byte the child writes says what follows: its answer, or the message of the exception
// that left its body. A child that wrote neither ended before its body was done.
constexpr char kAnswer = 'A';
constexpr char kThrew = 'X';
// The exit codes of a child whose body threw, and of one that could not write what it said.
constexpr int kThrewExit = 121;
constexpr int kNotSaidExit = 122;

inline bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Fails the calling test with `why` and gives back the text of a failed child.
inline std::string Failed(const std::string& why) {
  ADD_FAILURE() << "the child process " << why;
  return kChildFailed + why;
}

}  // namespace childrun

// Runs `body` in a forked child and gives back what it returned; the child then ends with _exit(0),
// which runs neither the parent's exit handlers nor the leak check over the parent's objects.
inline std::string RunInChild(const std::function<std::string()>& body) {
  using namespace childrun;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return Failed(std::string("could not be given a pipe: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return Failed(std::string("could not be forked: ") + std::strerror(err));
  }
  if (child == 0) {
    ::close(fds[0]);
    std::string said;
    int code = 0;
    try {
      said = kAnswer + body();
    } catch (const std::exception& e) {
      said = kThrew + std::string(e.what());
      code = kThrewExit;
    } catch (...) {
      said = kThrew + std::string("an exception that is no std::exception");
      code = kThrewExit;
    }
    ::_exit(WriteAll(fds[1], said) ? code : kNotSaidExit);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != child) return Failed(std::string("could not be waited for: ") + std::strerror(errno));
  const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!said.empty() && said[0] == kThrew)
    return Failed("ended with " + ChildEnding(status) +
                  " after an exception left its body: " + said.substr(1));
  if (!exitedWell) {
    const std::string before =
        said.empty() ? " before it answered" : " after it said " + testing::PrintToString(said);
    return Failed("ended with " + ChildEnding(status) + before);
  }
  if (said.empty() || said[0] != kAnswer) return Failed("ended with exit code 0 before its body was done");
  said.erase(0, 1);
  if (said.rfind(kChildFailed, 0) == 0)
    return Failed("answered with the text kept for a failed child: " + testing::PrintToString(said));
  return said;
}

}  // namespace kvtest
