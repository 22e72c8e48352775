#pragma once

// The UI loop: the window-message vocabulary the system's code is written against (posted work,
// message windows, PostMessage, window and thread timers, fd watches, tick counts), run on one
// loop thread by the back end installed for the process: CGLibLoop (GLib's default main context,
// which wxGTK also runs) in the program, CManualLoop (virtual time) in unit tests.
//
// Threads: KvPostToLoop, PostMessage, PostMessageOwned, IsWindow and the clocks may be called from
// any thread. Everything else (SendMessage, timers, fd watches, creating and destroying windows,
// modal loops) belongs to the loop thread, the thread that installed the back end. Every callback
// runs on the loop thread; an exception thrown by one is reported on stderr and the loop goes on.
//
// Ordering: posted functions and posted messages share one queue and run in posting order.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>

#include "KvTypes.h"

// The window handle, the message words and the message numbers are in KvTypes.h, shared by
// the interface headers.
using UINT_PTR = std::uintptr_t;
// Timer procedure: (window or null, WM_TIMER, timer id, GetTickCount() at the call).
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Timer periods are clamped to this range, as Windows does.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// ---- posting -------------------------------------------------------------------------------------

// Queues fn to run on the loop thread. False (fn dropped) when it is empty or no loop is installed.
bool KvPostToLoop(std::function<void()> fn);

// Queues a message for the window. False when the handle names no live window or no loop is
// installed. A message whose window is destroyed before delivery is dropped.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Frees the heap payload of an owned message that was not delivered; gets the message's words.
using KvPayloadDeleter = void (*)(WPARAM, LPARAM);

// PostMessage for a message that carries a heap payload. The payload is always either delivered or
// freed: when posting is refused, or when the message is dropped later (window destroyed, loop shut
// down), the deleter is called with (wParam, lParam). A delivered message hands the payload to the
// window's OnMessage, which then owns it (adopt it with KvAdoptPayload).
bool PostMessageOwned(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, KvPayloadDeleter deleter);

// The payload travels in wParam.
template <class T>
bool PostMessageOwned(HWND hwnd, UINT msg, std::unique_ptr<T> payload, LPARAM lParam) {
  return PostMessageOwned(hwnd, msg, reinterpret_cast<WPARAM>(payload.release()), lParam,
                          [](WPARAM w, LPARAM) { delete reinterpret_cast<T*>(w); });
}

// The payload travels in lParam.
template <class T>
bool PostMessageOwned(HWND hwnd, UINT msg, WPARAM wParam, std::unique_ptr<T> payload) {
  return PostMessageOwned(hwnd, msg, wParam, reinterpret_cast<LPARAM>(payload.release()),
                          [](WPARAM, LPARAM l) { delete reinterpret_cast<T*>(l); });
}

// Takes ownership of a payload delivered by PostMessageOwned (pass the word that carries it).
template <class T, std::integral W>
std::unique_ptr<T> KvAdoptPayload(W word) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(word));
}

// Calls the window's OnMessage directly and returns its result. Loop thread only: from another
// thread, or for a handle that names no live window, nothing is called and the result is 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Whether the handle names a live window.
bool IsWindow(HWND hwnd);

// ---- timers (periodic until killed; one-shot = kill it in its callback) --------------------------

// Window timer (hwnd not null): timer id `id` (not 0) of that window; each period delivers WM_TIMER
// (wParam = id, lParam 0) to the window, or calls proc instead when it is given. Returns id, or 0
// when the window does not exist or id is 0. Destroying the window kills its timers.
// Thread timer (hwnd null): proc is required. When `id` names a running thread timer, that timer
// is re-armed and `id` returned; otherwise a fresh id is returned. 0 on failure.
// Setting an existing timer again restarts its period from now and replaces its procedure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);

// Thread timer calling fn; the same id rules as SetTimer(nullptr, id, ms, proc). Kill it with
// KillTimer(nullptr, id).
UINT_PTR KvSetTimer(UINT_PTR id, UINT ms, std::function<void()> fn);

// Stops a timer; false when there was none. Safe inside the timer's own callback.
bool KillTimer(HWND hwnd, UINT_PTR id);

// ---- clocks (the installed back end's: monotonic, or virtual under CManualLoop) -----------------

// Milliseconds of the steady clock, cut to 32 bits (wraps after 49.7 days).
DWORD GetTickCount();
// Milliseconds of the steady clock.
u64 GetTickCount64();

// ---- file descriptors ----------------------------------------------------------------------------

enum : unsigned {
  KV_FD_READ = 0x1,    // readable (or end of file)
  KV_FD_WRITE = 0x2,   // writable
  KV_FD_HANGUP = 0x4,  // hang-up or error; always reported, never needs asking for
};
// Called on the loop thread with the fd and what it is ready for (KV_FD_* bits).
using KvFdCallback = std::function<void(int fd, unsigned events)>;

// Watches fd for KV_FD_READ and/or KV_FD_WRITE until KvUnwatchFd; the callback runs every time the
// fd is ready, so it must read, write or unwatch (also on KV_FD_HANGUP). Unwatch before closing
// the fd. Returns the watch id, or 0 for a bad fd, no event asked, an empty callback or no loop.
u64 KvWatchFd(int fd, unsigned events, KvFdCallback callback);
// Ends a watch; false when there was none. Safe inside the watch's own callback.
bool KvUnwatchFd(u64 watchId);

// Whether the caller is the loop thread of the installed back end.
bool KvIsLoopThread();
