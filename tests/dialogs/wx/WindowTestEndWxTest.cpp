// A window test that cannot go on ends at once (tests/support/WxTestRun.h): a wx assertion, in the
// test's own code or inside a dialog's modal loop, and a failed ASSERT inside that loop each end the
// test program with a failing status and the message, where they used to leave it waiting (an
// assertion box nobody answers, a modal loop that nothing ends) until the test runner's limit.
// Each row runs in a test program of its own, this one started again for that row alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/HangGuard.h"
#include "tests/support/WxDialogs.h"

namespace {

// Names the row a started program runs; without it the test starts them.
constexpr char kRowVariable[] = "KV_WINDOW_TEST_END_ROW";

// Runs act inside the modal loop of a dialog that nothing else ends.
void InModalLoop(const std::function<void()>& act) {
  wxDialog dialog(nullptr, wxID_ANY, "waits", wxDefaultPosition, wxSize(200, 100));
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { act(); });
  timer.StartOnce(1);
  dialog.ShowModal();
}

struct SEndRow {
  const char* what;
  std::function<void()> act;
  std::vector<std::string> said;  // what the program says as it ends
};

const std::vector<SEndRow>& Rows() {
  static const std::vector<SEndRow> rows = {
      {"a wx assertion in the test's code",
       [] { wxFAIL_MSG("the window is not where it should be"); },
       {"ended at once: wx assertion \"Assert failure\" failed in", "the window is not where it should be"}},
      {"a wx assertion inside a modal loop",
       [] {
         InModalLoop([] {
           wxDialog never(nullptr, wxID_ANY, "never modal");
           never.EndModal(wxID_CANCEL);
         });
       },
       {"ended at once: wx assertion", "EndModal called twice or ShowModal wasn't called"}},
      {"a failed ASSERT inside a modal loop",
       [] { InModalLoop([] { ASSERT_TRUE(false) << "the field is not on the screen"; }); },
       {"ended at once: a fatal failure inside a callback of the event loop",
        "the field is not on the screen"}},
  };
  return rows;
}

struct SRun {
  bool ended = false;  // within the limit
  int status = -1;     // the exit status, -1 for a signal
  std::string output;  // stdout and stderr
};

// Starts this test program again for the row alone and waits until it ends; `limitMs` bounds a
// wait that would never end.
SRun RunRow(std::size_t row, int limitMs = kvtest::kHangGuardMs) {
  SRun run;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::setenv(kRowVariable, std::to_string(row).c_str(), 1);
    const std::string program = "/proc/self/exe";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    ::execv(argv[0], argv);
    std::_Exit(127);
  }
  ::close(out[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      run.ended = true;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (!run.ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(WindowTestEndWx, AFailureThatWouldLeaveTheTestWaitingEndsItAtOnce) {
  if (const char* row = std::getenv(kRowVariable)) {
    // The started program: the row's failure, which must not come back here.
    ::unsetenv(kRowVariable);
    if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
    Rows().at(std::stoul(row)).act();
    std::_Exit(0);
  }
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  for (std::size_t row = 0; row < Rows().size(); ++row) {
    SCOPED_TRACE(Rows()[row].what);
    const SRun run = RunRow(row);
    EXPECT_TRUE(run.ended) << "the test was left waiting:\n" << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    for (const std::string& said : Rows()[row].said)
      EXPECT_NE(run.output.find(said), std::string::npos) << said << " in:\n" << run.output;
  }
}

}  // namespace
