// SIGINT, SIGTERM and SIGHUP during a start's wait outside the loop: while caught they only make the
// descriptor readable; afterwards they go to what handled them before, and one that came and was
// not taken (the start went on) is raised again for it, so the program still ends on it.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>

#include "app/shell/core/StopSignals.h"

namespace {

std::atomic<int> g_before{0};
void CountBefore(int) {
  ++g_before;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

TEST(StopSignals, CatchWhileTheyLiveAndGiveBackWhatWasNotTaken) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    for (bool taken : {true, false}) {
      SCOPED_TRACE(std::string(signal == SIGINT   ? "SIGINT"
                               : signal == SIGHUP ? "SIGHUP"
                                                  : "SIGTERM") +
                   (taken ? ", taken" : ", not taken"));
      struct sigaction counting {};
      struct sigaction original {};
      counting.sa_handler = CountBefore;
      ::sigemptyset(&counting.sa_mask);
      ASSERT_EQ(::sigaction(signal, &counting, &original), 0);
      g_before = 0;
      {
        CStopSignals stop;
        ASSERT_GE(stop.Fd(), 0);
        EXPECT_FALSE(Readable(stop.Fd()));
        ::raise(signal);
        EXPECT_TRUE(Readable(stop.Fd()));
        EXPECT_EQ(g_before, 0) << "the handler before was called while caught";
        if (taken) EXPECT_EQ(stop.Take(), signal);
      }
      EXPECT_EQ(g_before, taken ? 0 : 1);
      ::raise(signal);
      EXPECT_EQ(g_before, taken ? 1 : 2) << "the handler before is not back";
      ::sigaction(signal, &original, nullptr);
    }
}

}  // namespace

namespace {

// A signal ignored when the catch begins: a hang-up that the program was started to ignore (nohup)
// stays ignored throughout, and comes to the descriptor neither; SIGINT and SIGTERM are caught
// as ever (a shell's background job ignores SIGINT, and the wait is still ended by it).
TEST(StopSignals, AHangUpIgnoredBeforeStaysIgnored) {
  struct SCase {
    int signal;
    const char* name;
    bool caught;
  } cases[] = {{SIGHUP, "SIGHUP", false}, {SIGINT, "SIGINT", true}, {SIGTERM, "SIGTERM", true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    struct sigaction ignore {};
    struct sigaction original {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(c.signal, &ignore, &original), 0);
    {
      CStopSignals stop;
      ASSERT_GE(stop.Fd(), 0);
      struct sigaction now {};
      ASSERT_EQ(::sigaction(c.signal, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler == SIG_IGN, !c.caught);
      ::raise(c.signal);
      EXPECT_EQ(Readable(stop.Fd()), c.caught);
      if (c.caught) EXPECT_EQ(stop.Take(), c.signal);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(c.signal, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the disposition before is not back";
    ::sigaction(c.signal, &original, nullptr);
  }
}

}  // namespace
