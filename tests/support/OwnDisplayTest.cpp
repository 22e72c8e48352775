// The window tests' launcher (own-display, beside the test programs): a run gets a virtual display
// of its own, a run inside it another one, the program's exit status comes back, and the display
// is gone after the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path Launcher() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "own-display";
}

struct SRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs a shell script through own-display and gives its exit status and the lines it printed. The
// script is a file of its own, so that it needs no quoting.
SRun RunOnOwnDisplay(const std::string& script) {
  SRun run;
  char folder[] = "/tmp/kv_own_display_XXXXXX";
  if (!::mkdtemp(folder)) return run;
  const fs::path file = fs::path(folder) / "script.sh";
  std::ofstream(file) << script << "\n";
  const std::string command = "'" + Launcher().string() + "' sh '" + file.string() + "'";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      run.lines.push_back(s);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return run;
}

// Whether process `pid` (a number as text) is still there.
bool Alive(const std::string& pid) {
  return !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
}

class OwnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Launcher())) GTEST_FAIL() << "no launcher at " << Launcher();
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  }
};

TEST_F(OwnDisplay, EachRunGetsADisplayOfItsOwnThatEndsWithIt) {
  // The inner run starts while the outer one's display is up. Each prints its display, whether
  // that display's socket is there, and the process that holds the display's lock file.
  const std::string show =
      "echo $DISPLAY; test -S /tmp/.X11-unix/X${DISPLAY#:} && echo listening; tr -d \" \" "
      "</tmp/.X${DISPLAY#:}-lock";
  const SRun run = RunOnOwnDisplay(show + "\n'" + Launcher().string() + "' sh -c '" + show + "'");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 6u);
  const std::string outer = run.lines[0], inner = run.lines[3];
  EXPECT_EQ(run.lines[1], "listening");
  EXPECT_EQ(run.lines[4], "listening");
  EXPECT_EQ(outer.rfind(':', 0), 0u);
  EXPECT_EQ(inner.rfind(':', 0), 0u);
  EXPECT_NE(outer, inner);
  const char* ours = std::getenv("DISPLAY");
  EXPECT_NE(outer, ours ? ours : "");
  EXPECT_FALSE(Alive(run.lines[2])) << "the display's lock ended with its run";
  EXPECT_FALSE(Alive(run.lines[5]));
}

TEST_F(OwnDisplay, TheProgramsExitStatusComesBack) {
  EXPECT_EQ(RunOnOwnDisplay("exit 0").status, 0);
  EXPECT_EQ(RunOnOwnDisplay("exit 3").status, 3);
}

}  // namespace
