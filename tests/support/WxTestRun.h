#pragma once

// How a window test runs: it ends at once when it cannot go on, and it waits for states, never for
// a time.
//
// A window test acts from callbacks of the event loop (a timer inside a dialog's modal loop, a
// paint), where a failed ASSERT only returns from the callback: the loop, a modal dialog's say,
// then waits for a step that will never come, until the test runner's limit. wx's own assertion
// shows a box that nobody answers on the virtual display. EndAtOnceOnFailure(), called where wx
// starts (every StartWx of the tests), makes either end the test program with the message and a
// failing status instead, and sends wx's log messages, which would be boxes too, to stderr.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/HangGuard.h"

// The sanitizers' stack printer, where the program is built with one.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace kvtest {

// The name of the test that runs ("Suite.Case"), as the listener of EndAtOnceOnFailure keeps it:
// GoogleTest's own answer takes a lock that a failure being reported holds.
inline std::string& RunningTest() {
  static std::string name;
  return name;
}

// Ends the test program now with a failing status, after the test's name and why on stderr; the
// output so far goes out first. It does not return, so nothing more of the test runs and no loop is
// left to wait in.
[[noreturn]] inline void EndTestNow(const std::string& why) {
  std::fflush(nullptr);
  std::fprintf(stderr, "[  FAILED  ] %s ended at once: %s\n", RunningTest().c_str(), why.c_str());
  // Where it happened: a stack (the sanitizer build).
  if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
  std::fflush(nullptr);
  // _Exit: no exit handlers, so that the leak check of a program cut short adds nothing.
  std::_Exit(1);
}

// How deep the thread is in callbacks of the GLib loop that wx and the program run on (0: in the
// test's own code). Looked up in the process, so that the tests need no GLib headers.
inline int LoopCallbackDepth() {
  using Depth = int (*)();
  static const auto depth = reinterpret_cast<Depth>(dlsym(RTLD_DEFAULT, "g_main_depth"));
  return depth ? depth() : 0;
}

// Once per process, after wx has started.
inline void EndAtOnceOnFailure() {
  static const bool installed = [] {
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
          std::string what = "wx assertion " + std::string(cond.utf8_str()) + " failed in " +
                             std::string(func.utf8_str()) + "() at " + std::string(file.utf8_str()) + ":" +
                             std::to_string(line);
          if (!msg.empty()) what += ": " + std::string(msg.utf8_str());
          ADD_FAILURE() << what;
          EndTestNow(what);
        });
    // A failed ASSERT inside a loop's callback: the test's own code after it would never run.
    struct SFatalInLoop : ::testing::EmptyTestEventListener {
      void OnTestStart(const ::testing::TestInfo& test) override {
        RunningTest() = std::string(test.test_suite_name()) + "." + test.name();
      }
      void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.fatally_failed() && LoopCallbackDepth() > 0)
          EndTestNow(
              std::string("a fatal failure inside a callback of the event loop, which would wait on: ") +
              (result.file_name() ? result.file_name() : "") + ":" + std::to_string(result.line_number()) +
              ": " + result.message());
      }
    };
    auto* listener = new SFatalInLoop;
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
      listener->OnTestStart(*test);
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
  }();
  (void)installed;
}

// Runs the event loop until done() holds, looking after each pass over what waits and at least
// every 5 ms; whether it holds. `limitMs` only bounds a wait that would never end: it is no
// measure (tests/support/HangGuard.h). The passes run in the loop that is running
// (a dialog's modal loop, say), not in a loop of their own: a dialog that ends meanwhile ends its
// own loop, where a nested loop would take the end for itself.
inline bool RunUntil(const std::function<bool()>& done, int limitMs = kHangGuardMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
      loop->YieldFor(wxEVT_CATEGORY_ALL);
    else
      wxTheApp->Yield(false);
    if (!done()) wxMilliSleep(5);
  }
  return done();
}

// Runs the event loop until it has got to its idle time: a call queued now has run, after the
// calls queued before it and the events the loop had taken in. For a check that something did not
// happen, after what could make it happen was queued.
inline bool RunUntilIdle(int limitMs = kHangGuardMs) {
  auto ran = std::make_shared<bool>(false);
  wxTheApp->CallAfter([ran] { *ran = true; });
  return RunUntil([ran] { return *ran; }, limitMs);
}

// Whether the keyboard focus is in window's top-level window.
inline bool HasFocusIn(wxWindow* window) {
  wxWindow* focus = wxWindow::FindFocus();
  return window && focus && wxGetTopLevelParent(focus) == wxGetTopLevelParent(window);
}

}  // namespace kvtest
