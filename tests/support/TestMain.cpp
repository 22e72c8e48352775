// The main of every test program: GoogleTest's run, in a session of the tests' own, with every
// skipped case told.
//
// A test program started by hand (not by ctest, whose entries start it through own-session) runs
// itself again through own-session, beside it in the build's bin folder: it then runs as it does in
// the suite, with a home, a runtime folder and an environment of its own and, for a window test, a
// virtual display of its own, whatever the terminal holds (a Wayland desktop's WAYLAND_DISPLAY would
// take its windows to the user's compositor). KV_TEST_SESSION, which own-session sets, marks a
// program inside one; setting it by hand runs the program where it is (for a debugger).
//
// A case that skips passes in GoogleTest's count. Each one is therefore written, with its reason,
// into the folder KV_TEST_SKIPS names (scripts/test sets it and names them all at the end of its
// run), and a program that skipped a case and failed none ends with kSkippedExit, which the ctest
// entries take for "skipped" (ctest lists them at its end).

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The exit status of a program that skipped a case and failed none (the ctest entries' SKIP_RETURN_CODE).
constexpr int kSkippedExit = 77;

// Writes each skipped case as one line, "Suite.Case<TAB>reason", into a file of this process's own
// in `folder`, as it ends: a later crash of the program keeps what skipped before it.
class CSkipRecord : public testing::EmptyTestEventListener {
 public:
  explicit CSkipRecord(std::string folder) : m_folder(std::move(folder)) {}

 private:
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.type() != testing::TestPartResult::kSkip) return;
    std::string said = result.message();
    if (said.empty()) said = "(no reason given)";
    m_reason += (m_reason.empty() ? "" : " / ") + said;
  }
  void OnTestStart(const testing::TestInfo&) override { m_reason.clear(); }
  void OnTestEnd(const testing::TestInfo& test) override {
    if (!test.result()->Skipped()) return;
    std::string line = std::string(test.test_suite_name()) + "." + test.name() + "\t" + m_reason;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    if (m_fd < 0) {
      const std::string file = m_folder + "/" + std::to_string(::getpid()) + ".skips";
      m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (m_fd < 0) {
        std::fprintf(stderr, "test main: the skipped cases cannot be recorded in %s: %s\n", file.c_str(),
                     std::strerror(errno));
        return;
      }
    }
    for (std::size_t at = 0; at < line.size();) {
      const ssize_t n = ::write(m_fd, line.data() + at, line.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
  }

  std::string m_folder;
  std::string m_reason;
  int m_fd = -1;
};

// Whether the arguments only ask what the program holds (the build lists the cases so).
bool OnlyAsks(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--gtest_list_tests" || a == "--help" || a == "-h" || a == "-?" || a == "/?") return true;
  }
  return false;
}

// Runs this program again through own-session; returns only when that could not be started.
int RunInOwnSession(int argc, char** argv) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "test main: this program's own file cannot be read: %s\n", std::strerror(errno));
    return 1;
  }
  self[n] = '\0';
  std::string launcher = self;
  launcher = launcher.substr(0, launcher.rfind('/') + 1) + "own-session";
  std::vector<char*> args{launcher.data()};
  std::string display = "--display";
  if (KV_TEST_NEEDS_DISPLAY) args.push_back(display.data());
  args.push_back(self);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(launcher.c_str(), args.data());
  std::fprintf(stderr, "test main: %s cannot be started: %s (KV_TEST_SESSION=here runs the program as it is)\n",
               launcher.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("KV_TEST_SESSION") && !OnlyAsks(argc, argv)) return RunInOwnSession(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  if (const char* folder = std::getenv("KV_TEST_SKIPS"); folder && *folder)
    testing::UnitTest::GetInstance()->listeners().Append(new CSkipRecord(folder));
  const int failed = RUN_ALL_TESTS();
  if (failed == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkippedExit;
  return failed;
}
