#pragma once

// Shared pieces of the tests that open the program's dialogs in real wx windows under the virtual
// display: starting wx once per process (and ending it after the last test, so that its modules
// free what they hold), and pictures of a window as it is on the screen in screens/ of the build
// folder.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/wx/VisibleScrollBars.h"
#include "tests/support/ScreensDir.h"

#include "tests/support/ScreensDir.h"

namespace wxdialogs {

// False without a display.
inline bool StartWx() {
  struct End : ::testing::Environment {
    void TearDown() override { wxEntryCleanup(); }
  };
  static bool started = [] {
    if (!std::getenv("DISPLAY")) return false;
    // No accessibility bridge: the tests need no session bus.
    setenv("NO_AT_BRIDGE", "1", 1);
    UseVisibleScrollBars();  // as the program does
    static int argc = 1;
    static char name[] = "kv_dialog_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);
    ::testing::AddGlobalTestEnvironment(new End);
    return true;
  }();
  return started;
}

inline std::string ScreenPath(const std::string& name) {
  std::filesystem::path dir = kvtest::ScreensDir();
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}

// Lets windows draw for about half a second: a modal dialog draws only while its own loop runs,
// which waits while a test acts from inside it.
inline void LetDraw() {
  for (int round = 0; round < 25; ++round) {
    wxTheApp->Yield(true);
    wxMilliSleep(20);
  }
}

// Asks top to draw itself again and runs the loop until each window of painted has painted
// (windows the toolkit draws itself: a list's rows, a view) and top is shown on the screen. The
// wait ends on the paints, not after a time; `limitMs` only bounds a wait that would never end.
// False when the paints did not come.
inline bool WaitForDrawing(wxWindow* top, const std::vector<wxWindow*>& painted, int limitMs = 20000) {
  if (!top) return false;
  std::vector<bool> seen(painted.size(), false);
  wxGUIEventLoop loop;
  auto done = [&] {
    if (!top->IsShownOnScreen()) return false;
    for (bool s : seen)
      if (!s) return false;
    return true;
  };
  std::vector<std::function<void(wxPaintEvent&)>> handlers;
  handlers.reserve(painted.size());
  for (std::size_t i = 0; i < painted.size(); ++i) {
    handlers.emplace_back([&, i](wxPaintEvent& e) {
      e.Skip();
      seen[i] = true;
      if (done() && loop.IsRunning()) loop.ScheduleExit();
    });
    painted[i]->Bind(wxEVT_PAINT, handlers.back());
  }
  wxTimer limit;
  limit.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.ScheduleExit(); });
  limit.StartOnce(limitMs);
  top->Refresh();
  for (wxWindow* w : painted) w->Refresh();
  if (!done()) loop.Run();
  limit.Stop();
  for (std::size_t i = 0; i < painted.size(); ++i) painted[i]->Unbind(wxEVT_PAINT, handlers[i]);
  // What the paints sent to the display is there before anyone reads the screen back.
  wxTheApp->Yield(true);
  return done();
}

// The window as it is on the screen, into screens/<name>.png.
inline bool Capture(wxWindow* window, const std::string& name) {
  const wxRect rect = window->GetScreenRect();
  wxBitmap bitmap(rect.width, rect.height);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  memory.SelectObject(wxNullBitmap);
  return bitmap.SaveFile(ScreenPath(name), wxBITMAP_TYPE_PNG);
}

}  // namespace wxdialogs
