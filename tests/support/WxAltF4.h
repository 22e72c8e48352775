#pragma once

// A dialog run modally as the program runs it, on a display with a window manager
// (WindowManager.h), and closed with Alt+F4 as a user closes it there: the manager takes the
// keyboard and asks the window to close, and no control of the dialog took the keyboard from the
// one that had it. For the tests of what a window does with an in-place edit left open when it
// closes so. Link kv_test_xkeys.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>

#include "tests/support/WindowManager.h"
#include "tests/support/WxDialogs.h"
#include "tests/support/WxTestRun.h"

namespace wxdialogs {

// The dialog whose modal loop runs and that is on the screen; null when none is.
inline wxDialog* ShownModalDialog() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window);
        dialog && dialog->IsModal() && dialog->IsShownOnScreen())
      return dialog;
  return nullptr;
}

// Runs `run`, which opens a dialog modally and returns once it closed. Once the dialog is up,
// drawn and given the keyboard by the manager, `work` runs in the dialog's loop; then Alt+F4 is
// held down until the dialog has closed. `kept` tells whether what `work` typed was taken: it must
// hold when the window is hidden, before the program's loop gets to anything it left for later
// (the program ends a modal loop without that; the window is gone then). A dialog that does not
// come up, or that Alt+F4 leaves open, fails the test (the dialog is then ended, so that `run`
// returns).
inline void RunAndCloseWithAltF4(const std::function<void()>& run, const std::function<void(wxDialog*)>& work,
                                 const std::function<bool()>& kept) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kvtest::kHangGuardMs);
  bool worked = false, hidden = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxDialog* dialog = ShownModalDialog();
    if (!dialog) {
      if (std::chrono::steady_clock::now() > end) FAIL() << "the dialog did not come up";
      timer.StartOnce(50);
      return;
    }
    // The manager frames the window and gives it the keyboard.
    EXPECT_TRUE(kvtest::RunUntil([dialog] { return dialog->IsActive(); })) << "the dialog has no keyboard";
    EXPECT_TRUE(WaitForDrawing(dialog, {dialog}));
    work(dialog);
    worked = true;
    if (!dialog->IsModal()) {
      ADD_FAILURE() << "the dialog closed before Alt+F4";
      return;
    }
    auto onShow = [&](wxShowEvent& e) {
      e.Skip();
      if (e.IsShown() || hidden) return;
      hidden = true;
      EXPECT_TRUE(kept()) << "the typed text was not taken when the window went";
    };
    dialog->Bind(wxEVT_SHOW, onShow);
    // The keys are held until the dialog has closed, as a user's fingers hold them. The toolkit
    // takes in the manager's grab of the keyboard and its close request together, as a busy
    // machine does: no idle time of the loop comes between them.
    EXPECT_TRUE(kvtest::CWindowManager::HoldAltF4()) << "the display's test extension";
    EXPECT_TRUE(kvtest::CWindowManager::WaitForCloseRequest(wxGetX11Display())) << "no close request came";
    const bool closed = kvtest::RunUntil([dialog] { return !dialog->IsModal(); });
    kvtest::CWindowManager::ReleaseAltF4();
    dialog->Unbind(wxEVT_SHOW, onShow);
    if (!closed) {
      ADD_FAILURE() << "Alt+F4 left the dialog open";
      dialog->EndModal(wxID_CANCEL);
    }
  });
  timer.StartOnce(50);
  run();
  timer.Stop();
  EXPECT_TRUE(worked) << "the dialog closed before the test worked in it";
  EXPECT_TRUE(hidden) << "the window was never hidden";
}

}  // namespace wxdialogs
