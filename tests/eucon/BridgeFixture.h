#pragma once

// A bridge core on the stand-in client library: a manual loop, a message window that hands messages
// from WM_APP up to the inventory's registered sinks (and drops the rest, as the program's window
// does), the inventory, profile and parts doubles.

#include <memory>

#include "EuConTestDoubles.h"
#include "FakeClientAccess.h"
#include "eucon/EuConMain.h"
#include "platform/loop/ManualLoop.h"
#include "platform/loop/MessageWindow.h"

namespace eucontest {

class SinkWindow final : public CMessageWindow {
 public:
  explicit SinkWindow(FakeInvent& invent) : m_invent(invent) {}
  int dropped = 0;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg < WM_APP) return 0;
    for (IKvMessages* sink : m_invent.sinks)
      if (sink && reinterpret_cast<LPARAM>(sink) == lParam) return sink->OnMessage(msg, wParam, lParam);
    ++dropped;
    return 0;
  }

 private:
  FakeInvent& m_invent;
};

class BridgeTest : public FakeClientTest {
 protected:
  std::unique_ptr<CEuConMain> Build(int* status = nullptr) {
    int local = -1;
    auto bridge =
        std::make_unique<CEuConMain>(&invent, &profiles, window.GetHandle(), status ? status : &local, parts);
    return bridge;
  }
  // The bridge's node as the stand-in knows it.
  EuHandle NodeOf(const CEuConMain& bridge) {
    return bridge.GetNode() ? bridge.GetNode()->Handle() : nullptr;
  }

  CManualLoop loop;
  FakeInvent invent;
  FakeProfiles profiles;
  RecordingParts parts;
  SinkWindow window{invent};
};

}  // namespace eucontest
