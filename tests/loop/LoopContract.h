/*
 * Checks a loop back end for posted functions, window messages, timers, descriptor watches and
 * nested loops. The suite is a template over a driver: the fixture builds the driver, a test
 * queues work through the global loop functions, and RunUntil() lets the back end dispatch until a
 * condition holds. Counters in the payloads and windows then show what ran, in which order, on
 * which thread, and whether everything was freed. A window can be declared inside a test because
 * it is destroyed before the fixture's driver.
 */
#pragma once

// Behaviour every loop back end must show. Each test program instantiates it with a driver:
//   struct Driver { bool RunUntil(const std::function<bool()>& done); };  // runs the loop until done
// The driver's constructor installs the back end; destroying it uninstalls the back end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/KvLoop.h"
#include "platform/loop/MessageWindow.h"
#include "platform/loop/ModalLoop.h"

namespace loop_test {

// A heap payload that counts its destruction.
struct SPayload {
  // The counter lies outside the payload and must outlive it, as it is raised by the destructor.
  explicit SPayload(int* freed, int value = 0) : freed(freed), value(value) {}
  ~SPayload() { ++*freed; }
  int* freed;
  int value;
};

class CRecordingWindow : public CMessageWindow {
 public:
  std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;
  int calls = 0;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Counted before the handler runs, so a delivery whose handler throws is counted too.
    ++calls;
    return handler ? handler(msg, wParam, lParam) : 0;
  }
};

// Destroys itself inside its first delivery.
class CSelfDestroyingWindow : public CMessageWindow {
 public:
  explicit CSelfDestroyingWindow(int* calls) : m_calls(calls) {}
  LRESULT OnMessage(UINT, WPARAM, LPARAM) override {
    // The counter belongs to the test, so it survives the window. After the delete no member may
    // be touched, which is why only a constant is returned.
    ++*m_calls;
    delete this;
    return 0;
  }

 private:
  int* m_calls;
};

struct SProcLog {
  int calls = 0;
  // Starts as a non-null value, so a null seen later must have come from the timer call.
  HWND hwnd = reinterpret_cast<HWND>(1);
  UINT msg = 0;
  UINT_PTR id = 0;
};
// SetTimer takes a plain function, which cannot capture a test's locals, so the record is a
// global. SetUp() clears it for each test.
inline SProcLog g_procLog;
inline void OneShotProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
  ++g_procLog.calls;
  g_procLog.hwnd = hwnd;
  g_procLog.msg = msg;
  g_procLog.id = id;
  KillTimer(hwnd, id);
}

// The driver is created together with the fixture, so the back end is installed before the test
// body begins. A test may also destroy it early to see what a shutdown does.
template <class D>
class LoopContract : public ::testing::Test {
 protected:
  void SetUp() override { g_procLog = {}; }
  bool RunUntil(const std::function<bool()>& done) { return m_driver->RunUntil(done); }
  std::unique_ptr<D> m_driver = std::make_unique<D>();
};
// Only declares the suite. Each back end's test program instantiates it with its own driver type.
TYPED_TEST_SUITE_P(LoopContract);

// Functions and messages must share one queue. With separate queues f1 and f3 could run together
// ahead of both messages. What is posted during the dispatch of f1 goes to the end, behind m1.4,
// and not directly after its poster.
TYPED_TEST_P(LoopContract, PostedWorkAndMessagesRunInPostingOrder) {
  std::vector<std::string> log;
  CRecordingWindow window;
  window.handler = [&](UINT msg, WPARAM wParam, LPARAM) {
    log.push_back("m" + std::to_string(msg - WM_APP) + "." + std::to_string(wParam));
    return 0;
  };
  ASSERT_TRUE(KvPostToLoop([&] {
    log.push_back("f1");
    KvPostToLoop([&] { log.push_back("f5"); });  // queued during dispatch: after everything before
  }));
  ASSERT_TRUE(PostMessage(window.GetHandle(), WM_APP, 2, 0));
  ASSERT_TRUE(KvPostToLoop([&] { log.push_back("f3"); }));
  ASSERT_TRUE(PostMessage(window.GetHandle(), WM_APP + 1, 4, 0));

  ASSERT_TRUE(this->RunUntil([&] { return log.size() == 5; }));
  EXPECT_EQ(log, (std::vector<std::string>{"f1", "m0.2", "f3", "m1.4", "f5"}));
}

TYPED_TEST_P(LoopContract, PostsFromAnotherThreadRunOnTheLoopThreadInOrder) {
  const std::thread::id loopThread = std::this_thread::get_id();
  constexpr int kCount = 200;
  // Needs no lock, because the posting thread only queues the work and never touches the vector
  // itself.
  std::vector<int> seen;  // touched on the loop thread only
  int offLoop = 0;
  CRecordingWindow window;
  window.handler = [&](UINT, WPARAM wParam, LPARAM) {
    seen.push_back(static_cast<int>(wParam));
    offLoop += std::this_thread::get_id() != loopThread;
    return 0;
  };
  const HWND hwnd = window.GetHandle();
  std::thread poster([&, hwnd] {
    EXPECT_FALSE(KvIsLoopThread());
    for (int i = 0; i < kCount; ++i) {
      // Odd numbers go as functions, even ones as messages, so the numbers come out in sequence
      // only if both kinds keep one common order across threads.
      if (i % 2) {
        KvPostToLoop([&, i] {
          seen.push_back(i);
          offLoop += std::this_thread::get_id() != loopThread;
        });
      } else {
        PostMessage(hwnd, WM_APP, static_cast<WPARAM>(i), 0);
      }
    }
  });
  const bool arrived = this->RunUntil([&] { return seen.size() == kCount; });
  // Joined before the assertion: an early return with the thread still joinable would end the
  // program through std::terminate.
  poster.join();
  ASSERT_TRUE(arrived);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(offLoop, 0);
  EXPECT_TRUE(KvIsLoopThread());
}

// Timers are periodic; killing one in its callback makes it a one-shot. The one-shots are armed
// before the periodic timer with the same period, so each would fire before every periodic tick.
TYPED_TEST_P(LoopContract, TimerKilledInItsCallbackFiresOnceWhilePeriodicRepeats) {
  CRecordingWindow window;
  const HWND hwnd = window.GetHandle();
  int windowOneShot = 0, windowPeriodic = 0;
  window.handler = [&](UINT msg, WPARAM id, LPARAM) {
    EXPECT_EQ(msg, WM_TIMER);
    if (id == 1) {
      ++windowOneShot;
      EXPECT_TRUE(KillTimer(hwnd, 1));
    } else if (id == 2) {
      ++windowPeriodic;
    }
    return 0;
  };
  int fnOneShot = 0, periodic = 0;
  UINT_PTR fnTimer = 0;
  // The id is captured by reference because it is known only after KvSetTimer returns; the
  // callback cannot run before the loop is dispatching.
  fnTimer = KvSetTimer(0, 20, [&] {
    ++fnOneShot;
    EXPECT_TRUE(KillTimer(nullptr, fnTimer));
  });
  const UINT_PTR procTimer = SetTimer(nullptr, 0, 20, OneShotProc);
  ASSERT_EQ(SetTimer(hwnd, 1, 20, nullptr), 1u);
  ASSERT_EQ(SetTimer(hwnd, 2, 20, nullptr), 2u);
  const UINT_PTR periodicTimer = KvSetTimer(0, 20, [&] { ++periodic; });
  ASSERT_NE(fnTimer, 0u);
  ASSERT_NE(procTimer, 0u);
  ASSERT_NE(periodicTimer, 0u);
  // Function timers and windowless SetTimer timers are both killed with a null window and an id,
  // so their ids must not collide.
  EXPECT_NE(fnTimer, procTimer);
  EXPECT_NE(procTimer, periodicTimer);

  // Three periodic ticks leave a one-shot that was not really killed enough time to fire again and
  // be noticed.
  ASSERT_TRUE(this->RunUntil([&] { return periodic >= 3; }));
  EXPECT_EQ(fnOneShot, 1);
  EXPECT_EQ(windowOneShot, 1);
  EXPECT_GE(windowPeriodic, 3);
  EXPECT_EQ(g_procLog.calls, 1);
  EXPECT_EQ(g_procLog.hwnd, nullptr);
  EXPECT_EQ(g_procLog.msg, WM_TIMER);
  EXPECT_EQ(g_procLog.id, procTimer);
  // A timer already killed in its callback is unknown now, so a second kill reports false; the two
  // periodic ones are still alive and report true.
  EXPECT_FALSE(KillTimer(nullptr, fnTimer));
  EXPECT_FALSE(KillTimer(nullptr, procTimer));
  EXPECT_FALSE(KillTimer(hwnd, 1));
  EXPECT_TRUE(KillTimer(hwnd, 2));
  EXPECT_TRUE(KillTimer(nullptr, periodicTimer));
}

// Re-arming keeps the id and replaces period and callback: an hour-long timer set again at 20 ms
// fires with the new callback.
TYPED_TEST_P(LoopContract, RearmingATimerKeepsItsIdAndRestartsIt) {
  int oldFired = 0, newFired = 0;
  // Id 0 asks for a new timer. Passing the returned id again changes that timer instead of adding
  // a second one, so the hour-long callback must never run.
  const UINT_PTR id = KvSetTimer(0, 3600000, [&] { ++oldFired; });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(KvSetTimer(id, 20,
                       [&] {
                         ++newFired;
                         KillTimer(nullptr, id);
                       }),
            id);
  CRecordingWindow window;
  int windowFired = 0;
  window.handler = [&](UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_TIMER && wParam == 7) {
      ++windowFired;
      KillTimer(window.GetHandle(), 7);
    }
    return 0;
  };
  // For a window timer the caller picks the id, here 7, and setting it again follows the same
  // rule.
  ASSERT_EQ(SetTimer(window.GetHandle(), 7, 3600000, nullptr), 7u);
  EXPECT_EQ(SetTimer(window.GetHandle(), 7, 20, nullptr), 7u);

  ASSERT_TRUE(this->RunUntil([&] { return newFired == 1 && windowFired == 1; }));
  EXPECT_EQ(oldFired, 0);
}

TYPED_TEST_P(LoopContract, MessagesToADestroyedWindowAreDroppedAndFreeTheirPayloads) {
  int freed = 0;
  auto window = std::make_unique<CRecordingWindow>();
  const HWND hwnd = window->GetHandle();
  EXPECT_TRUE(IsWindow(hwnd));
  // One payload travels in wParam, the other in lParam; the loop has to remember which of the two
  // it owns.
  ASSERT_TRUE(PostMessageOwned(hwnd, WM_APP, std::make_unique<SPayload>(&freed), 5));
  ASSERT_TRUE(PostMessageOwned(hwnd, WM_APP, 6, std::make_unique<SPayload>(&freed)));
  ASSERT_TRUE(PostMessage(hwnd, WM_APP, 0, 0));
  window.reset();

  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_APP, 0, 0));
  // Refused at once: freed at once.
  EXPECT_FALSE(PostMessageOwned(hwnd, WM_APP, std::make_unique<SPayload>(&freed), 0));
  // Only the refused payload is freed so far; the two queued ones are still held by the queue. The
  // null window adds a second, and the loop run frees the queued pair, which makes 4.
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(PostMessageOwned(nullptr, WM_APP, std::make_unique<SPayload>(&freed), 0));
  EXPECT_EQ(freed, 2);

  bool reached = false;
  // Posted last, so when it runs everything queued for the dead window has been passed over.
  KvPostToLoop([&] { reached = true; });
  ASSERT_TRUE(this->RunUntil([&] { return reached; }));
  EXPECT_EQ(freed, 4);
}

TYPED_TEST_P(LoopContract, ADeliveredPayloadBelongsToTheWindow) {
  int freed = 0, seenValue = 0, freedDuringDelivery = -1;
  CRecordingWindow window;
  window.handler = [&](UINT, WPARAM wParam, LPARAM) {
    // Takes the payload over from the message. From here the window must free it, and the loop
    // must not, or it would be freed twice.
    std::unique_ptr<SPayload> payload = KvAdoptPayload<SPayload>(wParam);
    seenValue = payload->value;
    freedDuringDelivery = freed;
    return 0;
  };
  ASSERT_TRUE(PostMessageOwned(window.GetHandle(), WM_APP, std::make_unique<SPayload>(&freed, 42), 0));
  ASSERT_TRUE(this->RunUntil([&] { return window.calls == 1; }));
  EXPECT_EQ(seenValue, 42);
  EXPECT_EQ(freedDuringDelivery, 0);  // the loop did not free it before handing it over
  EXPECT_EQ(freed, 1);                // the window's adoption did
}

TYPED_TEST_P(LoopContract, AWindowMayDestroyItselfInsideItsOwnOnMessage) {
  int calls = 0, freed = 0;
  auto* window = new CSelfDestroyingWindow(&calls);
  const HWND hwnd = window->GetHandle();
  // An hour is far beyond the test's run, so this timer can only disappear by dying with its
  // window.
  ASSERT_EQ(SetTimer(hwnd, 1, 3600000, nullptr), 1u);
  ASSERT_TRUE(PostMessage(hwnd, WM_APP, 0, 0));
  // The first message destroys the window, so this second one finds no receiver: the call count
  // stays at 1, but the payload must still be freed.
  ASSERT_TRUE(PostMessageOwned(hwnd, WM_APP, std::make_unique<SPayload>(&freed), 0));
  bool reached = false;
  KvPostToLoop([&] { reached = true; });

  ASSERT_TRUE(this->RunUntil([&] { return reached; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(KillTimer(hwnd, 1));  // its timers died with it
}

TYPED_TEST_P(LoopContract, NestedModalLoopKeepsDispatching) {
  std::vector<std::string> log;
  CModalLoop modal;
  CRecordingWindow window;
  window.handler = [&](UINT, WPARAM, LPARAM) {
    log.push_back("message");
    return 0;
  };
  int code = 0;
  bool closed = false;
  KvPostToLoop([&] {
    log.push_back("open");
    // Run() does not return until End() is called, so this posted function stays on the stack
    // while the nested loop dispatches the work queued behind it. That is why "closed" comes last
    // in the log, after the timer.
    code = modal.Run();
    log.push_back("closed");
    closed = true;
  });
  KvPostToLoop([&] { log.push_back("posted"); });
  PostMessage(window.GetHandle(), WM_APP, 0, 0);
  UINT_PTR timer = 0;
  timer = KvSetTimer(0, 20, [&] {
    log.push_back("timer");
    KillTimer(nullptr, timer);
    EXPECT_TRUE(modal.IsRunning());
    modal.End(42);
    modal.End(7);  // the first End wins
  });

  ASSERT_TRUE(this->RunUntil([&] { return closed; }));
  EXPECT_EQ(log, (std::vector<std::string>{"open", "posted", "message", "timer", "closed"}));
  EXPECT_EQ(code, 42);
  EXPECT_FALSE(modal.IsRunning());
}

TYPED_TEST_P(LoopContract, FdWatchReportsPipeEvents) {
  struct SCase {
    const char* name;
    bool watchWriteEnd;
    unsigned ask;
    // The write end is passed by pointer so that a case can close it and set it to -1, which keeps
    // the cleanup from closing it again.
    void (*act)(int readFd, int* writeFd);
    unsigned expect;
  };
  const SCase cases[] = {
      {"data makes the read end readable", false, KV_FD_READ,
       [](int, int* w) { ASSERT_EQ(::write(*w, "x", 1), 1); }, KV_FD_READ},
      {"closing the writer hangs up the reader", false, KV_FD_READ,
       [](int, int* w) {
         ::close(*w);
         *w = -1;
       },
       KV_FD_HANGUP},
      {"an empty pipe is writable", true, KV_FD_WRITE, [](int, int*) {}, KV_FD_WRITE},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int watched = c.watchWriteEnd ? fds[1] : fds[0];
    int calls = 0, gotFd = -1;
    unsigned got = 0;
    u64 id = 0;
    id = KvWatchFd(watched, c.ask, [&](int fd, unsigned events) {
      ++calls;
      gotFd = fd;
      got = events;
      // The watch is removed at its first report. A pipe that stays readable or writable would
      // otherwise be reported again and again.
      EXPECT_TRUE(KvUnwatchFd(id));  // inside its own callback
    });
    ASSERT_NE(id, 0u);
    c.act(fds[0], &fds[1]);
    EXPECT_TRUE(this->RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gotFd, watched);
    // Masked, since a back end may report further bits along with the expected one.
    EXPECT_EQ(got & c.expect, c.expect);
    EXPECT_FALSE(KvUnwatchFd(id));
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  // Id 0 means that no watch was made: for a negative descriptor, for an empty event set and for a
  // missing callback.
  EXPECT_EQ(KvWatchFd(-1, KV_FD_READ, [](int, unsigned) {}), 0u);
  EXPECT_EQ(KvWatchFd(0, 0, [](int, unsigned) {}), 0u);
  EXPECT_EQ(KvWatchFd(0, KV_FD_READ, nullptr), 0u);
}

// Throws from a window, a posted function and a timer, the last with a plain int, so catching
// std::exception alone is not enough. The later function and the timer must still run, and a
// direct SendMessage to a throwing window returns 0.
TYPED_TEST_P(LoopContract, ExceptionsInCallbacksAreContained) {
  CRecordingWindow window;
  window.handler = [](UINT, WPARAM, LPARAM) -> LRESULT { throw std::runtime_error("from OnMessage"); };
  KvPostToLoop([] { throw std::runtime_error("from a posted function"); });
  PostMessage(window.GetHandle(), WM_APP, 0, 0);
  bool timerFired = false;
  UINT_PTR timer = 0;
  timer = KvSetTimer(0, 20, [&] {
    KillTimer(nullptr, timer);
    timerFired = true;
    throw 17;
  });
  bool after = false;
  KvPostToLoop([&] { after = true; });
  EXPECT_TRUE(this->RunUntil([&] { return after && timerFired; }));
  EXPECT_EQ(window.calls, 1);
  EXPECT_EQ(SendMessage(window.GetHandle(), WM_USER, 0, 0), 0);
}

TYPED_TEST_P(LoopContract, SendMessageCallsTheWindowDirectlyOnTheLoopThreadOnly) {
  CRecordingWindow window;
  window.handler = [](UINT, WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam) + lParam; };
  EXPECT_EQ(SendMessage(window.GetHandle(), WM_USER, 40, 2), 42);
  EXPECT_EQ(window.calls, 1);  // synchronous, no loop run needed
  // Starts at -1 so that the 0 of a refused call can be told from a call that never stored a
  // result.
  LRESULT offThread = -1;
  std::thread other([&] { offThread = SendMessage(window.GetHandle(), WM_USER, 40, 2); });
  // The loop is not running during this join, so a SendMessage that waited for the loop thread
  // would hang here; it has to return at once.
  other.join();
  EXPECT_EQ(offThread, 0);
  EXPECT_EQ(window.calls, 1);
  EXPECT_EQ(SendMessage(nullptr, WM_USER, 1, 1), 0);
}

TYPED_TEST_P(LoopContract, ShutdownDropsQueuedWorkAndFreesPayloads) {
  int freed = 0;
  bool ran = false;
  CRecordingWindow window;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  ASSERT_TRUE(PostMessageOwned(window.GetHandle(), WM_APP, std::make_unique<SPayload>(&freed), 0));
  ASSERT_TRUE(KvPostToLoop([captured, &ran] { ran = true; }));
  // The queued function now holds the only reference, so the weak pointer expires exactly when the
  // back end destroys that function.
  captured.reset();
  ASSERT_NE(KvSetTimer(0, 20, [&] { ran = true; }), 0u);

  // Uninstalls the back end with a message, a function and a timer outstanding. They must be
  // dropped without being run, and what they own must be freed. After this RunUntil() must not be
  // called, as the driver is gone.
  this->m_driver.reset();
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
  EXPECT_EQ(window.calls, 0);
  // Without a back end every request is refused instead of being kept for a later one, and a
  // refused payload is freed at once, as with a dead window.
  EXPECT_FALSE(KvPostToLoop([] {}));
  EXPECT_FALSE(PostMessageOwned(window.GetHandle(), WM_APP, std::make_unique<SPayload>(&freed), 0));
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(KvSetTimer(0, 20, [] {}), 0u);
  EXPECT_FALSE(KvIsLoopThread());
  EXPECT_TRUE(IsWindow(window.GetHandle()));  // windows outlive the back end
}

// A new test has to be added to this list too; googletest compares the list with the tests defined
// above.
REGISTER_TYPED_TEST_SUITE_P(
    LoopContract, PostedWorkAndMessagesRunInPostingOrder, PostsFromAnotherThreadRunOnTheLoopThreadInOrder,
    TimerKilledInItsCallbackFiresOnceWhilePeriodicRepeats, RearmingATimerKeepsItsIdAndRestartsIt,
    MessagesToADestroyedWindowAreDroppedAndFreeTheirPayloads, ADeliveredPayloadBelongsToTheWindow,
    AWindowMayDestroyItselfInsideItsOwnOnMessage, NestedModalLoopKeepsDispatching, FdWatchReportsPipeEvents,
    ExceptionsInCallbacksAreContained, SendMessageCallsTheWindowDirectlyOnTheLoopThreadOnly,
    ShutdownDropsQueuedWorkAndFreesPayloads);

}  // namespace loop_test
