#include "platform/loop/ManualLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loop/LoopContract.h"

namespace loop_test {
namespace {

// Runs pending work, then moves virtual time on in small steps; a nested modal loop is pumped the
// same way.
struct ManualDriver {
  CManualLoop loop;
  ManualDriver() {
    loop.SetModalPump([this] { loop.Advance(5); });
  }
  bool RunUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 20000; ++step) {
      loop.RunPending();
      if (done()) return true;
      loop.Advance(5);
    }
    return done();
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(ManualLoop, LoopContract, ManualDriver);

namespace {

TEST(ManualLoop, NothingRunsUntilTheTestDispatches) {
  CManualLoop loop;
  ASSERT_TRUE(loop.IsInstalled());
  EXPECT_TRUE(KvIsLoopThread());
  std::vector<int> log;
  KvPostToLoop([&] {
    log.push_back(1);
    KvPostToLoop([&] {
      log.push_back(2);
      KvPostToLoop([&] { log.push_back(3); });
    });
  });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(loop.RunPending(), 3u);  // work queued during dispatch runs in the same call
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(loop.RunPending(), 0u);
}

TEST(ManualLoop, AdvanceFiresEachTimerAtItsOwnDueTimeWithPostsInBetween) {
  CManualLoop loop(1000);
  std::vector<std::pair<std::string, u64>> log;
  KvSetTimer(0, 30, [&] {
    log.push_back({"A", GetTickCount64()});
    KvPostToLoop([&] { log.push_back({"after A", GetTickCount64()}); });
  });
  KvSetTimer(0, 20, [&] { log.push_back({"B", GetTickCount64()}); });
  loop.Advance(65);
  // At 1060 both are due: A was re-armed (at 1030) before B (at 1040), so A goes first.
  const std::vector<std::pair<std::string, u64>> expected = {
      {"B", 1020}, {"A", 1030}, {"after A", 1030}, {"B", 1040}, {"A", 1060}, {"after A", 1060}, {"B", 1060}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(GetTickCount64(), 1065u);
  EXPECT_EQ(loop.Now(), 1065u);
}

TEST(ManualLoop, RearmingRestartsThePeriodFromNow) {
  CManualLoop loop;
  std::vector<u64> fired;
  const UINT_PTR id = KvSetTimer(0, 100, [&] { fired.push_back(GetTickCount64()); });
  loop.Advance(60);
  EXPECT_EQ(KvSetTimer(id, 100, [&] { fired.push_back(GetTickCount64()); }), id);
  loop.Advance(99);
  EXPECT_TRUE(fired.empty());
  loop.Advance(1);
  EXPECT_EQ(fired, (std::vector<u64>{160}));
  // A new period applies from the re-arm on.
  EXPECT_EQ(KvSetTimer(id, 50, [&] { fired.push_back(GetTickCount64()); }), id);
  loop.Advance(100);
  EXPECT_EQ(fired, (std::vector<u64>{160, 210, 260}));
}

struct STimerCase {
  const char* name;
  HWND (*window)(HWND live);
  UINT_PTR id;
  UINT ms;
  bool withProc;
  bool expectSet;
  u64 firstFire;  // virtual ms after arming
};

int g_tickCalls = 0;
DWORD g_lastTick = 0;
void TickProc(HWND, UINT, UINT_PTR, DWORD tick) {
  ++g_tickCalls;
  g_lastTick = tick;
}

TEST(ManualLoop, SetTimerArgumentRules) {
  const STimerCase cases[] = {
      {"window timer", [](HWND w) { return w; }, 3, 40, false, true, 40},
      {"window timer with id 0 is refused", [](HWND w) { return w; }, 0, 40, false, false, 0},
      {"timer of a window that does not exist", [](HWND) { return reinterpret_cast<HWND>(~0ull); }, 3, 40,
       false, false, 0},
      {"thread timer without a procedure is refused", [](HWND) -> HWND { return nullptr; }, 0, 40, false,
       false, 0},
      {"thread timer with an unknown id gets a fresh one", [](HWND) -> HWND { return nullptr; }, 12345, 40,
       true, true, 40},
      {"0 ms is raised to the minimum", [](HWND) -> HWND { return nullptr; }, 0, 0, true, true,
       USER_TIMER_MINIMUM},
  };
  for (const STimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CManualLoop loop;
    CRecordingWindow window;
    g_tickCalls = 0;
    const HWND hwnd = c.window(window.GetHandle());
    const UINT_PTR id = SetTimer(hwnd, c.id, c.ms, c.withProc ? TickProc : nullptr);
    EXPECT_EQ(id != 0, c.expectSet);
    if (!id) continue;
    if (hwnd) {
      EXPECT_EQ(id, c.id);
    } else {
      EXPECT_NE(id, c.id);
    }
    loop.Advance(c.firstFire - 1);
    EXPECT_EQ(window.calls + g_tickCalls, 0);
    loop.Advance(1);
    EXPECT_EQ(window.calls + g_tickCalls, 1);
    if (c.withProc) {
      EXPECT_EQ(g_lastTick, c.firstFire);  // the procedure gets the tick count
    }
    EXPECT_TRUE(KillTimer(hwnd, id));
  }
}

TEST(ManualLoop, TickCountWrapsAt32BitsWhileTheSteadyClockGoesOn) {
  CManualLoop loop(0xFFFFFFF0ull);
  loop.Advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
}

TEST(ManualLoop, ModalLoopWithNothingToEndItReturnsInsteadOfHanging) {
  CManualLoop loop;  // no pump
  CModalLoop modal;
  EXPECT_EQ(modal.Run(), -1);

  int inner = 0;
  CModalLoop early;
  early.End(3);
  EXPECT_EQ(early.Run(), 3);  // an End before Run ends it at once
  KvPostToLoop([&] { inner = early.Run(); });
  KvPostToLoop([&] { early.End(4); });
  loop.RunPending();
  EXPECT_EQ(inner, 4);  // and the loop can be run again

  // A pump that makes no progress ends the modal loop, too.
  loop.SetModalPump([] {});
  EXPECT_EQ(modal.Run(), -1);

  // Run on the same object while it runs is refused; off the loop thread as well.
  int nested = 0, offThread = 0;
  loop.SetModalPump([&] { modal.End(9); });
  KvPostToLoop([&] {
    KvPostToLoop([&] { nested = modal.Run(); });
    modal.Run();
  });
  loop.RunPending();
  EXPECT_EQ(nested, -1);
  std::thread other([&] { offThread = modal.Run(); });
  other.join();
  EXPECT_EQ(offThread, -1);
}

TEST(ManualLoop, ModalLoopsNest) {
  CManualLoop loop;
  CModalLoop outer, inner;
  std::vector<std::string> log;
  KvPostToLoop([&] {
    KvPostToLoop([&] {
      KvPostToLoop([&] { inner.End(2); });
      log.push_back("inner " + std::to_string(inner.Run()));
      outer.End(1);
    });
    log.push_back("outer " + std::to_string(outer.Run()));
  });
  loop.RunPending();
  EXPECT_EQ(log, (std::vector<std::string>{"inner 2", "outer 1"}));
}

TEST(ManualLoop, OnlyTheFirstBackEndIsInstalled) {
  CManualLoop first(100);
  CManualLoop second(500);
  EXPECT_TRUE(first.IsInstalled());
  EXPECT_FALSE(second.IsInstalled());
  EXPECT_EQ(GetTickCount64(), 100u);
  bool ran = false;
  KvPostToLoop([&] { ran = true; });
  EXPECT_EQ(second.RunPending(), 0u);
  EXPECT_FALSE(ran);
  first.RunPending();
  EXPECT_TRUE(ran);
}

TEST(ManualLoop, RunPendingStopsWorkThatNeverGetsIdle) {
  CManualLoop loop;
  std::function<void()> again = [&] { KvPostToLoop(again); };
  KvPostToLoop(again);
  EXPECT_GT(loop.RunPending(), 0u);  // returns instead of spinning forever
}

// State captured by a timer or watch callback whose destructor uses the loop, as an engine that
// owns other timers does when its last reference goes with the callback.
struct SUsesLoopWhenDestroyed {
  explicit SUsesLoopWhenDestroyed(std::vector<std::string>* log) : log(log) {}
  ~SUsesLoopWhenDestroyed() {
    KillTimer(nullptr, 12345);
    log->push_back(KvPostToLoop([log = log] { log->push_back("posted from destructor"); }) ? "posted"
                                                                                           : "refused");
  }
  std::vector<std::string>* log;
};

TEST(ManualLoop, CallbacksAreDestroyedOutsideTheLoopLock) {
  struct SCase {
    const char* name;
    // Installs a callback that owns the state and returns what ends it.
    std::function<std::function<void()>(std::shared_ptr<SUsesLoopWhenDestroyed>)> install;
  };
  const SCase cases[] = {
      {"killing a thread timer",
       [](std::shared_ptr<SUsesLoopWhenDestroyed> state) -> std::function<void()> {
         const UINT_PTR id = KvSetTimer(0, 100, [state] {});
         return [id] { EXPECT_TRUE(KillTimer(nullptr, id)); };
       }},
      {"re-arming a thread timer with a new function",
       [](std::shared_ptr<SUsesLoopWhenDestroyed> state) -> std::function<void()> {
         const UINT_PTR id = KvSetTimer(0, 100, [state] {});
         return [id] {
           EXPECT_EQ(KvSetTimer(id, 100, [] {}), id);
           KillTimer(nullptr, id);
         };
       }},
      {"ending an fd watch",
       [](std::shared_ptr<SUsesLoopWhenDestroyed> state) -> std::function<void()> {
         const u64 id = KvWatchFd(0, KV_FD_READ, [state](int, unsigned) {});
         return [id] { EXPECT_TRUE(KvUnwatchFd(id)); };
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CManualLoop loop;
    std::vector<std::string> log;
    std::function<void()> end = c.install(std::make_shared<SUsesLoopWhenDestroyed>(&log));
    end();  // drops the last reference to the state
    EXPECT_EQ(log, (std::vector<std::string>{"posted"}));
    loop.RunPending();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "posted from destructor"}));
  }
}

}  // namespace
}  // namespace loop_test
