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
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
