#pragma once

// Shared pieces of the tests that open the program's dialogs in real wx windows under the virtual
// display: starting wx once per process (and ending it after the last test, so that its modules
// free what they hold), and pictures of a window's own pixels in screens/ of the build folder.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/wx/VisibleScrollBars.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "tests/support/ScreensDir.h"
#include "tests/support/WindowPixels.h"
#include "tests/support/WxTestRun.h"

namespace wxdialogs {

// The pixels of this process's top-level windows (tests/support/WindowPixels.h), on wx's own
// connection to the display. Made when wx starts, before the first window, so that every
// window has a picture of its own.
inline kvtest::CWindowPixels& WindowPixels() {
  static kvtest::CWindowPixels pixels(wxGetX11Display());
  return pixels;
}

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
    kvtest::EndAtOnceOnFailure();
    WindowPixels();  // before the first window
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

// Asks top to draw itself again and runs the loop until each window of painted has painted
// (windows the toolkit draws itself: a list's rows, a view) and top is shown on the screen; twice,
// with what waits for the loop and the windows' idle-time layout in between: a list whose rows or
// columns have just changed paints nothing until it has laid them out, so that only the second
// paints show them. The wait ends on the paints, not after a time; `limitMs` only bounds a wait
// that would never end. False when the paints did not come.
inline bool WaitForDrawing(wxWindow* top, const std::vector<wxWindow*>& painted,
                           int limitMs = kvtest::kHangGuardMs) {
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
  // The bound holds for both passes together.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool timedOut = false;
  wxTimer limit;
  limit.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    timedOut = true;
    loop.ScheduleExit();
  });
  for (int pass = 0; pass < 2 && !timedOut; ++pass) {
    if (pass > 0) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->ProcessIdle();
      seen.assign(painted.size(), false);
    }
    top->Refresh();
    for (wxWindow* w : painted) w->Refresh();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    limit.StartOnce(static_cast<int>(left.count()));
    if (!done()) loop.Run();
    limit.Stop();
  }
  for (std::size_t i = 0; i < painted.size(); ++i) painted[i]->Unbind(wxEVT_PAINT, handlers[i]);
  // What the paints sent to the display is there before anyone reads the screen back.
  wxTheApp->Yield(true);
  return done();
}

// The toolkit's warnings and criticals among what was printed on stderr, whatever their domain
// ("Gtk-CRITICAL **: ..."), one a line.
inline std::string ToolkitComplaints(const std::string& printed) {
  std::istringstream lines(printed);
  std::string line, complaints;
  while (std::getline(lines, line))
    if (line.find("-WARNING **") != std::string::npos || line.find("-CRITICAL **") != std::string::npos)
      complaints += line + "\n";
  return complaints;
}

// The X window of the window's top-level window; 0 when there is none. wx draws with GTK 3 on X11
// here; the two entries needed are looked up in the process, so that the tests need no GTK
// headers.
inline unsigned long TopLevelXWindow(wxWindow* window) {
  using GetWindow = void* (*)(void* widget);
  using GetXid = unsigned long (*)(void* gdkWindow);
  static const auto getWindow = ToolkitFunction<GetWindow>("gtk_widget_get_window");
  static const auto getXid = ToolkitFunction<GetXid>("gdk_x11_window_get_xid");
  wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
  if (!getWindow || !getXid || !top || !top->GetHandle()) return 0;
  void* gdkWindow = getWindow(top->GetHandle());
  return gdkWindow ? getXid(gdkWindow) : 0;
}

// The pixels of the window's top-level window into screens/<name>.png, as the display holds them
// (read on the connection wx draws through, so after what it has drawn): windows lying over it
// are not in the picture. A picture of one flat colour is a window that drew nothing: a test
// failure, and no file.
inline bool Capture(wxWindow* window, const std::string& name) {
  if (!WindowPixels().OwnPixels()) ADD_FAILURE() << "the display gives windows no pictures of their own";
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!WindowPixels().Grab(TopLevelXWindow(window), &pixels, &width, &height)) {
    ADD_FAILURE() << "no picture of the window for " << name;
    return false;
  }
  if (kvtest::OneFlatColour(pixels)) {
    ADD_FAILURE() << name << ": the window's picture is one flat colour (" << std::hex << pixels.front()
                  << ")";
    return false;
  }
  return kvtest::WritePng(pixels, width, height, ScreenPath(name));
}

}  // namespace wxdialogs
