/*
 * Forwards the free functions of the loop interface to the single CLoopCore instance, so every
 * caller shares one queue and one set of timers and watches. Plain and owned messages take the
 * same path, as do both timer kinds; null arguments tell them apart.
 */
#include "platform/loop/KvLoop.h"

#include "platform/loop/LoopCore.h"

bool KvPostToLoop(std::function<void()> fn) {
  return CLoopCore::Instance().PostFunction(std::move(fn));
}

// The null deleter marks a message that carries no payload to free.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CLoopCore::Instance().PostMsg(hwnd, msg, wParam, lParam, nullptr);
}

bool PostMessageOwned(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, KvPayloadDeleter deleter) {
  return CLoopCore::Instance().PostMsg(hwnd, msg, wParam, lParam, deleter);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CLoopCore::Instance().Send(hwnd, msg, wParam, lParam);
}

bool IsWindow(HWND hwnd) {
  return CLoopCore::Instance().IsWindow(hwnd);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  return CLoopCore::Instance().SetTimer(hwnd, id, ms, proc, nullptr);
}

// An empty function is refused here, because the core would otherwise get neither a procedure nor
// a function to call.
UINT_PTR KvSetTimer(UINT_PTR id, UINT ms, std::function<void()> fn) {
  if (!fn) return 0;
  return CLoopCore::Instance().SetTimer(nullptr, id, ms, nullptr, std::move(fn));
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  return CLoopCore::Instance().KillTimer(hwnd, id);
}

// The cast keeps the low 32 bits: 4294967301 ms reads as 5.
DWORD GetTickCount() {
  return static_cast<DWORD>(CLoopCore::Instance().NowMs());
}

u64 GetTickCount64() {
  return CLoopCore::Instance().NowMs();
}

u64 KvWatchFd(int fd, unsigned events, KvFdCallback callback) {
  return CLoopCore::Instance().WatchFd(fd, events, std::move(callback));
}

bool KvUnwatchFd(u64 watchId) {
  return CLoopCore::Instance().UnwatchFd(watchId);
}

bool KvIsLoopThread() {
  return CLoopCore::Instance().IsLoopThread();
}
