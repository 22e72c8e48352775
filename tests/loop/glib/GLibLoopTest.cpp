#include "platform/loop/GLibLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "loop/LoopContract.h"

// The real loop: tests wait for events with generous deadlines and never judge how long anything took.

namespace loop_test {
namespace {

constexpr gint64 kDeadlineUs = 20 * G_USEC_PER_SEC;

// Iterates the default context until done; a plain GLib heartbeat re-checks `done` now and then.
struct GLibDriver {
  CGLibLoop loop;
  bool RunUntil(const std::function<bool()>& done) {
    const gint64 deadline = g_get_monotonic_time() + kDeadlineUs;
    const guint beat = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(beat);
    return done();
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(GLib, LoopContract, GLibDriver);

namespace {

// Nothing else is attached to the context here, so the blocked loop can only come back for the post
// (or for the watchdog, which fails the test).
TEST(GLibLoop, PostFromAnotherThreadWakesABlockedLoop) {
  CGLibLoop loop;
  ASSERT_TRUE(loop.IsInstalled());
  CModalLoop modal;
  const UINT_PTR watchdog = KvSetTimer(0, 20000, [&] { modal.End(-99); });
  std::thread::id ranOn;
  std::thread poster([&] {
    KvPostToLoop([&] {
      ranOn = std::this_thread::get_id();
      modal.End(1);
    });
  });
  EXPECT_EQ(modal.Run(), 1);
  poster.join();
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
      20,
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
  const UINT_PTR guard = KvSetTimer(0, 20000, [&] { modal.End(-99); });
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
