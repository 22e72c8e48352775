#pragma once

// The main-thread window: one process-wide hidden window on the UI thread that runs functions
// posted to it from any thread. Receiving threads (UDP listeners, Thunderbolt readers) hand their
// data to the UI thread this way.
//
// The work travels as WM_USER with wParam kMainThreadMarker and lParam a heap function object. A
// function that cannot be delivered (no window, window destroyed before delivery, loop shut down)
// is freed without running, so whatever it captured is released.

#include <functional>

#include "platform/loop/KvLoop.h"

constexpr WPARAM kMainThreadMarker = 0xB00FD00B;

// Creates the window on the calling (loop) thread; it becomes the current one, and a window made
// earlier is destroyed (functions still queued for it are freed unrun).
void CreateMainThreadWindow();
// Destroys the current window, if any (at exit, and in tests).
void DestroyMainThreadWindow();
// The current window, or null.
HWND GetMainThreadWindow();

// Queues fn for the UI thread. False when fn is empty or posting failed; fn then does not run and
// is freed before the call returns. Any thread.
bool PostToMainThread(std::function<void()> fn);

// The window's message procedure: runs and frees the function of a WM_USER message carrying the
// marker and returns 1; every other message gets the default answer 0.
LRESULT MainThreadWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
