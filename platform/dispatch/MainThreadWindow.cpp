#include "platform/dispatch/MainThreadWindow.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/loop/MessageWindow.h"

namespace {

using PostedWork = std::function<void()>;

class CMainThreadWindow final : public CMessageWindow {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return MainThreadWndProc(GetHandle(), msg, wParam, lParam);
  }
};

// Handle first, so other threads read the current window without taking the lock.
std::atomic<HWND> g_current{nullptr};
std::mutex g_lock;
std::unique_ptr<CMainThreadWindow> g_window;

}  // namespace

void CreateMainThreadWindow() {
  auto fresh = std::make_unique<CMainThreadWindow>();
  std::unique_ptr<CMainThreadWindow> old;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    old = std::move(g_window);
    g_window = std::move(fresh);
    g_current.store(g_window->GetHandle());
  }
  // Destroyed outside the lock: its queued functions are freed now.
}

void DestroyMainThreadWindow() {
  std::unique_ptr<CMainThreadWindow> old;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    old = std::move(g_window);
    g_current.store(nullptr);
  }
}

HWND GetMainThreadWindow() {
  return g_current.load();
}

bool PostToMainThread(std::function<void()> fn) {
  if (!fn) return false;
  auto work = std::make_unique<PostedWork>(std::move(fn));
  // A null or stale handle is refused and the payload freed by the loop.
  return PostMessageOwned(g_current.load(), WM_USER, kMainThreadMarker, std::move(work));
}

LRESULT MainThreadWndProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_USER || wParam != kMainThreadMarker) return 0;
  std::unique_ptr<PostedWork> work = KvAdoptPayload<PostedWork>(lParam);
  if (work && *work) (*work)();
  return 1;
}
