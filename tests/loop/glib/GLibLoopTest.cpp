#include "platform/loop/GLibLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "loop/LoopContract.h"
#include "tests/support/HangGuard.h"

// The real loop: tests wait for events with generous deadlines and never judge how long anything took.

namespace loop_test {
namespace {

// Iterates the default context until done. Each dispatch returns from the iteration, so there is no
// heartbeat to hide a loop that sleeps through its work; a loop that never comes back trips the
// watchdog, which is a plain GLib source and so also runs inside nested loops.
struct GLibDriver {
  CGLibLoop loop;
  guint watchdog = g_timeout_add_seconds(
      kvtest::kHangGuardMs / 1000,
      [](gpointer) -> gboolean {
        std::fprintf(stderr, "loop test watchdog: the loop stopped dispatching\n");
        std::abort();
      },
      nullptr);
  ~GLibDriver() { g_source_remove(watchdog); }
  bool RunUntil(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
    return true;
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(GLibLoop, LoopContract, GLibDriver);

namespace {

// The post is made only once the loop is about to sleep in poll: without a wake-up it would sleep
// until the watchdog timer.
GPollFunc g_realPoll = nullptr;
std::mutex g_pollMutex;
std::condition_variable g_pollCv;
bool g_sleeping = false;

gint NotifyingPoll(GPollFD* fds, guint count, gint timeout) {
  if (timeout != 0) {
    std::lock_guard lock(g_pollMutex);
    g_sleeping = true;
    g_pollCv.notify_all();
  }
  return g_realPoll(fds, count, timeout);
}

TEST(GLibLoop, PostFromAnotherThreadWakesASleepingLoop) {
  CGLibLoop loop;
  ASSERT_TRUE(loop.IsInstalled());
  g_realPoll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, NotifyingPoll);
  CModalLoop modal;
  bool timedOut = false;
  const UINT_PTR watchdog = KvSetTimer(0, kvtest::kHangGuardMs, [&] {
    timedOut = true;
    modal.End(-99);
  });
  std::thread::id ranOn;
  std::thread poster([&] {
    std::unique_lock lock(g_pollMutex);
    g_pollCv.wait(lock, [] { return g_sleeping; });
    KvPostToLoop([&] {
      ranOn = std::this_thread::get_id();
      modal.End(1);
    });
  });
  EXPECT_EQ(modal.Run(), 1);
  poster.join();
  g_main_context_set_poll_func(nullptr, g_realPoll);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  KillTimer(nullptr, watchdog);
}

// wxGTK runs the default context: our work runs in a plain GMainLoop, and a plain GLib source runs
// inside our modal loop.
TEST(GLibLoop, SharesTheDefaultContextWithOtherGLibUsers) {
  CGLibLoop loop;
  GMainLoop* mainLoop = g_main_loop_new(nullptr, FALSE);
  bool posted = false, timedOut = false;
  KvPostToLoop([&] {
    posted = true;
    g_main_loop_quit(mainLoop);
  });
  struct SWatchdog {
    GMainLoop* mainLoop;
    bool* timedOut;
  } watchdog{mainLoop, &timedOut};
  const guint watchdogId = g_timeout_add_seconds(
      kvtest::kHangGuardMs / 1000,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<SWatchdog*>(data);
        *w->timedOut = true;
        g_main_loop_quit(w->mainLoop);
        return G_SOURCE_REMOVE;
      },
      &watchdog);
  g_main_loop_run(mainLoop);
  EXPECT_TRUE(posted);
  EXPECT_FALSE(timedOut);
  if (!timedOut) g_source_remove(watchdogId);
  g_main_loop_unref(mainLoop);

  CModalLoop modal;
  const UINT_PTR guard = KvSetTimer(0, kvtest::kHangGuardMs, [&] { modal.End(-99); });
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<CModalLoop*>(data)->End(3);
        return G_SOURCE_REMOVE;
      },
      &modal);
  EXPECT_EQ(modal.Run(), 3);
  KillTimer(nullptr, guard);
}

TEST(GLibLoop, ClocksReadTheMonotonicTime) {
  CGLibLoop loop;
  const u64 before = static_cast<u64>(g_get_monotonic_time()) / 1000;
  const u64 now = GetTickCount64();
  const DWORD tick = GetTickCount();
  const u64 after = static_cast<u64>(g_get_monotonic_time()) / 1000;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  // The 32-bit tick is the same clock cut short (compared modulo 2^32).
  EXPECT_LE(static_cast<DWORD>(tick - static_cast<DWORD>(before)), static_cast<DWORD>(after - before));
}

}  // namespace
}  // namespace loop_test
