#pragma once

// Shared pieces of the tests that open frames in real wx windows under the virtual display:
// starting wx once per process, running its event loop until idle, and sending mouse events.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

#include <cstdlib>

#include "platform/view/wx/WxViewHost.h"
#include "tests/support/WxTestRun.h"

namespace wxtest {

// Starts wx (once) and installs the wx host as the frames' native platform; false without a display.
inline bool StartWx() {
  static bool started = [] {
    if (!std::getenv("DISPLAY")) return false;
    // No accessibility bridge: the tests need no session bus.
    setenv("NO_AT_BRIDGE", "1", 1);
    static int argc = 1;
    static char name[] = "kv_wx_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return false;
    kvtest::EndAtOnceOnFailure();
    wxTheApp->CallOnInit();
    VSTGUI::CWxViewHost::install();
    return true;
  }();
  return started;
}

// Runs the event loop until nothing is pending (a few rounds, so that follow-up events run too).
inline void Pump(wxEventLoopBase& loop) {
  for (int round = 0; round < 20; ++round) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

inline void Send(wxWindow* window, wxEventType type, int x, int y, bool leftDown) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, y));
  event.m_leftDown = leftDown;
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace wxtest
