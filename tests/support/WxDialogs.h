#pragma once

// Shared pieces of the tests that open the program's dialogs in real wx windows under the virtual
// display: starting wx once per process (and ending it after the last test, so that its modules
// free what they hold), and pictures of a window's own pixels in screens/ of the build folder.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/wx/VisibleScrollBars.h"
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

// The window's own pixels, drawn by the toolkit into a bitmap rather than copied from the screen:
// windows lying over it on the display are not in the picture, and each picture shows the window
// as it is at the call. An empty image when the toolkit cannot draw it.
inline wxImage Picture(wxWindow* window) {
  // wx draws with GTK 3 here: its one entry needed is looked up in the process, so that the tests
  // need no GTK headers.
  using DrawWidget = void (*)(void* widget, void* cairo);
  static const auto draw = reinterpret_cast<DrawWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
  if (!draw || !window || !window->IsShown()) return {};
  const wxSize size = window->GetSize();
  if (size.x <= 0 || size.y <= 0) return {};
  wxBitmap bitmap(size, 24);
  {
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxBLACK_BRUSH);
    memory.Clear();
    wxGraphicsContext* context = memory.GetGraphicsContext();
    if (!context || !context->GetNativeContext()) return {};
    draw(window->GetHandle(), context->GetNativeContext());
  }
  return bitmap.ConvertToImage();
}

// True when every pixel of the image has the colour of the first.
inline bool OneFlatColour(const wxImage& image) {
  const unsigned char* rgb = image.GetData();
  const std::size_t pixels =
      static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight());
  for (std::size_t i = 1; i < pixels; ++i)
    if (std::memcmp(rgb + 3 * i, rgb, 3) != 0) return false;
  return true;
}

// The window's picture (Picture) into screens/<name>.png. A picture of one flat colour is a
// window that drew nothing: a test failure, and no file.
inline bool Capture(wxWindow* window, const std::string& name) {
  const wxImage image = Picture(window);
  if (!image.IsOk()) {
    ADD_FAILURE() << "no picture of the window for " << name;
    return false;
  }
  if (OneFlatColour(image)) {
    ADD_FAILURE() << name << ": the window's picture is one flat colour (" << int(image.GetRed(0, 0)) << ", "
                  << int(image.GetGreen(0, 0)) << ", " << int(image.GetBlue(0, 0)) << ")";
    return false;
  }
  return image.SaveFile(ScreenPath(name), wxBITMAP_TYPE_PNG);
}

}  // namespace wxdialogs
