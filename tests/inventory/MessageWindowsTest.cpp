// The hand-over windows on the manual loop: posted functions, the message-support window's sinks
// and ticks, message-only windows, and the interface watcher's quiet period.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "IKvMessages.h"
#include "app/inventory/InventoryMaster.h"
#include "app/inventory/MessageSupport.h"
#include "platform/dispatch/MainThreadWindow.h"
#include "platform/dispatch/MessageOnlyWindow.h"
#include "platform/loop/ManualLoop.h"
#include "platform/net/NetworkInterfaceWatcher.h"

namespace {

using testing::ElementsAre;

// Messages and timers run on a manual loop: posted work waits until a test calls RunPending or
// Advance, while SendMessage reaches a window's handler at once. RecordingSink stores what it
// receives as SMsg values, whose equality covers the message and both parameters. Between posting
// and running the loop, a test can take away the sink, window or watcher and see what becomes of
// queued work. Times given to Advance are milliseconds, whereas the watcher's delay is in seconds.
struct SMsg {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const SMsg&) const = default;
};

class RecordingSink final : public IKvMessages {
 public:
  std::vector<SMsg> got;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    got.push_back({msg, wParam, lParam});
    return 7;
  }
  // Counts timer messages with both parameters zero, the form in which a tick reaches a sink.
  int Ticks() const {
    int n = 0;
    for (const SMsg& m : got) n += m.msg == WM_TIMER && m.wParam == 0 && m.lParam == 0;
    return n;
  }
};

// Taking the base pointer matters: the sink is converted to IKvMessages before the cast, so the
// number equals the pointer that RegisterSink was given.
LPARAM As(IKvMessages* sink) {
  return reinterpret_cast<LPARAM>(sink);
}

class MessageWindowsTest : public testing::Test {
 protected:
  CManualLoop loop;
};

TEST_F(MessageWindowsTest, SinkGetsMessagesFromWmAppUpOnceAndOthersNot) {
  CMessageSupport support;
  RecordingSink a, b;
  EXPECT_EQ(support.RegisterSink(&a, false), 1u);
  EXPECT_EQ(support.RegisterSink(&b, false), 2u);
  EXPECT_EQ(support.RegisterSink(&a, false), 3u) << "a second entry for the same sink";
  HWND hwnd = support.GetHandle();
  // 0x7FFF is one below WM_APP and must not arrive, while 0xBFFF is the last value of the WM_APP
  // range and must. Sink a has two entries, yet each message reaches it once.
  PostMessage(hwnd, 0x7FFF, 1, As(&a));
  PostMessage(hwnd, WM_SINK_EVENT, 2, As(&a));
  PostMessage(hwnd, 0xBFFF, 3, As(&a));
  PostMessage(hwnd, WM_SINK_OVERFLOW, 4, As(&b));
  // The address in lParam has to be compared with the registered sinks before use; calling through
  // this number would crash.
  PostMessage(hwnd, WM_SINK_FLUSH, 5, 12345);  // no such sink: dropped
  loop.RunPending();
  EXPECT_THAT(a.got, ElementsAre(SMsg{WM_SINK_EVENT, 2, As(&a)}, SMsg{0xBFFF, 3, As(&a)}));
  EXPECT_THAT(b.got, ElementsAre(SMsg{WM_SINK_OVERFLOW, 4, As(&b)}));

  // A message still queued when its sink goes away is dropped.
  PostMessage(hwnd, WM_SINK_EVENT, 6, As(&b));
  EXPECT_EQ(support.UnregisterSink(2), S_OK);
  loop.RunPending();
  EXPECT_EQ(b.got.size(), 1u);
}

TEST_F(MessageWindowsTest, TicksGoOnlyToSinksThatAskedForThem) {
  CMessageSupport support;
  RecordingSink quiet, ticking;
  support.RegisterSink(&quiet, false);
  support.RegisterSink(&ticking, true);
  // Ticks come every 100 ms: none at 99, the first at 100, and five by 500.
  loop.Advance(99);
  EXPECT_EQ(ticking.Ticks(), 0);
  loop.Advance(1);
  EXPECT_EQ(ticking.Ticks(), 1);
  loop.Advance(400);
  EXPECT_EQ(ticking.Ticks(), 5);
  EXPECT_TRUE(quiet.got.empty());

  // Registered twice with ticks: two ticks each time.
  support.RegisterSink(&ticking, true);
  loop.Advance(100);
  // Five ticks so far plus one for each of the two entries makes 7.
  EXPECT_EQ(ticking.Ticks(), 7);
}

TEST_F(MessageWindowsTest, SinkTableHandlesAndLimits) {
  CMessageSupport support;
  RecordingSink sinks[17];
  EXPECT_EQ(support.RegisterSink(nullptr, true), 0u);
  // Handles are the entry's index plus one, 1 to 16, which leaves 0 free to mean refused.
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(support.RegisterSink(&sinks[i], false), i + 1);
  EXPECT_EQ(support.RegisterSink(&sinks[16], false), 0u);
  EXPECT_EQ(support.UnregisterSink(0), E_KV_INVALID);
  EXPECT_EQ(support.UnregisterSink(17), E_KV_INVALID);
  EXPECT_EQ(support.UnregisterSink(9), S_OK);
  EXPECT_EQ(support.UnregisterSink(9), S_OK) << "an empty entry";
  EXPECT_EQ(support.RegisterSink(&sinks[16], true), 9u) << "the freed entry is reused";
}

TEST_F(MessageWindowsTest, InventoryForwardsSinksToTheApplicationsWindow) {
  CInventoryMaster inventory(nullptr, nullptr, std::make_unique<CLinkFactory>());
  RecordingSink sink;
  EXPECT_EQ(inventory.RegisterMessageSink(&sink, true), 0u) << "no window yet";
  EXPECT_EQ(inventory.UnregisterMessageSink(1), E_ACCESSDENIED);
  CMessageSupport support;
  inventory.SetMessageSupport(&support);
  EXPECT_EQ(inventory.RegisterMessageSink(&sink, true), 1u);
  loop.Advance(100);
  EXPECT_EQ(sink.Ticks(), 1);
  EXPECT_EQ(inventory.UnregisterMessageSink(0), E_KV_INVALID);
  EXPECT_EQ(inventory.UnregisterMessageSink(-1), E_KV_INVALID);
  EXPECT_EQ(inventory.UnregisterMessageSink(1), S_OK);
  loop.Advance(100);
  EXPECT_EQ(sink.Ticks(), 1);
  // The support window is declared after the inventory and so is destroyed first. Clearing the
  // pointer keeps the inventory from holding a window that is gone.
  inventory.SetMessageSupport(nullptr);
}

TEST_F(MessageWindowsTest, MessageOnlyWindowRoutesByTable) {
  std::vector<SMsg> seen;
  MessageOnlyWindow window({{WM_APP + 5, [&](WPARAM w, LPARAM l) -> LRESULT {
                               seen.push_back({WM_APP + 5, w, l});
                               return 42;
                             }}});
  // The handler runs inside SendMessage, before the loop has turned, and its 42 comes back as the
  // answer. The posted message below needs RunPending.
  EXPECT_EQ(SendMessage(window.hwnd(), WM_APP + 5, 1, 2), 42);
  EXPECT_EQ(SendMessage(window.hwnd(), WM_APP + 6, 1, 2), 0) << "no handler: the default answer";
  PostMessage(window.hwnd(), WM_APP + 5, 3, 4);
  loop.RunPending();
  EXPECT_THAT(seen, ElementsAre(SMsg{WM_APP + 5, 1, 2}, SMsg{WM_APP + 5, 3, 4}));
}

// What a posted function captured, to see that it is released.
struct SToken {
  int* alive;
  // Copying a token would not raise the count, though destroying the copy would lower it. The
  // tests therefore share one token through a shared_ptr, and the count reaches 0 when its last
  // holder goes.
  explicit SToken(int* a) : alive(a) { ++*alive; }
  ~SToken() { --*alive; }
};

TEST_F(MessageWindowsTest, PostedFunctionsRunInOrderOnTheLoop) {
  CreateMainThreadWindow();
  std::vector<int> ran;
  EXPECT_TRUE(PostToMainThread([&] { ran.push_back(1); }));
  EXPECT_TRUE(PostToMainThread([&] { ran.push_back(2); }));
  EXPECT_FALSE(PostToMainThread(nullptr));
  // Posting never runs a function on the spot, even when called from the loop's own thread.
  EXPECT_TRUE(ran.empty());
  loop.RunPending();
  EXPECT_THAT(ran, ElementsAre(1, 2));

  // WM_USER without the marker runs nothing and answers by default.
  EXPECT_EQ(SendMessage(GetMainThreadWindow(), WM_USER, 1, 0), 0);
  DestroyMainThreadWindow();
}

TEST_F(MessageWindowsTest, FunctionPostedAfterTheWindowIsGoneIsFreedUnrun) {
  int alive = 0;
  bool ran = false;
  auto token = std::make_shared<SToken>(&alive);
  EXPECT_FALSE(PostToMainThread([token, &ran] { ran = true; })) << "no window at all";
  CreateMainThreadWindow();
  ASSERT_TRUE(PostToMainThread([token, &ran] { ran = true; }));
  DestroyMainThreadWindow();  // queued for a window that is gone
  EXPECT_FALSE(PostToMainThread([token, &ran] { ran = true; }));
  // Gives up the test's own hold, so the count can reach 0 only if the two refused functions and
  // the queued one have all been freed.
  token.reset();
  loop.RunPending();
  EXPECT_FALSE(ran);
  EXPECT_EQ(alive, 0) << "every copy of the function was freed";
}

TEST_F(MessageWindowsTest, ReplacingTheWindowFreesWhatWasQueuedForTheOldOne) {
  CreateMainThreadWindow();
  HWND first = GetMainThreadWindow();
  int alive = 0;
  bool ran = false;
  auto token = std::make_shared<SToken>(&alive);
  PostToMainThread([token, &ran] { ran = true; });
  token.reset();
  // Creating the window again without destroying it first replaces the old one, and the function
  // queued there must be freed, not handed to the new window.
  CreateMainThreadWindow();
  EXPECT_NE(GetMainThreadWindow(), first);
  EXPECT_FALSE(IsWindow(first));
  loop.RunPending();
  EXPECT_FALSE(ran);
  EXPECT_EQ(alive, 0);
  DestroyMainThreadWindow();
}

TEST_F(MessageWindowsTest, WatcherCallsBackOnceAfterTheLastOfSeveralChanges) {
  int calls = 0;
  std::vector<u64> at;
  NetworkInterfaceWatcher watcher(
      [&] {
        ++calls;
        at.push_back(loop.Now());
      },
      5);
  for (int i = 0; i < 3; ++i) {
    // Each change restarts the 5 s delay. After the loop the clock stands at 3000 ms with the last
    // change at 2000, so 3999 more gives 6999 and the next millisecond reaches 7000.
    PostMessage(watcher.GetWindow(), WM_APP + 1, 0, 0);
    loop.Advance(1000);
  }
  // Changes at 0, 1 and 2 s: the callback comes 5 s after the last one.
  loop.Advance(3999);
  EXPECT_EQ(calls, 0);
  loop.Advance(1);
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(at, ElementsAre(7000u));
  loop.Advance(20000);
  EXPECT_EQ(calls, 1) << "one shot";
  // A later change starts a new delay, so the watcher goes on working after it has called back.
  PostMessage(watcher.GetWindow(), WM_APP + 1, 0, 0);
  loop.Advance(5000);
  EXPECT_EQ(calls, 2);
}

TEST_F(MessageWindowsTest, WatcherDestroyedWithADelayPendingNeverCallsBack) {
  int calls = 0;
  {
    NetworkInterfaceWatcher watcher([&] { ++calls; }, 5);
    PostMessage(watcher.GetWindow(), WM_APP + 1, 0, 0);
    loop.Advance(1000);
  }
  // The watcher went away at 1 s with 4 s still to wait. Running on to 11 s passes the moment when
  // the callback would have been due.
  loop.Advance(10000);
  EXPECT_EQ(calls, 0);
}

}  // namespace
